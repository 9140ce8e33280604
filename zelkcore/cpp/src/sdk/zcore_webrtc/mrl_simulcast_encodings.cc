/*
 * Turns the layer list of a media config into WebRTC send encodings. BuildSimulcastEncodings makes
 * a new list with rids, while UpdateSenderEncodings overwrites encodings that already exist. Both
 * first settle the layers and the simulcast count through UsableLayers, then ask LayerScale for
 * the scale of each layer below the last. No state is kept between calls, and both append a log
 * text that the caller may pass on.
 */
#include "sdk/zcore_webrtc/mrl_simulcast_encodings.h"

#include <sstream>

#include "rtc_base/logging.h"

namespace zelk {

const char* const kSimulcastRids[2] = {"r0", "r1"};

std::vector<MrlVideoInfo> UsableLayers(const MrlMediaConfig& config, bool with_rids,
                                       int* simulcast) {
  std::vector<MrlVideoInfo> layers = config.layers;
  // The cut comes before the count is checked, so the count is held to the layers that remain.
  // Three layers with a count of 3 become two layers with a count of 2.
  if (with_rids && layers.size() > kSimulcastRidCount) {
    ZLOG(LS_WARNING) << "media config has " << layers.size() << " layers, only "
                     << kSimulcastRidCount << " have a rid; the rest are dropped";
    layers.resize(kSimulcastRidCount);
  }
  int count = config.simulcast;
  const int layer_count = static_cast<int>(layers.size());
  // An empty list leaves the count as configured, since there is no range to hold it to;
  // LayerScale refuses every count for such a list.
  if (layer_count > 0 && (count < 1 || count > layer_count)) {
    ZLOG(LS_WARNING) << "simulcast count " << count << " outside 1.." << layer_count
                     << ", using " << (count < 1 ? 1 : layer_count);
    count = count < 1 ? 1 : layer_count;
  }
  if (simulcast) *simulcast = count;
  return layers;
}

bool LayerScale(const std::vector<MrlVideoInfo>& layers, int simulcast, int base_width,
                double* scale) {
  if (simulcast < 1 || simulcast > static_cast<int>(layers.size())) return false;
  // The count is 1-based: with widths 320 and 1280, a count of 2 picks 1280, and a base of 320
  // gives 4.0.
  const int top_width = layers[simulcast - 1].width;
  if (top_width <= 0 || base_width <= 0) {
    ZLOG(LS_WARNING) << "layer width " << base_width << " / " << top_width
                     << ": no resolution scale";
    return false;
  }
  *scale = static_cast<double>(top_width) / static_cast<double>(base_width);
  return true;
}

std::vector<webrtc::RtpEncodingParameters> BuildSimulcastEncodings(const MrlMediaConfig& config,
                                                                   std::string* text) {
  int simulcast = 1;
  const std::vector<MrlVideoInfo> layers = UsableLayers(config, true, &simulcast);
  std::vector<webrtc::RtpEncodingParameters> encodings;
  std::ostringstream log;
  for (size_t j = 0; j < layers.size(); ++j) {
    webrtc::RtpEncodingParameters encoding;
    // Indexing by j stays in range because UsableLayers was asked for rids and cut the list to
    // their number.
    encoding.rid = kSimulcastRids[j];
    encoding.max_framerate = config.fps;
    encoding.num_temporal_layers = 1;
    encoding.raw_width = layers[j].width;
    encoding.raw_height = layers[j].height;
    log << ", ve[" << j << "].max_f = " << config.fps << ", ve[" << j
        << "].raw_width = " << layers[j].width << ", ve[" << j
        << "].raw_height = " << layers[j].height;
    double scale = 0;
    if (j + 1 < layers.size() && LayerScale(layers, simulcast, layers[0].width, &scale)) {
      encoding.scale_resolution_down_by = scale;
      log << ", ve[" << j << "].scale = " << scale;
    }
    // The config value is multiplied by 1000 to fill a field in bits per second, so 200 becomes
    // 200000.
    encoding.max_bitrate_bps = layers[j].bitrate * 1000;
    log << ", ve[" << j << "].max_b_bps = " << *encoding.max_bitrate_bps;
    encodings.push_back(encoding);
  }
  if (text) *text += log.str();
  return encodings;
}

void UpdateSenderEncodings(const MrlMediaConfig& config,
                           std::vector<webrtc::RtpEncodingParameters>* encodings,
                           std::string* text) {
  int simulcast = 1;
  const std::vector<MrlVideoInfo> layers = UsableLayers(config, false, &simulcast);
  std::ostringstream log;
  // The shorter list sets the end, so surplus layers are ignored and surplus encodings keep their
  // values.
  for (size_t k = 0; k < layers.size() && k < encodings->size(); ++k) {
    webrtc::RtpEncodingParameters& encoding = (*encodings)[k];
    encoding.max_framerate = config.fps;
    encoding.num_temporal_layers = 1;
    encoding.raw_width = layers[k].width;
    encoding.raw_height = layers[k].height;
    log << ", encodings[" << k << "].max_fps = " << config.fps << ", encodings[" << k
        << "].raw_width = " << layers[k].width << ", raw_height = " << layers[k].height;
    double scale = 0;
    // The base is the layer's own width. Widths 320, 640 and 1280 with a count of 3 give 4.0 and
    // 2.0, and the last layer gets no scale.
    if (k + 1 < layers.size() && LayerScale(layers, simulcast, layers[k].width, &scale)) {
      encoding.scale_resolution_down_by = scale;
      log << ", encodings[" << k << "].scale = " << scale;
    }
    encoding.max_bitrate_bps = layers[k].bitrate * 1000;
    log << ", encodings[" << k << "].max_bps = " << *encoding.max_bitrate_bps;
  }
  if (text) *text += log.str();
}

}  // namespace zelk
