// The audio values of the legacy statistics between two of our peer
// connections (real voice engine with its echo canceller on, one virtual
// device): the capture processing's values and counters on the send
// report, the jitter buffer's and the decoder's on the receive report.
// Real time: bounded waits, plausible ranges only.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "api/call/call_factory_interface.h"
#include "api/stats_types.h"
#include "api/task_queue/task_queue_factory.h"
#include "gtest/gtest.h"
#include "media/engine/media_engine.h"
#include "modules/audio_device/audio_device_impl.h"
#include "pc/test/legacy_stats.h"
#include "pc/test/media_peer_pair.h"
#include "rtc_base/ref_counted_object.h"

namespace webrtc {
namespace {

// The audio ssrc report of `direction` ("send" or "recv"), empty id when none.
StatsReport AudioReport(PeerConnectionInterface* pc, const char* direction) {
  return test::SsrcReport(pc, "audio", direction);
}

double Number(const StatsReport& r, const char* name) {
  const std::string* v = r.FindValue(name);
  return v ? std::stod(*v) : -1e18;
}

class AudioStatsPeerConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    task_queue_factory_ = CreateDefaultTaskQueueFactory();
    cricket::MediaEngineDependencies deps;
    deps.task_queue_factory = task_queue_factory_.get();
    deps.adm = CreateVirtualAudioDeviceModule(task_queue_factory_.get(),
                                              CreateSineCapturer(48000, 1, 523.0, 9000),
                                              CreateDiscardRenderer(48000, 1));
    engine_ = cricket::CreateMediaEngine(std::move(deps));
    ASSERT_TRUE(engine_->Init());
    calls_ = CreateCallFactory();
    test::MediaPeerPair::Options options;
    options.video = false;
    options.media_engine = engine_.get();
    options.call_factory = calls_.get();
    options.task_queue_factory = task_queue_factory_.get();
    pair_ = std::make_unique<test::MediaPeerPair>(options);
  }
  void TearDown() override {
    pair_.reset();
    calls_.reset();
    engine_.reset();
  }

  std::unique_ptr<TaskQueueFactory> task_queue_factory_;
  std::unique_ptr<cricket::MediaEngineInterface> engine_;
  std::unique_ptr<CallFactoryInterface> calls_;
  std::unique_ptr<test::MediaPeerPair> pair_;
};

TEST_F(AudioStatsPeerConnectionTest, AudioValuesAreReportedWithPlausibleValues) {
  ASSERT_TRUE(pair_->Connect());
  // A second of playout and more.
  ASSERT_TRUE(test::WaitUntil([&] {
    return Number(AudioReport(pair_->callee_proxy(), "recv"), StatsValueName::kPacketsReceived) >
           60;
  }, 15000));
  const StatsReport send = AudioReport(pair_->caller_proxy(), "send");
  const StatsReport recv = AudioReport(pair_->callee_proxy(), "recv");
  ASSERT_FALSE(send.id.empty());
  ASSERT_FALSE(recv.id.empty());

  struct Range {
    const StatsReport* report;
    const char* name;
    double min;
    double max;
  };
  const Range ranges[] = {
      // The echo canceller runs: its delay, losses and counters exist.
      {&send, StatsValueName::kEchoDelay, 0, 1000},
      {&send, StatsValueName::kEchoReturnLoss, -200, 200},
      {&send, StatsValueName::kEchoReturnLossEnhancement, -200, 200},
      {&send, StatsValueName::kEchoGainChangeCount, 0, 1e6},
      {&send, StatsValueName::kEchoDelayChangeCount, 0, 1e6},
      {&send, StatsValueName::kEchoRenderUnderrunCount, 0, 1e6},
      {&send, StatsValueName::kEchoCaptureSaturationCount, 0, 0},  // 9000 never clips
      {&send, StatsValueName::kEchoCoarseFilterCount, 0, 1e6},
      // Steady playout gives none, but the device's real-time threads burst
      // when the machine is loaded (a dozen or two under a full test run);
      // the bound only catches a canceller that overruns on every block.
      {&send, StatsValueName::kEchoRenderOverrunCount, 0, 100},
      // The jitter buffer played samples out, each having waited a while.
      {&recv, StatsValueName::kZelkJitterBufferEmittedCount, 48000, 1e9},
      {&recv, StatsValueName::kJitterBufferDelay, 1, 1e12},
      {&recv, StatsValueName::kInsertedSamplesForDeceleration, 0, 1e9},
      {&recv, StatsValueName::kRemovedSamplesForAcceleration, 0, 1e9},
      {&recv, StatsValueName::kZelkPacketsRecovered, 0, 0},  // no FEC here
      {&recv, StatsValueName::kDecodingCTN, 100, 1e9},
      {&recv, StatsValueName::kDecodingNormal, 50, 1e9},
      {&recv, StatsValueName::kDecodingPLC, 0, 1e9},
      {&recv, StatsValueName::kDecodingPLCCNG, 0, 1e9},
      {&recv, StatsValueName::kDecodingCNG, 0, 1e9},
      {&recv, StatsValueName::kDecodingCTSG, 0, 1e9},
      {&recv, StatsValueName::kDecodingMutedOutput, 0, 1e9},
      {&recv, StatsValueName::kAccelerateRate, 0, 1},
  };
  for (const Range& r : ranges) {
    const double v = Number(*r.report, r.name);
    EXPECT_GE(v, r.min) << r.name;
    EXPECT_LE(v, r.max) << r.name;
  }
  // The average wait of a sample is a sane jitter-buffer delay.
  const double average_ms = Number(recv, StatsValueName::kJitterBufferDelay) /
                            Number(recv, StatsValueName::kZelkJitterBufferEmittedCount);
  EXPECT_GT(average_ms, 0.0);
  EXPECT_LT(average_ms, 1000.0);
  // Each call into the jitter buffer had at most one outcome.
  const double outcomes = Number(recv, StatsValueName::kDecodingNormal) +
                          Number(recv, StatsValueName::kDecodingPLC) +
                          Number(recv, StatsValueName::kDecodingCNG) +
                          Number(recv, StatsValueName::kDecodingPLCCNG) +
                          Number(recv, StatsValueName::kDecodingMutedOutput);
  EXPECT_LE(outcomes, Number(recv, StatsValueName::kDecodingCTN));
  // Booleans of the voice detector are words.
  if (const std::string* v = send.FindValue(StatsValueName::kTypingVoiceDetected)) {
    EXPECT_TRUE(*v == "true" || *v == "false") << *v;
  }
}

}  // namespace
}  // namespace webrtc
