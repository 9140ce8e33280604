#include "modules/video_coding/fec_controller_default.h"

#include <algorithm>
#include <string>

#include "rtc_base/logging.h"
#include "rtc_base/time_utils.h"
#include "system_wrappers/include/field_trial.h"

namespace webrtc {
namespace {

using media_optimization::FilterPacketLossMode;
using media_optimization::kAvgFilter;
using media_optimization::kFec;
using media_optimization::kMaxFilter;
using media_optimization::kNack;
using media_optimization::kNackFec;
using media_optimization::kNone;

constexpr char kRedundancyTrial[] = "Zelk-FECRedundancy";
constexpr char kFecVersionTrial[] = "Zelk-FECVersion";

// The text after the last ':' of a trial's value when it holds `key`.
std::string TrialValue(const char* name, const char* key) {
  std::string value = field_trial::FindFullName(name);
  if (value.find(key) == std::string::npos)
    return "";
  size_t colon = value.rfind(':');
  return colon == std::string::npos ? "" : value.substr(colon + 1);
}

}  // namespace

FecControllerDefault::FecControllerDefault()
    : loss_prot_logic_(
          std::make_unique<media_optimization::VCMLossProtectionLogic>(rtc::TimeMillis())),
      redundancy_mode_(field_trial::IsEnabled(kRedundancyTrial)) {}

FecControllerDefault::~FecControllerDefault() = default;

void FecControllerDefault::SetProtectionCallback(VCMProtectionCallback* callback) {
  protection_callback_ = callback;
}

void FecControllerDefault::SetProtectionMethod(bool enable_fec, bool enable_nack) {
  media_optimization::VCMProtectionMethodEnum method = kNone;
  if (enable_fec && enable_nack)
    method = kNackFec;
  else if (enable_nack)
    method = kNack;
  else if (enable_fec)
    method = kFec;
  MutexLock lock(&mutex_);
  loss_prot_logic_->SetMethod(method);
}

void FecControllerDefault::SetEncodingData(size_t width,
                                           size_t height,
                                           size_t num_temporal_layers,
                                           size_t max_payload_size) {
  MutexLock lock(&mutex_);
  loss_prot_logic_->UpdateFrameSize(width, height);
  loss_prot_logic_->UpdateNumLayers(static_cast<int>(num_temporal_layers));
  max_payload_size_ = max_payload_size;
  num_temporal_layers_ = num_temporal_layers;
}

void FecControllerDefault::SetFecMode(int mode) {
  MutexLock lock(&mutex_);
  fec_mode_ = mode;
}

int FecControllerDefault::RedundancyDeltaRate(int64_t avg_rtt_ms, uint8_t loss) {
  if (avg_rtt_ms <= 50) {
    if (loss >= 127)
      return 255;
    return loss >= 64 ? 153 : 0;
  }
  if (avg_rtt_ms <= 200) {
    if (loss >= 127)
      return 255;
    return loss >= 35 ? 153 : 51;
  }
  return loss >= 25 ? 255 : 153;
}

int FecControllerDefault::LossProportionalRate(uint8_t loss,
                                               size_t num_temporal_layers,
                                               int64_t rtt_ms) {
  const int divisor = std::max(255 - loss, 1);
  const int rate = loss * 255 / divisor;
  int cap = 383;
  if (num_temporal_layers >= 2 && rtt_ms <= 100)
    cap = rtt_ms <= 50 ? 200 : 255;
  return std::min(rate, cap);
}

uint32_t FecControllerDefault::UpdateFecRates(uint32_t estimated_bitrate_bps,
                                              int actual_framerate_fps,
                                              uint8_t fraction_lost,
                                              std::vector<bool> /*loss_mask_vector*/,
                                              int64_t round_trip_time_ms) {
  const int64_t now_ms = rtc::TimeMillis();
  if (redundancy_mode_) {
    // Hold the last answer for a second: rates computed more often only
    // shake the generator.
    if (now_ms - last_update_ms_ <= kRedundancyHoldMs)
      return static_cast<uint32_t>((1.0f - last_overhead_ratio_) * estimated_bitrate_bps);
    last_update_ms_ = now_ms;
  }

  FecProtectionParams delta_params;
  FecProtectionParams key_params;
  delta_params.min_media_packets = kDefaultMinMediaPackets;
  key_params.min_media_packets = kDefaultMinMediaPackets;
  {
    MutexLock lock(&mutex_);
    loss_prot_logic_->UpdateBitRate(static_cast<float>(estimated_bitrate_bps) / 1000.0f);
    loss_prot_logic_->UpdateRtt(round_trip_time_ms);
    loss_prot_logic_->UpdateFrameRate(static_cast<float>(std::max(actual_framerate_fps, 1)));
    FilterPacketLossMode filter = redundancy_mode_ ? kAvgFilter : kMaxFilter;
    if (TrialValue(kFecVersionTrial, "version") == "2.0")
      filter = kMaxFilter;
    const uint8_t loss = loss_prot_logic_->FilteredLoss(now_ms, filter, fraction_lost);
    loss_prot_logic_->UpdateFilteredLossPr(loss);
    if (loss_prot_logic_->SelectedType() == kNone)
      return estimated_bitrate_bps;

    loss_prot_logic_->UpdateMethod();
    media_optimization::VCMProtectionMethod* method = loss_prot_logic_->SelectedMethod();
    key_params.fec_rate = method->RequiredProtectionFactorK();
    delta_params.fec_rate = method->RequiredProtectionFactorD();
    if (redundancy_mode_) {
      avg_rtt_ms_ = avg_rtt_ms_ == 0 ? round_trip_time_ms : (avg_rtt_ms_ + round_trip_time_ms) / 2;
      delta_params.fec_rate = RedundancyDeltaRate(avg_rtt_ms_, loss);
    }
    if (fec_mode_ == kLossProportionalMode) {
      const int rate = LossProportionalRate(loss, num_temporal_layers_, round_trip_time_ms);
      delta_params.fec_rate = rate;
      key_params.fec_rate = rate;
    }
    const int min_media = loss > kHeavyLoss ? kHeavyLossMinMediaPackets : kDefaultMinMediaPackets;
    delta_params.min_media_packets = min_media;
    key_params.min_media_packets = min_media;
    delta_params.max_fec_frames = method->MaxFramesFec();
    key_params.max_fec_frames = method->MaxFramesFec();
  }

  uint32_t sent_video_rate_bps = 0;
  uint32_t sent_nack_rate_bps = 0;
  uint32_t sent_fec_rate_bps = 0;
  if (protection_callback_) {
    protection_callback_->ProtectionRequest(&delta_params, &key_params, &sent_video_rate_bps,
                                            &sent_nack_rate_bps, &sent_fec_rate_bps);
  }
  const uint64_t sent_total =
      static_cast<uint64_t>(sent_video_rate_bps) + sent_nack_rate_bps + sent_fec_rate_bps;
  float overhead_ratio = 0.0f;
  if (sent_total > 0) {
    overhead_ratio =
        static_cast<float>(static_cast<double>(sent_nack_rate_bps + uint64_t{sent_fec_rate_bps}) /
                           static_cast<double>(sent_total));
  }
  overhead_ratio = std::min(overhead_ratio, kMaxOverheadRatio);
  if (redundancy_mode_)
    last_overhead_ratio_ = overhead_ratio;
  return static_cast<uint32_t>((1.0f - overhead_ratio) * estimated_bitrate_bps);
}

void FecControllerDefault::UpdateWithEncodedData(size_t encoded_image_length,
                                                 VideoFrameType frame_type) {
  const int64_t now_ms = rtc::TimeMillis();
  MutexLock lock(&mutex_);
  if (max_payload_size_ == 0 || encoded_image_length == 0)
    return;
  const float packets =
      static_cast<float>((encoded_image_length + max_payload_size_ - 1) / max_payload_size_);
  if (frame_type == VideoFrameType::kVideoFrameKey) {
    loss_prot_logic_->UpdatePacketsPerFrameKey(packets, now_ms);
    loss_prot_logic_->UpdateKeyFrameSize(static_cast<float>(encoded_image_length));
  } else {
    loss_prot_logic_->UpdatePacketsPerFrame(packets, now_ms);
  }
}

}  // namespace webrtc
