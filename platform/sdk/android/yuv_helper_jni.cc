// com.zemtor.YuvHelper: the ABGR conversion, with every plane's size
// checked first (libyuv trusts the strides and rows it is given).
#include <cstdint>

#include "com_zemtor_YuvHelper.h"
#include "libyuv/convert.h"

namespace {

// The array holds `rows` rows of `stride` bytes, each at least `row_bytes` long.
bool PlaneFits(JNIEnv* env, jbyteArray array, int64_t stride, int64_t row_bytes, int64_t rows) {
  return array && stride >= row_bytes && env->GetArrayLength(array) >= stride * rows;
}

}  // namespace

JNIEXPORT void JNICALL Java_com_zemtor_YuvHelper_nativeABGRToI420Old(
    JNIEnv* env, jclass, jbyteArray src, jint src_stride, jint width, jint height,
    jbyteArray dst_y, jint dst_stride_y, jbyteArray dst_u, jint dst_stride_u, jbyteArray dst_v,
    jint dst_stride_v) {
  if (width <= 0 || height <= 0) return;
  const int64_t chroma_width = (static_cast<int64_t>(width) + 1) / 2;
  const int64_t chroma_rows = (static_cast<int64_t>(height) + 1) / 2;
  if (!PlaneFits(env, src, src_stride, static_cast<int64_t>(width) * 4, height) ||
      !PlaneFits(env, dst_y, dst_stride_y, width, height) ||
      !PlaneFits(env, dst_u, dst_stride_u, chroma_width, chroma_rows) ||
      !PlaneFits(env, dst_v, dst_stride_v, chroma_width, chroma_rows)) {
    return;
  }
  jbyte* s = env->GetByteArrayElements(src, nullptr);
  jbyte* y = env->GetByteArrayElements(dst_y, nullptr);
  jbyte* u = env->GetByteArrayElements(dst_u, nullptr);
  jbyte* v = env->GetByteArrayElements(dst_v, nullptr);
  libyuv::ABGRToI420(reinterpret_cast<const uint8_t*>(s), src_stride,
                     reinterpret_cast<uint8_t*>(y), dst_stride_y, reinterpret_cast<uint8_t*>(u),
                     dst_stride_u, reinterpret_cast<uint8_t*>(v), dst_stride_v, width, height);
  env->ReleaseByteArrayElements(src, s, 0);
  env->ReleaseByteArrayElements(dst_y, y, 0);
  env->ReleaseByteArrayElements(dst_u, u, 0);
  env->ReleaseByteArrayElements(dst_v, v, 0);
}
