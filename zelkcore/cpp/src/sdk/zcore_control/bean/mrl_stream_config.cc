#include "sdk/zcore_control/bean/mrl_stream_config.h"

#include <algorithm>
#include <sstream>

#include "rtc_base/ref_counted_object.h"

namespace zelk {
namespace {

constexpr int kMinFps = 1;
constexpr int kMaxFps = 60;

struct AudioQuality {
  int quality;
  int kbps;
  int stereo;
  int sample_rate_khz;
};

constexpr AudioQuality kAudioQualities[] = {
    {1, 16, 0, 16},
    {2, 50, 0, 48},
    {3, 128, 1, 48},
};

void SortByPixels(std::vector<MrlVideoInfo>* layers) {
  std::stable_sort(layers->begin(), layers->end(),
                   [](const MrlVideoInfo& a, const MrlVideoInfo& b) { return a.Pixels() < b.Pixels(); });
}

}  // namespace

int ClampFps(int fps) { return std::clamp(fps, kMinFps, kMaxFps); }

rtc::scoped_refptr<MrlStreamConfig> MrlStreamConfig::Create() {
  return rtc::scoped_refptr<MrlStreamConfig>(new rtc::RefCountedObject<MrlStreamConfig>());
}

MrlStreamConfig::MrlStreamConfig() : media_config(new rtc::RefCountedObject<MrlMediaConfig>()) {}

void MrlStreamConfig::ApplyAudioQuality(int quality) {
  audio_quality = quality;
  for (const AudioQuality& q : kAudioQualities) {
    if (q.quality != quality) continue;
    media_config->audio_bps = q.kbps;
    media_config->stereo = q.stereo;
    media_config->audio_sample_rate = q.sample_rate_khz;
    return;
  }
}

void MrlStreamConfig::UpdateVideoInfos(std::vector<MrlVideoInfo> layers, int fps,
                                       bool* encodings_changed, bool* top_layer_changed,
                                       bool* count_changed) {
  SortByPixels(&layers);
  // Settle first: the stored layers hold settled bitrates.
  for (MrlVideoInfo& layer : layers) MrlMediaConfig::CheckVideoInfoBitrate(&layer);

  MrlMediaConfig& media = *media_config;
  if (layers.size() == media.layers.size()) {
    for (size_t i = 0; i < layers.size(); ++i) {
      if (layers[i] != media.layers[i]) {
        *encodings_changed = true;
        break;
      }
    }
    if (!layers.empty() && layers.back() != media.layers.back()) *top_layer_changed = true;
  } else {
    *count_changed = true;
  }
  const int clamped_fps = ClampFps(fps);
  if (clamped_fps != media.fps) {
    *encodings_changed = true;
    *top_layer_changed = true;
  }

  media.simulcast = static_cast<int>(layers.size());
  media.layers.clear();
  int sum = 0;
  for (const MrlVideoInfo& layer : layers) {
    media.layers.push_back(layer);
    media.width = layer.width;
    media.height = layer.height;
    sum += layer.bitrate;
  }
  media.video_bps = sum;
  media.fps = clamped_fps;
}

std::string MrlStreamConfig::ToString() const {
  const MrlMediaConfig& m = *media_config;
  std::ostringstream os;
  os << "MrlStreamConfig:[";
  if (is_local) {
    os << "has_audio:" << has_audio << "  has_video: " << has_video
       << "  audio_enable: " << audio_enable << "  video_enable: " << video_enable;
  } else {
    os << "subject_has_audio:" << has_audio << "  subject_has_video: " << has_video
       << "  subject_audio_enable: " << audio_enable << "  subject_video_enable: " << video_enable
       << "  source_has_audio:" << m.source_has_audio << "  source_has_video: " << m.source_has_video
       << "  source_audio_enable: " << m.source_audio_enable
       << "  source_video_enable: " << m.source_video_enable;
  }
  os << "  is_local: " << is_local << "  audio_codec: " << m.audio_codec
     << "  video_codec: " << m.video_codec << "  audio_bps: " << m.audio_bps
     << "  video_bps: " << m.video_bps << "  fps: " << m.fps << "  simulcast: " << m.simulcast
     << "  audio_processing: " << m.audio_processing << " audio options:{";
  for (const auto& [key, value] : m.audio_options) os << key << ":" << value << ",";
  os << "}" << "  enable_dtls_srtp: " << m.enable_dtls_srtp << "]";
  return os.str();
}

}  // namespace zelk
