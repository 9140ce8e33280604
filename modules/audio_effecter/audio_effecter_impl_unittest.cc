/*
 * Drives the effecter through its public calls with synthetic microphone, music and external
 * audio, and measures the samples that come out. What would be sent is read from the buffer passed
 * to OnMicData, which is mixed in place; what would be heard is pulled from the sources the
 * effecter adds to a fake audio state. Those adds run on a real worker thread, so the fixture
 * starts that thread first and stops it last. Constant levels and pure tones are used as input so
 * that each contribution can be told apart in a mix.
 */
#include "modules/audio_effecter/audio_effecter_impl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <set>
#include <vector>

#include "modules/audio_effecter/test/audio_test_files.h"
#include "rtc_base/ref_counted_object.h"
#include "rtc_base/thread.h"

namespace zelk {
namespace {

// Keeps the player sources the effecter adds, for the test to pull as the
// playout mixer would.
class FakeAudioState : public webrtc::AudioState {
 public:
  // The effecter gets no device, transport or mixer from this fake; only the two player source
  // calls below have an effect.
  webrtc::AudioProcessing* audio_processing() override { return nullptr; }
  webrtc::AudioTransport* audio_transport() override { return nullptr; }
  void SetPlayout(bool) override {}
  void SetRecording(bool) override {}
  webrtc::AudioMixer* mixer() override { return nullptr; }
  webrtc::AudioDeviceModule* audio_device_module() override { return nullptr; }
  void AddReceivingStream(webrtc::AudioMixer::Source*) override {}
  void RemoveReceivingStream(webrtc::AudioMixer::Source*) override {}
  void AddSendingStream(webrtc::AudioSender*, int, size_t) override {}
  void RemoveSendingStream(webrtc::AudioSender*) override {}
  void AddAudioPlayerSource(webrtc::AudioMixer::Source* s) override {
    std::lock_guard<std::mutex> lock(mu);
    // The effecter's rule is that the audio state changes only on the worker thread, and each add
    // is held to it here.
    EXPECT_TRUE(rtc::Thread::Current() == worker);
    // A set keeps one entry per pointer, so count() gives distinct sources, not the number of
    // adds.
    sources.insert(s);
  }
  void RemoveAudioPlayerSource(webrtc::AudioMixer::Source* s) override {
    std::lock_guard<std::mutex> lock(mu);
    sources.erase(s);
  }
  void SetStereoChannelSwapping(bool) override {}

  // The pointer is returned after the lock is released and is not owned here. It is usable only
  // while the effecter keeps that source, so look it up again after a stop or a disable.
  webrtc::AudioMixer::Source* Find(int ssrc) {
    std::lock_guard<std::mutex> lock(mu);
    for (auto* s : sources) {
      if (s->Ssrc() == ssrc) return s;
    }
    return nullptr;
  }
  size_t count() {
    std::lock_guard<std::mutex> lock(mu);
    return sources.size();
  }

  std::mutex mu;
  std::set<webrtc::AudioMixer::Source*> sources;
  // Compared in AddAudioPlayerSource, so it has to be set before the first source is added.
  rtc::Thread* worker = nullptr;
};

class RecordingMusicObserver : public webrtc::MusicPlayObserver {
 public:
  void OnStart(int32_t id, int32_t error) override {
    std::lock_guard<std::mutex> lock(mu);
    starts.push_back({id, error});
  }
  void OnPlayProgress(int32_t, int64_t, int64_t) override {}
  void OnFinish(int32_t, int32_t) override {}
  // Lets the callback and the test's reading of starts happen on different threads.
  std::mutex mu;
  std::vector<std::pair<int32_t, int32_t>> starts;
};

class AudioEffecterTest : public ::testing::Test {
 protected:
  AudioEffecterTest()
      : worker_(rtc::Thread::Create()),
        state_(new rtc::RefCountedObject<FakeAudioState>()),
        effecter_(new rtc::RefCountedObject<AudioEffecterImpl>(false)) {
    // The worker has to be running before anything adds a source, because adds are blocking
    // invokes on it and would otherwise wait for a thread that does not run.
    worker_->Start();
    state_->worker = worker_.get();
    effecter_->SetWorkerThread(worker_.get());
    effecter_->RegisterAudioState(state_);
  }
  ~AudioEffecterTest() override {
    // Clear comes while the worker still runs, as taking sources out of the audio state is a
    // blocking invoke too. Stopping the worker first would leave that call without a thread to run
    // on.
    effecter_->Clear();
    effecter_ = nullptr;
    worker_->Stop();
  }

  // Pulls a player source as the playout mixer would at `rate`.
  std::vector<int16_t> Pull(int ssrc, int rate) {
    auto* s = state_->Find(ssrc);
    // An empty result stands for a missing source as well as for a frame that is not kNormal, so
    // check the size before indexing when either can happen.
    if (!s) return {};
    webrtc::AudioFrame frame;
    if (s->GetAudioFrameWithInfo(rate, &frame) != webrtc::AudioMixer::Source::AudioFrameInfo::kNormal)
      return {};
    return std::vector<int16_t>(frame.data(), frame.data() + frame.total_samples());
  }

  std::unique_ptr<rtc::Thread> worker_;
  rtc::scoped_refptr<FakeAudioState> state_;
  rtc::scoped_refptr<AudioEffecterImpl> effecter_;
};

// Gives the constant level of a block. A 1000 Hz tone has ten whole periods in 10 ms and averages
// to about zero, so the mean shows the microphone and external levels without the music. n must
// not be zero.
double Mean(const int16_t* d, size_t n) {
  double s = 0;
  for (size_t i = 0; i < n; ++i) s += d[i];
  return s / n;
}

// Runs 18 combinations: none, external audio, or external audio plus music, each muted and unmuted
// at three rates. With both publishers and an open microphone the mean should be near 2000 + 1000
// * 0.6 = 2600, and the tone's RMS near 2896 * 0.6 = 1738.
TEST_F(AudioEffecterTest, MicDataAcrossPublishersMuteAndRates) {
  const std::string music = test::MakeAudioFile("effect_tone.wav", "sine=f=1000:d=3:sample_rate=48000",
                                                "-ac 1 -c:a pcm_s16le");
  ASSERT_FALSE(music.empty());
  constexpr int kMusicId = 11;
  constexpr int16_t kMic = 2000;
  constexpr int16_t kExternal = 1000;
  // Fills the samples behind the block, so a write past its end shows up as a changed value.
  constexpr int16_t kGuard = 12345;
  // Both publishers at 60 %: heard at 0.6 of their level, within 1 dB.
  constexpr int kPublishVolume = 60;
  constexpr double kGain = kPublishVolume / 100.0;
  // One decibel as an amplitude ratio, 10^(1/20). For the external level of 600 it allows about
  // 535 to 673.
  constexpr double kOneDb = 1.122;
  const double tone_rms = 4096 / std::sqrt(2.0);  // lavfi's sine: 1/8 of full scale
  for (int publishers = 0; publishers <= 2; ++publishers) {
    for (bool muted : {false, true}) {
      for (int rate : {48000, 16000, 44100}) {
        SCOPED_TRACE(testing::Message() << publishers << " publishers, muted " << muted << ", "
                                        << rate << " Hz");
        // Each combination starts from an empty effecter, so nothing carries over from the rate or
        // mute state before it.
        effecter_->Clear();
        if (publishers >= 1) effecter_->SetMixExternalAudio(true, false);
        if (publishers >= 2) {
          webrtc::AudioMusicParam p;
          p.musicId = kMusicId;
          p.musicSourcePath = music;
          p.publish = true;
          ASSERT_EQ(0, effecter_->StartMusicPlay(p));
          effecter_->SetMusicPublishVolume(kMusicId, kPublishVolume);
        }
        effecter_->SetMixExternalAudioVolume(kPublishVolume, 100);
        // The microphone joins the send mixer only while something is published. The mixer then
        // holds it plus one source per publisher: 0, 2 or 3 sources in the three rounds.
        EXPECT_EQ(publishers > 0, effecter_->has_mic_send_source_for_testing());
        EXPECT_EQ(publishers == 0 ? 0u : 1u + publishers,
                  effecter_->send_source_count_for_testing());
        const size_t samples = static_cast<size_t>(rate / 100);
        std::vector<int16_t> external(480, kExternal);
        for (int block = 0; block < 30; ++block) {
          std::vector<int16_t> data(samples + 64, kGuard);
          std::fill(data.begin(), data.begin() + samples, muted ? 0 : kMic);
          // The length is in bytes: 480 mono samples of two bytes are 960, which is 10 ms at 48
          // kHz whatever the microphone's rate is.
          if (publishers >= 1) effecter_->PushExternalAudioFrame(external.data(), 960, 48000, 1);
          if (publishers >= 2) Pull(kMusicId, 48000);  // the playout drives the music
          effecter_->OnMicData(data.data(), samples, 2, rate, 1);
          for (size_t i = samples; i < data.size(); ++i) ASSERT_EQ(kGuard, data[i]);
          if (block < 10) continue;  // resamplers settle
          const double base = muted ? 0 : kMic;
          const double mean = Mean(data.data(), samples);
          if (publishers == 0) {
            // With nothing published the block has to come back sample for sample, without a trip
            // through the mixer's resampling.
            for (size_t i = 0; i < samples; ++i) ASSERT_EQ(muted ? 0 : kMic, data[i]);
          } else {
            // Taking off the microphone's own level leaves the external part, also in the muted
            // rounds, where the published audio must still go out.
            EXPECT_GT(mean - base, kExternal * kGain / kOneDb);
            EXPECT_LT(mean - base, kExternal * kGain * kOneDb);
          }
          if (publishers == 2) {
            std::vector<int16_t> ac(samples);
            // Without its mean the block holds just the tone, so its RMS can be compared with the
            // music's expected level.
            for (size_t i = 0; i < samples; ++i) ac[i] = static_cast<int16_t>(data[i] - mean);
            const double rms = test::Rms(ac.data(), samples);  // the music in the sent mix
            EXPECT_GT(rms, tone_rms * kGain / kOneDb);
            EXPECT_LT(rms, tone_rms * kGain * kOneDb);
          }
        }
        // Nobody publishes any more: the microphone source goes too.
        effecter_->StopMusicPlay(kMusicId);
        // Runs in every round, also where no music or external audio was started, so stopping what
        // is not running must do no harm.
        effecter_->SetMixExternalAudio(false, false);
        EXPECT_FALSE(effecter_->has_mic_send_source_for_testing());
        EXPECT_EQ(0u, effecter_->send_source_count_for_testing());
      }
    }
  }
}

// The send mixer works at 48 kHz for a 44.1 kHz microphone; the mix comes
// back at 44.1 kHz, so a tone keeps its pitch and its blocks join up.
TEST_F(AudioEffecterTest, A44100MixComesBackAtTheMicRate) {
  effecter_->SetMixExternalAudio(true, false);  // publishing, nothing pushed
  std::vector<int16_t> sent;
  for (int block = 0; block < 40; ++block) {
    std::vector<int16_t> data(441);
    for (int i = 0; i < 441; ++i) {
      // The phase runs on across blocks, so a jump found at a block edge later comes from the
      // effecter and not from the input.
      data[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 1000 * (block * 441 + i) / 44100.0));
    }
    effecter_->OnMicData(data.data(), 441, 2, 44100, 1);
    if (block >= 10) sent.insert(sent.end(), data.begin(), data.end());
  }
  // Samples left at 48 kHz but sent as 44.1 kHz would lower the tone to 1000 * 44100 / 48000,
  // about 919 Hz, far outside the 10 Hz allowed.
  EXPECT_NEAR(1000, test::ToneFrequency(sent.data(), sent.size(), 44100, 1), 10);
  int max_step = 0;
  for (size_t i = 1; i < sent.size(); ++i) max_step = std::max(max_step, std::abs(sent[i] - sent[i - 1]));
  EXPECT_LT(max_step, 1300);  // 8000 * 2 pi * 1000 / 44100 is about 1140
}

// A stereo microphone keeps its two channels; mono external audio reaches
// both, and the block keeps its length.
TEST_F(AudioEffecterTest, StereoMicrophoneGetsMonoExternalOnBothChannels) {
  effecter_->SetMixExternalAudio(true, false);
  std::vector<int16_t> external(480, 800);
  for (int block = 0; block < 12; ++block) {
    std::vector<int16_t> data(2 * 480 + 16, 7777);
    for (int i = 0; i < 480; ++i) {
      // Opposite signs make a downmix visible: averaging the channels would give 0 on both, and
      // swapping them would exchange the two results below.
      data[2 * i] = 1000;
      data[2 * i + 1] = -1000;
    }
    effecter_->PushExternalAudioFrame(external.data(), 960, 48000, 1);
    // Two channels of two bytes make four bytes per frame, while 480 still counts samples per
    // channel.
    effecter_->OnMicData(data.data(), 480, 4, 48000, 2);
    for (size_t i = 960; i < data.size(); ++i) ASSERT_EQ(7777, data[i]);
    if (block < 4) continue;
    // Even indexes are the left channel: 1000 + 800 = 1800. The odd neighbour is the right one:
    // -1000 + 800 = -200.
    EXPECT_EQ(1800, data[100]);
    EXPECT_EQ(-200, data[101]);
  }
}

TEST_F(AudioEffecterTest, LookbackIsHeardInThePlayoutOnly) {
  effecter_->SetMicLookbackVolume(50);  // before the source exists: no lasting effect
  effecter_->SetMicLookback(true);
  // The source is in the audio state as soon as lookback is enabled, before any microphone data
  // has arrived.
  ASSERT_TRUE(state_->Find(webrtc::kMicSendSourceSsrc));
  std::vector<int16_t> mic(160, 3000);
  std::vector<int16_t> sent = mic;
  effecter_->OnMicData(sent.data(), 160, 2, 16000, 1);
  EXPECT_EQ(mic, sent);  // nothing published: the block goes out as it came
  const auto heard = Pull(webrtc::kMicSendSourceSsrc, 16000);
  ASSERT_EQ(160u, heard.size());
  // Full level, although 50 was set before lookback was enabled.
  EXPECT_EQ(3000, heard[80]);
  effecter_->SetMicLookbackVolume(50);
  effecter_->OnMicData(sent.data(), 160, 2, 16000, 1);
  // The same volume now takes hold, as the source exists: 3000 * 0.5 = 1500.
  EXPECT_EQ(1500, Pull(webrtc::kMicSendSourceSsrc, 16000)[80]);
  effecter_->SetMicLookback(false);
  EXPECT_EQ(0u, state_->count());
}

TEST_F(AudioEffecterTest, ExternalAudioVolumesAndKeptResult) {
  std::vector<int16_t> frame(480, 30000);
  // Only sending on: the data is mixed but the push says -1, as specified.
  effecter_->SetMixExternalAudio(true, false);
  EXPECT_EQ(-1, effecter_->PushExternalAudioFrame(frame.data(), 960, 48000, 1));
  effecter_->SetMixExternalAudio(true, true);
  // The result follows the playout direction: with it on, the push returns the 480 samples held in
  // 960 bytes.
  EXPECT_EQ(480, effecter_->PushExternalAudioFrame(frame.data(), 960, 48000, 1));
  // The cases share one effecter and their order matters, because a refused volume leaves the one
  // before it in force. So -5 and 151 still play at 100, while -1 comes after 150 and still
  // saturates: 30000 * 1.5 = 45000 is cut to 32767.
  struct Case {
    int32_t volume;
    int16_t heard;
  };
  // Negative and above 150 change nothing; above 1 saturates, never wraps.
  const Case cases[] = {{100, 30000}, {-5, 30000}, {151, 30000}, {150, 32767},
                        {-1, 32767},  {50, 15000}, {0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.volume);
    effecter_->SetMixExternalAudioVolume(c.volume, c.volume);
    effecter_->PushExternalAudioFrame(frame.data(), 960, 48000, 1);
    // One push and one pull per case keep the queue level, so the block heard is the one pushed at
    // this volume.
    const auto heard = Pull(webrtc::kExternalAudioSourceSsrc, 48000);
    ASSERT_EQ(480u, heard.size());
    EXPECT_EQ(c.heard, heard[100]);
  }
  effecter_->SetMixExternalAudio(false, false);
  EXPECT_EQ(-1, effecter_->PushExternalAudioFrame(frame.data(), 960, 48000, 1));
}

TEST_F(AudioEffecterTest, MusicIdsAndVolumes) {
  auto observer = rtc::scoped_refptr<RecordingMusicObserver>(
      new rtc::RefCountedObject<RecordingMusicObserver>());
  for (int id : {9999, 9996, 9998}) {
    // Set before the start, since the failure is reported to the observer while the start is being
    // handled.
    effecter_->SetMusicObserver(id, observer);
    webrtc::AudioMusicParam p;
    p.musicId = id;
    p.musicSourcePath = "/nonexistent.wav";
    EXPECT_EQ(-1, effecter_->StartMusicPlay(p));
  }
  {
    std::lock_guard<std::mutex> lock(observer->mu);
    // Read without waiting: the three failed starts must have reported by the time their calls
    // returned.
    ASSERT_EQ(3u, observer->starts.size());
    for (const auto& s : observer->starts) EXPECT_EQ(105, s.second);
  }
  // The sine's peak of 4096 times 7 is 28672: loud, yet below full scale. At a volume of 150 it
  // would be 43008, which forces saturation.
  const std::string music = test::MakeAudioFile("effect_loud.wav",
                                                "sine=f=500:d=2:sample_rate=48000,volume=7",
                                                "-ac 1 -c:a pcm_s16le");
  webrtc::AudioMusicParam p;
  p.musicId = 5;
  p.musicSourcePath = music;
  ASSERT_EQ(0, effecter_->StartMusicPlay(p));
  EXPECT_EQ(2000, effecter_->GetMusicDurationInMS(music));
  EXPECT_EQ(-1, effecter_->GetMusicDurationInMS(""));
  // An id that was not started reports -1 rather than position 0.
  EXPECT_EQ(-1, effecter_->GetMusicCurrentPosInMS(42));
  Pull(5, 48000);
  auto plain = Pull(5, 48000);
  int16_t peak = 0;
  for (int16_t v : plain) peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(v)));
  EXPECT_GT(peak, 25000);
  effecter_->SetMusicPlayoutVolume(5, -10);  // refused
  effecter_->SetMusicPlayoutVolume(5, 150);
  const auto loud = Pull(5, 48000);
  for (int16_t v : loud) ASSERT_TRUE(v <= 32767 && v >= -32768);
  // Saturated, not wrapped: the loud block keeps the sign of the plain one.
  int same_sign = 0;
  // At 500 Hz a 10 ms block holds five whole periods, so both blocks begin at the same phase and
  // can be compared sample by sample.
  for (size_t i = 0; i < loud.size(); ++i) same_sign += (loud[i] >= 0) == (plain[i] >= 0);
  EXPECT_GT(same_sign, 0);
  int16_t loud_peak = 0;
  for (int16_t v : loud) loud_peak = std::max<int16_t>(loud_peak, static_cast<int16_t>(std::abs(v)));
  EXPECT_EQ(32767, loud_peak);
  // A second start of a running id restarts it.
  ASSERT_EQ(0, effecter_->StartMusicPlay(p));
  // The restart has to take the old source out; otherwise the state would hold two for this id.
  EXPECT_EQ(1u, state_->count());
  effecter_->StopMusicPlay(5);
  EXPECT_EQ(0u, state_->count());
}

TEST_F(AudioEffecterTest, ProviderRunsItsOwnThreadUntilCleared) {
  class Provider : public webrtc::ExternalAudioProvider {
   public:
    void GetAudioFrame(webrtc::AudioEffecterFrame* frame) override {
      // Hands out a pointer to the provider's own samples, which stay valid because they live as
      // long as the provider does.
      frame->data = samples.data();
      frame->length = 960;
      frame->sample_rate = 48000;
      frame->channels = 1;
      calls++;
    }
    std::vector<int16_t> samples = std::vector<int16_t>(480, 700);
    // Counted on the effecter's mixing thread and read by the test, hence atomic.
    std::atomic<int> calls{0};
  };
  auto provider = rtc::scoped_refptr<Provider>(new rtc::RefCountedObject<Provider>());
  effecter_->SetMixExternalAudio(false, true);
  effecter_->SetExternalAudioProvider(provider);
  // Waits up to a second (200 * 5 ms) but leaves at the third call, so a slow machine does not
  // fail the test.
  for (int i = 0; i < 200 && provider->calls < 3; ++i) rtc::Thread::SleepMs(5);
  EXPECT_GE(provider->calls, 3);
  std::vector<int16_t> frame(480, 1);
  // While a provider is active a push is refused, even though playout of external audio is on.
  EXPECT_EQ(-1, effecter_->PushExternalAudioFrame(frame.data(), 960, 48000, 1));
  // A second provider does not replace the first; clearing first does.
  auto second = rtc::scoped_refptr<Provider>(new rtc::RefCountedObject<Provider>());
  effecter_->SetExternalAudioProvider(second);
  rtc::Thread::SleepMs(30);
  EXPECT_EQ(0, second->calls);
  effecter_->SetExternalAudioProvider(nullptr);
  effecter_->SetExternalAudioProvider(second);
  for (int i = 0; i < 200 && second->calls < 2; ++i) rtc::Thread::SleepMs(5);
  EXPECT_GE(second->calls, 2);
  // From here on the second provider is the running one, so the final check has to watch its
  // counter.
  provider = second;
  // Turning both directions off stops the thread and drops the provider.
  effecter_->SetMixExternalAudio(false, false);
  // Taken after the disable returned. The counts can match only if no callback is still under way
  // then, so the disable must wait for the thread to end.
  const int calls = provider->calls;
  rtc::Thread::SleepMs(30);
  EXPECT_EQ(calls, provider->calls);
}

}  // namespace
}  // namespace zelk
