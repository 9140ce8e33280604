#include "modules/video_coding/utility/simulcast_rate_allocator.h"

#include <algorithm>
#include <limits>

#include <string>

#include "api/media_frame_observers.h"
#include "rtc_base/logging.h"
#include "rtc_base/named_observer_registry.h"
#include "rtc_base/time_utils.h"

namespace webrtc {
namespace {

// Cumulative shares of a spatial layer's rate per temporal layer: the base
// layer carries most, since every other layer depends on it.
constexpr double kShares[4][4] = {
    {1.0, 0, 0, 0},
    {0.6, 1.0, 0, 0},
    {0.4, 0.6, 1.0, 0},
    {0.25, 0.4, 0.6, 1.0},
};

uint32_t Kbps(unsigned int kbps) { return static_cast<uint32_t>(kbps) * 1000; }

// Picture sizes and how many simulcast layers each carries, with the
// lowest rate it needs; largest first.
struct SimulcastFormat {
  int width;
  int height;
  int max_layers;
  int64_t min_bitrate_bps;
};
constexpr SimulcastFormat kSimulcastFormats[] = {
    {1920, 1080, 3, 800000}, {1280, 720, 3, 600000}, {960, 540, 3, 350000},
    {640, 360, 2, 150000},   {480, 270, 2, 150000},  {320, 180, 1, 30000},
    {0, 0, 1, 30000},
};

}  // namespace

SimulcastRateAllocator::SimulcastRateAllocator(const VideoCodec& codec)
    : codec_(codec),
      layer_was_on_(kMaxSimulcastStreams, false),
      active_layer_count_(std::max<int>(1, codec.numberOfSimulcastStreams)) {}

SimulcastRateAllocator::~SimulcastRateAllocator() = default;

double SimulcastRateAllocator::TemporalShare(int num_layers, int tid) {
  num_layers = std::clamp(num_layers, 1, 4);
  tid = std::clamp(tid, 0, num_layers - 1);
  return kShares[num_layers - 1][tid];
}

std::vector<SimulcastRateAllocator::Layer> SimulcastRateAllocator::ActiveLayersByMaxRate() const {
  std::vector<Layer> layers;
  const int n = codec_.numberOfSimulcastStreams;
  if (n <= 1) {
    int tl = codec_.codecType == kVideoCodecVP8    ? codec_.VP8().numberOfTemporalLayers
             : codec_.codecType == kVideoCodecH264 ? codec_.H264().numberOfTemporalLayers
                                                   : 1;
    if (n == 1) tl = std::max<int>(tl, codec_.simulcastStream[0].numberOfTemporalLayers);
    const uint32_t max =
        codec_.maxBitrate ? Kbps(codec_.maxBitrate) : std::numeric_limits<uint32_t>::max();
    layers.push_back({0, Kbps(codec_.minBitrate), max, max, std::max(tl, 1)});
    return layers;
  }
  for (int i = 0; i < std::min(n, kMaxSimulcastStreams); ++i) {
    const SimulcastStream& s = codec_.simulcastStream[i];
    if (!s.active) continue;
    const uint32_t max = s.maxBitrate ? Kbps(s.maxBitrate) : std::numeric_limits<uint32_t>::max();
    const uint32_t target = std::min(max, std::max(Kbps(s.targetBitrate), Kbps(s.minBitrate)));
    layers.push_back({i, std::min(Kbps(s.minBitrate), target), target, max,
                      std::max<int>(1, s.numberOfTemporalLayers)});
  }
  std::stable_sort(layers.begin(), layers.end(),
                   [](const Layer& a, const Layer& b) { return a.max_bps < b.max_bps; });
  return layers;
}

void SimulcastRateAllocator::SplitTemporal(int stream_index, int temporal_layers, uint32_t bps,
                                           VideoBitrateAllocation* allocation) const {
  temporal_layers = std::clamp(temporal_layers, 1, static_cast<int>(kMaxTemporalStreams));
  uint32_t given = 0;
  for (int t = 0; t < temporal_layers; ++t) {
    // The last layer takes the remainder so rounding never loses a bit.
    const uint32_t cumulative =
        t == temporal_layers - 1 ? bps
                                 : static_cast<uint32_t>(bps * TemporalShare(temporal_layers, t));
    allocation->SetBitrate(stream_index, t, cumulative - given);
    given = cumulative;
  }
}

VideoBitrateAllocation SimulcastRateAllocator::Allocate(
    VideoBitrateAllocationParameters parameters) {
  VideoBitrateAllocation allocation;
  if (!codec_.active || parameters.total_bitrate_bps == 0) {
    std::fill(layer_was_on_.begin(), layer_was_on_.end(), false);
    return allocation;
  }
  uint32_t left = parameters.total_bitrate_bps;
  if (codec_.maxBitrate > 0) left = std::min(left, Kbps(codec_.maxBitrate));
  uint32_t stable_left = std::min(parameters.stable_bitrate_bps, left);
  if (stable_left == 0) stable_left = left;

  const std::vector<Layer> layers = ActiveLayersByMaxRate();
  std::vector<uint32_t> given(kMaxSimulcastStreams, 0);
  int top = -1;  // index into `layers`
  int32_t stop_reason = kStopBandwidth;
  bool top_up = true;
  for (size_t k = 0; k < layers.size(); ++k) {
    const Layer& layer = layers[k];
    if (!multi_layer_allowed_ && layer.stream_index >= 1) {
      // Upper layers are off by negotiation: the rest goes nowhere.
      top_up = false;
      stop_reason = kStopMultiLayerOff;
      break;
    }
    if (monitor_enabled_) {
      if (layer.stream_index >= active_layer_count_ || left == 0)
        break;
    } else if (k > 0) {
      uint32_t needed = layer.min_bps;
      if (!layer_was_on_[layer.stream_index])
        needed = static_cast<uint32_t>(needed * (1.0 + kLayerOnHysteresis));
      if (stable_left < needed || left < layer.min_bps) break;
    }
    // The lowest layer always gets what there is: a picture at a low rate
    // beats none, and pausing is the estimator's call (a zero target).
    const uint32_t give = std::min(left, layer.target_bps);
    given[layer.stream_index] = give;
    left -= give;
    stable_left -= std::min(stable_left, give);
    top = static_cast<int>(k);
    if (give < layer.target_bps) break;
  }
  if (top >= 0)
    Monitor(layers[top].stream_index, left, stop_reason);
  if (top >= 0 && left > 0 && top_up) {
    const Layer& layer = layers[top];
    const uint32_t room = layer.max_bps - given[layer.stream_index];
    given[layer.stream_index] += std::min(room, left);
  }

  std::fill(layer_was_on_.begin(), layer_was_on_.end(), false);
  for (const Layer& layer : layers) {
    const uint32_t bps = given[layer.stream_index];
    if (bps == 0) continue;
    layer_was_on_[layer.stream_index] = true;
    SplitTemporal(layer.stream_index, layer.temporal_layers, bps, &allocation);
  }
  return allocation;
}

void SimulcastRateAllocator::SetAuxiliaryFlag(bool flag) { auxiliary_flag_ = flag; }

void SimulcastRateAllocator::EnableLayerMonitor(bool enable) { monitor_enabled_ = enable; }

void SimulcastRateAllocator::SetLayerPixelThresholds(const std::vector<int32_t>& thresholds) {
  layer_pixel_thresholds_ = thresholds;
}

void SimulcastRateAllocator::SwitchActiveLayer(int32_t count, int32_t reason) {
  SwitchLayers(count, reason);
  last_decision_ms_ = rtc::TimeMillis();
}

void SimulcastRateAllocator::SetLayerSwitchObserver(LayerSwitchObserver* observer) {
  layer_switch_observer_ = observer;
}

void SimulcastRateAllocator::SetSwitchIds(const std::vector<int32_t>& ids) { switch_ids_ = ids; }

void SimulcastRateAllocator::SetMultiLayerEnabled(bool enable, int source) {
  if (source != 1) return;
  if (enable && !multi_layer_allowed_) force_up_ = true;
  multi_layer_allowed_ = enable;
}

void SimulcastRateAllocator::ClearWindow() {
  window_sum_bps_ = 0;
  window_samples_ = 0;
}

void SimulcastRateAllocator::Monitor(int top_stream, uint32_t left_bps, int32_t reason) {
  if (!monitor_enabled_ || layer_pixel_thresholds_.empty())
    return;
  window_sum_bps_ += left_bps;
  ++window_samples_;
  const int64_t now_ms = rtc::TimeMillis();
  if (now_ms - last_decision_ms_ <= kDecisionIntervalMs && !force_up_)
    return;
  if (top_stream < active_layer_count_ - 1) {
    // An active layer could not be served: drop it.
    SwitchLayers(top_stream + 1, reason);
    last_decision_ms_ = now_ms;
    if (layer_switch_observer_ != nullptr)
      layer_switch_observer_->OnLayerCountRequest(top_stream + 1, -1, reason);
    return;
  }
  if (static_cast<int>(layer_pixel_thresholds_.size()) == active_layer_count_) {
    // Every layer is on: nothing to ask for; start a fresh window.
    ClearWindow();
    last_decision_ms_ = now_ms;
    return;
  }
  const uint64_t sum = window_sum_bps_;
  const uint32_t samples = window_samples_;
  ClearWindow();
  last_decision_ms_ = now_ms;
  if (force_up_) {
    force_up_ = false;
    if (layer_switch_observer_ != nullptr) {
      layer_switch_observer_->OnLayerCountRequest(top_stream + 2, layer_pixel_thresholds_.back(),
                                                  kStopMultiLayerOff);
    }
    return;
  }
  const int64_t top_pixels =
      layer_pixel_thresholds_[std::min<size_t>(top_stream, layer_pixel_thresholds_.size() - 1)];
  // The smallest picture above the top layer's that still carries two
  // layers, and what its upper layer would need with some margin.
  int64_t pixels = 0;
  uint64_t needed_bps = 0;
  for (const SimulcastFormat& format : kSimulcastFormats) {
    const int64_t format_pixels = static_cast<int64_t>(format.width) * format.height;
    if (!(top_pixels < format_pixels && format.max_layers >= 2))
      break;
    pixels = format_pixels;
    needed_bps = static_cast<uint64_t>(format.min_bitrate_bps * 3 / 2);
  }
  const uint64_t average = samples == 0 ? 0 : sum / samples;
  if (average > needed_bps && layer_switch_observer_ != nullptr)
    layer_switch_observer_->OnLayerCountRequest(top_stream + 2, static_cast<int32_t>(pixels),
                                                reason);
}

void SimulcastRateAllocator::SwitchLayers(int32_t count, int32_t reason) {
  ClearWindow();
  const int max_layers = std::max<int>(1, codec_.numberOfSimulcastStreams);
  count = std::clamp<int32_t>(count, 1, max_layers);
  if (count == active_layer_count_) return;
  RTC_LOG(LS_INFO) << " [SwitchLayers] : SwitchActiveLayer : " << count;
  active_layer_count_ = count;
  if (reason != kStopBandwidth) return;
  for (int32_t id : switch_ids_) {
    ObjectRegistry::FindAndCallTyped<SwitchObserver>(
        "simulcastSwitch" + std::to_string(static_cast<uint32_t>(id)),
        [count](SwitchObserver* o) { o->OnSimulcastSwitch(count - 1, kStopBandwidth); });
  }
}

}  // namespace webrtc
