// org.zelk.demo.DemoTestNatives: the platform's pictures for the Java
// driver's tests.
#include <vector>

#include "media/base/test_pattern_capturer.h"
#include "org_zelk_demo_DemoTestNatives.h"

// Returns the frame as one tightly packed I420 array: all of Y, then U, then V, with no row
// padding, so the reader needs only width and height to find a plane.
JNIEXPORT jbyteArray JNICALL Java_org_zelk_demo_DemoTestNatives_nativeTestPatternFrame(
    JNIEnv* env, jclass, jint width, jint height, jint index) {
  rtc::scoped_refptr<webrtc::I420Buffer> frame =
      cricket::TestPatternCapturer::MakeFrame(width, height, index);
  const int cw = frame->ChromaWidth(), ch = frame->ChromaHeight();
  std::vector<jbyte> packed;
  // Chroma sizes round up: a 5x5 frame has 3x3 chroma planes, giving 25 + 2 * 9 = 43 bytes.
  packed.reserve(static_cast<size_t>(width) * height + 2 * cw * ch);
  for (int y = 0; y < height; ++y) {
    // Stride may exceed width, so rows are copied singly to leave the padding behind.
    const uint8_t* row = frame->DataY() + y * frame->StrideY();
    packed.insert(packed.end(), row, row + width);
  }
  for (const uint8_t* plane : {frame->DataU(), frame->DataV()}) {
    // U and V carry separate strides, so the plane pointer picks the matching one.
    const int stride = plane == frame->DataU() ? frame->StrideU() : frame->StrideV();
    for (int y = 0; y < ch; ++y) packed.insert(packed.end(), plane + y * stride, plane + y * stride + cw);
  }
  jbyteArray out = env->NewByteArray(static_cast<jsize>(packed.size()));
  env->SetByteArrayRegion(out, 0, static_cast<jsize>(packed.size()), packed.data());
  return out;
}
