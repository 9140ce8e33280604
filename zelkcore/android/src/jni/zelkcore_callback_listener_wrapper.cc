/*
 * Forwards native engine events to a Java listener object, one Java call per delivered event. A
 * handler first drops input it cannot deliver, then opens a JniCallScope to get a JNIEnv, converts
 * its arguments to Java values and passes them to Call, which invokes the method and checks for an
 * exception. Small helpers in the unnamed namespace look up the listener class and build strings
 * and stream type objects, while events that carry lists build Java object arrays before the call.
 * Methods are found by name and signature strings, so a mismatch with the Java side shows up at
 * run time and not in the build.
 */
#include "zelkcore_callback_listener_wrapper.h"

#include <cstdarg>

#include "jni_call_scope.h"
#include "rtc_base/logging.h"
#include "api/jni/java_types.h"
#include "api/jni/jni_lookup.h"
#include "zelkcore_jni_utils.h"

namespace zelk {
namespace jni {
namespace {

using webrtc::jni::NativeToJavaStringLenient;

jclass ListenerClass(JNIEnv* env) {
  return ZELK_JNI_CLASS(env, "org/zelk/webrtc/sdk/ZELKCoreCallbackListener");
}

// The name must match the Java listener exactly, and sig must also match the arguments handed to
// Call after it, since the compiler checks neither. For example, "(ILjava/lang/String;)V" needs an
// int followed by a jstring, in that order.
#define LISTENER_METHOD(env, name, sig) ZELK_JNI_METHOD(env, ListenerClass(env), name, sig)

// Maps a native stream index to its Java object by calling the static fromNativeIndex. The result
// is a new local reference that the caller owns, so the loops in OnStatistics delete it after use
// and allow for null.
jobject StreamType(JNIEnv* env, int32_t stream_type) {
  jclass clazz = ZELK_JNI_CLASS(env, "org/zelk/webrtc/sdk/bean/ZELKCoreVideoStreamType");
  jmethodID from = ZELK_JNI_STATIC_METHOD(env, clazz, "fromNativeIndex",
                                          "(I)Lorg/zelk/webrtc/sdk/bean/ZELKCoreVideoStreamType;");
  jobject value = env->CallStaticObjectMethod(clazz, from, static_cast<jint>(stream_type));
  // Has to come before the value is used, because most JNI functions must not be called while an
  // exception is pending.
  webrtc::jni::CheckException(env, "fromNativeIndex");
  return value;
}

// Makes a new local reference per call. It reads text up to its NUL, so a buffer that comes with
// its own length needs the overload used in OnRecvCustomCmdMsg.
jstring Text(JNIEnv* env, const char* text) { return NativeToJavaStringLenient(env, text); }

}  // namespace

// The env serves to build the reference and is not stored: a JNIEnv is valid on one thread alone,
// so the handlers obtain theirs from JniCallScope at call time.
ZELKCoreCallbackListenerWrapper::ZELKCoreCallbackListenerWrapper(JNIEnv* env, jobject listener)
    : listener_(env, listener) {}

// Passes the variadic arguments on untouched as a va_list, so nothing converts them to what the
// Java signature expects. Callers must hand in exactly the matching JNI types: 32-bit integers for
// I, jboolean for Z and local references for objects.
void ZELKCoreCallbackListenerWrapper::Call(JNIEnv* env, jmethodID method, ...) {
  va_list args;
  va_start(args, method);
  env->CallVoidMethodV(listener_.get(), method, args);
  va_end(args);
  // Checked right after the Java call, so that an exception thrown by the listener is not still
  // pending when the next JNI call is made.
  webrtc::jni::CheckException(env, "ZELKCoreCallbackListener");
}

void ZELKCoreCallbackListenerWrapper::OnError(int32_t code, const char* message) {
  // A null message drops the whole event, code included, before any JNI work is done.
  if (!message) return;
  // Declared first so that it outlives env and the local references made below it; the other
  // handlers keep the same order.
  JniCallScope scope;
  JNIEnv* env = scope.env();
  Call(env, LISTENER_METHOD(env, "onError", "(ILjava/lang/String;)V"), code, Text(env, message));
}

void ZELKCoreCallbackListenerWrapper::OnWarning(int32_t code, const char* message) {
  if (!message) return;
  JniCallScope scope;
  JNIEnv* env = scope.env();
  Call(env, LISTENER_METHOD(env, "onWarning", "(ILjava/lang/String;)V"), code,
       Text(env, message));
}

void ZELKCoreCallbackListenerWrapper::OnEnterRoom(int32_t result) {
  JniCallScope scope;
  JNIEnv* env = scope.env();
  Call(env, LISTENER_METHOD(env, "onEnterRoom", "(I)V"), result);
}

void ZELKCoreCallbackListenerWrapper::OnSyncRoom() {
  JniCallScope scope;
  JNIEnv* env = scope.env();
  Call(env, LISTENER_METHOD(env, "onSyncRoom", "()V"));
}

void ZELKCoreCallbackListenerWrapper::OnExitRoom(int32_t reason) {
  JniCallScope scope;
  JNIEnv* env = scope.env();
  Call(env, LISTENER_METHOD(env, "onExitRoom", "(I)V"), reason);
}

void ZELKCoreCallbackListenerWrapper::OnSwitchRole(int32_t code, const char* message) {
  if (!message) return;
  JniCallScope scope;
  JNIEnv* env = scope.env();
  Call(env, LISTENER_METHOD(env, "onSwitchRole", "(ILjava/lang/String;)V"), code,
       Text(env, message));
}

// The two lists are converted independently and may differ in length. Java gets no separate
// counts, since an array carries its own length. The lenient flag selects the same tolerant
// conversion that Text uses for single strings.
void ZELKCoreCallbackListenerWrapper::OnQueryUser(const char** queried_ids, int32_t queried_count,
                                                  const char** returned_ids,
                                                  int32_t returned_count) {
  JniCallScope scope;
  JNIEnv* env = scope.env();
  jobjectArray queried =
      webrtc::jni::NativeToJavaStringArray(env, queried_ids, queried_count, /*lenient=*/true);
  jobjectArray returned =
      webrtc::jni::NativeToJavaStringArray(env, returned_ids, returned_count, /*lenient=*/true);
  Call(env, LISTENER_METHOD(env, "onQueryUser", "([Ljava/lang/String;[Ljava/lang/String;)V"),
       queried, returned);
}

void ZELKCoreCallbackListenerWrapper::OnRecvCustomCmdMsg(const char* user_id, int32_t cmd_id,
                                                         int32_t seq, const char* message,
                                                         int32_t length) {
  if (!user_id || !message) return;
  JniCallScope scope;
  JNIEnv* env = scope.env();
  // The message is taken by length and not up to a NUL. A negative length is clamped, so -1
  // becomes 0 and the event still goes out with an empty text.
  jstring text = NativeToJavaStringLenient(env, message, length > 0 ? length : 0);
  Call(env,
       LISTENER_METHOD(env, "onRecvCustomCmdMsg", "(Ljava/lang/String;IILjava/lang/String;)V"),
       Text(env, user_id), cmd_id, seq, text);
}

void ZELKCoreCallbackListenerWrapper::OnMissCustomCmdMsg(const char* user_id, int32_t cmd_id,
                                                         int32_t error_code, int32_t missed) {
  if (!user_id) return;
  JniCallScope scope;
  JNIEnv* env = scope.env();
  Call(env, LISTENER_METHOD(env, "onMissCustomCmdMsg", "(Ljava/lang/String;III)V"),
       Text(env, user_id), cmd_id, error_code, missed);
}

// Stricter than the other text events: bytes that fail the UTF-8 check drop the event with a
// warning instead of being replaced. The length decides only whether the message is empty; both
// the check and the conversion read up to the NUL, so the caller must pass terminated text.
void ZELKCoreCallbackListenerWrapper::OnRecvSEIMsg(const char* user_id, const char* message,
                                                   int32_t length) {
  if (!user_id || !message || length == 0) return;
  // Runs before the scope is opened, so a rejected message costs no JNI work.
  if (!IsValidUtf8String(message)) {
    RTC_LOG(LS_WARNING) << "!!! Only support Modified UTF-8 SEI message";
    return;
  }
  JniCallScope scope;
  JNIEnv* env = scope.env();
  Call(env, LISTENER_METHOD(env, "onRecvSEIMsg", "(Ljava/lang/String;Ljava/lang/String;)V"),
       Text(env, user_id), Text(env, message));
}

void ZELKCoreCallbackListenerWrapper::OnRemoteUserEnterRoom(const char* user_id) {
  if (!user_id) return;
  JniCallScope scope;
  JNIEnv* env = scope.env();
  Call(env, LISTENER_METHOD(env, "onRemoteUserEnterRoom", "(Ljava/lang/String;)V"),
       Text(env, user_id));
}

void ZELKCoreCallbackListenerWrapper::OnRemoteUserLeaveRoom(const char* user_id, int32_t reason) {
  if (!user_id) return;
  JniCallScope scope;
  JNIEnv* env = scope.env();
  Call(env, LISTENER_METHOD(env, "onRemoteUserLeaveRoom", "(Ljava/lang/String;I)V"),
       Text(env, user_id), reason);
}

// The bool is cast to jboolean to agree with the Z in the signature, as in the other handlers that
// pass a flag.
void ZELKCoreCallbackListenerWrapper::OnUserVideoAvailable(const char* user_id, bool available) {
  if (!user_id) return;
  JniCallScope scope;
  JNIEnv* env = scope.env();
  Call(env, LISTENER_METHOD(env, "onUserVideoAvailable", "(Ljava/lang/String;Z)V"),
       Text(env, user_id), static_cast<jboolean>(available));
}

void ZELKCoreCallbackListenerWrapper::OnUserSubStreamAvailable(const char* user_id,
                                                               bool available) {
  if (!user_id) return;
  JniCallScope scope;
  JNIEnv* env = scope.env();
  Call(env, LISTENER_METHOD(env, "onUserSubStreamAvailable", "(Ljava/lang/String;Z)V"),
       Text(env, user_id), static_cast<jboolean>(available));
}

void ZELKCoreCallbackListenerWrapper::OnUserAudioAvailable(const char* user_id, bool available) {
  if (!user_id) return;
  JniCallScope scope;
  JNIEnv* env = scope.env();
  Call(env, LISTENER_METHOD(env, "onUserAudioAvailable", "(Ljava/lang/String;Z)V"),
       Text(env, user_id), static_cast<jboolean>(available));
}

void ZELKCoreCallbackListenerWrapper::OnLocalVideoFallback(bool fallback) {
  JniCallScope scope;
  JNIEnv* env = scope.env();
  Call(env, LISTENER_METHOD(env, "onLocalVideoFallback", "(Z)V"),
       static_cast<jboolean>(fallback));
}

void ZELKCoreCallbackListenerWrapper::OnRemoteVideoFallback(const char* user_id, bool fallback) {
  if (!user_id) return;
  JniCallScope scope;
  JNIEnv* env = scope.env();
  Call(env, LISTENER_METHOD(env, "onRemoteVideoFallback", "(Ljava/lang/String;Z)V"),
       Text(env, user_id), static_cast<jboolean>(fallback));
}

// The stream type reaches Java as an object made by StreamType, while control_type stays a plain
// int; the signature string fixes this mix, so both must change together.
void ZELKCoreCallbackListenerWrapper::OnControlStreamFailed(const char* user_id,
                                                            int32_t stream_type,
                                                            int32_t control_type, bool mute) {
  if (!user_id) return;
  JniCallScope scope;
  JNIEnv* env = scope.env();
  Call(env,
       LISTENER_METHOD(env, "onControlStreamFailed",
                       "(Ljava/lang/String;Lorg/zelk/webrtc/sdk/bean/ZELKCoreVideoStreamType;IZ)V"),
       Text(env, user_id), StreamType(env, stream_type), control_type,
       static_cast<jboolean>(mute));
}

void ZELKCoreCallbackListenerWrapper::OnFirstAudioFrame(const char* user_id) {
  if (!user_id) return;
  JniCallScope scope;
  JNIEnv* env = scope.env();
  Call(env, LISTENER_METHOD(env, "onFirstAudioFrame", "(Ljava/lang/String;)V"),
       Text(env, user_id));
}

void ZELKCoreCallbackListenerWrapper::OnFirstVideoFrameDecoded(const char* user_id,
                                                               int32_t stream_type, int32_t width,
                                                               int32_t height) {
  if (!user_id) return;
  JniCallScope scope;
  JNIEnv* env = scope.env();
  Call(env, LISTENER_METHOD(env, "onFirstVideoFrameDecoded", "(Ljava/lang/String;III)V"),
       Text(env, user_id), stream_type, width, height);
}

void ZELKCoreCallbackListenerWrapper::OnSendFirstLocalVideoFrame(int32_t stream_type) {
  JniCallScope scope;
  JNIEnv* env = scope.env();
  Call(env,
       LISTENER_METHOD(env, "onSendFirstLocalVideoFrame",
                       "(Lorg/zelk/webrtc/sdk/bean/ZELKCoreVideoStreamType;)V"),
       StreamType(env, stream_type));
}

void ZELKCoreCallbackListenerWrapper::OnSendFirstLocalAudioFrame() {
  JniCallScope scope;
  JNIEnv* env = scope.env();
  Call(env, LISTENER_METHOD(env, "onSendFirstLocalAudioFrame", "()V"));
}

void ZELKCoreCallbackListenerWrapper::OnUserVideoSizeChanged(const char* user_id,
                                                             int32_t stream_type, int32_t width,
                                                             int32_t height) {
  JniCallScope scope;
  JNIEnv* env = scope.env();
  Call(env,
       LISTENER_METHOD(env, "onUserVideoSizeChanged",
                       "(Ljava/lang/String;Lorg/zelk/webrtc/sdk/bean/ZELKCoreVideoStreamType;II)V"),
       Text(env, user_id), StreamType(env, stream_type), width, height);
}

// Builds the Java statistics from the inside out: the local array, the remote array, the two boxed
// byte totals, then the object that holds them all, which is passed to the listener. Constructor
// arguments are positional, so a new field needs the same place in the signature, in the argument
// list and in the Java constructor.
void ZELKCoreCallbackListenerWrapper::OnStatistics(const ZELKCoreStatistics& statistics) {
  JniCallScope scope;
  JNIEnv* env = scope.env();
  // A null pointer or a count that is not positive gives 0, so a null list with a count of 3
  // reaches Java as an empty array and a count of 0, never as a null array.
  const int32_t local_count =
      statistics.local_stats && statistics.local_stats_count > 0 ? statistics.local_stats_count : 0;
  const int32_t remote_count = statistics.remote_stats && statistics.remote_stats_count > 0
                                   ? statistics.remote_stats_count
                                   : 0;
  jclass local_class = ZELK_JNI_CLASS(env, "org/zelk/webrtc/sdk/bean/ZELKCoreLocalStatistics");
  // Seven ints and then the stream type; NewObject below passes width through
  // available_send_bandwidth in this order, with the reserved value in fifth place.
  jmethodID local_ctor = ZELK_JNI_METHOD(
      env, local_class, "<init>", "(IIIIIIILorg/zelk/webrtc/sdk/bean/ZELKCoreVideoStreamType;)V");
  jobjectArray local_array = env->NewObjectArray(local_count, local_class, nullptr);
  webrtc::jni::CheckException(env, "NewObjectArray");
  for (int32_t i = 0; i < local_count; ++i) {
    const ZELKCoreLocalStatistics& l = statistics.local_stats[i];
    jobject type = StreamType(env, l.stream_type);
    jobject item = env->NewObject(local_class, local_ctor, l.width, l.height, l.frame_rate,
                                  l.video_bitrate, l.reserved, l.audio_bitrate,
                                  l.available_send_bandwidth, type);
    webrtc::jni::CheckException(env, "new ZELKCoreLocalStatistics");
    // The array holds its own reference to the item, so the local one can be deleted on the next
    // line.
    env->SetObjectArrayElement(local_array, i, item);
    env->DeleteLocalRef(item);
    // Local references are limited and would otherwise pile up with the number of entries, so they
    // are released within each pass.
    if (type) env->DeleteLocalRef(type);
  }
  jclass remote_class = ZELK_JNI_CLASS(env, "org/zelk/webrtc/sdk/bean/ZELKCoreRemoteStatistics");
  // After the user id come fifteen ints: eight named values from packet_loss to jitter_buffer_ms
  // and the seven reserved slots, followed by the stream type.
  jmethodID remote_ctor = ZELK_JNI_METHOD(
      env, remote_class, "<init>",
      "(Ljava/lang/String;IIIIIIIIIIIIIIILorg/zelk/webrtc/sdk/bean/ZELKCoreVideoStreamType;)V");
  jobjectArray remote_array = env->NewObjectArray(remote_count, remote_class, nullptr);
  webrtc::jni::CheckException(env, "NewObjectArray");
  for (int32_t i = 0; i < remote_count; ++i) {
    const ZELKCoreRemoteStatistics& r = statistics.remote_stats[i];
    jstring user = Text(env, r.user_id);
    jobject type = StreamType(env, r.stream_type);
    jobject item = env->NewObject(
        remote_class, remote_ctor, user, r.packet_loss, r.width, r.height, r.frame_rate,
        r.video_bitrate, r.audio_bitrate, r.available_receive_bandwidth, r.jitter_buffer_ms,
        r.reserved[0], r.reserved[1], r.reserved[2], r.reserved[3], r.reserved[4], r.reserved[5],
        r.reserved[6], type);
    webrtc::jni::CheckException(env, "new ZELKCoreRemoteStatistics");
    env->SetObjectArrayElement(remote_array, i, item);
    env->DeleteLocalRef(item);
    if (user) env->DeleteLocalRef(user);
    if (type) env->DeleteLocalRef(type);
  }
  // The constructor takes java.lang.Long objects here, not primitive longs, so both totals are
  // boxed after a cast to the 64-bit signed type Java uses.
  jobject sent = webrtc::jni::NativeToJavaLong(env, static_cast<int64_t>(statistics.bytes_sent));
  jobject received =
      webrtc::jni::NativeToJavaLong(env, static_cast<int64_t>(statistics.bytes_received));
  jclass stats_class = ZELK_JNI_CLASS(env, "org/zelk/webrtc/sdk/bean/ZELKCoreStatistics");
  jmethodID stats_ctor = ZELK_JNI_METHOD(
      env, stats_class, "<init>",
      "(IIIIILjava/lang/Long;Ljava/lang/Long;[Lorg/zelk/webrtc/sdk/bean/ZELKCoreLocalStatistics;I"
      "[Lorg/zelk/webrtc/sdk/bean/ZELKCoreRemoteStatistics;I)V");
  // The casts to jint matter because NewObject is variadic: a field of another width would
  // otherwise be read wrongly. The counts passed are the clamped ones, so they agree with the
  // array lengths.
  jobject stats = env->NewObject(
      stats_class, stats_ctor, static_cast<jint>(statistics.app_cpu),
      static_cast<jint>(statistics.system_cpu), static_cast<jint>(statistics.upload_loss),
      static_cast<jint>(statistics.download_loss), static_cast<jint>(statistics.rtt), sent,
      received, local_array, local_count, remote_array, remote_count);
  webrtc::jni::CheckException(env, "new ZELKCoreStatistics");
  Call(env,
       LISTENER_METHOD(env, "onStatistics", "(Lorg/zelk/webrtc/sdk/bean/ZELKCoreStatistics;)V"),
       stats);
}

void ZELKCoreCallbackListenerWrapper::OnConnectionLost() {
  JniCallScope scope;
  JNIEnv* env = scope.env();
  Call(env, LISTENER_METHOD(env, "onConnectionLost", "()V"));
}

void ZELKCoreCallbackListenerWrapper::OnTryToReconnect() {
  JniCallScope scope;
  JNIEnv* env = scope.env();
  Call(env, LISTENER_METHOD(env, "onTryToReconnect", "()V"));
}

void ZELKCoreCallbackListenerWrapper::OnConnectionRecovery() {
  JniCallScope scope;
  JNIEnv* env = scope.env();
  Call(env, LISTENER_METHOD(env, "onConnectionRecovery", "()V"));
}

// An empty list does not suppress this event, because total_volume is still worth delivering;
// OnNetworkQuality, in contrast, returns early.
void ZELKCoreCallbackListenerWrapper::OnUserVoiceVolume(const ZELKCoreVolumeInfo* entries,
                                                        int32_t count, int32_t total_volume) {
  JniCallScope scope;
  JNIEnv* env = scope.env();
  // Used for the array size, the loop and the count given to Java, so the three cannot disagree; a
  // count of -1 or null entries gives 0.
  const int32_t n = entries && count > 0 ? count : 0;
  jclass clazz = ZELK_JNI_CLASS(env, "org/zelk/webrtc/sdk/bean/ZELKCoreVolumeInfo");
  jmethodID ctor = ZELK_JNI_METHOD(env, clazz, "<init>", "(Ljava/lang/String;II)V");
  jobjectArray array = env->NewObjectArray(n, clazz, nullptr);
  webrtc::jni::CheckException(env, "NewObjectArray");
  for (int32_t i = 0; i < n; ++i) {
    jstring user = Text(env, entries[i].user_id);
    jobject item = env->NewObject(clazz, ctor, user, entries[i].volume, entries[i].reserved);
    webrtc::jni::CheckException(env, "new ZELKCoreVolumeInfo");
    env->SetObjectArrayElement(array, i, item);
    // Released in each pass to keep the local reference table small when many users are listed.
    env->DeleteLocalRef(item);
    if (user) env->DeleteLocalRef(user);
  }
  Call(env,
       LISTENER_METHOD(env, "onUserVoiceVolume", "([Lorg/zelk/webrtc/sdk/bean/ZELKCoreVolumeInfo;II)V"),
       array, n, total_volume);
}

void ZELKCoreCallbackListenerWrapper::OnScreenCaptureStarted() {
  JniCallScope scope;
  JNIEnv* env = scope.env();
  Call(env, LISTENER_METHOD(env, "onScreenCaptureStarted", "()V"));
}

void ZELKCoreCallbackListenerWrapper::OnScreenCapturePaused(int32_t reason) {
  JniCallScope scope;
  JNIEnv* env = scope.env();
  Call(env, LISTENER_METHOD(env, "onScreenCapturePaused", "(I)V"), reason);
}

void ZELKCoreCallbackListenerWrapper::OnScreenCaptureResumed(int32_t reason) {
  JniCallScope scope;
  JNIEnv* env = scope.env();
  Call(env, LISTENER_METHOD(env, "onScreenCaptureResumed", "(I)V"), reason);
}

void ZELKCoreCallbackListenerWrapper::OnScreenCaptureStoped(int32_t reason) {
  JniCallScope scope;
  JNIEnv* env = scope.env();
  // The method is looked up by this exact spelling, so it can change only together with the Java
  // listener.
  Call(env, LISTENER_METHOD(env, "onScreenCaptureStoped", "(I)V"), reason);
}

void ZELKCoreCallbackListenerWrapper::OnNetworkQuality(int32_t count,
                                                       const ZELKCoreCollectionQuality* entries) {
  // With no entries there is nothing to tell, so Java is not called at all and the listener never
  // sees an empty array from here.
  if (count <= 0 || !entries) return;
  JniCallScope scope;
  JNIEnv* env = scope.env();
  jclass clazz = ZELK_JNI_CLASS(env, "org/zelk/webrtc/sdk/bean/ZELKCoreCollectionQuality");
  jmethodID ctor = ZELK_JNI_METHOD(env, clazz, "<init>", "(Ljava/lang/String;I)V");
  jobjectArray array = env->NewObjectArray(count, clazz, nullptr);
  webrtc::jni::CheckException(env, "NewObjectArray");
  for (int32_t i = 0; i < count; ++i) {
    jstring user = Text(env, entries[i].user_id);
    jobject item = env->NewObject(clazz, ctor, user, entries[i].quality);
    webrtc::jni::CheckException(env, "new ZELKCoreCollectionQuality");
    env->SetObjectArrayElement(array, i, item);
    env->DeleteLocalRef(item);
    if (user) env->DeleteLocalRef(user);
  }
  // The count is left out of the call; the listener takes it from the array length.
  Call(env,
       LISTENER_METHOD(env, "onNetworkQuality",
                       "([Lorg/zelk/webrtc/sdk/bean/ZELKCoreCollectionQuality;)V"),
       array);
}

}  // namespace jni
}  // namespace zelk
