#include "platform/sdk/android/video_frame_jni.h"

#include <atomic>

#include "com_zemtor_VideoFrame.h"
#include "api/jni/java_types.h"
#include "api/jni/jni_lookup.h"
#include "api/jni/jvm.h"

namespace webrtc {
namespace jni {
namespace {

jobject Plane(JNIEnv* env, const uint8_t* data, int stride, int rows) {
  jobject buffer = env->NewDirectByteBuffer(const_cast<uint8_t*>(data),
                                            static_cast<jlong>(stride) * rows);
  CheckException(env, "error during NewDirectByteBuffer");
  return buffer;
}

}  // namespace

jobject NativeToJavaVideoFrame(JNIEnv* env, const VideoFrame& frame) {
  rtc::scoped_refptr<I420BufferInterface> i420 = frame.video_frame_buffer()->ToI420();
  const int height = i420->height();
  const int chroma_rows = (height + 1) / 2;
  jobject y = Plane(env, i420->DataY(), i420->StrideY(), height);
  jobject u = Plane(env, i420->DataU(), i420->StrideU(), chroma_rows);
  jobject v = Plane(env, i420->DataV(), i420->StrideV(), chroma_rows);
  jclass clazz = ZELK_JNI_CLASS(env, "com/zemtor/VideoFrame");
  jmethodID ctor = ZELK_JNI_METHOD(
      env, clazz, "<init>",
      "(IIIJLjava/nio/ByteBuffer;ILjava/nio/ByteBuffer;ILjava/nio/ByteBuffer;IJ)V");
  // The Java frame owns this reference.
  I420BufferInterface* held = i420.get();
  held->AddRef();
  jobject j_frame = env->NewObject(
      clazz, ctor, static_cast<jint>(i420->width()), static_cast<jint>(height),
      static_cast<jint>(frame.rotation()), static_cast<jlong>(frame.timestamp_us() * 1000), y,
      static_cast<jint>(i420->StrideY()), u, static_cast<jint>(i420->StrideU()), v,
      static_cast<jint>(i420->StrideV()), NativeToJavaPointer(held));
  CheckException(env, "error during new VideoFrame");
  env->DeleteLocalRef(y);
  env->DeleteLocalRef(u);
  env->DeleteLocalRef(v);
  return j_frame;
}

void ReleaseJavaVideoFrame(JNIEnv* env, jobject j_frame) {
  // What release() does, without a trip through Java and back per frame.
  static std::atomic<jfieldID> field{nullptr};
  jfieldID id = field.load(std::memory_order_acquire);
  if (!id) {
    id = env->GetFieldID(ZELK_JNI_CLASS(env, "com/zemtor/VideoFrame"), "nativeBuffer", "J");
    CheckException(env, "VideoFrame.nativeBuffer");
    field.store(id, std::memory_order_release);
  }
  jlong buffer = env->GetLongField(j_frame, id);
  env->SetLongField(j_frame, id, 0);
  if (buffer) JavaToNativePointer<I420BufferInterface>(buffer)->Release();
}

}  // namespace jni
}  // namespace webrtc

JNIEXPORT void JNICALL Java_com_zemtor_VideoFrame_nativeReleaseBuffer(JNIEnv*, jclass,
                                                                      jlong buffer) {
  webrtc::jni::JavaToNativePointer<webrtc::I420BufferInterface>(buffer)->Release();
}
