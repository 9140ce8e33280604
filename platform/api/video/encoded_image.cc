#include "api/video/encoded_image.h"

#include <cstring>

#include "rtc_base/checks.h"
#include "rtc_base/ref_counted_object.h"

namespace webrtc {

rtc::scoped_refptr<EncodedImageBuffer> EncodedImageBuffer::Create(size_t size) {
  return new rtc::RefCountedObject<EncodedImageBuffer>(size);
}

rtc::scoped_refptr<EncodedImageBuffer> EncodedImageBuffer::Create(const uint8_t* data,
                                                                  size_t size) {
  rtc::scoped_refptr<EncodedImageBuffer> buffer = Create(size);
  if (size > 0) std::memcpy(buffer->data(), data, size);
  return buffer;
}

EncodedImage::EncodedImage() = default;
EncodedImage::EncodedImage(const EncodedImage&) = default;
EncodedImage::EncodedImage(EncodedImage&&) = default;
EncodedImage& EncodedImage::operator=(const EncodedImage&) = default;
EncodedImage& EncodedImage::operator=(EncodedImage&&) = default;
EncodedImage::~EncodedImage() = default;

void EncodedImage::set_size(size_t size) {
  RTC_CHECK(size <= capacity()) << size << " > " << capacity();
  size_ = size;
}

}  // namespace webrtc
