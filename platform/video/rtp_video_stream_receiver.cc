/*
 * Sorts incoming packets by SSRC and brings media, RTX and FEC-rebuilt packets together in
 * OnMediaPacket. With ULPFEC, arriving media first goes into the FEC receiver and comes back
 * through OnRecoveredPacket, where unwrapping_ tells an arrived packet from a rebuilt one.
 * OnMediaPacket feeds statistics and the FEC-SSRC receiver, then depacketises, reports to nack_
 * and inserts into packet_buffer_; finished frames pass through HandleInsertResult to
 * reference_finder_. Feedback leaves through the RTCP module, and FrameDecoded trims the state
 * that the three stages share by sequence number.
 */
#include "video/rtp_video_stream_receiver.h"

#include <strings.h>

#include "modules/rtp_rtcp/source/red_packet.h"
#include "modules/rtp_rtcp/source/rtx_packet.h"
#include "modules/rtp_rtcp/source/send_time_extensions.h"
#include "modules/rtp_rtcp/source/video_rtp_depacketizer_h264.h"
#include "modules/rtp_rtcp/source/video_rtp_depacketizer_vp8.h"
#include "modules/video_coding/receive/video_packet_parser.h"
#include "rtc_base/logging.h"
#include "rtc_base/time_utils.h"

namespace webrtc {
namespace {

constexpr int kVideoClockRateHz = 90000;
// Malformed payloads in a row before a key frame is asked for: one bad
// packet may be a stray, more mean the decoder state is gone.
constexpr int kMalformedBeforeKeyFrameRequest = 1;
// Values of the config's fec.kind; with another kind, packets on the FEC SSRC are ignored.
constexpr int kFecKindFlexfec = 2;
constexpr int kFecKindCrsfec = 3;

}  // namespace

// Passes this object to nack_ as both sender interfaces, so its requests arrive in SendNack and
// RequestKeyFrame. rtcp, statistics and complete_frames are raw pointers and must outlive the
// receiver.
RtpVideoStreamReceiver::RtpVideoStreamReceiver(
    const VideoReceiveStream::Config& config, ModuleRtpRtcpImpl* rtcp,
    ReceiveStatistics* statistics,
    RtpFrameReferenceFinder::OnCompleteFrameCallback* complete_frames)
    : rtp_config_(config.rtp),
      extensions_(config.rtp.extensions),
      rtcp_(rtcp),
      statistics_(statistics),
      nack_(this, this),
      reference_finder_(complete_frames) {
  for (const auto& entry : rtp_config_.rtx_associated_payload_types) {
    // The range is checked before the cast because uint8_t would wrap: 352 would turn into payload
    // type 96 and map the wrong stream.
    if (entry.first >= 0 && entry.first <= 127 && entry.second >= 0 && entry.second <= 127)
      rtx_associated_[static_cast<uint8_t>(entry.first)] = static_cast<uint8_t>(entry.second);
  }
  for (const VideoReceiveStream::Decoder& decoder : config.decoders) {
    if (decoder.payload_type < 0 || decoder.payload_type > 127) continue;
    const uint8_t pt = static_cast<uint8_t>(decoder.payload_type);
    // Codec names match in any letter case. A decoder for another codec gets no depacketizer, so
    // OnMediaPacket drops its packets as an unknown payload type.
    if (strcasecmp(decoder.video_format.name.c_str(), "VP8") == 0)
      depacketizers_[pt] = std::make_unique<VideoRtpDepacketizerVp8>();
    else if (strcasecmp(decoder.video_format.name.c_str(), "H264") == 0)
      depacketizers_[pt] = std::make_unique<VideoRtpDepacketizerH264>();
  }
  if (rtp_config_.red_payload_type >= 0 && rtp_config_.ulpfec_payload_type >= 0) {
    ulpfec_ = std::make_unique<UlpfecReceiver>(rtp_config_.remote_ssrc, rtp_config_.red_payload_type,
                                               rtp_config_.ulpfec_payload_type, this);
  }
  const auto& fec = rtp_config_.fec;
  // At most one of crsfec_ and flexfec_ is built, and it needs both an SSRC and a payload type.
  // ulpfec_ is decided separately above.
  if (fec.ssrc != 0 && fec.payload_type >= 0) {
    if (fec.kind == kFecKindCrsfec)
      crsfec_ = std::make_unique<CRsfecReceiver>(fec.ssrc, rtp_config_.remote_ssrc, this);
    else if (fec.kind == kFecKindFlexfec)
      flexfec_ = std::make_unique<FlexfecReceiver>(fec.ssrc, rtp_config_.remote_ssrc, this);
  }
}

RtpVideoStreamReceiver::~RtpVideoStreamReceiver() = default;

// A receiver on its own FEC SSRC takes precedence: if ulpfec_ exists beside one, its counters are
// not reported here.
std::optional<FecPacketCounter> RtpVideoStreamReceiver::fec_counter() const {
  if (crsfec_) return crsfec_->GetPacketCounter();
  if (flexfec_) return flexfec_->GetPacketCounter();
  if (ulpfec_) return ulpfec_->GetPacketCounter();
  return std::nullopt;
}

void RtpVideoStreamReceiver::OnRtpPacket(const RtpPacketReceived& packet) {
  const uint32_t ssrc = packet.Ssrc();
  if (ssrc == rtp_config_.remote_ssrc) {
    // Packets already marked as recovered skip the ULPFEC receiver, as does everything when ULPFEC
    // is not configured.
    if (!ulpfec_ || packet.recovered()) {
      OnMediaPacket(packet, false);
      return;
    }
    // The ULPFEC receiver keeps the media it protects; it takes RED only,
    // so plain media (a sender that wraps only its FEC in RED) is wrapped
    // here. What comes back with this sequence number is this packet.
    // It also protected the packet before the send-time fields were
    // written; the stream has no use for them past the Call's estimator.
    unwrapping_ = UnwrappingPacket{packet.SequenceNumber(), packet.arrival_time_ms()};
    // Declared in this scope because as_protected may refer to it until the FEC receiver has taken
    // the packet.
    RtpPacketReceived scratch;
    const RtpPacketReceived& as_protected = AsProtectedByFec(packet, &scratch);
    if (as_protected.PayloadType() == rtp_config_.red_payload_type) {
      ulpfec_->AddReceivedRedPacket(as_protected);
    } else {
      RtpPacketReceived red(&extensions_, packet.arrival_time_ms());
      if (WrapInRed(as_protected, static_cast<uint8_t>(rtp_config_.red_payload_type), &red))
        ulpfec_->AddReceivedRedPacket(red);
      else
        OnMediaPacket(packet, false);
    }
    // Cleared at once, so that a packet rebuilt later is not mistaken for this arrival. Only
    // callbacks made during AddReceivedRedPacket can match.
    unwrapping_.reset();
    return;
  }
  if (rtp_config_.rtx_ssrc != 0 && ssrc == rtp_config_.rtx_ssrc) {
    RtpPacketReceived media(&extensions_, packet.arrival_time_ms());
    if (!UnwrapRtxPacket(packet, rtx_associated_, rtp_config_.remote_ssrc, &media)) {
      return;  // padding, or an RTX payload type we did not negotiate
    }
    ++counters_.rtx_packets;
    // The media packet keeps the arrival time of the RTX packet that carried it.
    media.set_arrival_time_ms(packet.arrival_time_ms());
    if (ulpfec_ && media.PayloadType() == rtp_config_.red_payload_type) {
      // A resent RED packet: only its media matters now.
      std::vector<uint8_t> inner;
      RtpPacketReceived unwrapped(&extensions_, packet.arrival_time_ms());
      if (!UnwrapRedPrimary(media, &inner) || !unwrapped.Parse(inner)) {
        ++counters_.malformed_packets;
        return;
      }
      // Resent FEC data is not media and goes no further.
      if (unwrapped.PayloadType() == rtp_config_.ulpfec_payload_type) return;
      OnMediaPacket(unwrapped, true);
      return;
    }
    OnMediaPacket(media, true);
    return;
  }
  if (ssrc == rtp_config_.fec.ssrc) {
    if (crsfec_) crsfec_->OnRtpPacket(packet);
    if (flexfec_) flexfec_->OnRtpPacket(packet);
  }
}

// Called by whichever FEC receiver is in use. Bytes that do not parse, or that carry a foreign
// SSRC, count as malformed and are dropped.
void RtpVideoStreamReceiver::OnRecoveredPacket(const uint8_t* data, size_t length) {
  RtpPacketReceived packet(&extensions_, rtc::TimeMillis());
  if (!packet.Parse(data, length) || packet.Ssrc() != rtp_config_.remote_ssrc) {
    ++counters_.malformed_packets;
    return;
  }
  if (unwrapping_ && unwrapping_->seq == packet.SequenceNumber()) {
    // The packet that arrived, out of its RED wrapping.
    packet.set_arrival_time_ms(unwrapping_->arrival_time_ms);
    OnMediaPacket(packet, false);
    return;
  }
  // Marked before the observer and OnMediaPacket see it, since OnMediaPacket uses the flag to keep
  // rebuilt packets out of the statistics and the FEC input.
  packet.set_recovered(true);
  ++counters_.recovered_packets;
  if (recovered_observer_ != nullptr) recovered_observer_->OnRtpPacket(packet);
  OnMediaPacket(packet, false);
}

VideoRtpDepacketizer* RtpVideoStreamReceiver::DepacketizerFor(uint8_t payload_type) {
  auto it = depacketizers_.find(payload_type);
  return it == depacketizers_.end() ? nullptr : it->second.get();
}

void RtpVideoStreamReceiver::OnMediaPacket(const RtpPacketReceived& packet, bool is_retransmission) {
  // Counts rebuilt and resent packets too, so a rebuilt packet adds to both recovered_packets and
  // packets_received.
  ++counters_.packets_received;
  if (!packet.recovered()) {
    // Rebuilt packets are left out, so the statistics describe what really arrived over the
    // network.
    statistics_->OnRtpPacket(packet, kVideoClockRateHz, is_retransmission);
    // The FEC stream needs the media it protects to rebuild what is lost,
    // as it was protected: before the send-time fields were written.
    if (crsfec_ || flexfec_) {
      RtpPacketReceived scratch;
      const RtpPacketReceived& as_protected = AsProtectedByFec(packet, &scratch);
      if (crsfec_) crsfec_->OnRtpPacket(as_protected);
      if (flexfec_) flexfec_->OnRtpPacket(as_protected);
    }
  }
  // Looked up after the FEC step on purpose: FEC may protect payload types this stream cannot
  // depacketise.
  VideoRtpDepacketizer* depacketizer = DepacketizerFor(packet.PayloadType());
  if (depacketizer == nullptr) {
    RTC_LOG(LS_VERBOSE) << "Video packet with unknown payload type " << int{packet.PayloadType()};
    return;
  }
  ParsedVideoPacket parsed = ParseVideoPacket(packet, depacketizer, 0);
  switch (parsed.kind) {
    case ParsedVideoPacket::Kind::kPadding:
      // Padding holds no frame data but uses up a sequence number. All three stages are told, or
      // they would see a gap; closing it may complete frames, hence the result is handled.
      nack_.OnReceivedPacket(packet.SequenceNumber(), false, packet.recovered());
      reference_finder_.PaddingReceived(packet.SequenceNumber());
      HandleInsertResult(packet_buffer_.InsertPadding(packet.SequenceNumber()));
      return;
    case ParsedVideoPacket::Kind::kMalformed:
      // Still counts as arrived, so it is not asked for again.
      nack_.OnReceivedPacket(packet.SequenceNumber(), false, packet.recovered());
      ++counters_.malformed_packets;
      RTC_LOG(LS_WARNING) << "Malformed video payload in packet " << packet.SequenceNumber()
                          << " of SSRC " << packet.Ssrc() << ", dropped";
      if (++malformed_in_a_row_ >= kMalformedBeforeKeyFrameRequest) RequestKeyFrame();
      return;
    case ParsedVideoPacket::Kind::kMedia:
      break;
  }
  malformed_in_a_row_ = 0;
  // True just for the packet that opens a key frame, not for the rest of that frame.
  const bool key = parsed.packet->video_header.frame_type == VideoFrameType::kVideoFrameKey &&
                   parsed.packet->video_header.is_first_packet_in_frame;
  // Must be stored before the insert below, which moves the packet away.
  parsed.packet->times_nacked =
      nack_.OnReceivedPacket(packet.SequenceNumber(), key, packet.recovered());
  HandleInsertResult(packet_buffer_.InsertPacket(std::move(parsed.packet)));
}

// One insert can yield several frames, or none. A cleared buffer has lost packets that later
// frames may need, so a key frame is requested.
void RtpVideoStreamReceiver::HandleInsertResult(PacketBuffer::InsertResult result) {
  if (result.buffer_cleared || result.keyframe_needed) RequestKeyFrame();
  for (auto& frame : result.frames) {
    ++counters_.frames_assembled;
    reference_finder_.ManageFrame(std::move(frame));
  }
}

// All three get the same number, so none keeps waiting for packets the others have let go.
void RtpVideoStreamReceiver::FrameDecoded(uint16_t last_seq_num) {
  packet_buffer_.ClearTo(last_seq_num);
  reference_finder_.ClearTo(last_seq_num);
  nack_.ClearUpTo(last_seq_num);
}

void RtpVideoStreamReceiver::UpdateRtt(int64_t rtt_ms, int loss_percent) {
  nack_.UpdateRtt(rtt_ms, loss_percent);
  reference_finder_.UpdateRtt(rtt_ms);
}

// Limits PLIs without queueing them. With requests at 1000, 1150 and 1200 ms, the first is sent,
// the second is dropped and the third is sent, because 200 is not below the interval. A dropped
// request leaves the stored time unchanged.
void RtpVideoStreamReceiver::RequestKeyFrame() {
  const int64_t now = rtc::TimeMillis();
  if (last_key_frame_request_ms_ && now - *last_key_frame_request_ms_ < kMinKeyFrameRequestIntervalMs)
    return;
  last_key_frame_request_ms_ = now;
  ++counters_.plis_sent;
  rtcp_->RequestKeyFrame();
}

// Not limited by the PLI interval, and does not restart it.
void RtpVideoStreamReceiver::SendFir() {
  ++counters_.firs_sent;
  rtcp_->SendFullIntraRequest();
}

// A history of zero or less turns NACK off here, at the point of sending. nacks_sent counts
// messages: a list of five numbers adds one.
void RtpVideoStreamReceiver::SendNack(const std::vector<uint16_t>& sequence_numbers, bool) {
  if (sequence_numbers.empty() || rtp_config_.nack.rtp_history_ms <= 0) return;
  ++counters_.nacks_sent;
  rtcp_->SendNack(sequence_numbers);
}

}  // namespace webrtc
