// ZELKCoreService natives: the engine's lifecycle, callbacks, rooms, data
// channel and reports. Each asks Java for the engine on every call.
#include <memory>

#include "jni_call_scope.h"
#include "org_zelk_webrtc_sdk_ZELKCoreService.h"
#include "rtc_base/logging.h"
#include "rtc_base/ref_counted_object.h"
#include "api/jni/java_types.h"
#include "api/jni/jni_lookup.h"
#include "platform/sdk/android/video_codec_factory_jni.h"
#include "zelkcore_callback_listener_wrapper.h"
#include "zelkcore_jni_utils.h"
#include "zelkcore_observer_wrappers.h"
#include "zelkcore_provider_wrappers.h"
#include "zelkcore_threads_owner.h"

using webrtc::jni::JavaToNativePointer;
using webrtc::jni::NativeToJavaPointer;
using zelk::ZELKCore;
using zelk::jni::CallBoolGetter;
using zelk::jni::CallIntGetter;
using zelk::jni::CallLongGetter;
using zelk::jni::CallObjectGetter;
using zelk::jni::CallStringGetter;
using zelk::jni::GetZELKCore;
using zelk::jni::ToNativeUtf8String;

namespace {

// A wrapper the natives keep one reference of for good: the engine holds
// plain pointers.
template <class Wrapper>
Wrapper* NewWrapper(JNIEnv* env, jobject object) {
  // RefCountedObject starts with a count of zero, so the AddRef below takes the first reference,
  // the one that is kept. Without it, the first scoped reference taken and dropped elsewhere would
  // delete the wrapper while the engine still holds its plain pointer.
  Wrapper* wrapper = new rtc::RefCountedObject<Wrapper>(env, object);
  wrapper->AddRef();
  return wrapper;
}

jclass ServiceClass(JNIEnv* env) {
  // Only nativeRequestVT needs the class itself, because it reads a static getter. The other
  // getters in these natives are called on an object.
  return ZELK_JNI_CLASS(env, "org/zelk/webrtc/sdk/ZELKCoreService");
}

}  // namespace

JNIEXPORT jlong JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeCreateZELKCoreInstance(
    JNIEnv*, jclass) {
  // Java receives the engine's address as a number. The matching destroy call takes no address, so
  // the number serves for finding the engine and not for ending it.
  return NativeToJavaPointer(zelk::CreateZELKCoreInstance());
}

JNIEXPORT void JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeDestroyZELKCoreInstance(
    JNIEnv*, jclass) {
  // The engine is destroyed first and the owner's mark is cleared afterwards. While the engine is
  // being torn down, IsEngineOwner therefore still answers true for the threads it may be using.
  zelk::DestroyZELKCoreInstance();
  zelk::jni::ZELKCoreThreadsOwner::SetEngineOwner(nullptr);
}

JNIEXPORT jlong JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeSetCallback(
    JNIEnv* env, jclass, jobject listener) {
  // The wrapper is made before the engine is looked up, so its address is returned even when there
  // is no engine to register it with. A null listener reaches the engine as a null callback and
  // comes back to Java as 0.
  zelk::jni::ZELKCoreCallbackListenerWrapper* wrapper =
      listener ? NewWrapper<zelk::jni::ZELKCoreCallbackListenerWrapper>(env, listener) : nullptr;
  if (ZELKCore* core = GetZELKCore(env)) core->SetCallback(wrapper);
  return NativeToJavaPointer(wrapper);
}

JNIEXPORT jlong JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeSetDeviceMetricsProvider(
    JNIEnv* env, jclass, jobject metrics) {
  ZELKCore* core = GetZELKCore(env);
  // Checked before the wrapper is made, because a wrapper's kept reference is never dropped here
  // and one made without an engine would serve nobody. Java gets 0 both in this case and for null
  // metrics.
  if (!core) return 0;
  zelk::jni::ZELKCoreDeviceMetricsWrapper* wrapper =
      metrics ? NewWrapper<zelk::jni::ZELKCoreDeviceMetricsWrapper>(env, metrics) : nullptr;
  core->SetDeviceMetricsProvider(wrapper);
  return NativeToJavaPointer(wrapper);
}

JNIEXPORT jlong JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeRequestVT(
    JNIEnv* env, jclass, jobject params, jobject listener) {
  // One callback wrapper is shared by repeated requests. Java is asked for the address of the one
  // made earlier, and 0 means there is none yet.
  jlong earlier = zelk::jni::CallStaticLongGetter(env, ServiceClass(env),
                                                  "getZELKCoreVTCallbackPointer");
  ZELKCore* core = GetZELKCore(env);
  // Without an engine the address Java already has comes back unchanged, so a caller that stores
  // the result does not lose the earlier wrapper.
  if (!core) return earlier;
  // These named strings own the characters that the c_str() pointers below refer to. They have to
  // stay alive and unchanged until RequestVT returns.
  std::string app_id = CallStringGetter(env, params, "getAppId");
  std::string room_id = CallStringGetter(env, params, "getRoomId");
  std::string user_id = CallStringGetter(env, params, "getUserId");
  std::string user_sig = CallStringGetter(env, params, "getUserSig");
  zelk::ZELKCoreVTParams vt;
  vt.appId = app_id.c_str();
  vt.roomId = room_id.c_str();
  vt.userId = user_id.c_str();
  vt.userSig = user_sig.c_str();
  // The earlier wrapper wins over the listener argument. With a nonzero earlier address a newly
  // passed listener is ignored and no second wrapper is made. With 0 and a listener a new wrapper
  // is created, and with neither the engine gets null.
  zelk::jni::ZELKCoreVTCallbackWrapper* wrapper =
      earlier ? JavaToNativePointer<zelk::jni::ZELKCoreVTCallbackWrapper>(earlier)
      : listener ? NewWrapper<zelk::jni::ZELKCoreVTCallbackWrapper>(env, listener)
                 : nullptr;
  // The address returned below is the one a later call expects to read back through
  // getZELKCoreVTCallbackPointer.
  core->RequestVT(&vt, wrapper);
  return NativeToJavaPointer(wrapper);
}

JNIEXPORT jboolean JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeInitialize(
    JNIEnv* env, jclass, jobject config, jobject option) {
  // The texts are held in locals for the whole function, since the config is filled with their
  // c_str() pointers and Initialize reads it only near the end.
  std::string hw = CallStringGetter(env, config, "getHardCodecInfo");
  std::string gl = CallStringGetter(env, config, "getOpenglVersion");
  zelk::ZELKCoreGlobalConfig global;
  global.supportBuiltInAEC = CallBoolGetter(env, config, "isSupportBuiltInAEC");
  global.supportBuiltInNS = CallBoolGetter(env, config, "isSupportBuiltInNS");
  global.supportBuiltInAGC = CallBoolGetter(env, config, "isSupportBuiltInAGC");
  std::string device = CallStringGetter(env, config, "getDeviceInfo");
  std::string version = CallStringGetter(env, config, "getVersion");
  std::string ua = CallStringGetter(env, config, "getUserAgent");
  global.hwProps = hw.c_str();
  global.glVer = gl.c_str();
  global.device = device.c_str();
  global.version = version.c_str();
  global.ua = ua.c_str();
  global.platform = zelk::ZELKCoreGlobalConfig::kPlatformAndroid;

  // Native addresses, taken as they are: Java keeps its references.
  auto* adm = JavaToNativePointer<webrtc::AudioDeviceModule>(
      CallLongGetter(env, option, "getAudioDeviceModulePointer"));
  auto* encoders = JavaToNativePointer<webrtc::AudioEncoderFactory>(
      CallLongGetter(env, option, "getAudioEncoderFactoryPointer"));
  auto* decoders = JavaToNativePointer<webrtc::AudioDecoderFactory>(
      CallLongGetter(env, option, "getAudioDecoderFactoryPointer"));
  jobject j_encoders =
      CallObjectGetter(env, option, "getVideoEncoderFactory", "()Lcom/zemtor/VideoEncoderFactory;");
  // Unlike the three addresses above, the video factories arrive as Java objects and are turned
  // into native ones owned by these unique_ptrs. An early return frees them.
  std::unique_ptr<webrtc::VideoEncoderFactory> video_encoders =
      webrtc::jni::JavaToNativeVideoEncoderFactory(env, j_encoders);
  jobject j_decoders =
      CallObjectGetter(env, option, "getVideoDecoderFactory", "()Lcom/zemtor/VideoDecoderFactory;");
  std::unique_ptr<webrtc::VideoDecoderFactory> video_decoders =
      webrtc::jni::JavaToNativeVideoDecoderFactory(env, j_decoders);

  // The constructor starts the three threads. The owner's address is stored in the option before
  // Initialize runs, so Java can reach the owner whether or not initialization succeeds. Nothing
  // in this function deletes it.
  auto* owner = new zelk::jni::ZELKCoreThreadsOwner();
  jclass option_class = ZELK_JNI_CLASS(env, "org/zelk/webrtc/sdk/ZELKCoreMediaOption");
  env->CallVoidMethod(option,
                      ZELK_JNI_METHOD(env, option_class, "setCoreThreadsOwnerPointer", "(J)V"),
                      NativeToJavaPointer(owner));
  // JNI allows hardly any calls while a Java exception is pending, so a failure in the setter has
  // to be dealt with before the engine is looked up through Java below.
  webrtc::jni::CheckException(env, "setCoreThreadsOwnerPointer");

  zelk::ZELKCoreMediaOption media;
  media.adm = adm;
  media.audio_encoder_factory = encoders;
  media.audio_decoder_factory = decoders;
  // The engine borrows these threads and the owner keeps them, so the owner has to outlive the
  // engine's use of them.
  media.signaling_thread = owner->signaling_thread();
  media.network_thread = owner->network_thread();
  media.worker_thread = owner->worker_thread();
  ZELKCore* core = GetZELKCore(env);
  if (!core) return JNI_FALSE;
  // Ownership of the video factories moves into the media option only once an engine is known to
  // exist.
  media.video_encoder_factory = std::move(video_encoders);
  media.video_decoder_factory = std::move(video_decoders);
  bool ok = core->Initialize(&global, &media);
  // Only a successful start marks this owner as the engine's. After a failed one the mark keeps
  // its previous value, so IsEngineOwner is not true for the new owner.
  if (ok) zelk::jni::ZELKCoreThreadsOwner::SetEngineOwner(owner);
  return ok ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeUnInitialize(JNIEnv* env,
                                                                                    jclass) {
  if (ZELKCore* core = GetZELKCore(env)) {
    // The engine is shut down before the mark is cleared, the same order as in
    // nativeDestroyZELKCoreInstance. Here, without an engine, the mark is left alone.
    core->UnInitialize();
    zelk::jni::ZELKCoreThreadsOwner::SetEngineOwner(nullptr);
  }
}

JNIEXPORT void JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeCallExperimentalAPI(
    JNIEnv* env, jclass, jstring json) {
  ZELKCore* core = GetZELKCore(env);
  if (!core) return;
  std::string text = ToNativeUtf8String(env, json);
  core->CallExperimentalAPI(text.c_str());
}

JNIEXPORT void JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeSetLogLevel(JNIEnv* env,
                                                                                   jclass,
                                                                                   jint level) {
  if (ZELKCore* core = GetZELKCore(env)) core->SetLogLevel(level);
}

JNIEXPORT jlong JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeSetLogCallback(
    JNIEnv* env, jclass, jobject callback) {
  ZELKCore* core = GetZELKCore(env);
  if (!core) return 0;
  zelk::jni::ZELKCoreLogCallbackWrapper* wrapper =
      callback ? NewWrapper<zelk::jni::ZELKCoreLogCallbackWrapper>(env, callback) : nullptr;
  // A null callback is still passed on, as a null wrapper, and the result is then 0. A result of 0
  // therefore does not tell a cleared callback from an absent engine.
  core->SetLogCallback(wrapper);
  return NativeToJavaPointer(wrapper);
}

JNIEXPORT jlong JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeSetAudioFrameCallback(
    JNIEnv* env, jclass, jobject callback) {
  ZELKCore* core = GetZELKCore(env);
  if (!core) return 0;
  zelk::jni::ZELKCoreAudioFrameCallbackWrapper* wrapper =
      callback ? NewWrapper<zelk::jni::ZELKCoreAudioFrameCallbackWrapper>(env, callback) : nullptr;
  core->SetAudioFrameCallback(wrapper);
  return NativeToJavaPointer(wrapper);
}

JNIEXPORT jint JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeCreateDataChannel(
    JNIEnv* env, jclass) {
  ZELKCore* core = GetZELKCore(env);
  // -1 stands for no engine; otherwise the engine's own result goes to Java unchanged.
  return core ? core->CreateDataChannel() : -1;
}

JNIEXPORT void JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeDestroyDataChannel(
    JNIEnv* env, jclass) {
  if (ZELKCore* core = GetZELKCore(env)) core->DestroyDataChannel();
}

JNIEXPORT jint JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeSendDataByDC(JNIEnv* env,
                                                                                   jclass,
                                                                                   jstring data) {
  ZELKCore* core = GetZELKCore(env);
  if (!core) return -1;
  std::string text = ToNativeUtf8String(env, data);
  // The length counts bytes, not Java characters, and leaves out the closing NUL. In UTF-8 a
  // two-character text such as "né" is sent with length 3.
  return core->SendDataByDC(text.c_str(), static_cast<int32_t>(text.size()));
}

JNIEXPORT jint JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeSendLogReport(
    JNIEnv* env, jclass, jstring text, jint level, jint module) {
  ZELKCore* core = GetZELKCore(env);
  if (!core) return -1;
  std::string line = ToNativeUtf8String(env, text);
  core->SendLogReport(line.c_str(), static_cast<int32_t>(line.size()), level, module, 1);
  // 0 says only that an engine was there to take the report, not that the report was delivered.
  return 0;
}

JNIEXPORT jint JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeSdkErrorReport(
    JNIEnv* env, jclass, jint code, jstring message, jstring extra) {
  ZELKCore* core = GetZELKCore(env);
  if (!core) return -1;
  std::string m = ToNativeUtf8String(env, message);
  std::string e = ToNativeUtf8String(env, extra);
  // Each text goes with its own byte length, and both strings live until the call returns.
  core->SdkErrorReport(code, m.c_str(), static_cast<int32_t>(m.size()), e.c_str(),
                       static_cast<int32_t>(e.size()));
  return 0;
}

JNIEXPORT void JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeEnterRoom(JNIEnv* env,
                                                                                 jclass,
                                                                                 jobject params) {
  // The parameters are read before the engine is looked up, so the Java getters run even when
  // there is no engine to enter the room.
  std::string app_id = CallStringGetter(env, params, "getAppId");
  std::string room_id = CallStringGetter(env, params, "getRoomId");
  std::string user_id = CallStringGetter(env, params, "getUserId");
  zelk::ZELKCoreRoomParams room;
  room.role = CallIntGetter(env, params, "getRoleType");
  std::string custom = CallStringGetter(env, params, "getCustomInfo");
  std::string trial = CallStringGetter(env, params, "getFieldTrial");
  room.appId = app_id.c_str();
  room.roomId = room_id.c_str();
  room.userId = user_id.c_str();
  room.customInfo = custom.c_str();
  room.fieldTrial = trial.c_str();
  // The room structure is filled from the strings above, which stay in scope until EnterRoom
  // returns.
  if (ZELKCore* core = GetZELKCore(env)) core->EnterRoom(&room);
}

JNIEXPORT void JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeExitRoom(JNIEnv* env,
                                                                                jclass) {
  if (ZELKCore* core = GetZELKCore(env)) core->ExitRoom();
}

JNIEXPORT jint JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeSwitchRole(JNIEnv* env,
                                                                                 jclass,
                                                                                 jint role) {
  ZELKCore* core = GetZELKCore(env);
  return core ? core->SwitchRole(role) : -1;
}

JNIEXPORT void JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeSetDefaultStreamRecvMode(
    JNIEnv* env, jclass, jboolean audio, jboolean video) {
  if (ZELKCore* core = GetZELKCore(env)) core->SetDefaultStreamRecvMode(audio, video);
}

namespace {

// The first `length` bytes of `data` (zeros past its end) and a NUL;
// false for a negative length.
bool CopyMessage(JNIEnv* env, jbyteArray data, jint length, std::vector<char>* out) {
  // This must come before the cast below. A length of -1 would become the largest size_t, adding 1
  // would wrap it to an empty buffer, and the copy would then write past it.
  if (length < 0) return false;
  std::vector<uint8_t> bytes = webrtc::jni::JavaToNativeByteArray(env, data);
  out->assign(static_cast<size_t>(length) + 1, 0);
  // The copy is bounded by both sizes. With 3 bytes of data and length 5 the buffer has 6 bytes: 3
  // copied, 2 zeros and the NUL. With length 2 only the first 2 bytes are copied, followed by the
  // NUL.
  std::copy(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), length), out->begin());
  return true;
}

}  // namespace

JNIEXPORT jboolean JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeSendCustomCmdMsg(
    JNIEnv* env, jclass, jint cmd_id, jbyteArray data, jint length, jboolean reliable,
    jboolean ordered) {
  ZELKCore* core = GetZELKCore(env);
  if (!core) return JNI_FALSE;
  std::vector<char> buffer;
  if (!CopyMessage(env, data, length, &buffer)) return JNI_FALSE;
  // The length passed on is the caller's and excludes the added NUL. CopyMessage made the buffer
  // at least that long, so the engine can read all of it even when the Java array was shorter.
  return core->SendCustomCmdMsg(cmd_id, buffer.data(), length, reliable, ordered) ? JNI_TRUE
                                                                                   : JNI_FALSE;
}

JNIEXPORT jboolean JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeSendSEIMsg(
    JNIEnv* env, jclass, jbyteArray data, jint length, jint repeat_count) {
  ZELKCore* core = GetZELKCore(env);
  if (!core) return JNI_FALSE;
  std::vector<char> buffer;
  if (!CopyMessage(env, data, length, &buffer)) return JNI_FALSE;
  // A length of 0 is passed on too: the buffer then holds just the NUL, so its pointer is still
  // valid.
  return core->SendSEIMsg(buffer.data(), length, repeat_count) ? JNI_TRUE : JNI_FALSE;
}
