#ifndef MODULES_VIDEO_CODING_UTILITY_SIMULCAST_RATE_ALLOCATOR_H_
#define MODULES_VIDEO_CODING_UTILITY_SIMULCAST_RATE_ALLOCATOR_H_

#include <cstdint>
#include <vector>

#include "api/video/video_bitrate_allocation.h"
#include "api/video_codecs/video_codec.h"
#include "modules/video_coding/utility/video_bitrate_allocator.h"

namespace webrtc {

// Told when the allocator wants a different number of simulcast layers.
class LayerSwitchObserver {
 public:
  virtual ~LayerSwitchObserver() = default;
  // `pixel_count` is -1 when not known.
  virtual void OnLayerCountRequest(int32_t layer_count, int32_t pixel_count, int32_t reason) = 0;
};

// Per-layer rates for a simulcast (or single) stream. The lowest active
// layer gets the rate first, each layer is filled up to its target before
// the next is turned on, and the top layer reached takes the rest up to
// its maximum. A layer that was off needs some headroom above its minimum
// before it turns on, so a rate near a layer's threshold does not make the
// layer flap. Temporal layers split their spatial layer's rate by fixed
// shares. Used on the encoder queue only.
class SimulcastRateAllocator : public VideoBitrateAllocator {
 public:
  // Extra rate, as a fraction of its minimum, a layer needs to turn on.
  static constexpr double kLayerOnHysteresis = 0.2;

  explicit SimulcastRateAllocator(const VideoCodec& codec);
  ~SimulcastRateAllocator() override;

  VideoBitrateAllocation Allocate(VideoBitrateAllocationParameters parameters) override;

  // Why the walk over the layers stopped.
  static constexpr int32_t kStopBandwidth = 1;
  static constexpr int32_t kStopMultiLayerOff = 2;
  // Decisions of the monitor are at least this far apart (unless forced up).
  static constexpr int64_t kDecisionIntervalMs = 999;

  // Layer control of the send side. With the monitor on, each allocation
  // feeds the rate left after the served layers into a window; about once
  // a second the monitor drops the layers that could not be served, or
  // asks the observer for one more layer when the window's average would
  // carry it.
  virtual void SetAuxiliaryFlag(bool flag);
  virtual void EnableLayerMonitor(bool enable);
  virtual void SetLayerPixelThresholds(const std::vector<int32_t>& thresholds);
  // The observer's answer to a request: switch, and count it as a decision.
  virtual void SwitchActiveLayer(int32_t count, int32_t reason);
  virtual void SetLayerSwitchObserver(LayerSwitchObserver* observer);
  virtual void SetSwitchIds(const std::vector<int32_t>& ids);
  // Only source 1 (the negotiation of the upper layers) acts.
  virtual void SetMultiLayerEnabled(bool enable, int source);

  const VideoCodec& codec() const { return codec_; }
  int active_layer_count() const { return active_layer_count_; }
  bool multi_layer_allowed() const { return multi_layer_allowed_; }
  bool monitor_enabled() const { return monitor_enabled_; }
  uint64_t window_sum_bps() const { return window_sum_bps_; }
  uint32_t window_samples() const { return window_samples_; }

  // Cumulative share of a spatial layer's rate up to temporal layer `tid`
  // out of `num_layers`.
  static double TemporalShare(int num_layers, int tid);

 private:
  struct Layer {
    int stream_index;
    uint32_t min_bps;
    uint32_t target_bps;
    uint32_t max_bps;
    int temporal_layers;
  };
  std::vector<Layer> ActiveLayersByMaxRate() const;
  void SplitTemporal(int stream_index, int temporal_layers, uint32_t bps,
                     VideoBitrateAllocation* allocation) const;
  void SwitchLayers(int32_t count, int32_t reason);
  void Monitor(int top_stream, uint32_t left_bps, int32_t reason);
  void ClearWindow();

  const VideoCodec codec_;
  std::vector<bool> layer_was_on_;

  int active_layer_count_;
  bool monitor_enabled_ = false;
  bool multi_layer_allowed_ = true;
  bool force_up_ = false;
  bool auxiliary_flag_ = false;
  std::vector<int32_t> layer_pixel_thresholds_;
  std::vector<int32_t> switch_ids_;
  LayerSwitchObserver* layer_switch_observer_ = nullptr;
  // 64 bits: a second of samples at several Mbps overflows 32.
  uint64_t window_sum_bps_ = 0;
  uint32_t window_samples_ = 0;
  int64_t last_decision_ms_ = 0;
};

}  // namespace webrtc

#endif  // MODULES_VIDEO_CODING_UTILITY_SIMULCAST_RATE_ALLOCATOR_H_
