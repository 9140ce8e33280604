// Test-only natives of org.zelk.webrtc.sdk.PlatformTestNatives.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "api/peer_connection_interface.h"
#include "api/task_queue/task_queue_factory.h"
#include "media/base/test_pattern_capturer.h"
#include "modules/audio_device/audio_device_buffer.h"
#include "modules/video_coding/codecs/encoded_frame_collector_for_test.h"
#include "org_zelk_webrtc_sdk_PlatformTestNatives.h"
#include "rtc_base/logging.h"
#include "rtc_base/ref_counted_object.h"
#include "platform/sdk/android/audio_record_jni.h"
#include "platform/sdk/android/voice_engine_audio_record.h"

namespace {

// A stand-alone factory whose only state is the rotation switch, so a test can set the switch
// through the interface and read it back. The create methods make nothing and return null or an
// error, and the capability queries return empty lists.
class RotationFactory : public webrtc::PeerConnectionFactoryInterface {
 public:
  void SetOptions(const Options&) override {}
  rtc::scoped_refptr<webrtc::MediaStreamInterface> CreateLocalMediaStream(const std::string&) override {
    return nullptr;
  }
  rtc::scoped_refptr<webrtc::AudioTrackInterface> CreateAudioTrack(
      const std::string&, webrtc::AudioSourceInterface*) override {
    return nullptr;
  }
  rtc::scoped_refptr<webrtc::VideoTrackInterface> CreateVideoTrack(
      const std::string&, webrtc::VideoTrackSourceInterface*) override {
    return nullptr;
  }
  rtc::scoped_refptr<webrtc::PeerConnectionInterface> CreatePeerConnection(
      const webrtc::PeerConnectionInterface::RTCConfiguration&,
      std::unique_ptr<cricket::PortAllocator>, std::unique_ptr<rtc::RTCCertificateGeneratorInterface>,
      webrtc::PeerConnectionObserver*) override {
    return nullptr;
  }
  webrtc::RTCErrorOr<rtc::scoped_refptr<webrtc::PeerConnectionInterface>> CreatePeerConnectionOrError(
      const webrtc::PeerConnectionInterface::RTCConfiguration&,
      webrtc::PeerConnectionDependencies) override {
    // The result type holds either a value or an error, so this form reports an error where
    // CreatePeerConnection returns null.
    return webrtc::RTCError(webrtc::RTCErrorType::UNSUPPORTED_OPERATION);
  }
  rtc::scoped_refptr<webrtc::AudioSourceInterface> CreateAudioSource(const cricket::AudioOptions&) override {
    return nullptr;
  }
  bool StartAecDump(FILE*, int64_t) override { return false; }
  void StopAecDump() override {}
  webrtc::RtpCapabilities GetRtpSenderCapabilities(cricket::MediaType) const override { return {}; }
  webrtc::RtpCapabilities GetRtpReceiverCapabilities(cricket::MediaType) const override { return {}; }
  void SetRotationSwitch(bool enable) override { rotation_ = enable; }
  bool GetRotationSwitch() override { return rotation_; }
  void AddAudioPlayerSource(webrtc::AudioMixer::Source*) override {}
  void RemoveAudioPlayerSource(webrtc::AudioMixer::Source*) override {}

 private:
  bool rotation_ = false;
};

// Keeps a record together with what its buffer depends on. Members are destroyed in reverse order:
// the record goes first, then the buffer it may point to, then the task queue factory the buffer
// was built with. Reordering the fields would break that.
struct AudioRecordWithBuffer {
  std::unique_ptr<webrtc::TaskQueueFactory> task_queues = webrtc::CreateDefaultTaskQueueFactory();
  std::unique_ptr<webrtc::AudioDeviceBuffer> buffer;
  webrtc::jni::AudioRecordJni record;
};

// Collects log lines in memory until Take is called. Lines can arrive from whichever thread logs,
// so the mutex guards the list on both the writing and the taking side.
class CaptureSink : public rtc::LogSink {
 public:
  void OnLogMessage(const std::string& message, rtc::LoggingSeverity severity, uint32_t,
                    uint32_t, bool report) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // Each entry is the severity number, then "report" or "plain", then the message, joined by
    // "|". The text-only overload, for example, yields the number of LS_INFO, "plain" and the
    // message.
    lines_.push_back(std::to_string(severity) + "|" + (report ? "report" : "plain") + "|" + message);
  }
  // The shorter overloads forward to the five-argument one and must not lock themselves, because
  // std::mutex can't be locked twice by one thread.
  void OnLogMessage(const std::string& message, rtc::LoggingSeverity severity) override {
    OnLogMessage(message, severity, 0, 0, false);
  }
  void OnLogMessage(const std::string& message) override {
    OnLogMessage(message, rtc::LS_INFO, 0, 0, false);
  }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    // The swap empties the list under the lock without copying strings, so a line is handed out
    // once.
    out.swap(lines_);
    return out;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Created by the first nativeStartLogCapture and then kept, since the logger holds the pointer
// from that point on.
CaptureSink* g_capture = nullptr;

}  // namespace

// Runs frames through an encoder and then a decoder, and returns how many came out at 320x180. The
// negative results tell the failed step: -1 for encoder setup, -2 for encoding, -3 for decoder
// setup.
JNIEXPORT jint JNICALL Java_org_zelk_webrtc_sdk_PlatformTestNatives_nativeEncodeDecode(
    JNIEnv*, jclass, jlong enc, jlong dec, jint frames) {
  // Takes ownership of both native objects, so the caller's handles are dead after this call, on
  // the error returns too.
  std::unique_ptr<webrtc::VideoEncoder> encoder(reinterpret_cast<webrtc::VideoEncoder*>(enc));
  std::unique_ptr<webrtc::VideoDecoder> decoder(reinterpret_cast<webrtc::VideoDecoder*>(dec));
  webrtc::VideoCodec codec;
  codec.codecType = webrtc::kVideoCodecH264;
  codec.width = 320;
  codec.height = 180;
  codec.maxFramerate = 30;
  codec.startBitrate = 500;
  codec.maxBitrate = 2000;
  codec.H264()->keyFrameInterval = 60;
  const webrtc::VideoEncoder::Settings settings(webrtc::VideoEncoder::Capabilities(false), 1, 1200);
  webrtc::EncodedFrameCollector encoded;
  encoder->RegisterEncodeCompleteCallback(&encoded);
  if (encoder->InitEncode(&codec, settings) != 0) return -1;
  for (int i = 0; i < frames; ++i) {
    // The RTP video clock runs at 90 kHz, so a step of 3000 per frame is 1/30 s and matches
    // maxFramerate. Frame 2, for example, gets timestamp 6000.
    webrtc::VideoFrame frame =
        webrtc::VideoFrame::Builder()
            .set_video_frame_buffer(cricket::TestPatternCapturer::MakeFrame(320, 180, i))
            .set_timestamp_rtp(i * 3000)
            .build();
    if (encoder->Encode(frame, nullptr) != 0) return -2;
  }
  webrtc::DecodedFrameCollector decoded;
  if (decoder->InitDecode(nullptr, 1) != 0) return -3;
  decoder->RegisterDecodeCompleteCallback(&decoded);
  // The result of Decode is not looked at: a frame that fails is missing from decoded.frames and
  // so lowers the count.
  for (const webrtc::EncodedImage& image : encoded.images) decoder->Decode(image, false, 0);
  int good = 0;
  // The comparison adds 1 for a frame of the right size and 0 for another.
  for (const webrtc::VideoFrame& f : decoded.frames) good += f.width() == 320 && f.height() == 180;
  encoder->Release();
  decoder->Release();
  return good;
}

// Returns the address of the record inside the holder, not of the holder, so the handle can be
// used directly as an AudioRecordJni pointer. Release it with nativeFreeAudioRecord only.
JNIEXPORT jlong JNICALL Java_org_zelk_webrtc_sdk_PlatformTestNatives_nativeCreateAudioRecord(
    JNIEnv*, jclass, jboolean with_buffer) {
  auto* holder = new AudioRecordWithBuffer();
  if (with_buffer) {
    holder->buffer = std::make_unique<webrtc::AudioDeviceBuffer>(holder->task_queues.get());
    holder->record.audio_device_buffer = holder->buffer.get();
  }
  static_assert(offsetof(AudioRecordWithBuffer, task_queues) == 0, "");
  return reinterpret_cast<jlong>(&holder->record);
}

JNIEXPORT void JNICALL Java_org_zelk_webrtc_sdk_PlatformTestNatives_nativeFreeAudioRecord(
    JNIEnv*, jclass, jlong record) {
  // Steps back from the record to the start of its holder by the field's offset, so that delete
  // frees the buffer and queues as well. The handle must come from nativeCreateAudioRecord.
  auto* r = reinterpret_cast<webrtc::jni::AudioRecordJni*>(record);
  delete reinterpret_cast<AudioRecordWithBuffer*>(reinterpret_cast<char*>(r) -
                                                  offsetof(AudioRecordWithBuffer, record));
}

JNIEXPORT jlong JNICALL Java_org_zelk_webrtc_sdk_PlatformTestNatives_nativeCreateRotationFactory(
    JNIEnv*, jclass) {
  auto* factory = new rtc::RefCountedObject<RotationFactory>();
  factory->AddRef();  // kept for the process
  // Converts to the interface before the address becomes a number, because a base class may sit at
  // another address than the full object and the reader of the handle sees only the interface.
  return reinterpret_cast<jlong>(static_cast<webrtc::PeerConnectionFactoryInterface*>(factory));
}

JNIEXPORT void JNICALL Java_org_zelk_webrtc_sdk_PlatformTestNatives_nativeStartLogCapture(JNIEnv*,
                                                                                         jclass) {
  // Registers the sink once; a second registration would record each line twice.
  if (!g_capture) {
    g_capture = new CaptureSink();
    rtc::LogMessage::AddLogToStream(g_capture, rtc::LS_VERBOSE);
  }
  // Discards what was collected earlier, so each capture starts empty even when the sink is
  // reused.
  g_capture->Take();
}

JNIEXPORT jobjectArray JNICALL Java_org_zelk_webrtc_sdk_PlatformTestNatives_nativeTakeLog(JNIEnv* env,
                                                                                          jclass) {
  // Without an earlier start the result is an empty array, not null.
  std::vector<std::string> lines = g_capture ? g_capture->Take() : std::vector<std::string>();
  jobjectArray array =
      env->NewObjectArray(static_cast<jsize>(lines.size()), env->FindClass("java/lang/String"), nullptr);
  for (size_t i = 0; i < lines.size(); ++i) {
    // Lines are kept only when ASCII: the tests write ASCII.
    bool ascii = true;
    // The unsigned type matters: with a signed char, bytes from 0x80 up would be negative and pass
    // the test. NewStringUTF needs Modified UTF-8, which arbitrary log bytes may not be.
    for (unsigned char c : lines[i]) ascii = ascii && c < 0x80;
    jstring s = env->NewStringUTF(ascii ? lines[i].c_str() : "<non-ascii>");
    env->SetObjectArrayElement(array, static_cast<jsize>(i), s);
    env->DeleteLocalRef(s);
  }
  return array;
}

JNIEXPORT jlong JNICALL Java_org_zelk_webrtc_sdk_PlatformTestNatives_nativeCreateVoiceEngineRecord(
    JNIEnv* env, jclass, jboolean with_buffer) {
  // Both live to the end of the process.
  auto* record = new webrtc::jni::VoiceEngineAudioRecord(env);
  if (with_buffer) {
    // One queue factory is made on the first call that wants a buffer and shared by later ones.
    static webrtc::TaskQueueFactory* queues = webrtc::CreateDefaultTaskQueueFactory().release();
    record->AttachAudioBuffer(new webrtc::AudioDeviceBuffer(queues));
  }
  return reinterpret_cast<jlong>(record);
}
