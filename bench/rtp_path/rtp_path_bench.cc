// Packets per second through the whole RTP path of one stream: the RTP
// module stamps and queues a packet, the pacer hands it to the router and
// the egress, SRTP protects it, and on the far side SRTP unprotects it and
// the Call's receiver parses and hands it to the stream's sink. The
// reference is the part nobody can skip: bare libsrtp2 protect and
// unprotect of the same packets, in the same run. The last line is the
// ratio of packets per second (below 1: our path costs that much more).

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "api/task_queue/task_queue_factory.h"
#include "bench/common/srtp_reference.h"
#include "bench/common/summary_reporter.h"
#include "benchmark/benchmark.h"
#include "call/call_impl.h"
#include "modules/pacing/pacing_controller.h"
#include "modules/pacing/packet_router.h"
#include "modules/rtp_rtcp/include/rtp_extension_uris.h"
#include "modules/rtp_rtcp/source/rtp_packet_received.h"
#include "modules/rtp_rtcp/source/rtp_rtcp_impl.h"
#include "modules/rtp_rtcp/source/srtp_session.h"
#include "rtc_base/logging.h"

namespace {

using zelk::bench::kRtpBufferSize;
using zelk::bench::kRtpPayloadSize;

constexpr uint32_t kSsrc = 0x11223344;
constexpr uint8_t kPayloadType = 96;

// The pacer, run at once on the calling thread: what the Call's pacer
// does per packet, without the wait for its queue.
class InlinePacer : public webrtc::RtpPacketSender {
 public:
  explicit InlinePacer(webrtc::PacketRouter* router) : controller_(router) {
    controller_.SetPacingRates(int64_t{100} * 1000 * 1000 * 1000, 0);
  }
  void EnqueuePackets(std::vector<std::unique_ptr<webrtc::RtpPacketToSend>> packets) override {
    for (auto& packet : packets)
      controller_.EnqueuePacket(std::move(packet));
    controller_.ProcessPackets();
  }
  void Flush() { controller_.ProcessPackets(); }
  size_t queued() const { return controller_.QueueSizePackets(); }

 private:
  webrtc::PacingController controller_;
};

// SRTP on both ends of a wire that ends in the receiving Call.
class SrtpWire : public webrtc::Transport {
 public:
  SrtpWire(webrtc::PacketReceiver* receiver) : receiver_(receiver) {
    std::vector<uint8_t> key = zelk::bench::SrtpBenchKey();
    ok_ = send_.SetSend(webrtc::SrtpCryptoSuite::kAesCm128HmacSha1_80, key) &&
          receive_.SetReceive(webrtc::SrtpCryptoSuite::kAesCm128HmacSha1_80, key);
  }
  bool ok() const { return ok_; }
  bool SendRtp(const uint8_t* data, size_t size, const webrtc::PacketOptions&) override {
    if (size > kRtpBufferSize)
      return false;
    memcpy(buffer_, data, size);
    size_t protected_size = 0;
    size_t clear_size = 0;
    if (!send_.ProtectRtp(buffer_, size, sizeof(buffer_), &protected_size) ||
        !receive_.UnprotectRtp(buffer_, protected_size, &clear_size)) {
      ++failures_;
      return false;
    }
    if (receiver_->DeliverPacket(cricket::MEDIA_TYPE_VIDEO,
                                 rtc::CopyOnWriteBuffer(buffer_, clear_size),
                                 -1) != webrtc::PacketReceiver::DELIVERY_OK) {
      ++failures_;
    }
    return true;
  }
  bool SendRtcp(const uint8_t*, size_t) override { return true; }
  size_t failures() const { return failures_; }

 private:
  webrtc::PacketReceiver* const receiver_;
  webrtc::SrtpSession send_;
  webrtc::SrtpSession receive_;
  uint8_t buffer_[kRtpBufferSize];
  bool ok_ = false;
  size_t failures_ = 0;
};

class CountingSink : public webrtc::RtpPacketSinkInterface {
 public:
  void OnRtpPacket(const webrtc::RtpPacketReceived& packet) override {
    ++count;
    bytes += packet.payload_size();
  }
  size_t count = 0;
  size_t bytes = 0;
};

void BM_RtpPathOurs(benchmark::State& state) {
  std::unique_ptr<webrtc::TaskQueueFactory> factory = webrtc::CreateDefaultTaskQueueFactory();
  webrtc::Call::Config call_config;
  call_config.task_queue_factory = factory.get();
  webrtc::internal::CallImpl call(call_config);
  SrtpWire wire(call.Receiver());
  if (!wire.ok()) {
    state.SkipWithError("keying failed");
    return;
  }
  webrtc::CallStreamDependencies deps = call.StreamDependencies();
  webrtc::RtpHeaderExtensionMap extensions;
  extensions.RegisterByUri(5, webrtc::kUriTransportSequenceNumber);
  CountingSink sink;
  auto receiver = deps.receive_controller->CreateReceiver(kSsrc, &sink, extensions);

  webrtc::PacketRouter router;
  InlinePacer pacer(&router);
  webrtc::ModuleRtpRtcpImpl::Configuration config;
  config.local_media_ssrc = kSsrc;
  config.outgoing_transport = &wire;
  config.paced_sender = &pacer;
  config.packet_router = &router;
  config.packet_history_size = 1000;
  config.extensions = {webrtc::RtpExtension(webrtc::kUriTransportSequenceNumber, 5)};
  webrtc::ModuleRtpRtcpImpl module(config);
  module.SetSendingStatus(true);
  uint32_t timestamp = 0;
  auto send_one = [&] {
    auto packet = module.RtpSender()->AllocatePacket();
    packet->SetPayloadType(kPayloadType);
    packet->SetTimestamp(timestamp += 3000);
    packet->set_allow_retransmission(true);
    memset(packet->AllocatePayload(kRtpPayloadSize), 0x5C, kRtpPayloadSize);
    std::vector<std::unique_ptr<webrtc::RtpPacketToSend>> packets;
    packets.push_back(std::move(packet));
    module.SendToNetwork(std::move(packets));
  };
  // The pacer's budget grows with time: until the first millisecond has
  // passed it holds packets back. Let it fill before measuring.
  size_t warm_up = 0;
  while (sink.count == 0 && warm_up < 1000000) {
    send_one();
    ++warm_up;
  }
  // One run of the pacer sends at most so many; what is left goes now.
  for (int i = 0; i < 100 && pacer.queued() > 0; ++i)
    pacer.Flush();
  const size_t before = sink.count;
  if (before != warm_up) {
    state.SkipWithError("the pacer held packets back");
    return;
  }
  for (auto _ : state)
    send_one();
  if (static_cast<int64_t>(sink.count - before) != state.iterations() || wire.failures() != 0) {
    state.SkipWithError("packets were lost on the way");
    return;
  }
  state.SetItemsProcessed(state.iterations());
}

// The part nobody can skip: packets of the same size through bare libsrtp2.
void BM_RtpPathReference(benchmark::State& state) {
  zelk::bench::BareSrtpRoundTrips(state);
}

BENCHMARK(BM_RtpPathOurs)->MinTime(0.5)->Repetitions(zelk::bench::kRepetitions);
BENCHMARK(BM_RtpPathReference)->MinTime(0.5)->Repetitions(zelk::bench::kRepetitions);

}  // namespace

int main(int argc, char** argv) {
  rtc::LogMessage::LogToDebug(rtc::LS_ERROR);
  benchmark::Initialize(&argc, argv);
  zelk::bench::SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double ours = reporter.Rate("BM_RtpPathOurs");
  const double reference = reporter.Rate("BM_RtpPathReference");
  printf("RTP path packets/s (%zu-byte payload): ours (module, pacer, egress, SRTP, Call "
         "receiver, sink) %.0f, bare libsrtp2 protect+unprotect %.0f\n",
         kRtpPayloadSize, ours, reference);
  printf("compared: packets per second, our whole path over bare libsrtp2, median of %d runs "
         "(higher is better; SRTP alone is the floor of the path, so 1 is the ceiling)\n",
         zelk::bench::kRepetitions);
  zelk::bench::PrintRatio("rtp_path", ours, reference);
  return 0;
}
