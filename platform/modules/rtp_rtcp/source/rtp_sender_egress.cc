/*
 * Takes a packet when the pacer releases it, fills in the header extensions that depend on the
 * moment of sending, passes the bytes to the transport and only then records the result. A refused
 * packet therefore leaves the counters, bitrate, sequence-number map and history untouched. lock_
 * guards the statistics and is held neither during the transport call nor during the history
 * calls.
 */
#include "modules/rtp_rtcp/source/rtp_sender_egress.h"

#include <utility>

#include "modules/rtp_rtcp/source/rtp_header_extensions.h"
#include "rtc_base/logging.h"
#include "rtc_base/time_utils.h"

namespace webrtc {
namespace {

constexpr int64_t kBitrateWindowMs = 1000;

// Keeps the index inside counters_, which has five entries; a type beyond them is counted under
// entry 0.
size_t TypeIndex(RtpPacketMediaType type) {
  return static_cast<size_t>(type) < 5 ? static_cast<size_t>(type) : 0;
}

}  // namespace

RtpSenderEgress::RtpSenderEgress(const Config& config)
    : config_(config), send_rate_(kBitrateWindowMs, RateStatistics::kBpsScale) {
  // With size 0 the map stays null, and GetSentPacketInfo then returns nullopt for every sequence
  // number.
  if (config_.sequence_number_map_size > 0)
    sequence_number_map_ = std::make_unique<RtpSequenceNumberMap>(config_.sequence_number_map_size);
}

bool RtpSenderEgress::HandlesSsrc(uint32_t ssrc) const {
  return ssrc == config_.ssrc || (config_.rtx_ssrc && ssrc == *config_.rtx_ssrc) ||
         (config_.fec_ssrc && ssrc == *config_.fec_ssrc);
}

bool RtpSenderEgress::SendPacket(std::unique_ptr<RtpPacketToSend> packet,
                                 const PacedPacketInfo& /*pacing_info*/) {
  if (packet == nullptr || config_.transport == nullptr || !HandlesSsrc(packet->Ssrc()))
    return false;
  const int64_t now_ms = rtc::TimeMillis();
  const RtpPacketMediaType type =
      packet->packet_type().value_or(config_.audio ? RtpPacketMediaType::kAudio
                                                   : RtpPacketMediaType::kVideo);

  if (packet->HasExtension<AbsoluteSendTime>())
    packet->SetExtension<AbsoluteSendTime>(AbsoluteSendTime::MsTo24Bits(now_ms));
  if (packet->HasExtension<TransmissionOffset>() && packet->capture_time_ms() > 0 &&
      type != RtpPacketMediaType::kPadding) {
    // Time since capture in RTP ticks: 20 ms at 90000 Hz gives 20 * 90000 / 1000 = 1800. The
    // extension holds a signed 24-bit number, so 2^23 and above do not fit and the extension is
    // then left as it was.
    const int64_t offset = (now_ms - packet->capture_time_ms()) * config_.clock_rate_hz / 1000;
    if (offset >= 0 && offset < (1 << 23))
      packet->SetExtension<TransmissionOffset>(static_cast<int32_t>(offset));
  }
  // An audio resend travels on the media SSRC; the flag tells it apart.
  // This is a copy, so the history keeps the flag at 0.
  const bool is_retransmit = type == RtpPacketMediaType::kRetransmission;
  if (is_retransmit && packet->IsRegistered<AudioRetransmitExtension>())
    packet->SetExtension<AudioRetransmitExtension>(true);

  RtpEgressPacketInfo info;
  info.packet_type = type;
  info.is_retransmit = is_retransmit;
  info.capture_time_ms = packet->capture_time_ms();
  uint16_t transport_seq = 0;
  if (packet->GetExtension<TransportSequenceNumber>(&transport_seq))
    info.transport_sequence_number = transport_seq;

  if (!config_.transport->SendRtp(packet->data(), packet->size(), info)) {
    RTC_LOG(LS_WARNING) << "Transport refused packet " << packet->SequenceNumber() << " of SSRC "
                        << packet->Ssrc();
    return false;
  }

  const bool is_media =
      type == RtpPacketMediaType::kAudio || type == RtpPacketMediaType::kVideo;
  {
    MutexLock lock(&lock_);
    Counters& counters = counters_[TypeIndex(type)];
    ++counters.packets;
    counters.bytes += static_cast<int64_t>(packet->size());
    send_rate_.Update(static_cast<int64_t>(packet->size()), now_ms);
    if (is_media) {
      media_has_been_sent_ = true;
      if (sequence_number_map_) {
        // Has to be worked out before last_timestamp_ is overwritten below. Media packets with
        // timestamps 3000, 3000, 6000 give true, false, true. Resends, padding and FEC skip this
        // block and so cannot disturb the comparison.
        const bool is_first = !last_timestamp_ || *last_timestamp_ != packet->Timestamp();
        sequence_number_map_->InsertPacket(
            packet->SequenceNumber(), {packet->Timestamp(), is_first, packet->Marker()});
      }
      last_timestamp_ = packet->Timestamp();
    }
  }

  if (config_.packet_history != nullptr) {
    // A resend is not stored again; it updates the entry of the original packet. That entry is
    // found by the original's number, which over RTX differs from the number the resend itself
    // carries.
    if (is_retransmit && packet->retransmitted_sequence_number()) {
      config_.packet_history->MarkPacketAsSent(*packet->retransmitted_sequence_number());
    } else if (is_media && packet->allow_retransmission()) {
      // The history takes over the packet here, so this must stay the last use of it.
      config_.packet_history->PutRtpPacket(std::move(packet), now_ms);
    }
  }
  return true;
}

bool RtpSenderEgress::media_has_been_sent() const {
  MutexLock lock(&lock_);
  return media_has_been_sent_;
}

RtpSenderEgress::Counters RtpSenderEgress::GetCounters(RtpPacketMediaType type) const {
  MutexLock lock(&lock_);
  return counters_[TypeIndex(type)];
}

std::optional<int64_t> RtpSenderEgress::SendBitrateBps() const {
  MutexLock lock(&lock_);
  return send_rate_.Rate(rtc::TimeMillis());
}

std::optional<RtpSequenceNumberMap::Info> RtpSenderEgress::GetSentPacketInfo(
    uint16_t sequence_number) const {
  MutexLock lock(&lock_);
  if (!sequence_number_map_)
    return std::nullopt;
  return sequence_number_map_->Get(sequence_number);
}

}  // namespace webrtc
