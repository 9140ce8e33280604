#include "modules/rtp_rtcp/source/ulpfec_generator.h"

#include <algorithm>

#include "modules/rtp_rtcp/source/ulpfec_header_reader_writer.h"
#include "rtc_base/logging.h"
#include "rtc_base/time_utils.h"
#include "system_wrappers/include/field_trial.h"

namespace webrtc {
namespace {

constexpr int64_t kBitrateWindowMs = 1000;
constexpr size_t kRedHeaderSize = 1;

// The SVC mode of the trial text ("...:L1T4"), or "".
std::string SvcMode() {
  std::string value = field_trial::FindSvcFullName("Zelk-VideoSVCMode");
  if (value.find("mode") == std::string::npos)
    return "";
  size_t colon = value.rfind(':');
  return colon == std::string::npos ? value : value.substr(colon + 1);
}

int BaseLayerThreshold(const char* four_layer_mode) {
  return SvcMode().find(four_layer_mode) != std::string::npos ? 2 : 1;
}

}  // namespace

UlpfecGenerator::UlpfecGenerator(int red_payload_type, int ulpfec_payload_type)
    : red_mode_(true),
      red_payload_type_(red_payload_type),
      ulpfec_payload_type_(ulpfec_payload_type),
      base_layer_threshold_(BaseLayerThreshold("S1T4")),
      fec_bitrate_(kBitrateWindowMs, RateStatistics::kBpsScale) {}

UlpfecGenerator::UlpfecGenerator(std::unique_ptr<ForwardErrorCorrection> fec)
    : red_mode_(false),
      red_payload_type_(-1),
      ulpfec_payload_type_(-1),
      base_layer_threshold_(BaseLayerThreshold("L1T4")),
      fec_(std::move(fec)),
      fec_bitrate_(kBitrateWindowMs, RateStatistics::kBpsScale) {}

UlpfecGenerator::~UlpfecGenerator() = default;

size_t UlpfecGenerator::MaxPacketOverhead() const {
  if (red_mode_)
    return UlpfecHeaderFormat::kLongHeaderSize + kRedHeaderSize;
  return fec_->MaxHeaderSize();
}

uint32_t UlpfecGenerator::CurrentFecRate() const {
  MutexLock lock(&mutex_);
  return static_cast<uint32_t>(fec_bitrate_.Rate(rtc::TimeMillis()).value_or(0));
}

void UlpfecGenerator::SetProtectionParameters(const FecProtectionParams& delta_params,
                                              const FecProtectionParams& key_params) {
  MutexLock lock(&mutex_);
  pending_params_ = std::make_pair(delta_params, key_params);
}

void UlpfecGenerator::MaybeApplyPendingParameters() {
  MutexLock lock(&mutex_);
  if (!pending_params_)
    return;
  delta_params_ = pending_params_->first;
  key_params_ = pending_params_->second;
  pending_params_.reset();
}

void UlpfecGenerator::AddPacketAndGenerateFec(const RtpPacketToSend& packet) {
  MaybeApplyPendingParameters();
  if (red_mode_) {
    if (!fec_ || fec_->protected_media_ssrc() != packet.Ssrc()) {
      ResetBlock();
      fec_ = ForwardErrorCorrection::CreateUlpfec(packet.Ssrc());
    }
  } else if (packet.Ssrc() != fec_->protected_media_ssrc()) {
    return;
  }

  // A packet the current block cannot take closes it first.
  if (!media_packets_.empty()) {
    const uint16_t span =
        static_cast<uint16_t>(packet.SequenceNumber() - media_packets_.front()->SequenceNumber());
    if (span >= fec_->MaxPacketSpan() ||
        static_cast<int16_t>(packet.SequenceNumber() - media_packets_.back()->SequenceNumber()) <=
            0) {
      Generate();
      ResetBlock();
    }
  }

  FrameMarking marking;
  if (packet.is_key_frame() ||
      (packet.GetFrameMarking(&marking) && marking.temporal_id != FrameMarking::kNoId &&
       marking.temporal_id < base_layer_threshold_)) {
    block_has_key_frame_ = true;
  }
  media_packets_.push_back(std::make_unique<RtpPacketToSend>(packet));
  last_media_packet_ = packet;
  if (!packet.Marker())
    return;

  ++num_protected_frames_;
  const FecProtectionParams& params = BlockUsesKeyParameters() ? key_params_ : delta_params_;
  const size_t min_media_packets = params.fec_rate > kHighProtectionThreshold ? 4 : 1;
  const size_t num_media = media_packets_.size();
  const size_t num_fec = ForwardErrorCorrection::NumFecPackets(num_media, params.fec_rate);
  const int excess =
      num_media == 0 ? 0 : static_cast<int>(num_fec * 256 / num_media) - params.fec_rate;
  if (num_protected_frames_ >= std::max(1, params.max_fec_frames) ||
      (num_media >= min_media_packets && excess <= kMaxExcessOverhead) || params.fec_rate <= 0) {
    Generate();
    ResetBlock();
  }
}

void UlpfecGenerator::Generate() {
  if (media_packets_.empty())
    return;
  const FecProtectionParams& params = BlockUsesKeyParameters() ? key_params_ : delta_params_;
  if (params.fec_rate <= 0)
    return;
  std::vector<const RtpPacket*> block;
  for (const auto& packet : media_packets_)
    block.push_back(packet.get());
  std::vector<std::vector<uint8_t>> payloads;
  if (!fec_->EncodeFec(block, params.fec_rate, static_cast<FecMaskType>(params.fec_mask_type),
                       &payloads)) {
    return;
  }
  for (auto& payload : payloads)
    generated_.push_back(std::move(payload));
}

void UlpfecGenerator::ResetBlock() {
  media_packets_.clear();
  num_protected_frames_ = 0;
  block_has_key_frame_ = false;
}

std::vector<std::vector<uint8_t>> UlpfecGenerator::TakeFecPayloads() {
  std::vector<std::vector<uint8_t>> out;
  out.swap(generated_);
  return out;
}

std::vector<std::unique_ptr<RtpPacketToSend>> UlpfecGenerator::GetFecPackets() {
  std::vector<std::unique_ptr<RtpPacketToSend>> packets;
  if (!red_mode_ || !last_media_packet_) {
    generated_.clear();
    return packets;
  }
  size_t total_bytes = 0;
  for (const std::vector<uint8_t>& fec : generated_) {
    auto red = std::make_unique<RtpPacketToSend>(&last_media_packet_->extension_map());
    red->CopyHeaderFrom(*last_media_packet_);
    red->SetMarker(false);
    red->SetPayloadType(static_cast<uint8_t>(red_payload_type_));
    uint8_t* payload = red->SetPayloadSize(kRedHeaderSize + fec.size());
    if (payload == nullptr) {
      RTC_LOG(LS_WARNING) << "ULPFEC packet of " << fec.size() << " bytes does not fit; dropped.";
      continue;
    }
    payload[0] = static_cast<uint8_t>(ulpfec_payload_type_);
    std::copy(fec.begin(), fec.end(), payload + kRedHeaderSize);
    red->set_packet_type(RtpPacketMediaType::kForwardErrorCorrection);
    red->set_allow_retransmission(false);
    red->set_is_red(true);
    red->set_fec_protect_packet(false);
    total_bytes += red->size();
    packets.push_back(std::move(red));
  }
  generated_.clear();
  if (!packets.empty()) {
    MutexLock lock(&mutex_);
    fec_bitrate_.Update(static_cast<int64_t>(total_bytes), rtc::TimeMillis());
  }
  return packets;
}

}  // namespace webrtc
