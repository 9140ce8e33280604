/*
 * Turns engine callbacks into Java method calls. A callback opens a JniCallScope to get a JNIEnv
 * for its thread, resolves the Java method, converts the arguments, calls the held Java object and
 * then checks for an exception. Audio frames, player statistics and stream details are first
 * copied into Java beans, and audio callbacks that carry nothing but a frame share one delivery
 * path. The wrappers hold no state besides their Java reference, so no callback depends on an
 * earlier one. Method names and signature strings are resolved at run time and must match the Java
 * classes exactly.
 */
#include "zelkcore_observer_wrappers.h"

#include "jni_call_scope.h"
#include "rtc_base/logging.h"
#include "api/jni/java_types.h"
#include "api/jni/jni_lookup.h"

namespace zelk {
namespace jni {
namespace {

using webrtc::jni::CheckException;
using webrtc::jni::NativeToJavaStringLenient;

// Copies a native frame into a new Java bean. The result is a JNI local reference, usable only on
// this thread and within the current call, so callers build it inside their own scope and pass it
// straight on.
jobject NativeToJavaAudioFrame(JNIEnv* env, const ZELKCoreAudioFrame& frame) {
  jbyteArray data = webrtc::jni::NativeToJavaByteArray(env, frame.data, frame.length);
  jclass clazz = ZELK_JNI_CLASS(env, "org/zelk/webrtc/sdk/bean/ZELKCoreAudioFrame");
  jmethodID ctor = ZELK_JNI_METHOD(env, clazz, "<init>", "([BIIIJ)V");
  // The length Java sees is that of the array it gets.
  jint length = frame.data ? static_cast<jint>(frame.length) : 0;
  // The constructor takes three ints in a row: length, sample rate, channels. Swapping two of them
  // would still compile and run, so keep this order in step with Java. The casts matter because
  // NewObject is variadic and reads each argument at the width its signature gives.
  jobject bean = env->NewObject(clazz, ctor, data, length, static_cast<jint>(frame.sample_rate),
                                static_cast<jint>(frame.channels),
                                static_cast<jlong>(frame.timestamp));
  // An exception from the constructor has to be dealt with here, since JNI allows very few calls
  // while one is pending and the caller goes on to make more.
  CheckException(env, "new ZELKCoreAudioFrame");
  return bean;
}

}  // namespace

ZELKCoreAudioFrameCallbackWrapper::ZELKCoreAudioFrameCallbackWrapper(JNIEnv* env,
                                                                     jobject callback)
    : callback_(env, callback) {}

// Shared path for callbacks whose Java method takes one frame and returns nothing. `frame` must
// not be null, as it is dereferenced below; the callers test it. The method is looked up by the
// name passed in, so the fixed signature has to fit every name used.
void ZELKCoreAudioFrameCallbackWrapper::Deliver(const char* method, ZELKCoreAudioFrame* frame) {
  JniCallScope scope;
  JNIEnv* env = scope.env();
  jclass clazz = ZELK_JNI_CLASS(env, "org/zelk/webrtc/sdk/bean/ZELKCoreAudioFrameCallback");
  jmethodID id = env->GetMethodID(clazz, method, "(Lorg/zelk/webrtc/sdk/bean/ZELKCoreAudioFrame;)V");
  // GetMethodID leaves an exception pending when the method does not exist, and building the frame
  // bean makes further JNI calls, so the check comes between the two.
  CheckException(env, method);
  // Java gets a copy in the bean; nothing is written back, so changes made there do not reach the
  // engine's frame.
  env->CallVoidMethod(callback_.get(), id, NativeToJavaAudioFrame(env, *frame));
  CheckException(env, method);
}

void ZELKCoreAudioFrameCallbackWrapper::OnCapturedRawAudioFrame(ZELKCoreAudioFrame* frame) {
  // A null frame is dropped before any JNI work starts.
  if (frame) Deliver("onCapturedRawAudioFrame", frame);
}

void ZELKCoreAudioFrameCallbackWrapper::OnLocalProcessedAudioFrame(ZELKCoreAudioFrame* frame) {
  if (frame) Deliver("onLocalProcessedAudioFrame", frame);
}

// Does not go through Deliver because the Java method takes a second argument, the user id, and so
// has a different signature.
void ZELKCoreAudioFrameCallbackWrapper::OnPlayAudioFrame(ZELKCoreAudioFrame* frame,
                                                         const char* user_id) {
  if (!frame) return;
  JniCallScope scope;
  JNIEnv* env = scope.env();
  jclass clazz = ZELK_JNI_CLASS(env, "org/zelk/webrtc/sdk/bean/ZELKCoreAudioFrameCallback");
  jmethodID id = ZELK_JNI_METHOD(
      env, clazz, "onPlayAudioFrame",
      "(Lorg/zelk/webrtc/sdk/bean/ZELKCoreAudioFrame;Ljava/lang/String;)V");
  env->CallVoidMethod(callback_.get(), id, NativeToJavaAudioFrame(env, *frame),
                      NativeToJavaStringLenient(env, user_id));
  CheckException(env, "onPlayAudioFrame");
}

void ZELKCoreAudioFrameCallbackWrapper::OnMixedPlayAudioFrame(ZELKCoreAudioFrame* frame) {
  if (frame) Deliver("onMixedPlayAudioFrame", frame);
}

void ZELKCoreAudioFrameCallbackWrapper::OnCustomAudioRenderingFrame(ZELKCoreAudioFrame* frame) {
  if (frame) Deliver("onCustomAudioRenderingFrame", frame);
}

ZELKCoreVTCallbackWrapper::ZELKCoreVTCallbackWrapper(JNIEnv* env, jobject listener)
    : listener_(env, listener) {}

// Maps the native result type to its Java enum constant, then passes it on with both texts and the
// code.
void ZELKCoreVTCallbackWrapper::OnVTResult(ZELKCoreVTResultType type, const char* text,
                                           int32_t code, const char* message) {
  JniCallScope scope;
  JNIEnv* env = scope.env();
  jclass type_class = ZELK_JNI_CLASS(env, "org/zelk/webrtc/sdk/bean/ZELKCoreVTResultType");
  jmethodID from = ZELK_JNI_STATIC_METHOD(env, type_class, "fromNativeIndex",
                                          "(I)Lorg/zelk/webrtc/sdk/bean/ZELKCoreVTResultType;");
  // The enum crosses as its integer value, so the numbering known to fromNativeIndex must follow
  // the native enum. Adding or reordering values means changing both sides together.
  jobject j_type = env->CallStaticObjectMethod(type_class, from, static_cast<jint>(type));
  CheckException(env, "fromNativeIndex");
  jclass clazz = ZELK_JNI_CLASS(env, "org/zelk/webrtc/sdk/ZELKCoreVTCallbackListener");
  jmethodID id = ZELK_JNI_METHOD(
      env, clazz, "onVTResult",
      "(Lorg/zelk/webrtc/sdk/bean/ZELKCoreVTResultType;Ljava/lang/String;ILjava/lang/String;)V");
  env->CallVoidMethod(listener_.get(), id, j_type, NativeToJavaStringLenient(env, text),
                      static_cast<jint>(code), NativeToJavaStringLenient(env, message));
  CheckException(env, "onVTResult");
}

ZELKCoreMusicPlayObserverWrapper::ZELKCoreMusicPlayObserverWrapper(JNIEnv* env, jobject observer)
    : observer_(env, observer) {}

// The int32_t arguments already have the width of a Java int, so they go into the variadic call
// without casts.
void ZELKCoreMusicPlayObserverWrapper::OnStart(int32_t music_id, int32_t error_code) {
  JniCallScope scope;
  JNIEnv* env = scope.env();
  jclass clazz = ZELK_JNI_CLASS(env, "org/zelk/webrtc/sdk/bean/ZELKCoreMusicPlayObserver");
  env->CallVoidMethod(observer_.get(), ZELK_JNI_METHOD(env, clazz, "onStart", "(II)V"), music_id,
                      error_code);
  CheckException(env, "onStart");
}

void ZELKCoreMusicPlayObserverWrapper::OnPlayProgress(int32_t music_id, int64_t position_ms,
                                                      int64_t duration_ms) {
  JniCallScope scope;
  JNIEnv* env = scope.env();
  jclass clazz = ZELK_JNI_CLASS(env, "org/zelk/webrtc/sdk/bean/ZELKCoreMusicPlayObserver");
  // The signature "(IJJ)V" makes JNI read two 64-bit values after the id. The jlong casts
  // guarantee that width; a 32-bit argument in their place would be misread, as variadic arguments
  // are not converted.
  env->CallVoidMethod(observer_.get(), ZELK_JNI_METHOD(env, clazz, "onPlayProgress", "(IJJ)V"),
                      music_id, static_cast<jlong>(position_ms), static_cast<jlong>(duration_ms));
  CheckException(env, "onPlayProgress");
}

// Same signature as onStart, so only the method name decides which event Java sees.
void ZELKCoreMusicPlayObserverWrapper::OnComplete(int32_t music_id, int32_t error_code) {
  JniCallScope scope;
  JNIEnv* env = scope.env();
  jclass clazz = ZELK_JNI_CLASS(env, "org/zelk/webrtc/sdk/bean/ZELKCoreMusicPlayObserver");
  env->CallVoidMethod(observer_.get(), ZELK_JNI_METHOD(env, clazz, "onComplete", "(II)V"),
                      music_id, error_code);
  CheckException(env, "onComplete");
}

// Logged together with the destructor, so that the log shows how long a wrapper lived and whether
// a second one was made.
ZELKCoreMediaPlayerObserverWrapper::ZELKCoreMediaPlayerObserverWrapper(JNIEnv* env,
                                                                       jobject observer)
    : observer_(env, observer) {
  RTC_LOG(LS_INFO) << "ZELKCoreMediaPlayerObserverWrapper Ctor";
}

ZELKCoreMediaPlayerObserverWrapper::~ZELKCoreMediaPlayerObserverWrapper() {
  RTC_LOG(LS_INFO) << "ZELKCoreMediaPlayerObserverWrapper Dtor";
}

// Resolves a method of the Java observer interface in one expression, so it can sit in an argument
// list. `env` is expanded twice and should be a plain variable, not a call with effects.
#define PLAYER_METHOD(env, name, sig) \
  ZELK_JNI_METHOD(env, ZELK_JNI_CLASS(env, "org/zelk/webrtc/sdk/ZELKCoreMediaPlayerObserver"), name, sig)

void ZELKCoreMediaPlayerObserverWrapper::OnPlayerStateChanged(int32_t player_id, int32_t state,
                                                              int32_t reason,
                                                              const char* message) {
  JniCallScope scope;
  JNIEnv* env = scope.env();
  // The lookup and the string conversion are arguments, so both are finished before the Java
  // method is entered.
  env->CallVoidMethod(observer_.get(),
                      PLAYER_METHOD(env, "onPlayerStateChanged", "(IIILjava/lang/String;)V"),
                      player_id, state, reason, NativeToJavaStringLenient(env, message));
  CheckException(env, "onPlayerStateChanged");
}

void ZELKCoreMediaPlayerObserverWrapper::OnPlayProgress(int32_t player_id, int64_t position_ms,
                                                        int64_t duration_ms) {
  JniCallScope scope;
  JNIEnv* env = scope.env();
  env->CallVoidMethod(observer_.get(), PLAYER_METHOD(env, "onPlayProgress", "(IJJ)V"), player_id,
                      static_cast<jlong>(position_ms), static_cast<jlong>(duration_ms));
  CheckException(env, "onPlayProgress");
}

void ZELKCoreMediaPlayerObserverWrapper::OnPlayBufferUpdated(int32_t player_id,
                                                             int64_t buffered_ms) {
  JniCallScope scope;
  JNIEnv* env = scope.env();
  env->CallVoidMethod(observer_.get(), PLAYER_METHOD(env, "onPlayBufferUpdated", "(IJ)V"),
                      player_id, static_cast<jlong>(buffered_ms));
  CheckException(env, "onPlayBufferUpdated");
}

// `value` is the one 64-bit argument, placed between the ints and the text; its cast must stay in
// line with the J in "(IIJLjava/lang/String;)V".
void ZELKCoreMediaPlayerObserverWrapper::OnPlayerEvent(int32_t player_id, int32_t event,
                                                       int64_t value, const char* message) {
  JniCallScope scope;
  JNIEnv* env = scope.env();
  env->CallVoidMethod(observer_.get(),
                      PLAYER_METHOD(env, "onPlayerEvent", "(IIJLjava/lang/String;)V"), player_id,
                      event, static_cast<jlong>(value), NativeToJavaStringLenient(env, message));
  CheckException(env, "onPlayerEvent");
}

void ZELKCoreMediaPlayerObserverWrapper::OnPlayerMediaStats(
    int32_t player_id, const ZELKCoreMediaPlayerStats& stats) {
  JniCallScope scope;
  JNIEnv* env = scope.env();
  jclass clazz = ZELK_JNI_CLASS(env, "org/zelk/webrtc/sdk/bean/ZELKCoreMediaPlayerStats");
  // The four values are all ints, so their position is all that tells the Java constructor which
  // is which.
  jobject bean = env->NewObject(clazz, ZELK_JNI_METHOD(env, clazz, "<init>", "(IIII)V"), stats.m1,
                                stats.m2, stats.m3, stats.m4);
  // Checked before the bean is used: if the constructor threw, NewObject returned null and the
  // exception must not be pending during the next lookup.
  CheckException(env, "new ZELKCoreMediaPlayerStats");
  env->CallVoidMethod(
      observer_.get(),
      PLAYER_METHOD(env, "onPlayerMediaStats", "(ILorg/zelk/webrtc/sdk/bean/ZELKCoreMediaPlayerStats;)V"),
      player_id, bean);
  CheckException(env, "onPlayerMediaStats");
}

// Builds the stream bean first and then hands it over with the player id, in the same two steps as
// OnPlayerMediaStats.
void ZELKCoreMediaPlayerObserverWrapper::OnStreamInfo(int32_t player_id,
                                                      const ZELKCoreMediaPlayerStreamInfo& info) {
  JniCallScope scope;
  JNIEnv* env = scope.env();
  jclass clazz = ZELK_JNI_CLASS(env, "org/zelk/webrtc/sdk/bean/ZELKCoreMediaPlayerStreamInfo");
  // "(ZZIIII)V" expects the two flags first, video before audio, then width, height, sample rate
  // and channels.
  jobject bean = env->NewObject(clazz, ZELK_JNI_METHOD(env, clazz, "<init>", "(ZZIIII)V"),
                                static_cast<jboolean>(info.has_video),
                                static_cast<jboolean>(info.has_audio), info.width, info.height,
                                info.audio_sample_rate, info.audio_channels);
  CheckException(env, "new ZELKCoreMediaPlayerStreamInfo");
  env->CallVoidMethod(
      observer_.get(),
      PLAYER_METHOD(env, "onStreamInfo", "(ILorg/zelk/webrtc/sdk/bean/ZELKCoreMediaPlayerStreamInfo;)V"),
      player_id, bean);
  CheckException(env, "onStreamInfo");
}

}  // namespace jni
}  // namespace zelk
