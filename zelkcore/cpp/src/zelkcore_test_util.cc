/*
 * Collects log lines with the thread that wrote each, and builds the media modules an engine is
 * initialized with. A sink is registered with the WebRTC logger from construction to destruction;
 * writers append under its mutex while a test searches the same list. Lines are only appended, so
 * a Size() taken before an action stays a valid start index for ThreadOf() afterwards.
 */
#include "zelkcore_test_util.h"

#include <chrono>
#include <thread>

#include "api/audio_codecs/builtin_audio_codec_factories.h"
#include "api/video_codecs/builtin_video_decoder_factory.h"
#include "api/video_codecs/builtin_video_encoder_factory.h"
#include "modules/audio_device/include/audio_device.h"
#include "rtc_base/thread.h"

namespace zelk {
namespace test {

std::string CurrentThreadName() {
  rtc::Thread* thread = rtc::Thread::Current();
  return thread ? thread->name() : std::string();
}

ThreadLogSink::ThreadLogSink() { rtc::LogMessage::AddLogToStream(this, rtc::LS_INFO); }
ThreadLogSink::~ThreadLogSink() { rtc::LogMessage::RemoveLogToStream(this); }

void ThreadLogSink::OnLogMessage(const std::string& message) {
  // Read here because the logger calls the sink on the writing thread; a later lookup would name
  // the reader's thread.
  std::string thread = CurrentThreadName();
  std::lock_guard<std::mutex> lock(mu_);
  lines_.push_back({message, std::move(thread)});
}

std::string ThreadLogSink::ThreadOf(const std::string& text, size_t from, int wait_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  while (true) {
    {
      // Held for one scan only: kept through the sleep, it would block the writer of the awaited
      // line.
      std::lock_guard<std::mutex> lock(mu_);
      for (size_t i = from; i < lines_.size(); ++i) {
        if (lines_[i].text.find(text) != std::string::npos) return lines_[i].thread;
      }
    }
    // Tested after the scan, so a wait of 0 still searches once; 12 ms scans at about 0, 5, 10 and
    // 15.
    if (std::chrono::steady_clock::now() >= deadline) return "<none>";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

int ThreadLogSink::Count(const std::string& text) {
  std::lock_guard<std::mutex> lock(mu_);
  int n = 0;
  // Adds 1 per matching line, however often the text occurs in it.
  for (const Line& line : lines_) n += line.text.find(text) != std::string::npos;
  return n;
}

size_t ThreadLogSink::Size() {
  std::lock_guard<std::mutex> lock(mu_);
  return lines_.size();
}

MediaOptionMaker::MediaOptionMaker()
    : task_queue_factory_(webrtc::CreateDefaultTaskQueueFactory()) {}
MediaOptionMaker::~MediaOptionMaker() = default;

std::unique_ptr<ZELKCoreMediaOption> MediaOptionMaker::Make(const std::string& without) {
  auto option = std::make_unique<ZELKCoreMediaOption>();
  // A misspelt name matches none of these tests and silently yields a complete option.
  if (without != "adm") {
    option->adm = webrtc::AudioDeviceModule::Create(
        webrtc::AudioDeviceModule::kPlatformDefaultAudio, task_queue_factory_.get());
  }
  if (without != "audio_encoder") {
    option->audio_encoder_factory = webrtc::CreateBuiltinAudioEncoderFactory();
  }
  if (without != "audio_decoder") {
    option->audio_decoder_factory = webrtc::CreateBuiltinAudioDecoderFactory();
  }
  if (without != "video_encoder") {
    option->video_encoder_factory = webrtc::CreateBuiltinVideoEncoderFactory();
  }
  if (without != "video_decoder") {
    option->video_decoder_factory = webrtc::CreateBuiltinVideoDecoderFactory();
  }
  return option;
}

}  // namespace test
}  // namespace zelk
