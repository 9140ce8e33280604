#include "modules/audio_device/audio_device_buffer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "api/task_queue/task_queue_factory.h"
#include "rtc_base/fake_clock.h"
#include "rtc_base/logging.h"

namespace webrtc {
namespace {

// Keeps what the transport saw.
class RecordingTransport : public AudioTransport {
 public:
  int32_t RecordedDataIsAvailable(const void* audioSamples, size_t nSamples, size_t,
                                  size_t nChannels,
                                  uint32_t samplesPerSec, uint32_t, int32_t, uint32_t, bool,
                                  uint32_t& newMicLevel) override {
    const int16_t* s = static_cast<const int16_t*>(audioSamples);
    recorded.assign(s, s + nSamples * nChannels);
    rate = samplesPerSec;
    newMicLevel = 0;
    ++record_calls;
    return 0;
  }
  int32_t NeedMorePlayData(size_t nSamples, size_t, size_t nChannels, uint32_t, void* audioSamples,
                           size_t& nSamplesOut, int64_t*, int64_t*) override {
    int16_t* out = static_cast<int16_t*>(audioSamples);
    for (size_t i = 0; i < nSamples * nChannels; ++i) out[i] = play_value;
    nSamplesOut = nSamples;
    return 0;
  }
  std::vector<int16_t> recorded;
  uint32_t rate = 0;
  int record_calls = 0;
  int16_t play_value = 0;
};

// Collects reported lines.
class ReportSink : public rtc::LogSink {
 public:
  void OnLogMessage(const std::string&) override {}
  void OnLogMessage(const std::string& message, rtc::LoggingSeverity, uint32_t module_flags,
                    uint32_t log_type, bool report) override {
    if (report && module_flags == rtc::kLogModuleAdm && log_type == rtc::kLogTypeWebrtc) {
      lines.push_back(message);
    }
  }
  bool Has(const std::string& text) const {
    for (const auto& l : lines) {
      if (l.find(text) != std::string::npos) return true;
    }
    return false;
  }
  std::vector<std::string> lines;
};

class AudioDeviceBufferTest : public ::testing::Test {
 protected:
  AudioDeviceBufferTest()
      : factory_(CreateDefaultTaskQueueFactory()), buffer_(factory_.get()) {
    buffer_.SetRecordingSampleRate(16000);
    buffer_.SetRecordingChannels(1);
    buffer_.SetPlayoutSampleRate(16000);
    buffer_.SetPlayoutChannels(1);
    buffer_.RegisterAudioCallback(&transport_);
  }

  // Records one block of `value` and returns what reached the transport.
  int16_t RecordOne(int16_t value) {
    std::vector<int16_t> block(160, value);
    EXPECT_EQ(0, buffer_.SetRecordedBuffer(block.data(), 160));
    buffer_.DeliverRecordedData();
    return transport_.recorded.empty() ? 0 : transport_.recorded[0];
  }

  std::unique_ptr<TaskQueueFactory> factory_;
  RecordingTransport transport_;
  AudioDeviceBuffer buffer_;
};

TEST_F(AudioDeviceBufferTest, FreshBufferIsUnityGain) {
  EXPECT_EQ(100, buffer_.GetRecordVolume());
  EXPECT_EQ(100, buffer_.GetPlayoutVolume());
  EXPECT_EQ(12345, RecordOne(12345));
}

struct GainCase {
  int32_t percent;
  int32_t reads_back;
  int16_t in;
  int16_t out;
};

TEST_F(AudioDeviceBufferTest, RecordGainTable) {
  const GainCase cases[] = {
      {100, 100, 1001, 1001},     // unity
      {50, 50, 1001, 500},        // truncated toward zero
      {50, 50, -1001, -500},      // truncated toward zero
      {101, 101, 1000, 1000},     // 1.01 is within the unity band
      {99, 99, 1000, 1000},       // so is 0.99
      {102, 102, 1000, 1020},     // just outside scales
      {200, 150, 1000, 1500},     // clamped to 1.5
      {-5, 0, 1000, 0},           // clamped to 0: silence
      {53, 53, 0, 0},             // reads back as set (0.53f * 100 is 52.99...)
      {117, 117, 0, 0},
      {150, 150, 30000, 32767},   // saturates instead of wrapping
      {150, 150, -30000, -32768},
  };
  for (const auto& c : cases) {
    buffer_.SetRecordVolume(c.percent);
    EXPECT_EQ(c.reads_back, buffer_.GetRecordVolume()) << c.percent;
    EXPECT_EQ(c.out, RecordOne(c.in)) << c.percent << " " << c.in;
  }
}

TEST_F(AudioDeviceBufferTest, PlayoutGainHalvesPlayedSamplesAndLevel) {
  buffer_.SetPlayoutVolume(50);
  transport_.play_value = 8000;
  ASSERT_EQ(160, buffer_.RequestPlayoutData(160));
  std::vector<int16_t> out(160);
  ASSERT_EQ(160, buffer_.GetPlayoutData(out.data()));
  EXPECT_EQ(4000, out[0]);
  EXPECT_EQ(4000, out[159]);
  EXPECT_EQ(4000, buffer_.GetStats().max_play_level);
}

TEST_F(AudioDeviceBufferTest, TransportCannotChangeWhileActive) {
  RecordingTransport other;
  buffer_.StartRecording();
  EXPECT_EQ(-1, buffer_.RegisterAudioCallback(&other));
  buffer_.StopRecording();
  buffer_.StartPlayout();
  EXPECT_EQ(-1, buffer_.RegisterAudioCallback(&other));
  buffer_.StopPlayout();
  EXPECT_EQ(0, buffer_.RegisterAudioCallback(&other));
}

TEST_F(AudioDeviceBufferTest, BadBlocksAreRefused) {
  AudioDeviceBuffer unset(nullptr);
  int16_t block[160] = {};
  EXPECT_EQ(-1, unset.SetRecordedBuffer(block, 160));  // no format yet
  EXPECT_EQ(-1, unset.RequestPlayoutData(160));
  EXPECT_EQ(-1, buffer_.SetRecordedBuffer(nullptr, 160));
  EXPECT_EQ(-1, buffer_.SetRecordedBuffer(block, 16001));  // more than a second
  EXPECT_EQ(-1, buffer_.SetRecordingChannels(9));
  EXPECT_EQ(-1, buffer_.SetPlayoutSampleRate(1000000));
}

TEST_F(AudioDeviceBufferTest, StartStopReportOnlyOnChange) {
  ReportSink sink;
  rtc::LogMessage::AddLogToStream(&sink, rtc::LS_INFO);
  buffer_.StartRecording();
  buffer_.StartRecording();
  RecordOne(0);
  buffer_.StopRecording();
  buffer_.StopRecording();
  buffer_.SetRecordVolume(80);
  rtc::LogMessage::RemoveLogToStream(&sink);
  int starts = 0, stops = 0;
  for (const auto& l : sink.lines) {
    if (l.find("StartRecording, rate: 16000, channels: 1") != std::string::npos) ++starts;
    if (l.find("StopRecording, total recording time: ") != std::string::npos) {
      ++stops;
      EXPECT_NE(std::string::npos, l.find("only_silence: 1")) << l;
    }
  }
  EXPECT_EQ(1, starts);
  EXPECT_EQ(1, stops);
  EXPECT_TRUE(sink.Has("SetRecordVolume, gain: 0.8"));
}

TEST(AudioDeviceBufferStatsTest, PeriodicLinesFromTheThirdRun) {
  rtc::ScopedFakeClock clock;
  ReportSink sink;
  rtc::LogMessage::AddLogToStream(&sink, rtc::LS_INFO);
  {
    // No task queue: the test runs the statistics step itself, in step
    // with the fake clock.
    AudioDeviceBuffer buffer(nullptr);
    buffer.SetRecordingSampleRate(16000);
    buffer.SetRecordingChannels(1);
    buffer.StartRecording();
    std::vector<int16_t> block(160, 300);
    for (int run = 1; run <= 3; ++run) {
      // 30 s of blocks at the nominal rate, then the timer fires.
      for (int i = 0; i < 3000; ++i) buffer.SetRecordedBuffer(block.data(), 160);
      clock.AdvanceTime(AudioDeviceBuffer::kTimerIntervalMs);
      buffer.LogStatsForTesting();
      if (run < 3) {
        EXPECT_FALSE(sink.Has("[REC : ")) << run;
      }
    }
    buffer.StopRecording();
  }
  rtc::LogMessage::RemoveLogToStream(&sink);
  ASSERT_TRUE(sink.Has("[REC : 30000msec, 16kHz] callbacks: 9000, samples: 1440000, rate: 16000"))
      << (sink.lines.empty() ? "" : sink.lines.back());
  EXPECT_TRUE(sink.Has("rate diff: 0%, level: 300"));
  EXPECT_FALSE(sink.Has("[PLAY: "));  // no playout rate set
}

TEST(AudioDeviceBufferStatsTest, TimerRunsEveryThirtySecondsWhileActive) {
  rtc::ScopedFakeClock clock;
  auto factory = CreateDefaultTaskQueueFactory();
  AudioDeviceBuffer buffer(factory.get());
  buffer.SetPlayoutSampleRate(48000);
  buffer.SetPlayoutChannels(1);
  // Waits, on real time and bounded, for the queue to catch up with the
  // fake clock.
  auto wait_for_runs = [&buffer](int runs) {
    for (int i = 0; i < 5000 && buffer.stats_runs() < runs; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return buffer.stats_runs();
  };
  buffer.StartPlayout();
  clock.AdvanceTime(AudioDeviceBuffer::kTimerIntervalMs - 1);
  EXPECT_EQ(0, buffer.stats_runs());
  clock.AdvanceTime(1);
  EXPECT_EQ(1, wait_for_runs(1));
  clock.AdvanceTime(AudioDeviceBuffer::kTimerIntervalMs);
  EXPECT_EQ(2, wait_for_runs(2));
  buffer.StopPlayout();
  // The run after the stop is the last one.
  clock.AdvanceTime(AudioDeviceBuffer::kTimerIntervalMs);
  EXPECT_EQ(3, wait_for_runs(3));
  clock.AdvanceTime(AudioDeviceBuffer::kTimerIntervalMs);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(3, buffer.stats_runs());
}

}  // namespace
}  // namespace webrtc
