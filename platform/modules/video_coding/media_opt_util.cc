#include "modules/video_coding/media_opt_util.h"

#include <algorithm>
#include <cmath>

namespace webrtc {
namespace media_optimization {
namespace {

uint8_t ToFactor(float value) {
  return static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

}  // namespace

uint8_t VCMFecMethod::ProtectionFactor(float loss_pr, float packets) {
  if (loss_pr < kMinLossPr)
    return 0;
  const float n = std::max(packets, 1.0f);
  const float p = std::min(loss_pr, 1.0f);
  // FEC packets to cover the expected losses of a block plus a margin.
  const float fec_packets = n * p + kLossMargin * std::sqrt(n * p * (1.0f - p));
  float factor = fec_packets / n * 256.0f;
  // Never below the loss itself, and never far above it: a small block
  // would otherwise ask for twice its size.
  const float loss255 = p * 255.0f;
  factor = std::clamp(factor, loss255, std::min(255.0f, 3.0f * loss255 + 25.0f));
  return ToFactor(factor);
}

uint8_t VCMFecMethod::KeyProtectionFactor(uint8_t delta_factor, float loss_pr, float key_packets) {
  if (delta_factor == 0)
    return 0;
  const uint8_t key = std::max(delta_factor, ProtectionFactor(loss_pr, key_packets));
  return ToFactor(key * 1.5f);
}

void VCMFecMethod::UpdateParameters(const VCMProtectionParameters& parameters) {
  protection_factor_delta_ = ProtectionFactor(parameters.loss_pr, parameters.packets_per_frame);
  protection_factor_key_ = KeyProtectionFactor(protection_factor_delta_, parameters.loss_pr,
                                               parameters.packets_per_frame_key);
  max_frames_fec_ = 1;
}

void VCMNackFecMethod::UpdateParameters(const VCMProtectionParameters& parameters) {
  VCMFecMethod::UpdateParameters(parameters);
  const int64_t rtt = parameters.rtt_ms;
  float share;
  if (rtt <= kLowRttNackMs)
    share = 0.0f;
  else if (rtt >= kHighRttNackMs)
    share = 1.0f;
  else
    share = static_cast<float>(rtt - kLowRttNackMs) / (kHighRttNackMs - kLowRttNackMs);
  protection_factor_delta_ = ToFactor(protection_factor_delta_ * share);
  protection_factor_key_ = ToFactor(protection_factor_key_ * share);
  const float frames = rtt / 2.0f * parameters.frame_rate / 1000.0f;
  max_frames_fec_ = std::clamp(static_cast<int>(frames), 1, kMaxFramesFec);
}

VCMLossProtectionLogic::VCMLossProtectionLogic(int64_t now_ms) {
  Reset(now_ms);
}

VCMLossProtectionLogic::~VCMLossProtectionLogic() = default;

void VCMLossProtectionLogic::SetMethod(VCMProtectionMethodEnum method_type) {
  if (selected_method_ && selected_method_->Type() == method_type)
    return;
  switch (method_type) {
    case kNack:
      selected_method_ = std::make_unique<VCMNackMethod>();
      break;
    case kFec:
      selected_method_ = std::make_unique<VCMFecMethod>();
      break;
    case kNackFec:
      selected_method_ = std::make_unique<VCMNackFecMethod>();
      break;
    case kNone:
      selected_method_.reset();
      break;
  }
}

VCMProtectionMethodEnum VCMLossProtectionLogic::SelectedType() const {
  return selected_method_ ? selected_method_->Type() : kNone;
}

void VCMLossProtectionLogic::UpdateRtt(int64_t rtt_ms) {
  if (!has_rtt_ || rtt_ms >= rtt_ms_) {
    rtt_ms_ = rtt_ms;
  } else {
    rtt_ms_ = std::llround(kAverageWeight * static_cast<double>(rtt_ms_) +
                           (1 - kAverageWeight) * static_cast<double>(rtt_ms));
  }
  has_rtt_ = true;
}

void VCMLossProtectionLogic::UpdateBitRate(float bitrate_kbps) {
  bitrate_kbps_ = bitrate_kbps;
}

void VCMLossProtectionLogic::UpdateFrameRate(float frame_rate) {
  frame_rate_ = frame_rate;
}

void VCMLossProtectionLogic::UpdatePacketsPerFrame(float packets, int64_t /*now_ms*/) {
  packets_per_frame_ = has_packets_per_frame_
                           ? kAverageWeight * packets_per_frame_ + (1 - kAverageWeight) * packets
                           : packets;
  has_packets_per_frame_ = true;
}

void VCMLossProtectionLogic::UpdatePacketsPerFrameKey(float packets, int64_t /*now_ms*/) {
  packets_per_frame_key_ = has_packets_per_frame_key_ ? kAverageWeight * packets_per_frame_key_ +
                                                            (1 - kAverageWeight) * packets
                                                      : packets;
  has_packets_per_frame_key_ = true;
}

void VCMLossProtectionLogic::UpdateKeyFrameSize(float key_frame_size) {
  key_frame_size_ = key_frame_size;
}

void VCMLossProtectionLogic::UpdateFrameSize(size_t width, size_t height) {
  codec_width_ = static_cast<uint16_t>(std::min<size_t>(width, 0xFFFF));
  codec_height_ = static_cast<uint16_t>(std::min<size_t>(height, 0xFFFF));
}

void VCMLossProtectionLogic::UpdateNumLayers(int num_layers) {
  num_layers_ = std::max(num_layers, 1);
}

uint8_t VCMLossProtectionLogic::FilteredLoss(int64_t now_ms,
                                             FilterPacketLossMode filter_mode,
                                             uint8_t loss_pr255) {
  // Both filters follow every report, so the mode can change at any time.
  average_loss_ = has_average_loss_
                      ? kAverageWeight * average_loss_ + (1 - kAverageWeight) * loss_pr255
                      : loss_pr255;
  has_average_loss_ = true;
  if (!loss_history_.empty() && now_ms - loss_history_.front().start_ms < kLossHistoryBucketMs) {
    loss_history_.front().max_loss = std::max(loss_history_.front().max_loss, loss_pr255);
  } else {
    loss_history_.push_front({now_ms, loss_pr255});
  }
  while (loss_history_.size() > kLossHistorySize ||
         (!loss_history_.empty() &&
          now_ms - loss_history_.back().start_ms >=
              static_cast<int64_t>(kLossHistorySize) * kLossHistoryBucketMs)) {
    loss_history_.pop_back();
  }
  switch (filter_mode) {
    case kNoFilter:
      return loss_pr255;
    case kAvgFilter:
      return ToFactor(average_loss_);
    case kMaxFilter: {
      uint8_t max_loss = 0;
      for (const LossBucket& bucket : loss_history_)
        max_loss = std::max(max_loss, bucket.max_loss);
      return max_loss;
    }
  }
  return loss_pr255;
}

bool VCMLossProtectionLogic::UpdateMethod() {
  if (!selected_method_)
    return false;
  parameters_.rtt_ms = rtt_ms_;
  parameters_.loss_pr = loss_pr255_ / 255.0f;
  parameters_.bitrate_kbps = bitrate_kbps_;
  parameters_.packets_per_frame = packets_per_frame_;
  parameters_.packets_per_frame_key = packets_per_frame_key_;
  parameters_.frame_rate = frame_rate_;
  parameters_.key_frame_size = key_frame_size_;
  parameters_.codec_width = codec_width_;
  parameters_.codec_height = codec_height_;
  parameters_.num_layers = num_layers_;
  selected_method_->UpdateParameters(parameters_);
  return true;
}

void VCMLossProtectionLogic::Reset(int64_t /*now_ms*/) {
  loss_history_.clear();
  has_average_loss_ = false;
  average_loss_ = 0.0f;
  has_packets_per_frame_ = false;
  has_packets_per_frame_key_ = false;
  packets_per_frame_ = 1.0f;
  packets_per_frame_key_ = 1.0f;
  loss_pr255_ = 0;
  rtt_ms_ = 0;
  has_rtt_ = false;
  selected_method_.reset();
}

}  // namespace media_optimization
}  // namespace webrtc
