/*
 * Routes incoming RTP by SSRC through one map that ties each SSRC to a sink and to the header
 * extension map its packets are parsed with. CreateReceiver adds an entry and returns a handle
 * whose destructor takes it out again, so a registration lasts as long as its handle. A raw
 * datagram is checked, looked up, parsed and then shown to the observer and the sink; an already
 * parsed packet goes straight to the sink.
 */
#include "call/rtp_stream_receiver_controller.h"

#include <utility>

#include "modules/rtp_rtcp/source/byte_io.h"
#include "modules/rtp_rtcp/source/rtp_packet_received.h"
#include "rtc_base/logging.h"

namespace webrtc {

class RtpStreamReceiverController::Receiver : public RtpStreamReceiverInterface {
 public:
  Receiver(RtpStreamReceiverController* controller, uint32_t ssrc, RtpPacketSinkInterface* sink)
      : controller_(controller), ssrc_(ssrc), sink_(sink) {}
  // Calls back through a raw pointer, so the controller must still exist when the handle is
  // destroyed.
  ~Receiver() override { controller_->Remove(ssrc_, sink_); }

 private:
  RtpStreamReceiverController* const controller_;
  const uint32_t ssrc_;
  RtpPacketSinkInterface* const sink_;
};

RtpStreamReceiverController::RtpStreamReceiverController() = default;

RtpStreamReceiverController::~RtpStreamReceiverController() {
  if (!sinks_.empty())
    RTC_LOG(LS_WARNING) << sinks_.size() << " RTP receivers outlive their controller";
}

std::unique_ptr<RtpStreamReceiverInterface> RtpStreamReceiverController::CreateReceiver(
    uint32_t ssrc, RtpPacketSinkInterface* sink, const RtpHeaderExtensionMap& extensions) {
  if (sink == nullptr)
    return nullptr;
  // A duplicate is refused rather than replaced, so the first sink keeps its packets until its
  // handle goes.
  if (sinks_.count(ssrc) != 0) {
    RTC_LOG(LS_WARNING) << "SSRC " << ssrc << " already has a receiver";
    return nullptr;
  }
  sinks_.emplace(ssrc, Entry{sink, extensions});
  return std::make_unique<Receiver>(this, ssrc, sink);
}

void RtpStreamReceiverController::Remove(uint32_t ssrc, RtpPacketSinkInterface* sink) {
  auto it = sinks_.find(ssrc);
  // The sink is compared too, so a handle erases just an entry that holds its own sink.
  if (it != sinks_.end() && it->second.sink == sink)
    sinks_.erase(it);
}

RtpStreamReceiverController::Result RtpStreamReceiverController::OnRtpPacket(
    const rtc::CopyOnWriteBuffer& packet, int64_t arrival_time_ms) {
  // The SSRC first, to pick the extension map; the full parse checks the rest.
  if (packet.size() < kRtpHeaderSize || (packet.cdata()[0] >> 6) != 2) {
    // The top two bits of the first byte are the RTP version: 0x80 >> 6 is 2 and passes, 0x40 >> 6
    // is 1 and ends here.
    ++malformed_packets_;
    return Result::kMalformed;
  }
  const uint32_t ssrc = ReadBe32(packet.cdata() + 8);
  auto it = sinks_.find(ssrc);
  if (it == sinks_.end()) {
    ++unknown_ssrc_packets_;
    return Result::kUnknownSsrc;
  }
  RtpPacketReceived parsed(&it->second.extensions, arrival_time_ms);
  RtpPacket::ParseError error = RtpPacket::ParseError::kNone;
  if (!parsed.Parse(packet.cdata(), packet.size(), &error)) {
    ++malformed_packets_;
    RTC_LOG(LS_VERBOSE) << "Dropped RTP of SSRC " << ssrc << ": "
                        << RtpPacket::ParseErrorName(error);
    return Result::kMalformed;
  }
  RtpPacketSinkInterface* sink = it->second.sink;
  if (packet_observer_ != nullptr)
    packet_observer_->OnRtpPacket(parsed);
  sink->OnRtpPacket(parsed);
  return Result::kDelivered;
}

bool RtpStreamReceiverController::OnRecoveredPacket(const RtpPacketReceived& packet) {
  auto it = sinks_.find(packet.Ssrc());
  if (it == sinks_.end())
    return false;
  // The packet observer is not shown this packet and no counter moves; an unknown SSRC shows up
  // just as the false above.
  it->second.sink->OnRtpPacket(packet);
  return true;
}

}  // namespace webrtc
