#include "water_mark_manager.h"

#include <algorithm>
#include <limits>

#include "libyuv/convert.h"
#include "libyuv/scale_argb.h"
#include "rtc_base/ref_counted_object.h"

namespace zelk {
namespace {

// libyuv addresses a picture's bytes with int: larger pictures are refused.
constexpr int64_t kMaxPictureBytes = std::numeric_limits<int32_t>::max();

int32_t RoundUpToEven(int32_t v) { return v + (v & 1); }

// (image x alpha + (255 - alpha) x frame) / 255, exactly, in 16 bits so
// that the row loops vectorise: v / 255 == (v + 1 + (v >> 8)) >> 8 for every
// v up to 255 x 255. Alpha 0 gives the frame's value back unchanged.
inline uint8_t Blend(uint16_t image, uint16_t alpha, uint16_t frame) {
  const uint16_t v = static_cast<uint16_t>(image * alpha + (255 - alpha) * frame);
  return static_cast<uint8_t>((v + 1 + (v >> 8)) >> 8);
}

void BlendRow(uint8_t* dst, const uint8_t* src, const uint8_t* alpha, int count) {
  for (int j = 0; j < count; ++j) dst[j] = Blend(src[j], alpha[j], dst[j]);
}

// The overlay of `config` for frames of width x height, or one 0 wide when
// nothing is to be drawn.
ImageWaterMark Place(const WaterMarkConfig& config, int width, int height) {
  ImageWaterMark placed;
  placed.x = static_cast<int32_t>(config.x * width);
  placed.y = static_cast<int32_t>(config.y * height);
  const int32_t drawn_width = static_cast<int32_t>(config.w * width);
  const float drawn_height =
      static_cast<float>(drawn_width) / config.width * static_cast<float>(config.height);
  // A very tall image must not overflow the conversion to int.
  if (!(drawn_height < static_cast<float>(1 << 30))) return placed;
  placed.width = RoundUpToEven(drawn_width);
  placed.height = RoundUpToEven(static_cast<int32_t>(drawn_height));
  if (static_cast<int64_t>(placed.width) * placed.height * 4 > kMaxPictureBytes) {
    placed.width = placed.height = 0;
  }
  return placed;
}

// The alpha of the luma pixel at each even frame position the overlay
// covers, row by row of the chroma planes: the chroma rows then blend like
// the luma rows.
std::vector<uint8_t> ChromaAlpha(const ImageWaterMark& overlay) {
  const int rows = (overlay.height - (overlay.y & 1) + 1) / 2;
  const int cols = (overlay.width - (overlay.x & 1) + 1) / 2;
  std::vector<uint8_t> out(static_cast<size_t>(rows) * cols);
  for (int m = 0; m < rows; ++m) {
    const uint8_t* row =
        overlay.alpha.data() + static_cast<size_t>((overlay.y & 1) + 2 * m) * overlay.width;
    for (int k = 0; k < cols; ++k)
      out[static_cast<size_t>(m) * cols + k] = row[(overlay.x & 1) + 2 * k];
  }
  return out;
}

bool Build(const WaterMarkConfig& config, ImageWaterMark* overlay) {
  const int w = overlay->width;
  const int h = overlay->height;
  std::vector<uint8_t> scaled(static_cast<size_t>(w) * h * 4);
  // The scaler treats the four bytes alike, so it serves both orders.
  if (libyuv::ARGBScale(config.data, config.width * 4, config.width, config.height, scaled.data(),
                        w * 4, w, h, libyuv::kFilterBox) != 0) {
    return false;
  }
  overlay->alpha.resize(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < overlay->alpha.size(); ++i) {
    overlay->alpha[i] = static_cast<uint8_t>(scaled[i * 4 + 3] * config.alpha / 255);
  }
  overlay->chroma_alpha = ChromaAlpha(*overlay);
  overlay->image = webrtc::I420Buffer::Create(w, h);
  webrtc::I420Buffer* out = overlay->image.get();
  const auto convert = config.pixel_order == 1 ? libyuv::ABGRToI420 : libyuv::ARGBToI420;
  return convert(scaled.data(), w * 4, out->MutableDataY(), out->StrideY(), out->MutableDataU(),
                 out->StrideU(), out->MutableDataV(), out->StrideV(), w, h) == 0;
}

}  // namespace

rtc::scoped_refptr<WaterMarkManager> CreateWaterMarkManager() {
  return new rtc::RefCountedObject<WaterMarkManager>();
}

bool WaterMarkManager::AddWaterMark(int32_t key, const WaterMarkConfig& config, bool preview) {
  if (config.type != 0 || !config.data || config.width <= 0 || config.height <= 0) return false;
  // 64 bits: 65536 x 16384 x 4 must not wrap to a small copy.
  const int64_t bytes = static_cast<int64_t>(config.width) * config.height * 4;
  if (bytes > kMaxPictureBytes) return false;
  webrtc::MutexLock lock(&mutex_);
  Group& group = groups_[key];
  StoredConfig& stored = group.configs[config.type];
  stored.pixels.assign(config.data, config.data + bytes);
  stored.config = config;
  stored.config.data = stored.pixels.data();
  group.preview = preview;
  group.overlays.erase(config.type);
  return true;
}

void WaterMarkManager::RemoveWaterMark(int32_t key) {
  webrtc::MutexLock lock(&mutex_);
  groups_.erase(key);
}

void WaterMarkManager::Clear() {
  webrtc::MutexLock lock(&mutex_);
  groups_.clear();
}

void WaterMarkManager::RebuildOverlays(Group* group, int width, int height) {
  for (const auto& [type, stored] : group->configs) {
    const ImageWaterMark placed = Place(stored.config, width, height);
    auto it = group->overlays.find(type);
    if (it != group->overlays.end() && it->second.x == placed.x && it->second.y == placed.y &&
        it->second.width == placed.width && it->second.height == placed.height) {
      continue;
    }
    if (it != group->overlays.end()) group->overlays.erase(it);
    // Drawn 0 wide or high (a tiny frame): nothing to scale or draw.
    if (placed.width == 0 || placed.height == 0) continue;
    ImageWaterMark overlay = placed;
    if (Build(stored.config, &overlay)) group->overlays.emplace(type, std::move(overlay));
  }
}

void WaterMarkManager::ApplyWaterMark(int32_t key, bool is_preview, webrtc::VideoFrame* frame) {
  webrtc::MutexLock lock(&mutex_);
  auto it = groups_.find(key);
  if (it == groups_.end() || (is_preview && !it->second.preview)) return;
  Group& group = it->second;
  rtc::scoped_refptr<webrtc::VideoFrameBuffer> buffer = frame->video_frame_buffer();
  if (!buffer) return;
  const int width = buffer->width();
  const int height = buffer->height();
  RebuildOverlays(&group, width, height);
  // Copy only when something lands inside the picture.
  bool visible = false;
  for (const auto& [type, overlay] : group.overlays) {
    visible |= overlay.x < width && overlay.y < height;
  }
  if (!visible) return;
  rtc::scoped_refptr<webrtc::I420BufferInterface> i420 = buffer->ToI420();
  if (!i420) return;
  rtc::scoped_refptr<webrtc::I420Buffer> copy = webrtc::I420Buffer::Copy(*i420);
  for (const auto& [type, overlay] : group.overlays) BlendWaterMark(overlay, copy.get());
  frame->set_video_frame_buffer(copy);
}

void BlendWaterMark(const ImageWaterMark& overlay, webrtc::I420Buffer* frame) {
  if (!overlay.image) return;
  const int x = overlay.x;
  const int y = overlay.y;
  // The picture ends at its width; bytes beyond it up to the stride are
  // padding and stay as they are.
  if (x < 0 || y < 0 || x >= frame->width() || y >= frame->height()) return;
  const int cols = std::min(overlay.width, frame->width() - x);
  const int rows = std::min(overlay.height, frame->height() - y);
  const webrtc::I420Buffer& image = *overlay.image;

  for (int i = 0; i < rows; ++i) {
    BlendRow(frame->MutableDataY() + static_cast<size_t>(y + i) * frame->StrideY() + x,
             image.DataY() + static_cast<size_t>(i) * image.StrideY(),
             overlay.alpha.data() + static_cast<size_t>(i) * overlay.width, cols);
  }

  // One chroma sample per even frame position, weighted by the alpha of
  // the luma pixel there; each plane at its own stride. Overlay row and
  // column m, k land on frame chroma row (y + 1) / 2 + m, column
  // (x + 1) / 2 + k.
  std::vector<uint8_t> computed;
  const std::vector<uint8_t>* chroma_alpha = &overlay.chroma_alpha;
  const int alpha_cols = (overlay.width - (x & 1) + 1) / 2;
  if (chroma_alpha->size() !=
      static_cast<size_t>(alpha_cols) * ((overlay.height - (y & 1) + 1) / 2)) {
    computed = ChromaAlpha(overlay);
    chroma_alpha = &computed;
  }
  const int chroma_rows = (rows - (y & 1) + 1) / 2;
  const int chroma_cols = (cols - (x & 1) + 1) / 2;
  const size_t first_row = static_cast<size_t>((y + 1) / 2);
  const int first_col = (x + 1) / 2;
  for (int m = 0; m < chroma_rows; ++m) {
    const uint8_t* a = chroma_alpha->data() + static_cast<size_t>(m) * alpha_cols;
    BlendRow(frame->MutableDataU() + (first_row + m) * frame->StrideU() + first_col,
             image.DataU() + static_cast<size_t>(m) * image.StrideU(), a, chroma_cols);
    BlendRow(frame->MutableDataV() + (first_row + m) * frame->StrideV() + first_col,
             image.DataV() + static_cast<size_t>(m) * image.StrideV(), a, chroma_cols);
  }
}

}  // namespace zelk
