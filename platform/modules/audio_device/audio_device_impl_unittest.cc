#include "modules/audio_device/audio_device_impl.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "api/task_queue/task_queue_factory.h"
#include "common_audio/wav_file.h"
#include "rtc_base/event.h"
#include "rtc_base/synchronization/mutex.h"

namespace webrtc {
namespace {

// Generous: the device runs on real time and ASan slows everything.
constexpr int kWaitMs = 10000;
constexpr double kPi = 3.14159265358979323846;

// Takes recorded blocks and supplies a counter ramp for playout; signals
// once enough of each has passed.
class CountingTransport : public AudioTransport {
 public:
  CountingTransport(int want_recorded, int want_played)
      : want_recorded_(want_recorded), want_played_(want_played) {}

  int32_t RecordedDataIsAvailable(const void* audioSamples, size_t nSamples, size_t nBytesPerSample,
                                  size_t nChannels, uint32_t samplesPerSec, uint32_t, int32_t,
                                  uint32_t, bool, uint32_t& newMicLevel) override {
    newMicLevel = 0;
    MutexLock lock(&lock_);
    const int16_t* s = static_cast<const int16_t*>(audioSamples);
    recorded_.insert(recorded_.end(), s, s + nSamples * nChannels);
    block_sizes_ok_ &= (nSamples == samplesPerSec / 100) && nBytesPerSample == 2 * nChannels;
    rate_ = samplesPerSec;
    channels_ = nChannels;
    if (++record_blocks_ == want_recorded_) recorded_enough_.Set();
    return 0;
  }

  int32_t NeedMorePlayData(size_t nSamples, size_t, size_t nChannels, uint32_t, void* audioSamples,
                           size_t& nSamplesOut, int64_t*, int64_t*) override {
    MutexLock lock(&lock_);
    int16_t* out = static_cast<int16_t*>(audioSamples);
    for (size_t i = 0; i < nSamples; ++i) {
      for (size_t c = 0; c < nChannels; ++c) out[i * nChannels + c] = next_play_value_;
      next_play_value_ = static_cast<int16_t>(next_play_value_ + 1);
    }
    nSamplesOut = nSamples;
    if (++play_blocks_ == want_played_) played_enough_.Set();
    return 0;
  }

  std::vector<int16_t> recorded() {
    MutexLock lock(&lock_);
    return recorded_;
  }
  bool block_sizes_ok() {
    MutexLock lock(&lock_);
    return block_sizes_ok_;
  }
  uint32_t rate() {
    MutexLock lock(&lock_);
    return rate_;
  }
  size_t channels() {
    MutexLock lock(&lock_);
    return channels_;
  }

  rtc::Event recorded_enough_;
  rtc::Event played_enough_;

 private:
  const int want_recorded_;
  const int want_played_;
  Mutex lock_;
  std::vector<int16_t> recorded_;
  bool block_sizes_ok_ = true;
  uint32_t rate_ = 0;
  size_t channels_ = 0;
  int record_blocks_ = 0;
  int play_blocks_ = 0;
  int16_t next_play_value_ = 1;
};

std::string TempPath(const char* name) {
  return "/tmp/audio_device_unittest_" + std::to_string(getpid()) + "_" + name + ".wav";
}

// Frequency from the zero crossings of one channel of interleaved samples.
double EstimateFrequency(const std::vector<int16_t>& s, size_t channels, int rate) {
  int crossings = 0;
  size_t frames = s.size() / channels;
  for (size_t i = 1; i < frames; ++i) {
    if ((s[(i - 1) * channels] < 0) != (s[i * channels] < 0)) ++crossings;
  }
  return crossings / 2.0 * rate / static_cast<double>(frames);
}

class AudioDeviceModuleTest : public ::testing::Test {
 protected:
  AudioDeviceModuleTest() : factory_(CreateDefaultTaskQueueFactory()) {}
  std::unique_ptr<TaskQueueFactory> factory_;
};

TEST_F(AudioDeviceModuleTest, EverythingRefusedBeforeInit) {
  auto adm = AudioDeviceModule::Create(AudioDeviceModule::kPlatformDefaultAudio, factory_.get());
  ASSERT_TRUE(adm);
  EXPECT_FALSE(adm->Initialized());
  EXPECT_EQ(0, adm->Terminate());
  char name[kAdmMaxDeviceNameSize];
  char guid[kAdmMaxGuidSize];
  bool flag = true;
  uint16_t delay = 0;
  int32_t volume = 0;
  const std::vector<std::pair<const char*, std::function<int()>>> calls = {
      {"PlayoutDevices", [&] { return adm->PlayoutDevices(); }},
      {"RecordingDevices", [&] { return adm->RecordingDevices(); }},
      {"PlayoutDeviceName", [&] { return adm->PlayoutDeviceName(0, name, guid); }},
      {"RecordingDeviceName", [&] { return adm->RecordingDeviceName(0, name, guid); }},
      {"SetRecordVolume", [&] { return adm->SetRecordVolume(50); }},
      {"RecordVolume", [&] { return adm->RecordVolume(&volume); }},
      {"SetPlayoutVolume", [&] { return adm->SetPlayoutVolume(50); }},
      {"PlayoutVolume", [&] { return adm->PlayoutVolume(&volume); }},
      {"SetPlayoutDevice", [&] { return adm->SetPlayoutDevice(0); }},
      {"InitPlayout", [&] { return adm->InitPlayout(); }},
      {"InitRecording", [&] { return adm->InitRecording(); }},
      {"StartPlayout", [&] { return adm->StartPlayout(); }},
      {"StartRecording", [&] { return adm->StartRecording(); }},
      {"StopPlayout", [&] { return adm->StopPlayout(); }},
      {"SetStereoPlayout", [&] { return adm->SetStereoPlayout(true); }},
      {"SetStereoRecording", [&] { return adm->SetStereoRecording(true); }},
      {"StereoPlayoutIsAvailable", [&] { return adm->StereoPlayoutIsAvailable(&flag); }},
      {"PlayoutDelay", [&] { return adm->PlayoutDelay(&delay); }},
      {"EnableBuiltInAEC", [&] { return adm->EnableBuiltInAEC(true); }},
      {"EnableBuiltInAGC", [&] { return adm->EnableBuiltInAGC(true); }},
      {"GetPlayoutUnderrunCount", [&] { return adm->GetPlayoutUnderrunCount(); }},
  };
  for (const auto& call : calls) EXPECT_EQ(-1, call.second()) << call.first;
  EXPECT_FALSE(adm->Playing());
  EXPECT_FALSE(adm->Recording());
  EXPECT_FALSE(adm->PlayoutIsInitialized());
  EXPECT_FALSE(adm->BuiltInAECIsAvailable());
  EXPECT_FALSE(adm->BuiltInAGCIsAvailable());
  EXPECT_EQ(-1, adm->GetAudioTrackPlayoutPosition());
  EXPECT_EQ(-1, adm->GetPlayoutPosition());
}

TEST_F(AudioDeviceModuleTest, ForeignAudioLayerGivesNoModule) {
  EXPECT_FALSE(AudioDeviceModule::Create(AudioDeviceModule::kWindowsCoreAudio, factory_.get()));
}

TEST_F(AudioDeviceModuleTest, InitTwiceAndQueries) {
  auto adm = AudioDeviceModule::Create(AudioDeviceModule::kPlatformDefaultAudio, factory_.get());
  ASSERT_EQ(0, adm->Init());
  ASSERT_EQ(0, adm->Init());
  EXPECT_TRUE(adm->Initialized());
  AudioDeviceModule::AudioLayer layer;
  ASSERT_EQ(0, adm->ActiveAudioLayer(&layer));
  EXPECT_EQ(AudioDeviceModule::kDummyAudio, layer);
  EXPECT_EQ(1, adm->PlayoutDevices());
  EXPECT_EQ(1, adm->RecordingDevices());
  char name[kAdmMaxDeviceNameSize];
  char guid[kAdmMaxGuidSize];
  ASSERT_EQ(0, adm->RecordingDeviceName(0, name, guid));
  EXPECT_STRNE("", name);
  EXPECT_EQ(-1, adm->RecordingDeviceName(1, name, guid));
  EXPECT_EQ(-1, adm->PlayoutDeviceName(0, nullptr, guid));
  EXPECT_EQ(-1, adm->GetAudioTrackPlayoutPosition());
  EXPECT_FALSE(adm->BuiltInAECIsAvailable());
  EXPECT_FALSE(adm->BuiltInAGCIsAvailable());
  EXPECT_FALSE(adm->BuiltInNSIsAvailable());
  EXPECT_EQ(-1, adm->EnableBuiltInAEC(true));

  int32_t volume = 0;
  ASSERT_EQ(0, adm->SetRecordVolume(80));
  ASSERT_EQ(0, adm->RecordVolume(&volume));
  EXPECT_EQ(80, volume);
  ASSERT_EQ(0, adm->SetPlayoutVolume(500));
  ASSERT_EQ(0, adm->PlayoutVolume(&volume));
  EXPECT_EQ(150, volume);
  EXPECT_EQ(0, adm->Terminate());
  EXPECT_FALSE(adm->Initialized());
}

TEST_F(AudioDeviceModuleTest, StereoCannotChangeAfterInitPlayout) {
  auto adm = CreateVirtualAudioDeviceModule(factory_.get(), CreateSilenceCapturer(48000, 2),
                                            CreateDiscardRenderer(48000, 2));
  ASSERT_EQ(0, adm->Init());
  EXPECT_EQ(0, adm->SetStereoPlayout(true));
  EXPECT_EQ(-1, adm->SetStereoPlayout(false));  // the renderer is stereo
  ASSERT_EQ(0, adm->InitPlayout());
  EXPECT_EQ(-1, adm->SetStereoPlayout(true));
  ASSERT_EQ(0, adm->InitRecording());
  EXPECT_EQ(-1, adm->SetStereoRecording(true));
}

TEST_F(AudioDeviceModuleTest, SineCaptureReachesTransportInTenMsBlocks) {
  CountingTransport transport(50, -1);
  auto adm = CreateVirtualAudioDeviceModule(
      factory_.get(), CreateSineCapturer(48000, 2, 1000, 8000), nullptr);
  ASSERT_EQ(0, adm->Init());
  ASSERT_EQ(0, adm->RegisterAudioCallback(&transport));
  bool available = true;
  ASSERT_EQ(0, adm->PlayoutIsAvailable(&available));
  EXPECT_FALSE(available);
  EXPECT_EQ(-1, adm->InitPlayout());
  ASSERT_EQ(0, adm->InitRecording());
  ASSERT_EQ(0, adm->StartRecording());
  EXPECT_EQ(0, adm->StartRecording());  // already recording
  EXPECT_TRUE(adm->Recording());
  EXPECT_EQ(-1, adm->RegisterAudioCallback(nullptr));  // refused while active
  ASSERT_TRUE(transport.recorded_enough_.Wait(kWaitMs));
  ASSERT_EQ(0, adm->StopRecording());
  EXPECT_FALSE(adm->Recording());

  EXPECT_TRUE(transport.block_sizes_ok());
  EXPECT_EQ(48000u, transport.rate());
  EXPECT_EQ(2u, transport.channels());
  const std::vector<int16_t> rec = transport.recorded();
  ASSERT_GE(rec.size(), 50u * 960);
  EXPECT_NEAR(1000.0, EstimateFrequency(rec, 2, 48000), 10.0);
  int peak = 0;
  for (size_t i = 0; i < rec.size(); i += 2) {
    ASSERT_EQ(rec[i], rec[i + 1]);  // both channels carry the tone
    peak = std::max(peak, std::abs(static_cast<int>(rec[i])));
  }
  EXPECT_NEAR(8000, peak, 10);
}

TEST_F(AudioDeviceModuleTest, RecordVolumeScalesCapturedAudio) {
  CountingTransport transport(10, -1);
  auto adm = CreateVirtualAudioDeviceModule(
      factory_.get(), CreateSineCapturer(16000, 1, 500, 10000), nullptr);
  ASSERT_EQ(0, adm->Init());
  ASSERT_EQ(0, adm->RegisterAudioCallback(&transport));
  ASSERT_EQ(0, adm->SetRecordVolume(50));
  ASSERT_EQ(0, adm->InitRecording());
  ASSERT_EQ(0, adm->StartRecording());
  ASSERT_TRUE(transport.recorded_enough_.Wait(kWaitMs));
  adm->StopRecording();
  int peak = 0;
  for (int16_t s : transport.recorded()) peak = std::max(peak, std::abs(static_cast<int>(s)));
  EXPECT_NEAR(5000, peak, 10);
}

TEST_F(AudioDeviceModuleTest, PlayoutReachesRendererInOrder) {
  CountingTransport transport(-1, 30);
  auto renderer = std::make_unique<RecordingRenderer>(16000, 1, 16000 * 5);
  RecordingRenderer* sink = renderer.get();
  auto adm = CreateVirtualAudioDeviceModule(factory_.get(), nullptr, std::move(renderer));
  ASSERT_EQ(0, adm->Init());
  ASSERT_EQ(0, adm->RegisterAudioCallback(&transport));
  ASSERT_EQ(0, adm->InitPlayout());
  ASSERT_EQ(0, adm->StartPlayout());
  EXPECT_EQ(0, adm->StartPlayout());
  ASSERT_TRUE(transport.played_enough_.Wait(kWaitMs));
  ASSERT_EQ(0, adm->StopPlayout());
  const std::vector<int16_t> played = sink->samples();
  ASSERT_GE(played.size(), 29u * 160);
  for (size_t i = 0; i < played.size(); ++i) {
    ASSERT_EQ(static_cast<int16_t>(i + 1), played[i]) << i;
  }
}

TEST_F(AudioDeviceModuleTest, WavFileInAndWavFileOut) {
  const std::string in_path = TempPath("in");
  const std::string out_path = TempPath("out");
  {
    auto writer = WavWriter::Open(in_path, 8000, 1);
    ASSERT_TRUE(writer);
    std::vector<int16_t> tone(8000);
    for (size_t i = 0; i < tone.size(); ++i) {
      tone[i] = static_cast<int16_t>(std::lround(6000 * std::sin(2 * kPi * 440 * i / 8000.0)));
    }
    ASSERT_TRUE(writer->WriteSamples(tone.data(), tone.size()));
  }
  std::string error;
  auto capturer = CreateWavFileCapturer(in_path, /*loop=*/true, &error);
  ASSERT_TRUE(capturer) << error;
  auto renderer = CreateWavFileRenderer(out_path, 8000, 1, &error);
  ASSERT_TRUE(renderer) << error;
  CountingTransport transport(20, 20);
  {
    auto adm = CreateVirtualAudioDeviceModule(factory_.get(), std::move(capturer),
                                              std::move(renderer));
    ASSERT_EQ(0, adm->Init());
    ASSERT_EQ(0, adm->RegisterAudioCallback(&transport));
    ASSERT_EQ(0, adm->InitRecording());
    ASSERT_EQ(0, adm->InitPlayout());
    ASSERT_EQ(0, adm->StartRecording());
    ASSERT_EQ(0, adm->StartPlayout());
    ASSERT_TRUE(transport.recorded_enough_.Wait(kWaitMs));
    ASSERT_TRUE(transport.played_enough_.Wait(kWaitMs));
    adm->StopRecording();
    adm->StopPlayout();
  }  // the module, and with it the WAV writer, goes away here
  const std::vector<int16_t> rec = transport.recorded();
  ASSERT_GE(rec.size(), 20u * 80);
  EXPECT_NEAR(440.0, EstimateFrequency(rec, 1, 8000), 10.0);

  auto reader = WavReader::Open(out_path, &error);
  ASSERT_TRUE(reader) << error;
  ASSERT_GE(reader->num_samples(), 20u * 80);
  std::vector<int16_t> out(reader->num_samples());
  ASSERT_EQ(out.size(), reader->ReadSamples(out.size(), out.data()));
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(static_cast<int16_t>(i + 1), out[i]) << i;
  std::remove(in_path.c_str());
  std::remove(out_path.c_str());
}

TEST_F(AudioDeviceModuleTest, UnreadableWavFileIsAnError) {
  std::string error;
  EXPECT_FALSE(CreateWavFileCapturer("/nonexistent/file.wav", false, &error));
  EXPECT_NE(std::string::npos, error.find("cannot open"));
  EXPECT_FALSE(CreateSineCapturer(12345, 1, 440, 1000));  // not a whole number of 10 ms frames
  EXPECT_FALSE(CreateDiscardRenderer(48000, 0));
}

}  // namespace
}  // namespace webrtc
