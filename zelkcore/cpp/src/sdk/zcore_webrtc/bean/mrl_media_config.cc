#include "sdk/zcore_webrtc/bean/mrl_media_config.h"

#include <algorithm>
#include <cstdint>

#include "rtc_base/logging.h"

namespace zelk {
namespace {

struct PixelBitrate {
  int64_t pixels;
  int kbps;
};

// Common capture sizes and the bitrate each gets by default.
constexpr PixelBitrate kExactDefaults[] = {
    {14400, 100},   {19200, 100},   {25600, 100},   {36864, 150},    {43200, 150},
    {57600, 200},   {58800, 200},   {72900, 200},   {76800, 200},    {120000, 300},
    {129600, 300},  {172800, 350},  {230400, 400},  {307200, 500},   {518400, 700},
    {691200, 800},  {921600, 1000}, {2073600, 2000}, {3657600, 5000}, {8294400, 10000},
};

// Other sizes: the first class whose pixel count they do not exceed.
constexpr PixelBitrate kThresholdDefaults[] = {
    {19200, 100},    {76800, 200},    {307200, 500},    {921600, 1000},
    {2073600, 2000}, {3657600, 5000}, {8294400, 10000},
};
constexpr int kLargestDefault = 10000;

struct PixelRange {
  int64_t max_pixels;
  int min_kbps;
  int max_kbps;
};

// Bitrates a layer may ask for, by size; larger layers are not limited.
constexpr PixelRange kBitrateRanges[] = {
    {19200, 30, 300},      {76800, 50, 500},      {307200, 100, 1000},
    {921600, 300, 3000},   {2073600, 500, 5000},  {3657600, 1000, 8000},
    {8294400, 5000, 30000},
};

}  // namespace

int MrlMediaConfig::DefaultVideoBitrate(int width, int height) {
  const int64_t pixels = static_cast<int64_t>(width) * height;
  for (const PixelBitrate& e : kExactDefaults) {
    if (e.pixels == pixels) return e.kbps;
  }
  for (const PixelBitrate& t : kThresholdDefaults) {
    if (pixels <= t.pixels) return t.kbps;
  }
  return kLargestDefault;
}

void MrlMediaConfig::CheckVideoInfoBitrate(MrlVideoInfo* layer) {
  if (layer->bitrate <= 0) {
    layer->bitrate = DefaultVideoBitrate(layer->width, layer->height);
    ZLOG(LS_INFO) << "Not set bitrate, use default : " << layer->bitrate << "kbps for ["
                  << layer->width << "x" << layer->height << "]";
  } else {
    const int64_t pixels = static_cast<int64_t>(layer->width) * layer->height;
    for (const PixelRange& r : kBitrateRanges) {
      if (pixels <= r.max_pixels) {
        layer->bitrate = std::clamp(layer->bitrate, r.min_kbps, r.max_kbps);
        break;
      }
    }
  }
  ZLOG(LS_INFO) << "Check video bitrate, final : " << layer->bitrate << "kbps, [" << layer->width
                << "x" << layer->height << "]";
}

}  // namespace zelk
