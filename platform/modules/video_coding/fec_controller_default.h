#ifndef MODULES_VIDEO_CODING_FEC_CONTROLLER_DEFAULT_H_
#define MODULES_VIDEO_CODING_FEC_CONTROLLER_DEFAULT_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "modules/video_coding/fec_controller.h"
#include "modules/video_coding/media_opt_util.h"
#include "rtc_base/synchronization/mutex.h"

namespace webrtc {

// The FEC controller of a send stream. Each bitrate update filters the
// reported loss, asks the loss-protection logic for key and delta factors,
// optionally replaces them (redundancy mode by RTT and loss; mode 2 in
// proportion to the loss), hands both parameter sets to the protection
// callback and returns the bitrate left after the protection overhead.
//
// UpdateFecRates runs on the stream's worker sequence; the logic is used
// only under the mutex, which is released before the callback.
class FecControllerDefault : public FecController {
 public:
  static constexpr size_t kDefaultMaxPayloadSize = 1460;
  static constexpr int kDefaultMinMediaPackets = 16;
  static constexpr int kHeavyLossMinMediaPackets = 10;
  static constexpr uint8_t kHeavyLoss = 102;  // above this, smaller blocks
  static constexpr float kMaxOverheadRatio = 0.8f;
  static constexpr int64_t kRedundancyHoldMs = 999;
  static constexpr int kLossProportionalMode = 2;

  FecControllerDefault();
  ~FecControllerDefault() override;

  void SetProtectionCallback(VCMProtectionCallback* callback) override;
  void SetProtectionMethod(bool enable_fec, bool enable_nack) override;
  void SetEncodingData(size_t width,
                       size_t height,
                       size_t num_temporal_layers,
                       size_t max_payload_size) override;
  uint32_t UpdateFecRates(uint32_t estimated_bitrate_bps,
                          int actual_framerate_fps,
                          uint8_t fraction_lost,
                          std::vector<bool> loss_mask_vector,
                          int64_t round_trip_time_ms) override;
  void UpdateWithEncodedData(size_t encoded_image_length, VideoFrameType frame_type) override;
  bool UseLossVectorMask() override { return false; }
  void SetFecMode(int mode) override;

  bool redundancy_mode() const { return redundancy_mode_; }

  // The delta rate of redundancy mode for averaged RTT `avg_rtt_ms` and
  // filtered loss `loss` (1/256).
  static int RedundancyDeltaRate(int64_t avg_rtt_ms, uint8_t loss);
  // The rate of mode 2: proportional to the loss, capped by the layers and
  // the call's RTT.
  static int LossProportionalRate(uint8_t loss, size_t num_temporal_layers, int64_t rtt_ms);

 private:
  VCMProtectionCallback* protection_callback_ = nullptr;
  Mutex mutex_;
  std::unique_ptr<media_optimization::VCMLossProtectionLogic> loss_prot_logic_;
  size_t max_payload_size_ = kDefaultMaxPayloadSize;
  int64_t avg_rtt_ms_ = 0;
  int64_t last_update_ms_ = 0;
  const bool redundancy_mode_;
  float last_overhead_ratio_ = 0.0f;
  size_t num_temporal_layers_ = 1;
  int fec_mode_ = 0;
};

}  // namespace webrtc

#endif  // MODULES_VIDEO_CODING_FEC_CONTROLLER_DEFAULT_H_
