/*
 * Turns each engine operation into one line of text, appends it to a shared list and returns a
 * preset result, with no media or network work behind it. The Fmt overloads and their helpers
 * build the text while the caller's pointers are still valid, so the list does not depend on them
 * later. Effects and Players write to the same list under the prefixes AEM. and MPM., which keeps
 * calls across the three interfaces in one order. Some setters also store the callback they get,
 * so a test can fetch it and fire events.
 */
#include "test/recording_zelkcore.h"

#include <cstdio>
#include <type_traits>

namespace zelk {
namespace test {
namespace {

// The argument's type alone picks the text, so a flag prints as true and never looks like the
// number 1. The scalar overloads have to stay above the struct overloads, which call them field by
// field.
std::string Fmt(bool v) { return v ? "true" : "false"; }
std::string Fmt(int32_t v) { return std::to_string(v); }
std::string Fmt(uint32_t v) { return std::to_string(v); }
std::string Fmt(int64_t v) { return std::to_string(v); }
// %g keeps six significant digits and drops trailing zeros: 1.0f gives 1, 0.5f gives 0.5 and
// 1234567.0f gives 1.23457e+06. Expected strings have to follow that form.
std::string Fmt(float v) {
  char text[32];
  snprintf(text, sizeof(text), "%g", v);
  return text;
}

// Printable ASCII as it is, anything else as \xNN.
std::string Quote(const char* data, size_t length) {
  std::string out = "\"";
  for (size_t i = 0; i < length; ++i) {
    // Keeps bytes from 0x80 up in the range 128 to 255. As a signed char, 0xE9 would be widened
    // with its sign and print as FFFFFFE9.
    unsigned char c = static_cast<unsigned char>(data[i]);
    // The quote and the backslash are escaped too, so neither can be mistaken for the end of the
    // text or the start of an escape: the bytes a, quote, newline come out as "a\x22\x0A".
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      char hex[8];
      snprintf(hex, sizeof(hex), "\\x%02X", c);
      out += hex;
    }
  }
  return out + "\"";
}

// A null pointer gives the bare word null, while a string of those four letters gives "null" in
// quotes. Only const char* lands here: a plain char* matches the pointer template below better and
// would print as an address.
std::string Fmt(const char* text) {
  return text ? Quote(text, std::char_traits<char>::length(text)) : "null";
}

// Fallback for pointers without an overload of their own, such as sources, sinks and callbacks: a
// test can check identity but not content. It also wins over an overload that would need const
// added or that is declared below the caller. A new struct overload must therefore stand above its
// callers and match their constness, or an address is printed with no compile error.
template <typename T>
std::string Fmt(T* pointer) {
  if (!pointer) return "null";
  char text[32];
  snprintf(text, sizeof(text), "%p", static_cast<const void*>(pointer));
  return text;
}

// Exactly `length` bytes, as the engine would read them.
std::string Bytes(const char* data, int32_t length) {
  if (!data) return "null";
  // Has to come before the cast to size_t, which would turn -1 into a huge count. Null was tested
  // first, so a null pointer with length -1 gives null.
  if (length < 0) return "<negative>";
  return Quote(data, static_cast<size_t>(length));
}

// `length` bytes and whether a NUL follows them.
std::string BytesAndNul(const char* data, int32_t length) {
  if (!data || length < 0) return Bytes(data, length);
  // Looks at data[length], one byte beyond the payload, so that byte must be readable. The bytes
  // hi with a terminator give "hi"+NUL; followed by an x they give "hi"+noNUL.
  return Bytes(data, length) + (data[length] == 0 ? "+NUL" : "+noNUL");
}

// The engine copies width x height x 4 bytes: the sum reads every one.
std::string Image(const uint8_t* data, int32_t width, int32_t height) {
  if (!data) return "null";
  // The cast comes first so that the whole product is computed in 64 bits: 40000 x 40000 x 4 is
  // 6400000000, beyond int32_t. A negative product runs the loop zero times and leaves the sum at
  // 0.
  const int64_t length = static_cast<int64_t>(width) * height * 4;
  uint64_t sum = 0;
  for (int64_t i = 0; i < length; ++i) sum += data[i];
  // A 2 x 1 image with every byte 255 gives image[8]sum=2040, so the text stays short whatever the
  // image size.
  return "image[" + std::to_string(length) + "]sum=" + std::to_string(sum);
}

// Fields carry no names, so their order is the format that expected strings rely on; adding or
// moving one changes each recorded line that holds this struct. The config, room and encoder
// overloads follow the same form.
std::string Fmt(const ZELKCoreVTParams* p) {
  if (!p) return "null";
  return "{" + Fmt(p->appId) + "," + Fmt(p->roomId) + "," + Fmt(p->userId) + "," +
         Fmt(p->userSig) + "}";
}

std::string Fmt(const ZELKCoreGlobalConfig* c) {
  if (!c) return "null";
  return "{" + Fmt(c->hwProps) + "," + Fmt(c->glVer) + "," + Fmt(c->supportBuiltInAEC) + "," +
         Fmt(c->supportBuiltInNS) + "," + Fmt(c->supportBuiltInAGC) + "," + Fmt(c->device) + "," +
         Fmt(c->platform) + "," + Fmt(c->version) + "," + Fmt(c->ua) + "}";
}

// Non-const because Initialize passes a non-const pointer; with const here the pointer template
// would be the better match and print only an address.
std::string Fmt(ZELKCoreMediaOption* o) {
  if (!o) return "null";
  // The audio entries print addresses, so a test can check which object arrived, while the video
  // factories show only whether they are set. threads reads 3 when all three are set; a single
  // null gives missing, without saying which.
  return std::string("{adm=") + Fmt(o->adm.get()) + ",aenc=" + Fmt(o->audio_encoder_factory.get()) +
         ",adec=" + Fmt(o->audio_decoder_factory.get()) +
         ",venc=" + (o->video_encoder_factory ? "set" : "null") +
         ",vdec=" + (o->video_decoder_factory ? "set" : "null") + ",threads=" +
         (o->signaling_thread && o->network_thread && o->worker_thread ? "3" : "missing") + "}";
}

std::string Fmt(const ZELKCoreRoomParams* p) {
  if (!p) return "null";
  return "{" + Fmt(p->appId) + "," + Fmt(p->roomId) + "," + Fmt(p->userId) + "," + Fmt(p->role) +
         "," + Fmt(p->customInfo) + "," + Fmt(p->fieldTrial) + "}";
}

std::string Fmt(const ZELKCoreVideoEncParam* p) {
  if (!p) return "null";
  return "{" + Fmt(p->codecType) + "," + Fmt(p->videoBitrate) + "," + Fmt(p->videoWidth) + "," +
         Fmt(p->videoHeight) + "," + Fmt(p->videoFps) + "," + Fmt(p->orientationMode) + "}";
}

std::string Fmt(const ZELKCoreNetworkQosParam* p) {
  if (!p) return "null";
  return "{" + Fmt(p->preference) + "," + Fmt(p->streamType) + "}";
}

std::string Fmt(const ZELKCoreImageBuffer* b) {
  if (!b) return "null";
  // A null data pointer replaces only the bytes. The length and dimensions still print, for
  // instance {null,16,2,2}.
  std::string bytes = b->data ? Quote(reinterpret_cast<const char*>(b->data),
                                      static_cast<size_t>(b->length))
                              : "null";
  return "{" + bytes + "," + Fmt(b->length) + "," + Fmt(b->width) + "," + Fmt(b->height) + "}";
}

std::string Fmt(const ZELKCoreVideoFrame* f) {
  if (!f) return "null";
  // The payload is copied into the text before the call returns, so later changes to the buffer do
  // not alter the record. A byte outside printable ASCII takes four characters, which makes large
  // frames long lines.
  std::string bytes =
      f->data ? Quote(reinterpret_cast<const char*>(f->data), f->length) : "null";
  return "{" + Fmt(f->pixelFormat) + "," + Fmt(f->bufferType) + "," + bytes + "," +
         Fmt(f->length) + "," + Fmt(f->width) + "," + Fmt(f->height) + "," + Fmt(f->timestamp) +
         "," + Fmt(f->rotation) + "}";
}

// Non-const to match the pointer MixExternalAudioFrame passes, as with the media option. The
// samples are left out, so two frames that differ only in them record the same text.
std::string Fmt(ZELKCoreAudioFrame* f) {
  if (!f) return "null";
  return "{" + Fmt(f->length) + "," + Fmt(f->sample_rate) + "," + Fmt(f->channels) + "," +
         Fmt(f->timestamp) + "}";
}

}  // namespace

RecordingZELKCore::RecordingZELKCore(bool with_managers) : with_managers_(with_managers) {}

void RecordingZELKCore::Record(const std::string& call) {
  // Callers have built the text by now, so the lock covers only the append. With several threads,
  // the list follows the order in which they took the lock.
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back(call);
}

std::vector<std::string> RecordingZELKCore::TakeCalls() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> calls;
  // Swapping with an empty local hands over the lines and clears calls_ in one locked step, so no
  // call is lost or returned twice. A second TakeCalls with nothing recorded in between returns an
  // empty vector.
  calls.swap(calls_);
  return calls;
}

void RecordingZELKCore::SetCallback(ZELKCoreCallback* callback) {
  // Setters that keep a pointer record first and store afterwards. Null is recorded as null and
  // clears the stored pointer. The object is not owned here, so it must outlive any use made
  // through the getter.
  Record(std::string("SetCallback(") + Fmt(callback) + ")");
  callback_ = callback;
}

void RecordingZELKCore::SetDeviceMetricsProvider(ZELKCoreDeviceMetricsProvider* provider) {
  Record(std::string("SetDeviceMetricsProvider(") + Fmt(provider) + ")");
  metrics_ = provider;
}

int32_t RecordingZELKCore::RequestVT(const ZELKCoreVTParams* params, ZELKCoreVTCallback* callback) {
  Record(std::string("RequestVT(") + Fmt(params) + ", " + Fmt(callback) + ")");
  // The request is never answered from here: the callback is kept for the test to invoke, and
  // kResult comes back at once.
  vt_callback_ = callback;
  return kResult;
}

bool RecordingZELKCore::Initialize(const ZELKCoreGlobalConfig* config) {
  Record(std::string("Initialize(") + Fmt(config) + ")");
  return true;
}

bool RecordingZELKCore::Initialize(const ZELKCoreGlobalConfig* config, ZELKCoreMediaOption* option) {
  Record(std::string("Initialize(") + Fmt(config) + ", " + Fmt(option) + ")");
  // Filled by position, so signaling, network, worker has to match the member order of Threads. A
  // null option leaves the earlier values in place.
  if (option) option_threads_ = {option->signaling_thread, option->network_thread, option->worker_thread};
  return true;
}

void RecordingZELKCore::UnInitialize() {
  // Stored callbacks, thread pointers and earlier lines stay as they were, so a test can still
  // reach the observers afterwards.
  Record("UnInitialize()");
}

int32_t RecordingZELKCore::CreateDataChannel() {
  Record("CreateDataChannel()");
  return kResult;
}

void RecordingZELKCore::DestroyDataChannel() {
  Record("DestroyDataChannel()");
}

int32_t RecordingZELKCore::SendDataByDC(const char* data, int32_t length) {
  // The length is printed beside the bytes because Bytes drops it for null or negative input: null
  // with length 4 gives SendDataByDC(null, 4).
  Record(std::string("SendDataByDC(") + Bytes(data, length) + ", " + Fmt(length) + ")");
  return kResult;
}

void RecordingZELKCore::SendLogReport(const char* text, int32_t length, int32_t level, int32_t module, int32_t type) {
  Record(std::string("SendLogReport(") + Bytes(text, length) + ", " + Fmt(length) + ", " + Fmt(level) + ", " + Fmt(module) + ", " + Fmt(type) + ")");
}

void RecordingZELKCore::SdkErrorReport(int32_t code, const char* message, int32_t message_length, const char* extra, int32_t extra_length) {
  // Each text is read by its own length and not up to a NUL, so a NUL inside message or extra
  // prints as \x00.
  Record(std::string("SdkErrorReport(") + Fmt(code) + ", " + Bytes(message, message_length) + ", " + Fmt(message_length) + ", " + Bytes(extra, extra_length) + ", " + Fmt(extra_length) + ")");
}

int32_t RecordingZELKCore::CallExperimentalAPI(const char* json) {
  // No length comes with this argument, so it is read up to its NUL. Quotes inside the JSON are
  // escaped, as in CallExperimentalAPI("{\x22a\x22:1}").
  Record(std::string("CallExperimentalAPI(") + Fmt(json) + ")");
  return kResult;
}

int32_t RecordingZELKCore::EnterRoom(const ZELKCoreRoomParams* params) {
  Record(std::string("EnterRoom(") + Fmt(params) + ")");
  return kResult;
}

void RecordingZELKCore::ExitRoom() {
  Record("ExitRoom()");
}

int32_t RecordingZELKCore::SwitchRole(int32_t role) {
  Record(std::string("SwitchRole(") + Fmt(role) + ")");
  return kResult;
}

int32_t RecordingZELKCore::SetDefaultStreamRecvMode(bool auto_recv_audio, bool auto_recv_video) {
  Record(std::string("SetDefaultStreamRecvMode(") + Fmt(auto_recv_audio) + ", " + Fmt(auto_recv_video) + ")");
  return kResult;
}

int32_t RecordingZELKCore::SwitchRoom() {
  Record("SwitchRoom()");
  return kResult;
}

int32_t RecordingZELKCore::ConnectOtherRoom(const char* room_id, const char* user_id) {
  Record(std::string("ConnectOtherRoom(") + Fmt(room_id) + ", " + Fmt(user_id) + ")");
  return kResult;
}

int32_t RecordingZELKCore::DisconnectOtherRoom() {
  Record("DisconnectOtherRoom()");
  return kResult;
}

bool RecordingZELKCore::SendCustomCmdMsg(int32_t cmd_id, const char* data, int32_t length, bool reliable, bool ordered) {
  // Unlike SendDataByDC, this also tells whether the caller terminated the payload:
  // SendCustomCmdMsg(1, "hi"+NUL, 2, true, true). The bool result is true whatever the input.
  Record(std::string("SendCustomCmdMsg(") + Fmt(cmd_id) + ", " + BytesAndNul(data, length) + ", " + Fmt(length) + ", " + Fmt(reliable) + ", " + Fmt(ordered) + ")");
  return true;
}

bool RecordingZELKCore::SendSEIMsg(const char* data, int32_t length, int32_t repeat_count) {
  Record(std::string("SendSEIMsg(") + BytesAndNul(data, length) + ", " + Fmt(length) + ", " + Fmt(repeat_count) + ")");
  return true;
}

int32_t RecordingZELKCore::StartLocalPreview(webrtc::VideoTrackSourceInterface* source, ZELKCoreVideoSink* view) {
  // Both pointers print as addresses that can change between runs, so an expected string has to be
  // built from the same pointers in the same %p form.
  Record(std::string("StartLocalPreview(") + Fmt(source) + ", " + Fmt(view) + ")");
  return kResult;
}

int32_t RecordingZELKCore::UpdateVideoSource(int32_t stream_type, webrtc::VideoTrackSourceInterface* source) {
  Record(std::string("UpdateVideoSource(") + Fmt(stream_type) + ", " + Fmt(source) + ")");
  return kResult;
}

void RecordingZELKCore::StopLocalPreview() {
  Record("StopLocalPreview()");
}

int32_t RecordingZELKCore::MuteLocalVideo(int32_t stream_type, bool mute) {
  Record(std::string("MuteLocalVideo(") + Fmt(stream_type) + ", " + Fmt(mute) + ")");
  return kResult;
}

void RecordingZELKCore::SetVideoMuteImage(const ZELKCoreImageBuffer* image, int32_t fps) {
  Record(std::string("SetVideoMuteImage(") + Fmt(image) + ", " + Fmt(fps) + ")");
}

int32_t RecordingZELKCore::StartRemoteView(const char* user_id, int32_t stream_type, ZELKCoreVideoSink* view) {
  Record(std::string("StartRemoteView(") + Fmt(user_id) + ", " + Fmt(stream_type) + ", " + Fmt(view) + ")");
  return kResult;
}

void RecordingZELKCore::StopRemoteView(const char* user_id, int32_t stream_type) {
  Record(std::string("StopRemoteView(") + Fmt(user_id) + ", " + Fmt(stream_type) + ")");
}

void RecordingZELKCore::StopAllRemoteView() {
  Record("StopAllRemoteView()");
}

int32_t RecordingZELKCore::MuteRemoteVideoStream(const char* user_id, int32_t stream_type, bool mute) {
  Record(std::string("MuteRemoteVideoStream(") + Fmt(user_id) + ", " + Fmt(stream_type) + ", " + Fmt(mute) + ")");
  return kResult;
}

int32_t RecordingZELKCore::MuteAllRemoteVideoStreams(bool mute) {
  Record(std::string("MuteAllRemoteVideoStreams(") + Fmt(mute) + ")");
  return kResult;
}

void RecordingZELKCore::SetVideoEncoderParam(const ZELKCoreVideoEncParam* params) {
  Record(std::string("SetVideoEncoderParam(") + Fmt(params) + ")");
}

void RecordingZELKCore::SetNetworkQosParam(const ZELKCoreNetworkQosParam* params) {
  Record(std::string("SetNetworkQosParam(") + Fmt(params) + ")");
}

void RecordingZELKCore::SetVideoEncoderRotation(int32_t rotation) {
  Record(std::string("SetVideoEncoderRotation(") + Fmt(rotation) + ")");
}

void RecordingZELKCore::SetVideoEncoderMirror(bool mirror) {
  Record(std::string("SetVideoEncoderMirror(") + Fmt(mirror) + ")");
}

void RecordingZELKCore::EnableSmallVideoStream(bool enable, const ZELKCoreVideoEncParam* params) {
  Record(std::string("EnableSmallVideoStream(") + Fmt(enable) + ", " + Fmt(params) + ")");
}

void RecordingZELKCore::SetRemoteVideoStreamType(const char* user_id, int32_t stream_type) {
  Record(std::string("SetRemoteVideoStreamType(") + Fmt(user_id) + ", " + Fmt(stream_type) + ")");
}

void RecordingZELKCore::SetVideoFallbackEnable(bool enable) {
  Record(std::string("SetVideoFallbackEnable(") + Fmt(enable) + ")");
}

void RecordingZELKCore::SetVideoSvcEnable(bool enable, int32_t stream_type) {
  Record(std::string("SetVideoSvcEnable(") + Fmt(enable) + ", " + Fmt(stream_type) + ")");
}

void RecordingZELKCore::SetWaterMark(int32_t stream_type, const uint8_t* data, int32_t src_type, int32_t width, int32_t height, bool preview, float x, float y, float w) {
  // src_type has no effect on how data is read: when data is not null, width x height x 4 bytes
  // must be readable.
  Record(std::string("SetWaterMark(") + Fmt(stream_type) + ", " + Image(data, width, height) + ", " + Fmt(src_type) + ", " + Fmt(width) + ", " + Fmt(height) + ", " + Fmt(preview) + ", " + Fmt(x) + ", " + Fmt(y) + ", " + Fmt(w) + ")");
}

void RecordingZELKCore::StartLocalAudio(int32_t quality) {
  Record(std::string("StartLocalAudio(") + Fmt(quality) + ")");
}

void RecordingZELKCore::StopLocalAudio() {
  Record("StopLocalAudio()");
}

void RecordingZELKCore::MuteLocalAudio(bool mute) {
  Record(std::string("MuteLocalAudio(") + Fmt(mute) + ")");
}

void RecordingZELKCore::MuteRemoteAudio(const char* user_id, bool mute) {
  Record(std::string("MuteRemoteAudio(") + Fmt(user_id) + ", " + Fmt(mute) + ")");
}

void RecordingZELKCore::MuteAllRemoteAudio(bool mute) {
  Record(std::string("MuteAllRemoteAudio(") + Fmt(mute) + ")");
}

void RecordingZELKCore::SetRemoteAudioVolume(const char* user_id, int32_t volume) {
  Record(std::string("SetRemoteAudioVolume(") + Fmt(user_id) + ", " + Fmt(volume) + ")");
}

void RecordingZELKCore::SetAudioCaptureVolume(int32_t volume) {
  Record(std::string("SetAudioCaptureVolume(") + Fmt(volume) + ")");
}

int32_t RecordingZELKCore::GetAudioCaptureVolume() {
  Record("GetAudioCaptureVolume()");
  // The volume getters do not follow the setters: after SetAudioCaptureVolume(50) this still
  // returns 7.
  return kResult;
}

void RecordingZELKCore::SetAudioPlayoutVolume(int32_t volume) {
  Record(std::string("SetAudioPlayoutVolume(") + Fmt(volume) + ")");
}

int32_t RecordingZELKCore::GetAudioPlayoutVolume() {
  Record("GetAudioPlayoutVolume()");
  return kResult;
}

void RecordingZELKCore::EnableAudioVolumeEvaluation(int32_t interval_ms, bool enable_vad) {
  Record(std::string("EnableAudioVolumeEvaluation(") + Fmt(interval_ms) + ", " + Fmt(enable_vad) + ")");
}

// The Reserved slots are recorded under their own names, so a call that reaches one shows in the
// list. Those with an int32_t result return kResult.
void RecordingZELKCore::Reserved1() {
  Record("Reserved1()");
}

void RecordingZELKCore::Reserved2() {
  Record("Reserved2()");
}

void RecordingZELKCore::Reserved3() {
  Record("Reserved3()");
}

void RecordingZELKCore::Reserved4() {
  Record("Reserved4()");
}

void RecordingZELKCore::Reserved5() {
  Record("Reserved5()");
}

void RecordingZELKCore::EnableVoiceEarMonitor(bool enable) {
  Record(std::string("EnableVoiceEarMonitor(") + Fmt(enable) + ")");
}

void RecordingZELKCore::SetVoiceEarMonitorVolume(int32_t volume) {
  Record(std::string("SetVoiceEarMonitorVolume(") + Fmt(volume) + ")");
}

void RecordingZELKCore::EnableFakeAudioSourcePlay(bool enable) {
  Record(std::string("EnableFakeAudioSourcePlay(") + Fmt(enable) + ")");
}

void RecordingZELKCore::StartScreenCapture(int32_t stream_type, const ZELKCoreVideoEncParam* params, webrtc::VideoTrackSourceInterface* source, ZELKCoreVideoSink* view) {
  Record(std::string("StartScreenCapture(") + Fmt(stream_type) + ", " + Fmt(params) + ", " + Fmt(source) + ", " + Fmt(view) + ")");
}

void RecordingZELKCore::StopScreenCapture() {
  Record("StopScreenCapture()");
}

void RecordingZELKCore::PauseScreenCapture() {
  Record("PauseScreenCapture()");
}

void RecordingZELKCore::ResumeScreenCapture() {
  Record("ResumeScreenCapture()");
}

void RecordingZELKCore::SetSubStreamEncoderParam(const ZELKCoreVideoEncParam* params) {
  Record(std::string("SetSubStreamEncoderParam(") + Fmt(params) + ")");
}

void RecordingZELKCore::EnableCustomVideoCapture(int32_t stream_type, bool enable, webrtc::VideoTrackSourceInterface* source) {
  Record(std::string("EnableCustomVideoCapture(") + Fmt(stream_type) + ", " + Fmt(enable) + ", " + Fmt(source) + ")");
}

void RecordingZELKCore::SendCustomVideoData(int32_t stream_type, const ZELKCoreVideoFrame* frame) {
  Record(std::string("SendCustomVideoData(") + Fmt(stream_type) + ", " + Fmt(frame) + ")");
}

void RecordingZELKCore::EnableCustomAudioCapture(bool enable) {
  Record(std::string("EnableCustomAudioCapture(") + Fmt(enable) + ")");
}

void RecordingZELKCore::Reserved6() {
  Record("Reserved6()");
}

void RecordingZELKCore::EnableMixExternalAudioFrame(bool publish, bool playout) {
  Record(std::string("EnableMixExternalAudioFrame(") + Fmt(publish) + ", " + Fmt(playout) + ")");
}

void RecordingZELKCore::SetMixExternalAudioProvider(ZELKCoreExternalAudioProvider* provider) {
  // Recorded by address but not stored, so no getter reaches this provider; the same holds for the
  // two video render callbacks below.
  Record(std::string("SetMixExternalAudioProvider(") + Fmt(provider) + ")");
}

int32_t RecordingZELKCore::MixExternalAudioFrame(ZELKCoreAudioFrame* frame) {
  Record(std::string("MixExternalAudioFrame(") + Fmt(frame) + ")");
  return kResult;
}

void RecordingZELKCore::SetMixExternalAudioVolume(int32_t publish_volume, int32_t playout_volume) {
  Record(std::string("SetMixExternalAudioVolume(") + Fmt(publish_volume) + ", " + Fmt(playout_volume) + ")");
}

int64_t RecordingZELKCore::GetCurrentTimeMs() {
  Record("GetCurrentTimeMs()");
  // A constant and not a clock: the difference between two calls is 0.
  return kResult64;
}

int32_t RecordingZELKCore::SetLocalVideoRenderCallback(int32_t pixel_format, int32_t buffer_type, ZELKCoreVideoRenderCallback* callback) {
  Record(std::string("SetLocalVideoRenderCallback(") + Fmt(pixel_format) + ", " + Fmt(buffer_type) + ", " + Fmt(callback) + ")");
  return kResult;
}

int32_t RecordingZELKCore::SetRemoteVideoRenderCallback(const char* user_id, int32_t pixel_format, int32_t buffer_type, ZELKCoreVideoRenderCallback* callback) {
  Record(std::string("SetRemoteVideoRenderCallback(") + Fmt(user_id) + ", " + Fmt(pixel_format) + ", " + Fmt(buffer_type) + ", " + Fmt(callback) + ")");
  return kResult;
}

int32_t RecordingZELKCore::SetAudioFrameCallback(ZELKCoreAudioFrameCallback* callback) {
  Record(std::string("SetAudioFrameCallback(") + Fmt(callback) + ")");
  audio_frame_callback_ = callback;
  return kResult;
}

int32_t RecordingZELKCore::Reserved7() {
  Record("Reserved7()");
  return kResult;
}

int32_t RecordingZELKCore::Reserved8() {
  Record("Reserved8()");
  return kResult;
}

int32_t RecordingZELKCore::Reserved9() {
  Record("Reserved9()");
  return kResult;
}

int32_t RecordingZELKCore::Reserved10() {
  Record("Reserved10()");
  return kResult;
}

void RecordingZELKCore::Reserved11() {
  Record("Reserved11()");
}

int32_t RecordingZELKCore::Reserved12() {
  Record("Reserved12()");
  return kResult;
}

void RecordingZELKCore::Reserved13() {
  Record("Reserved13()");
}

int32_t RecordingZELKCore::Reserved14() {
  Record("Reserved14()");
  return kResult;
}

void RecordingZELKCore::Reserved15() {
  Record("Reserved15()");
}

void RecordingZELKCore::Reserved16() {
  Record("Reserved16()");
}

void RecordingZELKCore::Reserved17() {
  Record("Reserved17()");
}

void RecordingZELKCore::Reserved18() {
  Record("Reserved18()");
}

void RecordingZELKCore::Reserved19() {
  Record("Reserved19()");
}

void RecordingZELKCore::Reserved20() {
  Record("Reserved20()");
}

void RecordingZELKCore::Reserved21() {
  Record("Reserved21()");
}

ZELKCoreAudioEffectManager* RecordingZELKCore::GetAudioEffectManager() {
  Record("GetAudioEffectManager()");
  // The lookup is recorded even when the answer is null. Otherwise the result is the address of a
  // member: the same on each call, valid while this object lives, and not the caller's to delete.
  return with_managers_ ? &effects_ : nullptr;
}

ZELKCoreMediaPlayerManager* RecordingZELKCore::GetMediaPlayerManager() {
  Record("GetMediaPlayerManager()");
  return with_managers_ ? &players_ : nullptr;
}

void RecordingZELKCore::SetLogLevel(int32_t level) {
  Record(std::string("SetLogLevel(") + Fmt(level) + ")");
}

void RecordingZELKCore::SetLogCallback(ZELKCoreLogCallback* callback) {
  Record(std::string("SetLogCallback(") + Fmt(callback) + ")");
  log_callback_ = callback;
}

void RecordingZELKCore::Effects::SetMusicObserver(int32_t music_id,
                                                  ZELKCoreMusicPlayObserver* observer) {
  core_->Record("AEM.SetMusicObserver(" + Fmt(music_id) + ", " + Fmt(observer) + ")");
  // One slot serves all music ids: setting a for id 1 and then b for id 2 leaves only b reachable,
  // and a null for either id clears it.
  core_->music_observer_ = observer;
}
void RecordingZELKCore::Effects::StartPlayMusic(const ZELKCoreAudioMusicParam& p) {
  // The path goes through c_str() because Fmt has no std::string overload. An empty path prints as
  // "" and never as null.
  core_->Record("AEM.StartPlayMusic({" + Fmt(p.musicId) + "," + Fmt(p.musicSourcePath.c_str()) +
                "," + Fmt(p.loopCount) + "," + Fmt(p.publish) + "," + Fmt(p.shortFile) + "," +
                Fmt(p.startTimeInMs) + "," + Fmt(p.endTimeInMs) + "})");
}
void RecordingZELKCore::Effects::StopPlayMusic(int32_t id) {
  core_->Record("AEM.StopPlayMusic(" + Fmt(id) + ")");
}
void RecordingZELKCore::Effects::PausePlayMusic(int32_t id) {
  core_->Record("AEM.PausePlayMusic(" + Fmt(id) + ")");
}
void RecordingZELKCore::Effects::ResumePlayMusic(int32_t id) {
  core_->Record("AEM.ResumePlayMusic(" + Fmt(id) + ")");
}
void RecordingZELKCore::Effects::SetAllMusicVolume(int32_t v) {
  core_->Record("AEM.SetAllMusicVolume(" + Fmt(v) + ")");
}
void RecordingZELKCore::Effects::SetMusicPublishVolume(int32_t id, int32_t v) {
  core_->Record("AEM.SetMusicPublishVolume(" + Fmt(id) + ", " + Fmt(v) + ")");
}
void RecordingZELKCore::Effects::SetMusicPlayoutVolume(int32_t id, int32_t v) {
  core_->Record("AEM.SetMusicPlayoutVolume(" + Fmt(id) + ", " + Fmt(v) + ")");
}
int64_t RecordingZELKCore::Effects::GetMusicCurrentPosInMS(int32_t id) {
  core_->Record("AEM.GetMusicCurrentPosInMS(" + Fmt(id) + ")");
  // The same value for any id; a seek recorded earlier does not move it.
  return kResult64;
}
int64_t RecordingZELKCore::Effects::GetMusicDurationInMS(const char* path) {
  core_->Record("AEM.GetMusicDurationInMS(" + Fmt(path) + ")");
  return kResult64;
}
void RecordingZELKCore::Effects::SeekMusicToPosInTime(int32_t id, int32_t position) {
  core_->Record("AEM.SeekMusicToPosInTime(" + Fmt(id) + ", " + Fmt(position) + ")");
}
void RecordingZELKCore::Effects::SetMusicPitch(int32_t id, float pitch) {
  core_->Record("AEM.SetMusicPitch(" + Fmt(id) + ", " + Fmt(pitch) + ")");
}
void RecordingZELKCore::Effects::SetMusicSpeedRate(int32_t id, float rate) {
  core_->Record("AEM.SetMusicSpeedRate(" + Fmt(id) + ", " + Fmt(rate) + ")");
}
void RecordingZELKCore::Effects::SetMusicScratchSpeedRate(int32_t id, float rate) {
  core_->Record("AEM.SetMusicScratchSpeedRate(" + Fmt(id) + ", " + Fmt(rate) + ")");
}

int32_t RecordingZELKCore::Players::SetObserver(ZELKCoreMediaPlayerObserver* observer) {
  core_->Record("MPM.SetObserver(" + Fmt(observer) + ")");
  core_->player_observer_ = observer;
  return kResult;
}
int32_t RecordingZELKCore::Players::SetVideoView(
    int32_t id, rtc::VideoSinkInterface<webrtc::VideoFrame>* sink) {
  core_->Record("MPM.SetVideoView(" + Fmt(id) + ", " + Fmt(sink) + ")");
  return kResult;
}
int32_t RecordingZELKCore::Players::Open(const ZELKCoreMediaPlayerSource& s) {
  core_->Record("MPM.Open({" + Fmt(s.playerId) + "," + Fmt(s.path.c_str()) + "," +
                Fmt(s.loopCount) + "," + Fmt(s.publish) + "," + Fmt(s.startTimeMS) + "," +
                Fmt(s.autoPlay) + "," + Fmt(s.videoEncodeWidth) + "," +
                Fmt(s.videoEncodeHeight) + "," + Fmt(s.videoEncodeFps) + "," +
                Fmt(s.videoEncodeBitrate) + "})");
  return kResult;
}
// Defines one Players method from its name. #name becomes a literal that joins its neighbours, so
// PLAYER_OP1(Play) yields Players::Play and, for id 3, the text MPM.Play(3). Method and text come
// from one token and cannot drift apart.
#define PLAYER_OP1(name)                                            \
  int32_t RecordingZELKCore::Players::name(int32_t id) {            \
    core_->Record("MPM." #name "(" + Fmt(id) + ")");                \
    return kResult;                                                 \
  }
// Here the type of the second argument picks the Fmt overload: MPM.Seek(3, 1500), MPM.MuteAudio(3,
// true), or a quoted path for SetCacheDir. The type has to equal the one in the class declaration,
// or the definition does not compile.
#define PLAYER_OP2(name, type)                                              \
  int32_t RecordingZELKCore::Players::name(int32_t id, type value) {        \
    core_->Record("MPM." #name "(" + Fmt(id) + ", " + Fmt(value) + ")");    \
    return kResult;                                                         \
  }
// No semicolons are needed, as each use expands to a complete function. The two int64_t getters
// are written out below because the macros return an int32_t kResult.
PLAYER_OP1(Play)
PLAYER_OP1(Stop)
PLAYER_OP2(Seek, int64_t)
PLAYER_OP1(Pause)
PLAYER_OP1(Resume)
PLAYER_OP2(MuteAudio, bool)
PLAYER_OP2(SetAllAudioVolume, int32_t)
PLAYER_OP2(SetAudioPublishVolume, int32_t)
PLAYER_OP2(SetAudioPlayoutVolume, int32_t)
PLAYER_OP2(SetAudioPitch, float)
PLAYER_OP2(SetPlaybackSpeed, float)
PLAYER_OP2(SetCacheDir, const char*)
int64_t RecordingZELKCore::Players::GetCurrentPlayPosInMS(int32_t id) {
  core_->Record("MPM.GetCurrentPlayPosInMS(" + Fmt(id) + ")");
  return kResult64;
}
int64_t RecordingZELKCore::Players::GetDurationInMS(int32_t id) {
  core_->Record("MPM.GetDurationInMS(" + Fmt(id) + ")");
  return kResult64;
}

}  // namespace test
}  // namespace zelk
