#include "modules/rtp_rtcp/source/flexfec_sender.h"

#include "modules/rtp_rtcp/source/fec_header_extensions.h"
#include "modules/rtp_rtcp/source/flexfec_header_reader_writer.h"
#include "modules/rtp_rtcp/source/rtp_header_extensions.h"
#include "rtc_base/helpers.h"
#include "rtc_base/logging.h"
#include "rtc_base/time_utils.h"

namespace webrtc {
namespace {

constexpr int64_t kBitrateWindowMs = 1000;
constexpr uint16_t kMaxInitialSequenceNumber = 32767;


}  // namespace

FlexfecSender::FlexfecSender(int payload_type,
                             uint32_t ssrc,
                             uint32_t protected_media_ssrc,
                             const std::string& mid,
                             const std::vector<RtpExtension>& rtp_header_extensions,
                             std::optional<RtpState> rtp_state,
                             const std::string& rid)
    : payload_type_(payload_type),
      ssrc_(ssrc),
      protected_media_ssrc_(protected_media_ssrc),
      mid_(mid),
      rid_(rid),
      timestamp_offset_(rtp_state ? rtp_state->start_timestamp : rtc::CreateRandomId()),
      seq_num_(rtp_state
                   ? rtp_state->sequence_number
                   : static_cast<uint16_t>(1 + rtc::CreateRandomId() % kMaxInitialSequenceNumber)),
      generator_(ForwardErrorCorrection::CreateFlexfec(ssrc, protected_media_ssrc)),
      fec_bitrate_(kBitrateWindowMs, RateStatistics::kBpsScale) {
  RegisterFecHeaderExtensions(rtp_header_extensions, "FlexfecSender", &extensions_);
  header_extensions_size_ = FecHeaderExtensionsSize(extensions_, mid_, rid_);
}

FlexfecSender::~FlexfecSender() = default;

size_t FlexfecSender::MaxPacketOverhead() const {
  return header_extensions_size_ + FlexfecHeaderFormat::kHeaderSize2;
}

uint32_t FlexfecSender::CurrentFecRate() const {
  MutexLock lock(&mutex_);
  return static_cast<uint32_t>(fec_bitrate_.Rate(rtc::TimeMillis()).value_or(0));
}

void FlexfecSender::SetProtectionParameters(const FecProtectionParams& delta_params,
                                            const FecProtectionParams& key_params) {
  generator_.SetProtectionParameters(delta_params, key_params);
}

void FlexfecSender::AddPacketAndGenerateFec(const RtpPacketToSend& packet) {
  if (!enabled_)
    return;
  if (packet.Ssrc() != protected_media_ssrc_)
    return;
  generator_.AddPacketAndGenerateFec(packet);
}

std::vector<std::unique_ptr<RtpPacketToSend>> FlexfecSender::GetFecPackets() {
  std::vector<std::unique_ptr<RtpPacketToSend>> packets;
  if (!enabled_)
    return packets;
  const int64_t now_ms = rtc::TimeMillis();
  size_t total_bytes = 0;
  for (const std::vector<uint8_t>& fec : generator_.TakeFecPayloads()) {
    auto packet = std::make_unique<RtpPacketToSend>(&extensions_);
    packet->set_packet_type(RtpPacketMediaType::kForwardErrorCorrection);
    packet->set_allow_retransmission(false);
    packet->SetMarker(false);
    packet->SetPayloadType(static_cast<uint8_t>(payload_type_));
    packet->SetSequenceNumber(seq_num_);
    packet->SetTimestamp(timestamp_offset_ +
                         static_cast<uint32_t>(kRtpClockRateHz / 1000 * now_ms));
    packet->set_capture_time_ms(now_ms);
    packet->SetSsrc(ssrc_);
    // Filled in by the RTP sender at sending.
    packet->ReserveExtension<AbsoluteSendTime>();
    packet->ReserveExtension<TransmissionOffset>();
    packet->ReserveExtension<TransportSequenceNumber>();
    if (!mid_.empty())
      packet->SetExtension<RtpMid>(mid_);
    if (!rid_.empty())
      packet->SetExtension<RtpStreamId>(rid_);
    uint8_t* payload = packet->AllocatePayload(fec.size());
    if (payload == nullptr) {
      RTC_LOG(LS_WARNING) << "FlexFEC packet of " << fec.size() << " bytes does not fit; dropped.";
      continue;
    }
    std::copy(fec.begin(), fec.end(), payload);
    ++seq_num_;
    total_bytes += packet->size();
    packets.push_back(std::move(packet));
  }
  if (!packets.empty()) {
    MutexLock lock(&mutex_);
    fec_bitrate_.Update(static_cast<int64_t>(total_bytes), now_ms);
  }
  return packets;
}

std::optional<RtpState> FlexfecSender::GetRtpState() {
  RtpState state;
  state.sequence_number = seq_num_;
  state.start_timestamp = timestamp_offset_;
  return state;
}

void FlexfecSender::SetFecEnabled(int /*flag*/, int value) {
  enabled_ = (value & 1) != 0;
}

}  // namespace webrtc
