#include "modules/rtp_rtcp/source/crs_fec_sender.h"

#include <algorithm>
#include <cstring>

#include "modules/rtp_rtcp/source/fec_header_extensions.h"
#include "modules/rtp_rtcp/source/rtp_header_extensions.h"
#include "rtc_base/helpers.h"
#include "rtc_base/logging.h"
#include "rtc_base/time_utils.h"

namespace webrtc {
namespace {

constexpr int64_t kBitrateWindowMs = 1000;
constexpr int64_t kGeneratedLogIntervalMs = 10000;
constexpr uint16_t kMaxInitialSequenceNumber = 32767;
// The fixed RTP header plus the CRs FEC header with the longest mask.
constexpr size_t kFecHeadersOverhead = 32;


int64_t NowMs() {
  return (rtc::TimeMicros() + 500) / 1000;
}

}  // namespace

CRsfecSender::CRsfecSender(int payload_type,
                           uint32_t fec_ssrc,
                           uint32_t protected_media_ssrc,
                           const std::string& mid,
                           const std::vector<RtpExtension>& rtp_header_extensions,
                           std::optional<RtpState> rtp_state,
                           const std::string& rid)
    : payload_type_(payload_type),
      fec_ssrc_(fec_ssrc),
      protected_media_ssrc_(protected_media_ssrc),
      mid_(mid),
      rid_(rid),
      timestamp_offset_(rtp_state ? rtp_state->start_timestamp : rtc::CreateRandomId()),
      seq_num_(rtp_state
                   ? rtp_state->sequence_number
                   : static_cast<uint16_t>(1 + rtc::CreateRandomId() % kMaxInitialSequenceNumber)),
      generator_(CRsFecCodec::Create(fec_ssrc, protected_media_ssrc, /*is_sender=*/true)),
      fec_bitrate_(kBitrateWindowMs, RateStatistics::kBpsScale) {
  RegisterFecHeaderExtensions(rtp_header_extensions, "CRsfecSender", &extensions_);
  header_extensions_size_ = FecHeaderExtensionsSize(extensions_, mid_, rid_);
}

CRsfecSender::~CRsfecSender() = default;

size_t CRsfecSender::MaxPacketOverhead() const {
  return header_extensions_size_ + kFecHeadersOverhead;
}

uint32_t CRsfecSender::CurrentFecRate() const {
  MutexLock lock(&mutex_);
  return static_cast<uint32_t>(fec_bitrate_.Rate(NowMs()).value_or(0));
}

void CRsfecSender::SetProtectionParameters(const FecProtectionParams& delta_params,
                                           const FecProtectionParams& key_params) {
  generator_.SetProtectionParameters(delta_params, key_params);
}

void CRsfecSender::AddPacketAndGenerateFec(const RtpPacketToSend& packet) {
  if (!enabled_)
    return;
  // A packet of another stream would be rebuilt under the wrong SSRC.
  if (packet.Ssrc() != protected_media_ssrc_)
    return;
  generator_.AddPacketAndGenerateFec(packet);
}

std::vector<std::unique_ptr<RtpPacketToSend>> CRsfecSender::GetFecPackets() {
  std::vector<std::unique_ptr<RtpPacketToSend>> packets;
  if (!enabled_)
    return packets;
  const int64_t now_ms = NowMs();
  size_t total_bytes = 0;
  for (const CRsFecPacket* fec : generator_.generated_fec_packets()) {
    const size_t payload_size = fec->data.size();
    // A block of near-full-size media packets makes FEC packets above the
    // usual datagram size; they are built whole all the same.
    const size_t capacity = std::max<size_t>(
        kIpPacketSize, kRtpHeaderSize + header_extensions_size_ + 16 + payload_size);
    auto packet = std::make_unique<RtpPacketToSend>(&extensions_, capacity);
    packet->set_packet_type(RtpPacketMediaType::kForwardErrorCorrection);
    packet->set_allow_retransmission(false);
    packet->SetMarker(false);
    packet->SetPayloadType(static_cast<uint8_t>(payload_type_));
    packet->SetSequenceNumber(seq_num_);
    packet->SetTimestamp(timestamp_offset_ + static_cast<uint32_t>(kRtpClockRateHz / 1000 * now_ms));
    packet->set_capture_time_ms(now_ms);
    packet->SetSsrc(fec_ssrc_);
    // Filled in by the RTP sender at sending.
    packet->ReserveExtension<AbsoluteSendTime>();
    packet->ReserveExtension<TransmissionOffset>();
    packet->ReserveExtension<TransportSequenceNumber>();
    if (!mid_.empty())
      packet->SetExtension<RtpMid>(mid_);
    if (!rid_.empty())
      packet->SetExtension<RtpStreamId>(rid_);
    uint8_t* payload = packet->AllocatePayload(payload_size);
    if (payload == nullptr) {
      RTC_LOG(LS_WARNING) << "CRsfec packet of " << payload_size << " bytes does not fit; dropped.";
      continue;
    }
    memcpy(payload, fec->data.cdata(), payload_size);
    ++seq_num_;
    total_bytes += packet->size();
    packets.push_back(std::move(packet));
  }
  // What could not be built is not offered again with the next block.
  if (!generator_.generated_fec_packets().empty())
    generator_.Reset();
  if (packets.empty())
    return packets;
  if (last_generated_log_ms_ < 0 || now_ms - last_generated_log_ms_ > kGeneratedLogIntervalMs) {
    RTC_LOG(LS_VERBOSE) << "Generated " << packets.size()
                        << " CRsfec packets with payload type: " << payload_type_
                        << " and SSRC: " << fec_ssrc_ << ".";
    last_generated_log_ms_ = now_ms;
  }
  MutexLock lock(&mutex_);
  fec_bitrate_.Update(static_cast<int64_t>(total_bytes), now_ms);
  return packets;
}

std::optional<RtpState> CRsfecSender::GetRtpState() {
  RtpState state;
  state.sequence_number = seq_num_;
  state.start_timestamp = timestamp_offset_;
  return state;
}

void CRsfecSender::SetFecEnabled(int /*flag*/, int value) {
  enabled_ = (value & 1) != 0;
}

}  // namespace webrtc
