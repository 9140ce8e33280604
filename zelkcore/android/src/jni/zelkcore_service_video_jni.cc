// ZELKCoreService natives of local and remote video, encoding and custom
// capture.
#include <algorithm>
#include <optional>

#include "jni_call_scope.h"
#include "org_zelk_webrtc_sdk_ZELKCoreService.h"
#include "api/jni/java_types.h"
#include "zelkcore_jni_utils.h"

using webrtc::jni::JavaToNativePointer;
using zelk::ZELKCore;
using zelk::ZELKCoreVideoSink;
using zelk::jni::CallIntGetter;
using zelk::jni::GetZELKCore;
using zelk::jni::ToNativeUtf8String;

namespace {

webrtc::VideoTrackSourceInterface* Source(jlong address) {
  // The number is turned back into a pointer with no check of its type, so Java has to pass the
  // address of exactly this interface. An address of 0 gives a null pointer.
  return JavaToNativePointer<webrtc::VideoTrackSourceInterface>(address);
}

// The same rule holds as for Source: the address must be that of a ZELKCoreVideoSink, and 0 means
// no sink.
ZELKCoreVideoSink* Sink(jlong address) { return JavaToNativePointer<ZELKCoreVideoSink>(address); }

// The engine's operations take null encoder values as "the stream's last
// ones" (a shared screen then takes the sub stream's): a null bean is that null.
std::optional<zelk::ZELKCoreVideoEncParam> ReadEncParam(JNIEnv* env, jobject param) {
  // The result is an optional so that the caller can keep the values in its own scope and pass the
  // engine either their address or null.
  if (!param) return std::nullopt;
  zelk::ZELKCoreVideoEncParam p;
  p.codecType = CallIntGetter(env, param, "getCodecType");
  p.videoWidth = CallIntGetter(env, param, "getVideoWidth");
  p.videoHeight = CallIntGetter(env, param, "getVideoHeight");
  p.videoFps = CallIntGetter(env, param, "getVideoFps");
  p.videoBitrate = CallIntGetter(env, param, "getVideoBitrate");
  p.orientationMode = CallIntGetter(env, param, "getOrientationMode");
  return p;
}

}  // namespace

JNIEXPORT jint JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeStartLocalPreview(
    JNIEnv* env, jclass, jlong source, jlong sink) {
  ZELKCore* core = GetZELKCore(env);
  // A source or sink of 0 is not refused here and reaches the engine as a null pointer. -1 is
  // returned when there is no engine.
  return core ? core->StartLocalPreview(Source(source), Sink(sink)) : -1;
}

JNIEXPORT jint JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeUpdateVideoSource(
    JNIEnv* env, jclass, jint stream_type, jlong source) {
  ZELKCore* core = GetZELKCore(env);
  // Unlike nativeStartLocalPreview, an update needs a real source, so 0 is refused with the same
  // -1 as an absent engine.
  if (!core || source == 0) return -1;
  return core->UpdateVideoSource(stream_type, Source(source));
}

JNIEXPORT void JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeStopLocalPreview(
    JNIEnv* env, jclass) {
  if (ZELKCore* core = GetZELKCore(env)) core->StopLocalPreview();
}

JNIEXPORT void JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeMuteLocalVideo(
    JNIEnv* env, jclass, jint stream_type, jboolean mute) {
  if (ZELKCore* core = GetZELKCore(env)) core->MuteLocalVideo(stream_type, mute);
}

JNIEXPORT void JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeSetVideoMuteImage(
    JNIEnv* env, jclass, jbyteArray image, jint width, jint height, jint fps) {
  ZELKCore* core = GetZELKCore(env);
  if (!core) return;
  std::vector<uint8_t> bytes = webrtc::jni::JavaToNativeByteArray(env, image);
  zelk::ZELKCoreImageBuffer buffer;
  // An empty image is passed as a null pointer with length 0, so the engine does not depend on
  // what data() returns for an empty vector.
  buffer.data = bytes.empty() ? nullptr : bytes.data();
  buffer.length = static_cast<int32_t>(bytes.size());
  buffer.width = width;
  buffer.height = height;
  // The buffer only points into the local byte vector, so its data pointer is good for the
  // duration of this call.
  core->SetVideoMuteImage(&buffer, fps);
}

JNIEXPORT jint JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeStartRemoteView(
    JNIEnv* env, jclass, jstring user_id, jint stream_type, jlong sink) {
  ZELKCore* core = GetZELKCore(env);
  if (!core) return -1;
  std::string user = ToNativeUtf8String(env, user_id);
  // The user's name is held in a local string because the engine is given just its c_str()
  // pointer. A sink of 0 is passed as null.
  return core->StartRemoteView(user.c_str(), stream_type, Sink(sink));
}

JNIEXPORT jint JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeStopRemoteView(
    JNIEnv* env, jclass, jstring user_id, jint stream_type) {
  ZELKCore* core = GetZELKCore(env);
  if (!core) return -1;
  std::string user = ToNativeUtf8String(env, user_id);
  core->StopRemoteView(user.c_str(), stream_type);
  // 0 means that an engine was there to take the request. It says nothing about whether this user
  // had a view to stop.
  return 0;
}

JNIEXPORT void JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeStopAllRemoteView(
    JNIEnv* env, jclass) {
  if (ZELKCore* core = GetZELKCore(env)) core->StopAllRemoteView();
}

JNIEXPORT jint JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeMuteRemoteVideoStream(
    JNIEnv* env, jclass, jstring user_id, jint stream_type, jboolean mute) {
  ZELKCore* core = GetZELKCore(env);
  if (!core) return -1;
  std::string user = ToNativeUtf8String(env, user_id);
  // Here the engine's own result is returned, unlike in nativeStopRemoteView, where 0 is fixed.
  return core->MuteRemoteVideoStream(user.c_str(), stream_type, mute);
}

JNIEXPORT jint JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeMuteAllRemoteVideoStreams(
    JNIEnv* env, jclass, jboolean mute) {
  ZELKCore* core = GetZELKCore(env);
  return core ? core->MuteAllRemoteVideoStreams(mute) : -1;
}

JNIEXPORT void JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeSetVideoEncoderParam(
    JNIEnv* env, jclass, jobject param) {
  ZELKCore* core = GetZELKCore(env);
  if (!core) return;
  const std::optional<zelk::ZELKCoreVideoEncParam> p = ReadEncParam(env, param);
  // The pointer refers to the optional on this function's stack, so it is valid only until the
  // call returns.
  core->SetVideoEncoderParam(p ? &*p : nullptr);
}

JNIEXPORT void JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeSetSubStreamEncoderParam(
    JNIEnv* env, jclass, jobject param) {
  ZELKCore* core = GetZELKCore(env);
  if (!core) return;
  const std::optional<zelk::ZELKCoreVideoEncParam> p = ReadEncParam(env, param);
  core->SetSubStreamEncoderParam(p ? &*p : nullptr);
}

JNIEXPORT void JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeSetNetworkQosParam(
    JNIEnv* env, jclass, jobject param) {
  ZELKCore* core = GetZELKCore(env);
  if (!core) return;
  zelk::ZELKCoreNetworkQosParam p;
  // The getter names are matched with the Java methods at run time, so they must be spelled
  // exactly as in Java. Renaming one side alone still compiles and fails only when the call is
  // made.
  p.preference = CallIntGetter(env, param, "getQosPreferencefIndex");
  p.streamType = CallIntGetter(env, param, "getStreamTypeIndex");
  core->SetNetworkQosParam(&p);
}

JNIEXPORT void JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeSetVideoEncoderRotation(
    JNIEnv* env, jclass, jobject rotation) {
  ZELKCore* core = GetZELKCore(env);
  if (!core) return;
  // Java passes an object here rather than a number, and the engine gets the index read from it.
  core->SetVideoEncoderRotation(CallIntGetter(env, rotation, "getRotationIndex"));
}

JNIEXPORT void JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeSetVideoEncoderMirror(
    JNIEnv* env, jclass, jboolean mirror) {
  if (ZELKCore* core = GetZELKCore(env)) core->SetVideoEncoderMirror(mirror);
}

JNIEXPORT void JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeEnableSmallVideoStream(
    JNIEnv* env, jclass, jboolean enable, jobject param) {
  ZELKCore* core = GetZELKCore(env);
  if (!core) return;
  const std::optional<zelk::ZELKCoreVideoEncParam> p = ReadEncParam(env, param);
  // The values are read and passed on whether the stream is being enabled or disabled, and a null
  // bean reaches the engine as null in both cases.
  core->EnableSmallVideoStream(enable, p ? &*p : nullptr);
}

JNIEXPORT void JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeSetRemoteVideoStreamType(
    JNIEnv* env, jclass, jstring user_id, jint stream_type) {
  ZELKCore* core = GetZELKCore(env);
  if (!core) return;
  std::string user = ToNativeUtf8String(env, user_id);
  core->SetRemoteVideoStreamType(user.c_str(), stream_type);
}

JNIEXPORT void JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeSetVideoFallbackEnable(
    JNIEnv* env, jclass, jboolean enable) {
  if (ZELKCore* core = GetZELKCore(env)) core->SetVideoFallbackEnable(enable);
}

JNIEXPORT void JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeSetVideoSvcEnable(
    JNIEnv* env, jclass, jboolean enable, jint stream_type) {
  if (ZELKCore* core = GetZELKCore(env)) core->SetVideoSvcEnable(enable, stream_type);
}

JNIEXPORT void JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeSetWaterMark(
    JNIEnv* env, jclass, jint stream_type, jbyteArray image, jint src_type, jint width,
    jint height, jboolean preview, jfloat x, jfloat y, jfloat w) {
  ZELKCore* core = GetZELKCore(env);
  if (!core) return;
  std::vector<uint8_t> bytes = webrtc::jni::JavaToNativeByteArray(env, image);
  // An empty image skips the size checks and goes to the engine as null data, so its width and
  // height may be anything, 0 included.
  if (!bytes.empty()) {
    // The engine copies width x height x 4 bytes without a length of its own.
    const int64_t needed = static_cast<int64_t>(width) * height * 4;
    // Each side is tested by itself because two negative sides have a positive product: -10 by -10
    // would ask for just 400 bytes. A 640 x 360 image needs 921600 bytes, and a shorter array is
    // dropped without a call to the engine. The 64-bit product matters for sizes such as 40000 x
    // 30000, whose 4800000000 bytes do not fit in 32 bits.
    if (width <= 0 || height <= 0 || static_cast<int64_t>(bytes.size()) < needed) return;
    // The extra byte is added after the size check, so it cannot make an image that is one byte
    // short pass.
    bytes.push_back(0);
  }
  core->SetWaterMark(stream_type, bytes.empty() ? nullptr : bytes.data(), src_type, width, height,
                     preview, x, y, w);
}

JNIEXPORT void JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeStartScreenCapture(
    JNIEnv* env, jclass, jint stream_type, jobject param, jlong source, jlong sink) {
  ZELKCore* core = GetZELKCore(env);
  if (!core) return;
  const std::optional<zelk::ZELKCoreVideoEncParam> p = ReadEncParam(env, param);
  // Source and sink addresses of 0 are passed on as null pointers, and the encoder values stay on
  // this stack for the length of the call.
  core->StartScreenCapture(stream_type, p ? &*p : nullptr, Source(source), Sink(sink));
}

JNIEXPORT void JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeStopScreenCapture(
    JNIEnv* env, jclass) {
  if (ZELKCore* core = GetZELKCore(env)) core->StopScreenCapture();
}

JNIEXPORT void JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativePauseScreenCapture(
    JNIEnv* env, jclass) {
  if (ZELKCore* core = GetZELKCore(env)) core->PauseScreenCapture();
}

JNIEXPORT void JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeResumeScreenCapture(
    JNIEnv* env, jclass) {
  if (ZELKCore* core = GetZELKCore(env)) core->ResumeScreenCapture();
}

JNIEXPORT void JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeEnableCustomVideoCapture(
    JNIEnv* env, jclass, jint stream_type, jboolean enable, jlong source) {
  if (ZELKCore* core = GetZELKCore(env))
    core->EnableCustomVideoCapture(stream_type, enable, Source(source));
}

JNIEXPORT void JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeSendCustomVideoData(
    JNIEnv* env, jclass, jint stream_type, jobject j_frame) {
  ZELKCore* core = GetZELKCore(env);
  if (!core) return;
  jlong declared = zelk::jni::CallLongGetter(env, j_frame, "getDataLength");
  jint buffer_type = CallIntGetter(env, j_frame, "getBufferType");
  // A frame of this buffer type with no declared data is dropped before its array is touched.
  // Frames of other types go on even with a declared length of 0.
  if (buffer_type == 1 && declared == 0) return;
  zelk::ZELKCoreVideoFrame frame;
  frame.width = static_cast<uint32_t>(CallIntGetter(env, j_frame, "getWidth"));
  frame.height = static_cast<uint32_t>(CallIntGetter(env, j_frame, "getHeight"));
  frame.timestamp = zelk::jni::CallLongGetter(env, j_frame, "getTimestamp");
  frame.rotation = CallIntGetter(env, j_frame, "getRotation");
  frame.bufferType = buffer_type;
  frame.pixelFormat = CallIntGetter(env, j_frame, "getPixelFormat");
  // The signature names a method without arguments that returns a byte array, which is why the
  // plain object reference can be cast to jbyteArray.
  auto data = static_cast<jbyteArray>(zelk::jni::CallObjectGetter(env, j_frame, "getData", "()[B"));
  // The engine sees only what the pinned array holds.
  const int64_t held = data ? env->GetArrayLength(data) : 0;
  // The length is the smaller of the declared and the real one, and never below 0. With 4000 bytes
  // held, a declared 5000 gives 4000, a declared 3000 gives 3000 and a declared -1 gives 0. A
  // frame without an array gives 0.
  frame.length = static_cast<uint32_t>(std::max<int64_t>(0, std::min<int64_t>(declared, held)));
  // The VM may pin the array or hand out a copy, and in either case the elements must be released
  // once.
  jbyte* elements = data ? env->GetByteArrayElements(data, nullptr) : nullptr;
  frame.data = reinterpret_cast<uint8_t*>(elements);
  core->SendCustomVideoData(stream_type, &frame);
  // The release has to follow the engine's call, as the frame's data pointer is invalid
  // afterwards. JNI_ABORT frees the elements without copying them back, which suits data that was
  // only meant to be read.
  if (elements) env->ReleaseByteArrayElements(data, elements, JNI_ABORT);
}
