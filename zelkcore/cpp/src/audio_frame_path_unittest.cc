// The application's raw and processed frames on the real local audio path:
// the platform's audio transport feeds the engine's frame processor, the
// effecter mixes a published music (played out through the same transport's
// mixer), the players' manager passes the block on, the senders get it.

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "audio/audio_transport_impl.h"
#include "modules/audio_effecter/audio_effecter_impl.h"
#include "modules/audio_effecter/test/audio_test_files.h"
#include "modules/audio_mixer/audio_mixer_impl.h"
#include "modules/media_player/media_player_mgr_impl.h"
#include "rtc_base/ref_counted_object.h"
#include "rtc_base/thread.h"
#include "sdk/zcore_webrtc/zcore_audio_frame_processor.h"
#include "zelkcore_audio_effect_manager_impl.h"

namespace zelk {
namespace {

constexpr int kRate = 48000;
constexpr size_t kSamples = 480;  // 10 ms
constexpr int kMusicId = 21;

// The voice engine's audio state as far as the effects use it: their
// playout sources go into the transport's mixer.
class MixerAudioState : public webrtc::AudioState {
 public:
  explicit MixerAudioState(webrtc::AudioMixer* mixer) : mixer_(mixer) {}
  webrtc::AudioProcessing* audio_processing() override { return nullptr; }
  webrtc::AudioTransport* audio_transport() override { return nullptr; }
  void SetPlayout(bool) override {}
  void SetRecording(bool) override {}
  webrtc::AudioMixer* mixer() override { return mixer_; }
  webrtc::AudioDeviceModule* audio_device_module() override { return nullptr; }
  void AddReceivingStream(webrtc::AudioMixer::Source*) override {}
  void RemoveReceivingStream(webrtc::AudioMixer::Source*) override {}
  void AddSendingStream(webrtc::AudioSender*, int, size_t) override {}
  void RemoveSendingStream(webrtc::AudioSender*) override {}
  void AddAudioPlayerSource(webrtc::AudioMixer::Source* s) override { mixer_->AddSource(s); }
  void RemoveAudioPlayerSource(webrtc::AudioMixer::Source* s) override { mixer_->RemoveSource(s); }
  void SetStereoChannelSwapping(bool) override {}

 private:
  webrtc::AudioMixer* const mixer_;
};

struct Seen {
  std::vector<int16_t> samples;
  uint32_t length, rate, channels;
  int64_t timestamp;
};

class RecordingFrameCallback : public ZELKCoreAudioFrameCallback {
 public:
  void OnCapturedRawAudioFrame(ZELKCoreAudioFrame* f) override { raw.push_back(Copy(f)); }
  void OnLocalProcessedAudioFrame(ZELKCoreAudioFrame* f) override { processed.push_back(Copy(f)); }
  void OnPlayAudioFrame(ZELKCoreAudioFrame*, const char*) override { ++others; }
  void OnMixedPlayAudioFrame(ZELKCoreAudioFrame*) override { ++others; }
  void OnCustomAudioRenderingFrame(ZELKCoreAudioFrame*) override { ++others; }

  static Seen Copy(const ZELKCoreAudioFrame* f) {
    const auto* s = reinterpret_cast<const int16_t*>(f->data);
    return {std::vector<int16_t>(s, s + f->length / 2), f->length, f->sample_rate, f->channels,
            f->timestamp};
  }
  std::vector<Seen> raw, processed;
  int others = 0;
};

class RecordingSender : public webrtc::AudioSender {
 public:
  void SendAudioData(std::unique_ptr<webrtc::AudioFrame> f) override {
    sent.emplace_back(f->data(), f->data() + f->total_samples());
  }
  std::vector<std::vector<int16_t>> sent;
};

// One channel of interleaved samples.
std::vector<int16_t> Channel(const std::vector<int16_t>& s, size_t channels, size_t c) {
  std::vector<int16_t> out;
  for (size_t i = c; i < s.size(); i += channels) out.push_back(s[i]);
  return out;
}

class AudioFramePathTest : public ::testing::TestWithParam<size_t> {
 protected:
  AudioFramePathTest()
      : engine_(rtc::Thread::Create()),
        worker_(rtc::Thread::Create()),
        mixer_(webrtc::AudioMixerImpl::Create()),
        state_(new rtc::RefCountedObject<MixerAudioState>(mixer_.get())),
        transport_(mixer_.get(), nullptr, &processor_) {
    engine_->Start();
    worker_->Start();
    effecter_ = CreateAudioEffecter(false);
    effecter_->SetWorkerThread(worker_.get());
    effecter_->RegisterAudioState(state_);
    players_ = CreateMediaPlayerMgr(false);
    players_->SetWorkerThread(worker_.get());
    players_->RegisterAudioState(state_);
    processor_.SetAudioEffecter(effecter_);
    processor_.SetMediaPlayerMgr(players_);
    manager_ = ZELKCoreAudioEffectManagerImpl::Create(engine_.get(), effecter_);
  }
  ~AudioFramePathTest() override {
    processor_.SetAudioFrameCallback(nullptr);
    manager_->ClearAudioEffecter();
    manager_ = nullptr;
    processor_.SetAudioEffecter(nullptr);
    processor_.SetMediaPlayerMgr(nullptr);
    players_->Clear();
    players_->RegisterAudioState(nullptr);
    effecter_->RegisterAudioState(nullptr);
    worker_->Stop();
    engine_->Stop();
  }

  // One 10 ms turn of the device: the playout pulls (and so drives the
  // music), then the microphone block is recorded.
  void Turn(const int16_t* mic, size_t channels) {
    std::vector<int16_t> playout(kSamples * channels);
    size_t out = 0;
    int64_t elapsed = 0, ntp = 0;
    transport_.NeedMorePlayData(kSamples, 2 * channels, channels, kRate, playout.data(), out,
                                &elapsed, &ntp);
    uint32_t level = 0;
    ASSERT_EQ(0, transport_.RecordedDataIsAvailable(mic, kSamples, 2 * channels, channels, kRate,
                                                    0, 0, 0, false, level));
  }

  std::unique_ptr<rtc::Thread> engine_;
  std::unique_ptr<rtc::Thread> worker_;
  rtc::scoped_refptr<webrtc::AudioMixerImpl> mixer_;
  rtc::scoped_refptr<MixerAudioState> state_;
  ZcoreAudioFrameProcessor processor_;
  webrtc::AudioTransportImpl transport_;
  rtc::scoped_refptr<webrtc::AudioEffecter> effecter_;
  rtc::scoped_refptr<webrtc::MediaPlayerMgr> players_;
  rtc::scoped_refptr<ZELKCoreAudioEffectManagerImpl> manager_;
};

TEST_P(AudioFramePathTest, RawIsTheMicrophoneProcessedIsWhatIsSent) {
  const size_t channels = GetParam();
  const std::string mic_file = test::MakeAudioFile(
      "mic_440.wav", "sine=f=440:d=2:sample_rate=48000", "-ac 1 -c:a pcm_s16le");
  const std::string music_file = test::MakeAudioFile(
      "music_1000.wav", "sine=f=1000:d=3:sample_rate=48000", "-ac 1 -c:a pcm_s16le");
  ASSERT_FALSE(mic_file.empty());
  ASSERT_FALSE(music_file.empty());
  const std::vector<int16_t> mic = test::DecodeToPcm(mic_file, kRate, static_cast<int>(channels));
  ASSERT_GE(mic.size(), 150 * kSamples * channels);

  RecordingFrameCallback callback;
  RecordingSender sender;
  transport_.UpdateAudioSenders({&sender}, kRate, channels);
  processor_.SetAudioFrameCallback(&callback);
  ZELKCoreAudioMusicParam music;
  music.musicId = kMusicId;
  music.musicSourcePath = music_file;
  music.publish = true;
  manager_->StartPlayMusic(music);

  constexpr int kPlayed = 120;
  for (int block = 0; block < kPlayed; ++block) Turn(&mic[block * kSamples * channels], channels);
  manager_->StopPlayMusic(kMusicId);
  constexpr int kAfter = 30;
  for (int block = kPlayed; block < kPlayed + kAfter; ++block) {
    Turn(&mic[block * kSamples * channels], channels);
  }

  ASSERT_EQ(static_cast<size_t>(kPlayed + kAfter), callback.raw.size());
  ASSERT_EQ(callback.raw.size(), callback.processed.size());
  ASSERT_EQ(callback.raw.size(), sender.sent.size());
  EXPECT_EQ(0, callback.others);
  const double tone_rms = 4096 / std::sqrt(2.0);  // lavfi's sine: 1/8 of full scale
  constexpr double kOneDb = 1.122;
  std::vector<int16_t> raw_all, music_all, after_diff;
  int64_t last_ts = 0;
  for (size_t b = 0; b < callback.raw.size(); ++b) {
    SCOPED_TRACE(b);
    const Seen& raw = callback.raw[b];
    const Seen& processed = callback.processed[b];
    ASSERT_EQ(kSamples * channels * 2, raw.length);
    ASSERT_EQ(raw.length, processed.length);
    EXPECT_EQ(static_cast<uint32_t>(kRate), raw.rate);
    EXPECT_EQ(channels, raw.channels);
    EXPECT_EQ(channels, processed.channels);
    EXPECT_GE(raw.timestamp, last_ts);
    EXPECT_GE(processed.timestamp, raw.timestamp);
    last_ts = processed.timestamp;
    // The raw frame is the microphone as recorded; what was sent is the
    // processed frame.
    const std::vector<int16_t> mic_block(mic.begin() + b * kSamples * channels,
                                         mic.begin() + (b + 1) * kSamples * channels);
    ASSERT_EQ(mic_block, raw.samples);
    ASSERT_EQ(processed.samples, sender.sent[b]);
    std::vector<int16_t> diff(raw.samples.size());
    for (size_t i = 0; i < diff.size(); ++i) {
      diff[i] = static_cast<int16_t>(processed.samples[i] - raw.samples[i]);
    }
    if (b >= 20 && b < kPlayed) {  // the music is under way
      const auto left = Channel(raw.samples, channels, 0);
      raw_all.insert(raw_all.end(), left.begin(), left.end());
      for (size_t c = 0; c < channels; ++c) {
        const auto d = Channel(diff, channels, c);
        if (c == 0) music_all.insert(music_all.end(), d.begin(), d.end());
        const double rms = test::Rms(d.data(), d.size());
        EXPECT_GT(rms, tone_rms / kOneDb) << "channel " << c;
        EXPECT_LT(rms, tone_rms * kOneDb) << "channel " << c;
      }
    }
    if (b >= static_cast<size_t>(kPlayed) + 5) {
      after_diff.insert(after_diff.end(), diff.begin(), diff.end());
    }
  }
  EXPECT_NEAR(440, test::ToneFrequency(raw_all.data(), raw_all.size(), kRate, 1), 5);
  EXPECT_NEAR(1000, test::ToneFrequency(music_all.data(), music_all.size(), kRate, 1), 10);
  // Once the music stopped, what is sent is the microphone again.
  EXPECT_EQ(0, test::Rms(after_diff.data(), after_diff.size()));
}

INSTANTIATE_TEST_SUITE_P(MonoAndStereo, AudioFramePathTest, ::testing::Values(1u, 2u));

}  // namespace
}  // namespace zelk
