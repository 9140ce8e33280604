/*
 * Tests the node between a fake engine and fake sinks, under a fake clock. Recording tests call
 * Write and inspect the blocks that reach RecordingTransport. Playout tests move the clock by hand
 * and wait for the node's thread to block again before they check what CountingSink received,
 * which makes the number of periods exact. Sinks live on the test's stack, so a test that adds
 * them stops playout before it returns; the fixture's destructor would come too late.
 */
#include "modules/audio_device/src/audio_device_node.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/task_queue/task_queue_factory.h"
#include "modules/audio_device/audio_device_buffer.h"
#include "rtc_base/clock_waiters.h"
#include "rtc_base/event.h"
#include "rtc_base/fake_clock.h"
#include "rtc_base/logging.h"
#include "rtc_base/time_utils.h"

namespace zelk {
namespace {

// The engine side: records each delivered block and plays a ramp.
class RecordingTransport : public webrtc::AudioTransport {
 public:
  struct Block {
    size_t samples;
    size_t channels;
    uint32_t rate;
    uint32_t delay;
    int16_t first;
  };
  int32_t RecordedDataIsAvailable(const void* audio, size_t samples, size_t, size_t channels,
                                  uint32_t rate, uint32_t delay, int32_t, uint32_t, bool,
                                  uint32_t& new_level) override {
    // Zero asks for no change of the microphone level.
    new_level = 0;
    {
      std::lock_guard<std::mutex> lock(mu);
      // Only the format and the first sample are copied, because the audio memory belongs to the
      // caller.
      blocks.push_back({samples, channels, rate, delay, static_cast<const int16_t*>(audio)[0]});
    }
    // Called after mu is released, so that a hook which blocks does not keep another thread from
    // reading Blocks().
    if (on_recorded) on_recorded();
    return 0;
  }
  int32_t NeedMorePlayData(size_t samples, size_t, size_t channels, uint32_t, void* audio,
                           size_t& samples_out, int64_t*, int64_t*) override {
    int16_t* out = static_cast<int16_t*>(audio);
    // Fills the samples of all channels with 1, 2, 3 and so on, so the block is not silence.
    for (size_t i = 0; i < samples * channels; ++i) out[i] = static_cast<int16_t>(i + 1);
    samples_out = samples;
    return 0;
  }
  // Returns a copy, so the caller can walk it while further blocks arrive.
  std::vector<Block> Blocks() {
    std::lock_guard<std::mutex> lock(mu);
    return blocks;
  }

  std::mutex mu;
  std::vector<Block> blocks;
  std::function<void()> on_recorded;
};

// Counts playout calls and keeps the last format. Several sinks may share one order vector: the
// node calls them one after another on a single thread, so their entries do not collide.
class CountingSink : public NodeOutPlaySink {
 public:
  explicit CountingSink(std::vector<int>* order = nullptr, int id = 0) : order_(order), id_(id) {}
  void OnPlayoutData(const void* data, size_t size, size_t channels, uint32_t rate) override {
    {
      std::lock_guard<std::mutex> lock(mu_);
      ++calls_;
      last_size_ = size;
      last_channels_ = channels;
      last_rate_ = rate;
      // Touch every byte handed over, so ASan sees a block larger than its
      // buffer.
      const uint8_t* bytes = static_cast<const uint8_t*>(data);
      uint32_t sum = 0;
      for (size_t i = 0; i < size; ++i) sum += bytes[i];
      checksum_ = sum;
      if (order_) order_->push_back(id_);
    }
    cv_.notify_all();
    // Runs after mu_ is released, because calls() locks it again. The node's own mutex is still
    // held at this point, so the hook must not call the node.
    if (on_play) on_play(calls());
  }
  int calls() {
    std::lock_guard<std::mutex> lock(mu_);
    return calls_;
  }
  size_t last_size() {
    std::lock_guard<std::mutex> lock(mu_);
    return last_size_;
  }
  // Waits in real time, so it works while the fake clock stands still.
  bool WaitCalls(int n, int real_ms = 5000) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, std::chrono::milliseconds(real_ms), [&] { return calls_ >= n; });
  }
  std::function<void(int)> on_play;

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int calls_ = 0;
  size_t last_size_ = 0;
  size_t last_channels_ = 0;
  uint32_t last_rate_ = 0;
  uint32_t checksum_ = 0;
  std::vector<int>* order_;
  int id_;
};

// Collects log lines while it exists. The lock is needed because the playout thread logs at the
// same time as the test.
class Lines : public rtc::LogSink {
 public:
  // Verbose level is required, since the node logs its period timing there.
  Lines() { rtc::LogMessage::AddLogToStream(this, rtc::LS_VERBOSE); }
  ~Lines() override { rtc::LogMessage::RemoveLogToStream(this); }
  using rtc::LogSink::OnLogMessage;
  void OnLogMessage(const std::string& msg) override {
    std::lock_guard<std::mutex> lock(mu_);
    lines_.push_back(msg);
  }
  // Counts lines that contain the first text and, when a second is given, do not contain that one.
  int Count(const std::string& text, const std::string& without = "") {
    std::lock_guard<std::mutex> lock(mu_);
    int n = 0;
    for (const auto& l : lines_) {
      if (l.find(text) != std::string::npos &&
          (without.empty() || l.find(without) == std::string::npos)) {
        ++n;
      }
    }
    return n;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> lines_;
};

// Holds a node that is attached and initialised but neither playing nor recording. The clock is
// declared first and so outlives the node and its thread. The node comes last and is destroyed
// before the buffer it points to.
class AudioDeviceNodeTest : public ::testing::Test {
 protected:
  AudioDeviceNodeTest()
      : factory_(webrtc::CreateDefaultTaskQueueFactory()),
        buffer_(std::make_unique<webrtc::AudioDeviceBuffer>(factory_.get())),
        node_(std::make_unique<AudioDeviceNode>()) {
    node_->AttachAudioBuffer(buffer_.get());
    buffer_->RegisterAudioCallback(&transport_);
    node_->Init();
  }
  ~AudioDeviceNodeTest() override {
    node_->StopPlayout();
    node_.reset();
  }

  // Moves the fake clock one millisecond at a time, each time waiting until
  // the playout thread waits again, so every period sees each step.
  void Advance(int ms) {
    for (int i = 0; i < ms; ++i) {
      // Read before the clock moves, so a thread that wakes and blocks again at once is still
      // noticed.
      const int64_t blocked = rtc::TimedWaitsBlocked();
      clock_.AdvanceTime(1);
      ASSERT_TRUE(rtc::WaitForTimedWaitsBlocked(blocked + 1, 5000));
    }
  }
  // Returns when the thread has finished its first period and is waiting, so the sinks have had
  // exactly one call by then.
  void StartPlaying() {
    const int64_t blocked = rtc::TimedWaitsBlocked();
    ASSERT_EQ(0, node_->InitPlayout());
    ASSERT_EQ(0, node_->StartPlayout());
    ASSERT_TRUE(rtc::WaitForTimedWaitsBlocked(blocked + 1, 5000));
  }

  rtc::ScopedFakeClock clock_;
  std::unique_ptr<webrtc::TaskQueueFactory> factory_;
  std::unique_ptr<webrtc::AudioDeviceBuffer> buffer_;
  RecordingTransport transport_;
  std::unique_ptr<AudioDeviceNode> node_;
};

// Each row gives a format, a size and an age, with the blocks expected. In the remainder row 1060
// bytes are 530 samples, which make three blocks of 160 and leave 50. In the late row 960 samples
// make two blocks of 480, and the delay is 20 + 30 = 50.
TEST_F(AudioDeviceNodeTest, WritesAreCutIntoTenMillisecondBlocks) {
  struct Case {
    const char* name;
    size_t channels;  // 0: keep the fresh format
    uint32_t rate;
    size_t bytes;
    int64_t age_ms;
    size_t blocks;
    size_t samples;
    uint32_t delay;
  };
  const Case cases[] = {
      {"fresh node is 8 kHz mono", 0, 0, 160, 0, 1, 80, 10},
      {"stereo 48 kHz, two blocks", 2, 48000, 3840, 0, 2, 480, 20},
      {"less than a block delivers none", 2, 48000, 1000, 0, 0, 480, 0},
      {"a remainder is dropped", 1, 16000, 3 * 320 + 100, 0, 3, 160, 30},
      {"30 ms late, two blocks", 1, 48000, 1920, 30, 2, 480, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // InitRecording refuses while recording, so the previous row has to be stopped first. On the
    // first row this does nothing.
    node_->StopRecording();
    transport_.blocks.clear();
    if (c.channels) ASSERT_EQ(0, node_->SetMicFormat(c.channels, c.rate));
    ASSERT_EQ(0, node_->InitRecording());
    ASSERT_EQ(0, node_->StartRecording());
    std::vector<int16_t> data(c.bytes / 2 + 1, 7);
    EXPECT_EQ(static_cast<int32_t>(c.bytes),
              node_->Write(data.data(), c.bytes, rtc::TimeMillis() - c.age_ms));
    const auto blocks = transport_.Blocks();
    ASSERT_EQ(c.blocks, blocks.size());
    for (const auto& b : blocks) {
      EXPECT_EQ(c.samples, b.samples);
      EXPECT_EQ(c.delay, b.delay);
    }
    if (c.blocks) EXPECT_EQ(c.delay, node_->recording_delay_ms());
  }
}

TEST_F(AudioDeviceNodeTest, WriteRefusedUntilRecording) {
  std::vector<int16_t> data(160);
  EXPECT_EQ(-1, node_->Write(data.data(), 320, rtc::TimeMillis()));
  ASSERT_EQ(0, node_->InitRecording());
  EXPECT_EQ(-1, node_->Write(data.data(), 320, rtc::TimeMillis()));
  ASSERT_EQ(0, node_->StartRecording());
  EXPECT_EQ(320, node_->Write(data.data(), 320, rtc::TimeMillis()));
  // 320 bytes are 160 samples, two blocks of 80 at the initial 8000 Hz mono.
  EXPECT_EQ(2u, transport_.Blocks().size());
  // A second InitRecording while recording is refused.
  EXPECT_EQ(-1, node_->InitRecording());
}

// The lock is released while the engine takes a block; recording stopped in
// that window (from another thread) ends the write there.
TEST_F(AudioDeviceNodeTest, WriteStopsWhenRecordingStopsBetweenBlocks) {
  ASSERT_EQ(0, node_->InitRecording());
  ASSERT_EQ(0, node_->StartRecording());
  rtc::Event in_delivery, stopped;
  bool first = true;
  transport_.on_recorded = [&] {
    // Only the first delivery waits. Should a later block arrive, the test fails on the block
    // count instead of hanging here.
    if (!first) return;
    first = false;
    in_delivery.Set();
    stopped.Wait(5000);
  };
  // 240 samples, which is three blocks at 8000 Hz mono.
  std::vector<int16_t> data(80 * 3);
  int32_t written = 0;
  std::thread writer([&] { written = node_->Write(data.data(), 480, rtc::TimeMillis()); });
  ASSERT_TRUE(in_delivery.Wait(5000));
  // Can take the node's mutex only because Write released it for the delivery that is now waiting.
  node_->StopRecording();
  stopped.Set();
  writer.join();
  // Write reports the full size even though one block of three was delivered.
  EXPECT_EQ(480, written);
  EXPECT_EQ(1u, transport_.Blocks().size());
}

// This node never had a buffer attached, unlike the fixture's.
TEST_F(AudioDeviceNodeTest, FormatNeedsABuffer) {
  AudioDeviceNode bare;
  EXPECT_EQ(-1, bare.SetMicFormat(2, 48000));
  EXPECT_EQ(-1, bare.SetOutFormat(2, 48000));
}

TEST_F(AudioDeviceNodeTest, PlayoutReachesSinksEveryTenMilliseconds) {
  std::vector<int> order;
  CountingSink first(&order, 1), second(&order, 2);
  node_->AddNodeOutPlaySink(&first);
  node_->AddNodeOutPlaySink(&second);
  node_->AddNodeOutPlaySink(&first);  // once only
  ASSERT_EQ(0, node_->SetOutFormat(1, 48000));
  StartPlaying();
  EXPECT_EQ(1, first.calls());
  // 48000 Hz mono gives 480 frames of 2 bytes.
  EXPECT_EQ(960u, first.last_size());
  uint16_t delay = 0;
  node_->PlayoutDelay(delay);
  // The clock has not moved since the period began, so the whole 10 ms are left.
  EXPECT_EQ(10, delay);
  Advance(9);
  EXPECT_EQ(1, first.calls());
  Advance(1);
  EXPECT_EQ(2, first.calls());
  Advance(30);
  EXPECT_EQ(5, first.calls());
  EXPECT_EQ(5, second.calls());
  // Five periods with two sinks. Had the first sink been registered twice, there would be 15
  // entries.
  ASSERT_EQ(10u, order.size());
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(i % 2 == 0 ? 1 : 2, order[i]);
  // Starting again while playing changes nothing.
  EXPECT_EQ(0, node_->StartPlayout());
  node_->RemoveNodeOutPlaySink(&second);
  Advance(10);
  EXPECT_EQ(6, first.calls());
  EXPECT_EQ(5, second.calls());
  node_->StopPlayout();  // before the sinks on this stack go
}

// The sink moves the clock past the deadline while the period is still running. The thread must
// then begin the next period without waiting, and the delay must be absent from the log line of
// the late one.
TEST_F(AudioDeviceNodeTest, ALatePeriodIsNotMadeUp) {
  Lines lines;
  CountingSink sink;
  // The first period's work takes 12 ms.
  sink.on_play = [this](int call) {
    if (call == 1) clock_.FakeClock::AdvanceTime(12);
  };
  node_->AddNodeOutPlaySink(&sink);
  ASSERT_EQ(0, node_->InitPlayout());
  ASSERT_EQ(0, node_->StartPlayout());
  // The next period follows at once, without the clock moving.
  ASSERT_TRUE(sink.WaitCalls(2));
  // The late period never waits, so the first wait seen is that of the second period, and the
  // first period's log line has been written by then.
  ASSERT_TRUE(rtc::WaitForTimedWaitsBlocked(1, 5000));
  EXPECT_EQ(1, lines.Count("usedTimeMillis:12", "sndCardPlayDelay"));
  EXPECT_EQ(0, lines.Count("usedTimeMillis:12 sndCardPlayDelay"));
  node_->StopPlayout();  // before the sinks on this stack go
}

TEST_F(AudioDeviceNodeTest, StopEndsTheThreadOnce) {
  Lines lines;
  CountingSink sink;
  node_->AddNodeOutPlaySink(&sink);
  StartPlaying();
  EXPECT_EQ(0, node_->StopPlayout());
  EXPECT_FALSE(node_->Playing());
  EXPECT_FALSE(node_->PlayoutIsInitialized());
  // More than one such line would mean that the loop went on after it was told to end.
  EXPECT_EQ(1, lines.Count("PlayThreadProcess: !playing"));
  // Starts at a value other than the expected 0, to show that the call writes it.
  uint16_t delay = 5;
  node_->PlayoutDelay(delay);
  EXPECT_EQ(0, delay);
  EXPECT_EQ(-1, node_->StartPlayout());  // needs InitPlayout again
}

// Terminate lets the thread end on its own; a later start joins it and
// plays again instead of taking the finished thread for a running one.
TEST_F(AudioDeviceNodeTest, StartAfterTerminateRunsANewThread) {
  CountingSink sink;
  node_->AddNodeOutPlaySink(&sink);
  StartPlaying();
  ASSERT_EQ(0, node_->Terminate());
  // On the tenth step the thread finds playing cleared and enters its 1 ms wait, which is the wait
  // Advance counts. The clock then stands still, and the event set by StartPlayout is what
  // releases the thread for joining.
  Advance(10);  // the thread sees playing cleared and ends
  const int before = sink.calls();
  node_->Init();
  // Works without InitPlayout because Terminate leaves playout initialised.
  ASSERT_EQ(0, node_->StartPlayout());
  ASSERT_TRUE(sink.WaitCalls(before + 1));
  Advance(10);
  // One call comes from the new thread's immediate first period and one from the period 10 ms
  // later.
  EXPECT_EQ(before + 2, sink.calls());
  node_->StopPlayout();  // before the sinks on this stack go
}

// A larger block while playing gets a larger buffer: every period hands
// the whole block to the sinks, inside its buffer (ASan watches).
TEST_F(AudioDeviceNodeTest, OutFormatGrowingWhilePlaying) {
  CountingSink sink;
  node_->AddNodeOutPlaySink(&sink);
  StartPlaying();
  EXPECT_EQ(160u, sink.last_size());
  // The current block has already been handed out, so the new size of 480 * 2 * 2 = 1920 bytes
  // shows after the next 10 ms.
  ASSERT_EQ(0, node_->SetOutFormat(2, 48000));
  Advance(10);
  EXPECT_EQ(1920u, sink.last_size());
  EXPECT_EQ(48000u, buffer_->PlayoutSampleRate());
  ASSERT_EQ(0, node_->SetOutFormat(1, 8000));
  Advance(10);
  EXPECT_EQ(160u, sink.last_size());
  // 320 frames of stereo take 1280 bytes, which fit in the buffer already grown to 1920.
  ASSERT_EQ(0, node_->SetOutFormat(2, 32000));
  Advance(20);
  EXPECT_EQ(1280u, sink.last_size());
  node_->StopPlayout();  // before the sinks on this stack go
}

TEST_F(AudioDeviceNodeTest, NamesAndFixedAnswers) {
  char name[webrtc::kAdmMaxDeviceNameSize];
  char guid[webrtc::kAdmMaxGuidSize];
  // Index 2 is the first one refused. Index 1 is accepted below, although only one device is
  // reported.
  EXPECT_EQ(-1, node_->PlayoutDeviceName(2, name, guid));
  EXPECT_EQ(-1, node_->RecordingDeviceName(0, nullptr, guid));
  ASSERT_EQ(0, node_->PlayoutDeviceName(0, name, guid));
  EXPECT_STREQ("name_playout_node", name);
  EXPECT_STREQ("guid_playout_node", guid);
  ASSERT_EQ(0, node_->RecordingDeviceName(1, name, nullptr));
  EXPECT_STREQ("name_record_node", name);
  EXPECT_EQ(1, node_->PlayoutDevices());
  EXPECT_EQ(1, node_->InitSpeaker());
  EXPECT_EQ(0, node_->InitMicrophone());
  // The flag begins as the opposite of each expected answer, so a call that failed to write it
  // would be caught.
  bool flag = false;
  EXPECT_EQ(0, node_->StereoPlayout(flag));
  EXPECT_TRUE(flag);
  EXPECT_EQ(0, node_->SpeakerMuteIsAvailable(flag));
  EXPECT_FALSE(flag);
  uint32_t volume = 0;
  EXPECT_EQ(-1, node_->SpeakerVolume(volume));
  EXPECT_EQ(0, node_->SetMicrophoneVolume(10));
  EXPECT_EQ(-1, node_->EnableBuiltInAEC(true));
  EXPECT_EQ(-1, node_->GetPlayoutUnderrunCount());
  // A second Init is harmless; Terminate twice as well.
  EXPECT_EQ(webrtc::AudioDeviceGeneric::InitStatus::OK, node_->Init());
  EXPECT_EQ(0, node_->Terminate());
  EXPECT_EQ(0, node_->Terminate());
  EXPECT_FALSE(node_->Initialized());
}

}  // namespace
}  // namespace zelk
