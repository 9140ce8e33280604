/*
 * Connects two peer connections in one process and times how long the offerer's data channel takes
 * to open; a Python script run as a child gives figures to compare with. Pair::Connect makes both
 * ends from one factory and carries the offer and answer between them as SDP text through Create
 * and Set. Those two turn callbacks into blocking calls by polling with WaitReal, and the
 * two-process peer uses them as well.
 */
#ifndef BENCH_PEER_CONNECTION_PC_BENCH_UTIL_H_
#define BENCH_PEER_CONNECTION_PC_BENCH_UTIL_H_

// Two of our peer connections over loopback, in real time, for the
// benchmarks; and the aiortc reference, run as a child.

#include <json/json.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "api/peer_connection_interface.h"
#include "pc/peer_connection_test_util.h"
#include "rtc_base/ref_counted_object.h"
#include "support/child_process.h"

namespace webrtc {
namespace bench {

// Polls on the calling thread, so an event may be noticed a sleep of 200 us or more after it
// happens. The condition is tried once more after the deadline: one that came true during the last
// sleep still counts.
inline bool WaitReal(const std::function<bool()>& cond, int ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < deadline) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return cond();
}

struct Pair {
  // Declared before the connections, hence destroyed after them: a and b are given raw pointers to
  // these observers.
  test::RecordingObserver oa, ob;
  rtc::scoped_refptr<PeerConnectionInterface> a, b;
  rtc::scoped_refptr<DataChannelInterface> channel, remote;
  double open_ms = -1;  // SetRemoteDescription(answer) to the offerer's channel open

  // Drops the channel references before closing. The null checks matter because a Pair may hold
  // only one end, as when TwoProcessOfferer fills in just a.
  ~Pair() {
    channel = nullptr;
    remote = nullptr;
    if (a) a->Close();
    if (b) b->Close();
  }

  static std::unique_ptr<SessionDescriptionInterface> Create(PeerConnectionInterface* pc,
                                                             bool offer) {
    rtc::scoped_refptr<test::CreateObserver> o(new rtc::RefCountedObject<test::CreateObserver>());
    if (offer) {
      pc->CreateOffer(o.get(), PeerConnectionInterface::RTCOfferAnswerOptions());
    } else {
      pc->CreateAnswer(o.get(), PeerConnectionInterface::RTCOfferAnswerOptions());
    }
    WaitReal([&] { return o->done(); }, 5000);
    return o->TakeDescription();
  }

  static bool Set(PeerConnectionInterface* pc, bool local,
                  std::unique_ptr<SessionDescriptionInterface> d) {
    rtc::scoped_refptr<test::SetObserver> o(new rtc::RefCountedObject<test::SetObserver>());
    if (local) {
      // The description's ownership passes to the connection here, so the caller's pointer is
      // spent whether or not the call succeeds.
      pc->SetLocalDescription(o.get(), d.release());
    } else {
      pc->SetRemoteDescription(o.get(), d.release());
    }
    return WaitReal([&] { return o->done(); }, 5000) && o->error().ok();
  }

  bool Connect(PeerConnectionFactoryInterface* factory) {
    PeerConnectionInterface::RTCConfiguration config;
    config.sdp_semantics = SdpSemantics::kUnifiedPlan;
    a = factory->CreatePeerConnection(config, nullptr, nullptr, &oa);
    b = factory->CreatePeerConnection(config, nullptr, nullptr, &ob);
    // Made before the offer, so that the offer has a data section to negotiate.
    channel = a->CreateDataChannel("bench", nullptr);
    std::string text;
    auto offer = Create(a.get(), true);
    // The text is taken first because Set consumes the offer; b then parses its own copy.
    offer->ToString(&text);
    if (!Set(a.get(), true, std::move(offer))) return false;
    if (!Set(b.get(), false, CreateSessionDescription(SdpType::kOffer, text))) return false;
    if (!Set(b.get(), true, Create(b.get(), false))) return false;
    b->local_description()->ToString(&text);
    // Started before the answer is parsed, so open_ms covers parsing, applying and connecting.
    auto start = std::chrono::steady_clock::now();
    if (!Set(a.get(), false, CreateSessionDescription(SdpType::kAnswer, text))) return false;
    if (!WaitReal([&] { return channel->state() == DataChannelInterface::kOpen; }, 10000)) {
      return false;
    }
    open_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                  .count();
    // The offerer's channel can open before b has announced its own. This wait comes after open_ms
    // is taken and does not add to it.
    if (!WaitReal([&] { return ob.channel_count() == 1; }, 10000)) return false;
    std::lock_guard<std::mutex> lock(ob.mu);
    remote = ob.channels[0];
    return true;
  }
};

inline rtc::scoped_refptr<PeerConnectionFactoryInterface> LoopbackFactory() {
  auto f = CreateModularPeerConnectionFactory(PeerConnectionFactoryDependencies());
  PeerConnectionFactoryInterface::Options options;
  options.network_allow_list = {"127.0.0.1"};
  f->SetOptions(options);
  return f;
}

// {"open_ms", "bytes_per_s"} from aiortc to aiortc; null on failure.
inline Json::Value RunAiortcReference(int runs, int total_bytes) {
  zelk::test::ChildProcess child;
  Json::Value out;
  if (!child.Start({"/usr/bin/python3", std::string(ZELK_SOURCE_DIR) +
                                            "/bench/peer_connection/aiortc_reference.py",
                    std::to_string(runs), std::to_string(total_bytes)})) {
    return out;
  }
  std::string line;
  if (!child.ReadLine(&line, 120000)) return out;
  Json::CharReaderBuilder b;
  std::unique_ptr<Json::CharReader> reader(b.newCharReader());
  std::string errs;
  reader->parse(line.data(), line.data() + line.size(), &out, &errs);
  return out;
}

}  // namespace bench
}  // namespace webrtc

#endif  // BENCH_PEER_CONNECTION_PC_BENCH_UTIL_H_
