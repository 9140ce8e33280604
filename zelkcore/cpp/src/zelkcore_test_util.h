#ifndef ZELKCORE_TEST_UTIL_H_
#define ZELKCORE_TEST_UTIL_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "api/task_queue/task_queue_factory.h"
#include "rtc_base/logging.h"
#include "zelkcore.h"

namespace zelk {
namespace test {

// Log lines of info and above with the name of the thread that wrote each
// ("" for a thread that is no rtc::Thread); any thread may log.
class ThreadLogSink : public rtc::LogSink {
 public:
  struct Line {
    std::string text;
    std::string thread;
  };

  ThreadLogSink();
  ~ThreadLogSink() override;
  void OnLogMessage(const std::string& message) override;
  bool TakesConcurrentCalls() const override { return true; }

  // The thread of the first line holding `text` logged since `from` (an
  // index of Size()), or "<none>"; waits up to `wait_ms` for it.
  std::string ThreadOf(const std::string& text, size_t from, int wait_ms = 0);
  int Count(const std::string& text);
  size_t Size();

 private:
  std::mutex mu_;
  std::vector<Line> lines_;
};

// What Initialize needs, on the platform's virtual audio device; the
// factory outlives the module it made.
class MediaOptionMaker {
 public:
  MediaOptionMaker();
  ~MediaOptionMaker();
  // A complete option; `without` names one member to leave out ("adm",
  // "audio_encoder", "audio_decoder", "video_encoder", "video_decoder").
  std::unique_ptr<ZELKCoreMediaOption> Make(const std::string& without = std::string());

 private:
  std::unique_ptr<webrtc::TaskQueueFactory> task_queue_factory_;
};

// Settings that keep an engine's own traffic on loopback: the VT and error
// report endpoints on a closed local port.
constexpr char kLoopbackEndpoints[] =
    "{\"zelk.global.config\":{\"api_url\":\"https://127.0.0.1:9\","
    "\"api_url_backup\":\"https://127.0.0.1:9\",\"sdk_domain\":\"https://127.0.0.1:9/"
    "zelksdkreport\"}}";

// The name of the calling rtc::Thread, or "".
std::string CurrentThreadName();

}  // namespace test
}  // namespace zelk

#endif  // ZELKCORE_TEST_UTIL_H_
