#ifndef MODULES_VIDEO_CODING_MEDIA_OPT_UTIL_H_
#define MODULES_VIDEO_CODING_MEDIA_OPT_UTIL_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

namespace webrtc {
namespace media_optimization {

// How reported loss is smoothed before it sets protection.
enum FilterPacketLossMode {
  kNoFilter,   // the latest report
  kAvgFilter,  // an exponential average of the reports
  kMaxFilter,  // the largest report of the last few seconds
};

enum VCMProtectionMethodEnum { kNack, kFec, kNackFec, kNone };

// What the protection methods decide from.
struct VCMProtectionParameters {
  int64_t rtt_ms = 0;
  float loss_pr = 0.0f;  // 0..1
  float bitrate_kbps = 0.0f;
  float packets_per_frame = 1.0f;
  float packets_per_frame_key = 1.0f;
  float frame_rate = 0.0f;
  float key_frame_size = 0.0f;
  uint16_t codec_width = 0;
  uint16_t codec_height = 0;
  int num_layers = 1;
};

// One protection method: its FEC protection factors (in 1/256) for key
// and delta frames, and how many frames one FEC block may span.
class VCMProtectionMethod {
 public:
  explicit VCMProtectionMethod(VCMProtectionMethodEnum type) : type_(type) {}
  virtual ~VCMProtectionMethod() = default;

  virtual void UpdateParameters(const VCMProtectionParameters& parameters) = 0;
  VCMProtectionMethodEnum Type() const { return type_; }
  uint8_t RequiredProtectionFactorK() const { return protection_factor_key_; }
  uint8_t RequiredProtectionFactorD() const { return protection_factor_delta_; }
  int MaxFramesFec() const { return max_frames_fec_; }

 protected:
  const VCMProtectionMethodEnum type_;
  uint8_t protection_factor_key_ = 0;
  uint8_t protection_factor_delta_ = 0;
  int max_frames_fec_ = 1;
};

class VCMNackMethod : public VCMProtectionMethod {
 public:
  VCMNackMethod() : VCMProtectionMethod(kNack) {}
  void UpdateParameters(const VCMProtectionParameters&) override {}
};

// FEC alone: enough FEC packets per block that a block of the expected
// size survives the loss rate with some margin.
class VCMFecMethod : public VCMProtectionMethod {
 public:
  // Below this loss (in 1/256) no FEC is sent.
  static constexpr float kMinLossPr = 2.0f / 255.0f;
  // The margin, in standard deviations of the loss count of a block.
  static constexpr float kLossMargin = 1.5f;

  VCMFecMethod() : VCMProtectionMethod(kFec) {}
  void UpdateParameters(const VCMProtectionParameters& parameters) override;

  // The delta-frame factor for a block of `packets` at loss `loss_pr`.
  static uint8_t ProtectionFactor(float loss_pr, float packets);
  // Key frames are worth more: their loss stalls the stream until the
  // next one.
  static uint8_t KeyProtectionFactor(uint8_t delta_factor, float loss_pr, float key_packets);

 protected:
  explicit VCMFecMethod(VCMProtectionMethodEnum type) : VCMProtectionMethod(type) {}
};

// NACK with FEC: at a short round trip NACK repairs in time and FEC is
// waste; FEC grows as the round trip grows, and at a long one it is full.
// A block may then span the frames that fit in half a round trip.
class VCMNackFecMethod : public VCMFecMethod {
 public:
  static constexpr int64_t kLowRttNackMs = 20;
  static constexpr int64_t kHighRttNackMs = 100;
  static constexpr int kMaxFramesFec = 6;

  VCMNackFecMethod() : VCMFecMethod(kNackFec) {}
  void UpdateParameters(const VCMProtectionParameters& parameters) override;
};

// Filters loss and RTT reports and runs the selected protection method.
// Not thread-safe; its owner locks.
class VCMLossProtectionLogic {
 public:
  // The max filter looks back this many one-second buckets.
  static constexpr size_t kLossHistorySize = 10;
  static constexpr int64_t kLossHistoryBucketMs = 1000;
  // Weight of the old value in the average filters.
  static constexpr float kAverageWeight = 0.9f;

  explicit VCMLossProtectionLogic(int64_t now_ms);
  ~VCMLossProtectionLogic();

  void SetMethod(VCMProtectionMethodEnum method_type);
  // The RTT the methods see follows a rise at once and a fall slowly, so
  // one short round trip does not switch FEC off.
  void UpdateRtt(int64_t rtt_ms);
  int64_t FilteredRtt() const { return rtt_ms_; }
  void UpdateBitRate(float bitrate_kbps);
  void UpdateFrameRate(float frame_rate);
  void UpdatePacketsPerFrame(float packets, int64_t now_ms);
  void UpdatePacketsPerFrameKey(float packets, int64_t now_ms);
  void UpdateKeyFrameSize(float key_frame_size);
  void UpdateFrameSize(size_t width, size_t height);
  void UpdateNumLayers(int num_layers);

  // Takes the report `loss_pr255` (in 1/256) at `now_ms` and returns the
  // loss after `filter_mode`.
  uint8_t FilteredLoss(int64_t now_ms, FilterPacketLossMode filter_mode, uint8_t loss_pr255);
  // The loss the next UpdateMethod uses.
  void UpdateFilteredLossPr(uint8_t loss_pr255) { loss_pr255_ = loss_pr255; }

  // Runs the selected method; false without one.
  bool UpdateMethod();
  VCMProtectionMethod* SelectedMethod() const { return selected_method_.get(); }
  VCMProtectionMethodEnum SelectedType() const;

  void Reset(int64_t now_ms);

 private:
  struct LossBucket {
    int64_t start_ms;
    uint8_t max_loss;
  };

  std::unique_ptr<VCMProtectionMethod> selected_method_;
  VCMProtectionParameters parameters_;
  int64_t rtt_ms_ = 0;
  bool has_rtt_ = false;
  float frame_rate_ = 0.0f;
  float bitrate_kbps_ = 0.0f;
  float packets_per_frame_ = 1.0f;
  float packets_per_frame_key_ = 1.0f;
  bool has_packets_per_frame_ = false;
  bool has_packets_per_frame_key_ = false;
  float key_frame_size_ = 0.0f;
  uint16_t codec_width_ = 0;
  uint16_t codec_height_ = 0;
  int num_layers_ = 1;
  uint8_t loss_pr255_ = 0;
  float average_loss_ = 0.0f;
  bool has_average_loss_ = false;
  std::deque<LossBucket> loss_history_;  // newest first
};

}  // namespace media_optimization
}  // namespace webrtc

#endif  // MODULES_VIDEO_CODING_MEDIA_OPT_UTIL_H_
