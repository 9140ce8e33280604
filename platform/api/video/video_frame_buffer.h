#ifndef API_VIDEO_VIDEO_FRAME_BUFFER_H_
#define API_VIDEO_VIDEO_FRAME_BUFFER_H_

#include <cstdint>

#include "api/scoped_refptr.h"
#include "rtc_base/ref_count.h"

namespace webrtc {

class I420BufferInterface;
class NV12BufferInterface;

// The pixels of one frame. Buffers are shared and immutable once handed on;
// kNative buffers (textures) only know how to turn themselves into I420.
class VideoFrameBuffer : public rtc::RefCountInterface {
 public:
  enum class Type {
    kNative,
    kI420,
    kI420A,
    kNV12,
  };

  virtual Type type() const = 0;
  virtual int width() const = 0;
  virtual int height() const = 0;

  // An I420 copy (or this buffer itself when it is already I420); null when
  // the conversion fails.
  virtual rtc::scoped_refptr<I420BufferInterface> ToI420() = 0;

  // The crop (offset_x, offset_y, crop_width, crop_height) of this buffer
  // scaled to scaled_width x scaled_height. The default goes through I420.
  virtual rtc::scoped_refptr<VideoFrameBuffer> CropAndScale(int offset_x, int offset_y,
                                                            int crop_width, int crop_height,
                                                            int scaled_width, int scaled_height);
  rtc::scoped_refptr<VideoFrameBuffer> Scale(int scaled_width, int scaled_height) {
    return CropAndScale(0, 0, width(), height(), scaled_width, scaled_height);
  }

  // Checked casts; null for another type.
  const I420BufferInterface* GetI420() const;
  const NV12BufferInterface* GetNV12() const;

 protected:
  ~VideoFrameBuffer() override = default;
};

// Three-plane 4:2:0.
class I420BufferInterface : public VideoFrameBuffer {
 public:
  Type type() const override { return Type::kI420; }

  virtual const uint8_t* DataY() const = 0;
  virtual const uint8_t* DataU() const = 0;
  virtual const uint8_t* DataV() const = 0;
  virtual int StrideY() const = 0;
  virtual int StrideU() const = 0;
  virtual int StrideV() const = 0;

  int ChromaWidth() const { return (width() + 1) / 2; }
  int ChromaHeight() const { return (height() + 1) / 2; }

  rtc::scoped_refptr<I420BufferInterface> ToI420() override;

 protected:
  ~I420BufferInterface() override = default;
};

// Luma plane plus one interleaved UV plane, 4:2:0.
class NV12BufferInterface : public VideoFrameBuffer {
 public:
  Type type() const override { return Type::kNV12; }

  virtual const uint8_t* DataY() const = 0;
  virtual const uint8_t* DataUV() const = 0;
  virtual int StrideY() const = 0;
  virtual int StrideUV() const = 0;

  int ChromaWidth() const { return (width() + 1) / 2; }
  int ChromaHeight() const { return (height() + 1) / 2; }

 protected:
  ~NV12BufferInterface() override = default;
};

}  // namespace webrtc

#endif  // API_VIDEO_VIDEO_FRAME_BUFFER_H_
