/*
 * Checks the watermark drawing by comparing the manager's output with a picture computed
 * independently, sample by sample. The helpers build a patterned I420 picture and a solid-colour
 * logo, run one frame through the manager, and compare the result using a plain division instead
 * of the shift arithmetic in production. A frame that must stay unmarked is recognised by its
 * buffer pointer: the manager replaces the buffer only when it draws. The overlay is scaled when a
 * frame arrives, not when the watermark is added, so each drawing test needs both calls in that
 * order. One test bypasses the manager and blends a hand-made overlay directly.
 */
#include "water_mark_manager.h"

#include <algorithm>
#include <string>
#include <vector>

#include "api/video/i420_buffer.h"
#include "gtest/gtest.h"
#include "libyuv/convert.h"

namespace zelk {
namespace {

// Serves as a marker, not as proof of padding by itself: picture samples wrap through the byte
// range and can equal it, for example luma row 1, column 77 is 7 + 231 = 238. Checks therefore
// find padding by its position in the row.
constexpr uint8_t kPadding = 0xEE;

// Writes the four bytes in parameter order with no gap between rows, the tightly packed layout
// AddWaterMark copies. A caller wanting the other pixel order passes red first and blue third.
std::vector<uint8_t> SolidArgb(int width, int height, uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
  std::vector<uint8_t> pixels;
  for (int i = 0; i < width * height; ++i) pixels.insert(pixels.end(), {b, g, r, a});
  return pixels;
}

// A textured picture (every sample differs from its neighbours) at the given
// strides; the V stride may be odd. Padding bytes hold kPadding.
rtc::scoped_refptr<webrtc::I420Buffer> MakePicture(int width, int height, int pad) {
  // Chroma planes round up, so an odd last column or row still has a sample: 641 x 361 luma gives
  // 321 x 181 chroma.
  const int cw = (width + 1) / 2;
  const int ch = (height + 1) / 2;
  // A non-zero pad also gives U and V different strides, so code that used one plane's stride for
  // the other would land on wrong samples. With pad 64 and width 641 the strides are 705, 353 and
  // 356.
  rtc::scoped_refptr<webrtc::I420Buffer> b = webrtc::I420Buffer::Create(
      width, height, width + pad, cw + pad / 2, cw + pad / 2 + (pad ? 3 : 0));
  std::fill(b->MutableDataY(), b->MutableDataY() + b->StrideY() * height, kPadding);
  std::fill(b->MutableDataU(), b->MutableDataU() + b->StrideU() * ch, kPadding);
  std::fill(b->MutableDataV(), b->MutableDataV() + b->StrideV() * ch, kPadding);
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c)
      b->MutableDataY()[r * b->StrideY() + c] = static_cast<uint8_t>(r * 7 + c * 3);
  // The values pass 255 or fall below 0 in larger pictures; the cast wraps them modulo 256, which
  // keeps neighbouring samples different.
  for (int r = 0; r < ch; ++r) {
    for (int c = 0; c < cw; ++c) {
      b->MutableDataU()[r * b->StrideU() + c] = static_cast<uint8_t>(r * 5 + c * 11);
      b->MutableDataV()[r * b->StrideV() + c] = static_cast<uint8_t>(200 - r * 3 - c * 2);
    }
  }
  return b;
}

// Every byte of the buffer's allocation, padding included.
std::vector<uint8_t> AllBytes(const webrtc::I420BufferInterface& b) {
  // The length depends on the strides, so two results compare meaningfully only when their buffers
  // have the same layout.
  const int ch = (b.height() + 1) / 2;
  std::vector<uint8_t> out(b.DataY(), b.DataY() + b.StrideY() * b.height());
  out.insert(out.end(), b.DataU(), b.DataU() + b.StrideU() * ch);
  out.insert(out.end(), b.DataV(), b.DataV() + b.StrideV() * ch);
  return out;
}

// Reference for the production blend, truncating as it does. Image 235, alpha 128, frame 10: 30080
// + 1270 = 31350, and 31350 / 255 gives 122; the shift form gives (31350 + 1 + 122) >> 8 = 122
// too.
uint8_t Blended(int image, int alpha, int frame) {
  return (image * alpha + (255 - alpha) * frame) / 255;
}

struct Yuv {
  uint8_t y, u, v;
};

// The I420 colour of an ARGB-ordered pixel, as the overlay gets it.
Yuv YuvOf(uint8_t b, uint8_t g, uint8_t r) {
  // A 2 x 2 block is the smallest that yields one full chroma sample. Its rows are 8 bytes apart
  // (2 pixels of 4 bytes), and being uniform, its first luma value stands for all four.
  const std::vector<uint8_t> argb = SolidArgb(2, 2, b, g, r, 255);
  uint8_t y[4], u, v;
  libyuv::ARGBToI420(argb.data(), 8, y, 2, &u, 1, &v, 1, 2, 2);
  return Yuv{y[0], u, v};
}

// Takes int so that the bounds can pass below 0 or above 255 without wrapping.
bool Near(int value, int want, int slack) { return value >= want - slack && value <= want + slack; }

// The picture after a uniform logo of colour `c` and alpha `a` covers
// [x, x + w) x [y, y + h) clipped at the picture: luma per pixel, chroma
// where its even luma position is covered. Counted from the frame's side,
// not the overlay's. Covered samples may be `slack` off (the box filter
// rounds a shrunk logo down by one); every other sample must be unchanged.
void ExpectBlended(const webrtc::I420BufferInterface& source,
                   const webrtc::I420BufferInterface& out, int x, int y, int w, int h, Yuv c, int a,
                   int slack = 0) {
  // The loops below index both pictures by the source's size, so a mismatch must end the helper
  // here. ASSERT leaves only this function; the calling test goes on.
  ASSERT_EQ(out.width(), source.width());
  ASSERT_EQ(out.height(), source.height());
  // Half-open on both axes: x + w and y + h are the first positions outside the logo. Clipping
  // needs no code, since the loops visit only positions inside the picture.
  auto covered = [&](int col, int row) {
    return col >= x && col < x + w && row >= y && row < y + h;
  };
  // Mismatches are counted and reported once, so a misplaced logo gives one failure rather than
  // one for each sample.
  int wrong = 0;
  for (int r = 0; r < source.height(); ++r) {
    for (int col = 0; col < source.width(); ++col) {
      const uint8_t before = source.DataY()[r * source.StrideY() + col];
      const uint8_t want = covered(col, r) ? Blended(c.y, a, before) : before;
      wrong += !Near(out.DataY()[r * out.StrideY() + col], want, covered(col, r) ? slack : 0);
    }
  }
  for (int r = 0; r < source.ChromaHeight(); ++r) {
    for (int col = 0; col < source.ChromaWidth(); ++col) {
      // A chroma sample belongs to the luma pixel at twice its position. With x = 601, chroma
      // column 300 maps to luma 600 and stays, while column 301 maps to 602 and is blended; this
      // matches the (x + 1) / 2 start in BlendWaterMark.
      const bool in = covered(2 * col, 2 * r);
      const uint8_t u = source.DataU()[r * source.StrideU() + col];
      const uint8_t v = source.DataV()[r * source.StrideV() + col];
      wrong +=
          !Near(out.DataU()[r * out.StrideU() + col], in ? Blended(c.u, a, u) : u, in ? slack : 0);
      wrong +=
          !Near(out.DataV()[r * out.StrideV() + col], in ? Blended(c.v, a, v) : v, in ? slack : 0);
    }
  }
  EXPECT_EQ(wrong, 0);
}

// The config only points at `pixels`, so the vector must outlive the AddWaterMark call. Type,
// pixel order and overall alpha keep their defaults: an image, B, G, R, A, and 255, which leaves
// the pixels' own alpha in charge.
WaterMarkConfig LogoConfig(const std::vector<uint8_t>& pixels, int width, int height, float x,
                           float y, float w) {
  WaterMarkConfig config;
  config.data = pixels.data();
  config.width = width;
  config.height = height;
  config.x = x;
  config.y = y;
  config.w = w;
  return config;
}

// Returns the frame's buffer after the call: `picture` itself when nothing was drawn, otherwise a
// new copy. The returned reference keeps that buffer alive after the local frame is gone.
rtc::scoped_refptr<webrtc::VideoFrameBuffer> Apply(
    WaterMarkManager* manager, int32_t key, bool is_preview,
    const rtc::scoped_refptr<webrtc::I420Buffer>& picture) {
  webrtc::VideoFrame frame(picture, webrtc::kVideoRotation_0, 0);
  manager->ApplyWaterMark(key, is_preview, &frame);
  return frame.video_frame_buffer();
}

// Odd sizes, padded and odd strides, overlays clipped at the right and the
// bottom, odd offsets: the result matches the picture computed pixel by
// pixel, and the source (padding included) is never written. Run under ASan.
TEST(WaterMarkManagerTest, OddSizesAndPaddedStrides) {
  struct Frame {
    int width, height, pad;
  };
  struct Place {
    float x, y, w;
  };
  // The 7 x 5 frame makes some placements shrink to nothing, and pads of 16 or more give the V
  // plane an odd or even stride apart from U's.
  const Frame frames[] = {{641, 361, 0}, {641, 361, 64}, {640, 360, 32},
                          {33, 17, 16},  {7, 5, 0},      {1281, 719, 6}};
  // On 641 x 361 the second place starts at 576, 324 and is 160 x 80, so only 65 columns and 37
  // rows fit. The last starts at column 640, leaving a single luma column.
  const Place places[] = {{0.0f, 0.0f, 0.25f},
                          {0.9f, 0.9f, 0.25f},
                          {0.5f, 0.5f, 1.0f},
                          {0.33f, 0.41f, 0.3f},
                          {0.999f, 0.0f, 0.1f}};
  const uint8_t alpha = 128;
  const std::vector<uint8_t> logo = SolidArgb(40, 20, 200, 30, 90, alpha);
  const Yuv colour = YuvOf(200, 30, 90);
  for (const Frame& f : frames) {
    for (const Place& p : places) {
      SCOPED_TRACE(std::to_string(f.width) + "x" + std::to_string(f.height) + " pad " +
                   std::to_string(f.pad) + " at " + std::to_string(p.x) + "," +
                   std::to_string(p.y) + " w " + std::to_string(p.w));
      // A fresh manager for each pair, so no overlay built for another frame size or place can be
      // reused.
      rtc::scoped_refptr<WaterMarkManager> manager = CreateWaterMarkManager();
      ASSERT_TRUE(manager->AddWaterMark(0, LogoConfig(logo, 40, 20, p.x, p.y, p.w), false));
      rtc::scoped_refptr<webrtc::I420Buffer> picture = MakePicture(f.width, f.height, f.pad);
      const std::vector<uint8_t> source_bytes = AllBytes(*picture);
      auto out = Apply(manager.get(), 0, false, picture);
      EXPECT_EQ(AllBytes(*picture), source_bytes);
      // Where it lands and how big it is drawn, as the application sets it.
      const int x = static_cast<int>(p.x * f.width);
      const int y = static_cast<int>(p.y * f.height);
      int w = static_cast<int>(p.w * f.width);
      // The height comes from the width before rounding to even, as in the manager. On the 7-wide
      // frame a fraction of 0.25 gives width 1 and height 0.5, cut to 0, so nothing is drawn;
      // starting from the rounded width 2 would wrongly give a height.
      int h = static_cast<int>(static_cast<float>(w) / 40 * 20);
      w += w & 1;
      h += h & 1;
      if (w == 0 || h == 0) {
        EXPECT_EQ(out.get(), picture.get());  // drawn 0 wide or high: untouched
        continue;
      }
      const webrtc::I420BufferInterface* marked = out->GetI420();
      ASSERT_TRUE(marked);
      // The slack covers the box filter's rounding of both colour and alpha. One step of alpha
      // moves a blended sample by at most (image - frame) / 255, which is no more than 1.
      ExpectBlended(*picture, *marked, x, y, w, h, colour, alpha, /*slack=*/2);
    }
  }
}

TEST(WaterMarkManagerTest, BlendClipsAtTheWidthNotTheStride) {
  rtc::scoped_refptr<webrtc::I420Buffer> frame = MakePicture(641, 361, 64);
  rtc::scoped_refptr<webrtc::I420Buffer> source = webrtc::I420Buffer::Copy(*frame);
  // Built by hand with `chroma_alpha` left empty, so BlendWaterMark takes the path that computes
  // it. At 601, 339 only 40 of 64 columns and 22 of 32 rows fit; the odd offsets make chroma start
  // at column 301, row 170 and end exactly on the last ones, 320 and 180.
  ImageWaterMark overlay;
  overlay.x = 601;
  overlay.y = 339;
  overlay.width = 64;
  overlay.height = 32;
  overlay.image = webrtc::I420Buffer::Create(64, 32);
  std::fill(overlay.image->MutableDataY(), overlay.image->MutableDataY() + 64 * 32, 235);
  std::fill(overlay.image->MutableDataU(), overlay.image->MutableDataU() + 32 * 16, 16);
  std::fill(overlay.image->MutableDataV(), overlay.image->MutableDataV() + 32 * 16, 240);
  overlay.alpha.assign(64 * 32, 255);
  std::vector<uint8_t> padding_before;
  // Collects, row by row, the bytes between each plane's width and its stride.
  auto padding = [](const webrtc::I420Buffer& b) {
    std::vector<uint8_t> out;
    for (int r = 0; r < b.height(); ++r)
      out.insert(out.end(), b.DataY() + r * b.StrideY() + b.width(),
                 b.DataY() + (r + 1) * b.StrideY());
    for (int r = 0; r < b.ChromaHeight(); ++r) {
      out.insert(out.end(), b.DataU() + r * b.StrideU() + b.ChromaWidth(),
                 b.DataU() + (r + 1) * b.StrideU());
      out.insert(out.end(), b.DataV() + r * b.StrideV() + b.ChromaWidth(),
                 b.DataV() + (r + 1) * b.StrideV());
    }
    return out;
  };
  padding_before = padding(*frame);
  BlendWaterMark(overlay, frame.get());
  EXPECT_EQ(padding(*frame), padding_before);
  // Confirms that the lambda gathered padding and not picture samples; otherwise the comparison
  // above would prove little.
  EXPECT_TRUE(std::all_of(padding_before.begin(), padding_before.end(),
                          [](uint8_t v) { return v == kPadding; }));
  // No scaling took place, so the match must be exact.
  ExpectBlended(*source, *frame, 601, 339, 64, 32, Yuv{235, 16, 240}, 255);
}

TEST(WaterMarkManagerTest, DrawnSizeFollowsTheFrame) {
  struct Case {
    int width, height;
    float x;
    int drawn_x, drawn_w, drawn_h;  // the changed area, clipped
  };
  // A 200 x 100 logo at a quarter of 1280 is drawn 320 x 160. At 0.9 it starts at 1152, leaving
  // 1280 - 1152 = 128 columns; at 1.0 it starts just past the last column and the frame keeps its
  // buffer.
  const Case cases[] = {{1280, 720, 0.0f, 0, 320, 160},
                        {640, 360, 0.0f, 0, 160, 80},
                        {1280, 720, 0.9f, 1152, 128, 160},
                        {1280, 720, 1.0f, 1280, 0, 0}};
  // One manager for all: a new frame size rebuilds the overlay.
  rtc::scoped_refptr<WaterMarkManager> manager = CreateWaterMarkManager();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " at " + std::to_string(c.x));
    const std::vector<uint8_t> white = SolidArgb(200, 100, 255, 255, 255, 255);
    ASSERT_TRUE(manager->AddWaterMark(0, LogoConfig(white, 200, 100, c.x, 0.0f, 0.25f), false));
    rtc::scoped_refptr<webrtc::I420Buffer> black = webrtc::I420Buffer::Create(c.width, c.height);
    webrtc::I420Buffer::SetBlack(black.get());
    auto out = Apply(manager.get(), 0, false, black);
    const webrtc::I420BufferInterface* b = out->GetI420();
    // The box starts inverted, so if no pixel is marked the measured width is -1 - 1280 + 1 =
    // -1280 and cannot match an expected size. SetBlack sets luma to 0, so any other value belongs
    // to the logo.
    int min_x = c.width, max_x = -1, min_y = c.height, max_y = -1;
    for (int r = 0; r < c.height; ++r) {
      for (int col = 0; col < c.width; ++col) {
        if (b->DataY()[r * b->StrideY() + col] == 0) continue;
        min_x = std::min(min_x, col);
        max_x = std::max(max_x, col);
        min_y = std::min(min_y, r);
        max_y = std::max(max_y, r);
      }
    }
    if (c.drawn_w == 0) {
      EXPECT_EQ(out.get(), black.get());
      continue;
    }
    EXPECT_EQ(min_x, c.drawn_x);
    EXPECT_EQ(max_x - min_x + 1, c.drawn_w);
    EXPECT_EQ(min_y, 0);
    EXPECT_EQ(max_y - min_y + 1, c.drawn_h);
  }
}

TEST(WaterMarkManagerTest, AlphaZeroKeepsTheFrameAndOpaqueReplacesIt) {
  // 64 x 32 drawn 64 x 32 on a 640-wide frame: no scaling blurs the edge.
  std::vector<uint8_t> logo = SolidArgb(64, 32, 0, 0, 255, 255);
  // Only the alpha byte of the left half is cleared; the red stays in it, so any leak of the image
  // at alpha 0 would show.
  for (int r = 0; r < 32; ++r)
    for (int c = 0; c < 32; ++c) logo[(r * 64 + c) * 4 + 3] = 0;
  rtc::scoped_refptr<WaterMarkManager> manager = CreateWaterMarkManager();
  ASSERT_TRUE(manager->AddWaterMark(0, LogoConfig(logo, 64, 32, 0.0f, 0.0f, 0.1f), false));
  rtc::scoped_refptr<webrtc::I420Buffer> picture = MakePicture(640, 360, 0);
  auto out = Apply(manager.get(), 0, false, picture);
  const webrtc::I420BufferInterface* b = out->GetI420();
  const Yuv red = YuvOf(0, 0, 255);
  int wrong = 0;
  for (int r = 0; r < 32; ++r) {
    for (int c = 0; c < 64; ++c) {
      const uint8_t want = c < 32 ? picture->DataY()[r * picture->StrideY() + c] : red.y;
      wrong += b->DataY()[r * b->StrideY() + c] != want;
    }
  }
  EXPECT_EQ(wrong, 0);
  // Chroma column 0 sits over luma column 0, in the transparent half; column 20 sits over luma
  // column 40, in the opaque half.
  EXPECT_EQ(b->DataU()[0], picture->DataU()[0]);
  EXPECT_EQ(b->DataU()[20], red.u);
  EXPECT_EQ(b->DataV()[20], red.v);
}

TEST(WaterMarkManagerTest, BothPixelOrdersGiveTheSamePicture) {
  // The same colour as B, G, R, A (order 0) and as R, G, B, A (order 1).
  const std::vector<uint8_t> argb = SolidArgb(16, 8, 10, 100, 220, 255);
  const std::vector<uint8_t> abgr = SolidArgb(16, 8, 220, 100, 10, 255);
  rtc::scoped_refptr<webrtc::I420Buffer> picture = MakePicture(160, 90, 0);
  std::vector<uint8_t> results[2];
  for (int order : {0, 1}) {
    rtc::scoped_refptr<WaterMarkManager> manager = CreateWaterMarkManager();
    // Both vectors are const, so the conditional yields a reference to one of them and not a
    // temporary copy, which would leave `config.data` dangling.
    WaterMarkConfig config = LogoConfig(order ? abgr : argb, 16, 8, 0.1f, 0.1f, 0.2f);
    config.pixel_order = order;
    ASSERT_TRUE(manager->AddWaterMark(0, config, false));
    // The buffer returned by Apply lives until the end of this statement, long enough for AllBytes
    // to copy it.
    results[order] = AllBytes(*Apply(manager.get(), 0, false, picture)->GetI420());
  }
  EXPECT_EQ(results[0], results[1]);
  // Two unmarked pictures would also be equal, so this shows that something was drawn.
  EXPECT_NE(results[0], AllBytes(*picture));
}

TEST(WaterMarkManagerTest, RefusedConfigsChangeNothing) {
  const std::vector<uint8_t> small = SolidArgb(4, 4, 0, 255, 0, 255);
  struct Case {
    const char* name;
    WaterMarkConfig config;
  };
  // Valid by itself and visible on the 32 x 32 frame (16 x 16 at the corner); each variant spoils
  // one property, so an unchanged buffer shows the refusal took effect.
  WaterMarkConfig good = LogoConfig(small, 4, 4, 0.0f, 0.0f, 0.5f);
  WaterMarkConfig no_data = good, no_width = good, negative = good, huge = good, text = good;
  no_data.data = nullptr;
  no_width.width = 0;
  negative.height = -4;
  // 65536 x 16384 x 4 bytes is 4 GiB, not the 0 a 32-bit product gives:
  // refused rather than copied short and read past.
  huge.width = 65536;
  huge.height = 16384;
  text.type = 1;
  const Case cases[] = {{"no data", no_data},
                        {"width 0", no_width},
                        {"negative height", negative},
                        {"65536 x 16384", huge},
                        {"not an image", text}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rtc::scoped_refptr<WaterMarkManager> manager = CreateWaterMarkManager();
    EXPECT_FALSE(manager->AddWaterMark(0, c.config, true));
    rtc::scoped_refptr<webrtc::I420Buffer> picture = MakePicture(32, 32, 0);
    EXPECT_EQ(Apply(manager.get(), 0, false, picture).get(), picture.get());
  }
}

TEST(WaterMarkManagerTest, OverlaysDrawnZeroWideOrHighAreSkipped) {
  struct Case {
    const char* name;
    int logo_w, logo_h, frame_w, frame_h;
    float w;
    bool drawn;
  };
  // AddWaterMark accepts all four; the size is judged when a frame arrives. The wide logo gives 64
  // / 1000 x 1, cut to 0 high. The tall one gives 640 x 671088640, which passes the limit of 2^30
  // on height but exceeds the byte limit, so it is set to 0 x 0.
  const Case cases[] = {{"0 wide on a tiny frame", 8, 8, 4, 4, 0.1f, false},
                        {"0 high for a wide logo", 1000, 1, 640, 360, 0.1f, false},
                        {"a very tall logo", 1, 1 << 20, 640, 360, 1.0f, false},
                        {"1 wide rounds up to 2", 8, 8, 10, 10, 0.1f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> logo = SolidArgb(c.logo_w, c.logo_h, 0, 255, 0, 255);
    rtc::scoped_refptr<WaterMarkManager> manager = CreateWaterMarkManager();
    ASSERT_TRUE(
        manager->AddWaterMark(0, LogoConfig(logo, c.logo_w, c.logo_h, 0.0f, 0.0f, c.w), false));
    rtc::scoped_refptr<webrtc::I420Buffer> picture = MakePicture(c.frame_w, c.frame_h, 0);
    auto out = Apply(manager.get(), 0, false, picture);
    EXPECT_EQ(out.get() != picture.get(), c.drawn);
    if (c.drawn) ExpectBlended(*picture, *out->GetI420(), 0, 0, 2, 2, YuvOf(0, 255, 0), 255);
  }
}

TEST(WaterMarkManagerTest, PreviewFlagAndPerStreamRemoval) {
  const std::vector<uint8_t> logo = SolidArgb(8, 8, 0, 255, 0, 255);
  rtc::scoped_refptr<WaterMarkManager> manager = CreateWaterMarkManager();
  rtc::scoped_refptr<webrtc::I420Buffer> picture = MakePicture(64, 64, 0);
  ASSERT_TRUE(manager->AddWaterMark(0, LogoConfig(logo, 8, 8, 0, 0, 0.5f), false));
  ASSERT_TRUE(manager->AddWaterMark(1, LogoConfig(logo, 8, 8, 0, 0, 0.5f), true));
  // Key 0 was added without preview, so a preview frame keeps its buffer while the outgoing one is
  // marked. Key 1 is marked for both.
  EXPECT_EQ(Apply(manager.get(), 0, true, picture).get(), picture.get());
  EXPECT_NE(Apply(manager.get(), 0, false, picture).get(), picture.get());
  EXPECT_NE(Apply(manager.get(), 1, true, picture).get(), picture.get());
  manager->RemoveWaterMark(0);
  EXPECT_EQ(Apply(manager.get(), 0, false, picture).get(), picture.get());
  EXPECT_NE(Apply(manager.get(), 1, false, picture).get(), picture.get());
  manager->Clear();
  EXPECT_EQ(Apply(manager.get(), 1, false, picture).get(), picture.get());
}

TEST(WaterMarkManagerTest, StoredPixelsAreACopy) {
  std::vector<uint8_t> logo = SolidArgb(8, 8, 0, 255, 0, 255);
  rtc::scoped_refptr<WaterMarkManager> manager = CreateWaterMarkManager();
  ASSERT_TRUE(manager->AddWaterMark(0, LogoConfig(logo, 8, 8, 0, 0, 0.5f), false));
  // The application may free its pixels once the call returns.
  std::vector<uint8_t>().swap(logo);
  // The first frame triggers the scaling, after the application's pixels are gone, so it must read
  // the stored copy. Half of 16 is 8, the logo's own size, so the opaque green arrives unscaled
  // and is compared exactly.
  rtc::scoped_refptr<webrtc::I420Buffer> picture = MakePicture(16, 16, 0);
  auto out = Apply(manager.get(), 0, false, picture);
  const Yuv green = YuvOf(0, 255, 0);
  EXPECT_EQ(out->GetI420()->DataY()[0], green.y);
}

}  // namespace
}  // namespace zelk
