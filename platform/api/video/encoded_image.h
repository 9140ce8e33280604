#ifndef API_VIDEO_ENCODED_IMAGE_H_
#define API_VIDEO_ENCODED_IMAGE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "api/scoped_refptr.h"
#include "api/video/video_content_type.h"
#include "api/video/video_frame_type.h"
#include "api/video/video_rotation.h"
#include "rtc_base/ref_count.h"

namespace webrtc {

// Bytes of one encoded frame, shared between the encoder output and the
// packetiser without copying.
class EncodedImageBufferInterface : public rtc::RefCountInterface {
 public:
  virtual const uint8_t* data() const = 0;
  virtual uint8_t* data() = 0;
  virtual size_t size() const = 0;

 protected:
  ~EncodedImageBufferInterface() override = default;
};

class EncodedImageBuffer : public EncodedImageBufferInterface {
 public:
  static rtc::scoped_refptr<EncodedImageBuffer> Create() { return Create(0); }
  static rtc::scoped_refptr<EncodedImageBuffer> Create(size_t size);
  static rtc::scoped_refptr<EncodedImageBuffer> Create(const uint8_t* data, size_t size);

  const uint8_t* data() const override { return bytes_.data(); }
  uint8_t* data() override { return bytes_.data(); }
  size_t size() const override { return bytes_.size(); }
  void Realloc(size_t size) { bytes_.resize(size); }

 protected:
  explicit EncodedImageBuffer(size_t size) : bytes_(size) {}
  ~EncodedImageBuffer() override = default;

 private:
  std::vector<uint8_t> bytes_;
};

// One encoded frame and what the encoder knows about it.
class EncodedImage {
 public:
  EncodedImage();
  EncodedImage(const EncodedImage&);
  EncodedImage(EncodedImage&&);
  EncodedImage& operator=(const EncodedImage&);
  EncodedImage& operator=(EncodedImage&&);
  ~EncodedImage();

  uint32_t Timestamp() const { return timestamp_rtp_; }
  void SetTimestamp(uint32_t timestamp) { timestamp_rtp_ = timestamp; }

  std::optional<int> SpatialIndex() const { return spatial_index_; }
  void SetSpatialIndex(std::optional<int> index) { spatial_index_ = index; }

  // The payload is `size()` bytes from the start of the buffer, which may be
  // larger.
  void SetEncodedData(rtc::scoped_refptr<EncodedImageBufferInterface> buffer) {
    encoded_data_ = std::move(buffer);
    size_ = encoded_data_ ? encoded_data_->size() : 0;
  }
  rtc::scoped_refptr<EncodedImageBufferInterface> GetEncodedData() const { return encoded_data_; }
  void ClearEncodedData() {
    encoded_data_ = nullptr;
    size_ = 0;
  }
  const uint8_t* data() const { return encoded_data_ ? encoded_data_->data() : nullptr; }
  size_t size() const { return size_; }
  // Never beyond the buffer.
  void set_size(size_t size);
  size_t capacity() const { return encoded_data_ ? encoded_data_->size() : 0; }

  uint32_t _encodedWidth = 0;
  uint32_t _encodedHeight = 0;
  int64_t ntp_time_ms_ = 0;
  int64_t capture_time_ms_ = 0;
  VideoFrameType _frameType = VideoFrameType::kVideoFrameDelta;
  VideoRotation rotation_ = kVideoRotation_0;
  VideoContentType content_type_ = VideoContentType::UNSPECIFIED;
  // -1 when unknown.
  int qp_ = -1;

  struct Timing {
    uint8_t flags = 0xff;  // invalid
    int64_t encode_start_ms = 0;
    int64_t encode_finish_ms = 0;
  } timing_;

 private:
  rtc::scoped_refptr<EncodedImageBufferInterface> encoded_data_;
  size_t size_ = 0;
  uint32_t timestamp_rtp_ = 0;
  std::optional<int> spatial_index_;
};

}  // namespace webrtc

#endif  // API_VIDEO_ENCODED_IMAGE_H_
