// Feeds arbitrary datagrams to a Call's receiver, split at 0xFF 0xFF
// markers: RTP for two registered SSRCs (one with every extension the
// receive-side estimator reads) and RTCP for a stream's RTP module. Nothing
// may crash, and every datagram is either delivered or counted.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "api/task_queue/task_queue_factory.h"
#include "call/call_impl.h"
#include "modules/rtp_rtcp/include/rtp_extension_uris.h"
#include "modules/rtp_rtcp/source/rtp_packet_received.h"
#include "modules/rtp_rtcp/source/rtp_rtcp_impl.h"
#include "rtc_base/logging.h"
#include "test/fuzz_datagrams.h"

namespace {

class NullTransport : public webrtc::Transport {
 public:
  bool SendRtp(const uint8_t*, size_t, const webrtc::PacketOptions&) override { return true; }
  bool SendRtcp(const uint8_t*, size_t) override { return true; }
};

// One object stands behind both hooks of the Call: the two demultiplexer registrations feed
// OnRtpPacket, and the Call's RTCP list feeds DeliverRtcp, which passes the bytes straight to the
// RTP module.
class Sink : public webrtc::RtpPacketSinkInterface, public webrtc::RtcpPacketSinkInterface {
 public:
  explicit Sink(webrtc::ModuleRtpRtcpImpl* module) : module_(module) {}
  void OnRtpPacket(const webrtc::RtpPacketReceived& packet) override {
    // The fixed part of an RTP header is 12 bytes, so a shorter packet here would mean the
    // receiver let through something it could not have parsed.
    if (packet.size() < 12)
      __builtin_trap();
    ++rtp;
  }
  void DeliverRtcp(const uint8_t* packet, size_t length) override {
    module_->IncomingRtcpPacket(packet, length);
  }
  size_t rtp = 0;

 private:
  webrtc::ModuleRtpRtcpImpl* const module_;
};

// Members are declared in order of dependence: the factory before the Call that uses it, the
// module before the sink that points to it, the sink before its two registrations. Keep that order
// when adding one.
struct Fixture {
  Fixture() : factory(webrtc::CreateDefaultTaskQueueFactory()) {
    rtc::LogMessage::LogToDebug(rtc::LS_NONE);
    webrtc::Call::Config config;
    config.task_queue_factory = factory.get();
    call = std::make_unique<webrtc::internal::CallImpl>(config);
    webrtc::ModuleRtpRtcpImpl::Configuration module_config;
    module_config.local_media_ssrc = 0x01020304;
    module_config.remote_ssrc = 0x11111111;
    module_config.outgoing_transport = &transport;
    module_config.packet_history_size = 100;
    module = std::make_unique<webrtc::ModuleRtpRtcpImpl>(module_config);
    sink = std::make_unique<Sink>(module.get());
    webrtc::RtpHeaderExtensionMap all;
    all.RegisterByUri(1, webrtc::kUriTransportSequenceNumber);
    all.RegisterByUri(2, webrtc::kUriAbsSendTime);
    all.RegisterByUri(3, webrtc::kUriTransmissionOffset);
    all.RegisterByUri(4, webrtc::kUriAudioLevel);
    webrtc::CallStreamDependencies deps = call->StreamDependencies();
    first = deps.receive_controller->CreateReceiver(0x11111111, sink.get(), all);
    // The empty map leaves this SSRC with no known extension ids, so the same extension bytes are
    // tried both with and without a registered reader.
    second = deps.receive_controller->CreateReceiver(0x22222222, sink.get(),
                                                     webrtc::RtpHeaderExtensionMap());
    call->AddRtcpSink(sink.get());
    call->AddFeedbackRoute(&transport, 0x01020304);
  }
  std::unique_ptr<webrtc::TaskQueueFactory> factory;
  NullTransport transport;
  std::unique_ptr<webrtc::internal::CallImpl> call;
  std::unique_ptr<webrtc::ModuleRtpRtcpImpl> module;
  std::unique_ptr<Sink> sink;
  std::unique_ptr<webrtc::RtpStreamReceiverInterface> first;
  std::unique_ptr<webrtc::RtpStreamReceiverInterface> second;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Made on the first input and kept for later ones, so counters, demultiplexer and estimator
  // state carry over. This is why the checks below compare differences and not absolute counts.
  static Fixture* fixture = new Fixture();
  webrtc::internal::CallImpl* call = fixture->call.get();
  webrtc::ForEachFuzzDatagram(data, size, [&](const uint8_t* datagram, size_t length) {
    const webrtc::Call::Stats before = call->GetStats();
    const size_t delivered_before = fixture->sink->rtp;
    webrtc::PacketReceiver::DeliveryStatus status = call->Receiver()->DeliverPacket(
        cricket::MEDIA_TYPE_VIDEO, rtc::CopyOnWriteBuffer(datagram, length), -1);
    const webrtc::Call::Stats after = call->GetStats();
    // A dropped datagram raises a counter, so the sum is 1 and the status is not OK; a delivered
    // one gives 0 and OK. The trap fires on the two mixed outcomes: delivered yet counted, or
    // dropped without a trace.
    const uint64_t counted =
        (after.rtp_packets_malformed - before.rtp_packets_malformed) +
        (after.rtp_packets_unknown_ssrc - before.rtp_packets_unknown_ssrc) +
        (after.rtcp_packets_malformed - before.rtcp_packets_malformed);
    // Dropped datagrams are counted once; delivered ones are not counted.
    if ((status == webrtc::PacketReceiver::DELIVERY_OK) == (counted != 0))
      __builtin_trap();
    if (fixture->sink->rtp < delivered_before)
      __builtin_trap();
  });
  // Called by hand because nothing in this function runs a message loop that would do the periodic
  // work on the arrivals just fed in.
  call->receive_side_controller()->Process();
  return 0;
}
