// CPU to play a 48 kHz PCM WAV through the music source at pitch 0.5 and
// speed 1.25 (decode, convert, time-stretch, 10 ms frames), against bare
// SoundTouch on the same samples in 10 ms blocks, the least a user could
// do for the same effect. Lower is better; the target is at most 1.25.
#include <time.h>
#include <unistd.h>

#include <SoundTouch.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "modules/audio_effecter/music_audio_player_source.h"

namespace {

constexpr int kRate = 48000;
constexpr int kSeconds = 60;
constexpr float kPitch = 0.5f;
constexpr float kSpeed = 1.25f;

// CPU time of this process over all its threads; the ffmpeg children are not in it.
double CpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Lets ffmpeg strip the WAV header and reads the bare 16-bit samples from its output. If the pipe
// can't be opened the result is empty.
std::vector<int16_t> ReadPcm(const std::string& path) {
  const std::string cmd = "ffmpeg -nostdin -loglevel error -i \"" + path + "\" -f s16le -";
  std::vector<int16_t> out;
  FILE* pipe = popen(cmd.c_str(), "r");
  int16_t buf[4096];
  size_t n;
  while (pipe && (n = fread(buf, 2, 4096, pipe)) > 0) out.insert(out.end(), buf, buf + n);
  if (pipe) pclose(pipe);
  return out;
}

// Opening the file is timed too, as the source is built after the clock starts. The first frame
// that is not normal ends the run.
double Ours(const std::string& path, size_t* frames_out) {
  const double start = CpuSeconds();
  zelk::MusicAudioPlayerSource source(1, path, 0, false, 0, 0, kRate, false, nullptr);
  source.SetPitch(kPitch);
  source.SetSpeed(kSpeed);
  webrtc::AudioFrame frame;
  size_t frames = 0;
  while (source.GetAudioFrameWithInfo(kRate, &frame) ==
         webrtc::AudioMixer::Source::AudioFrameInfo::kNormal) {
    frames += frame.samples_per_channel();
  }
  *frames_out = frames;
  return CpuSeconds() - start;
}

// Works on samples already in memory, so no file reading or decoding is in its time. Only whole
// blocks of 480 go in: 60 s is 2880000 samples, exactly 6000 blocks.
double Reference(const std::vector<int16_t>& pcm, size_t* frames_out) {
  const double start = CpuSeconds();
  soundtouch::SoundTouch st;
  st.setSampleRate(kRate);
  st.setChannels(1);
  // The unit is octaves, so 0.5 raises the pitch by a factor of about 1.41.
  st.setPitchOctaves(kPitch);
  // SoundTouch takes the tempo change in percent: (1.25 - 1) * 100 = 25.
  st.setTempoChange((kSpeed - 1.0f) * 100.0f);
  std::vector<float> in(480), out(480);
  size_t frames = 0;
  for (size_t pos = 0; pos + 480 <= pcm.size(); pos += 480) {
    for (size_t i = 0; i < 480; ++i) in[i] = pcm[pos + i] / 32768.0f;
    st.putSamples(in.data(), 480);
    unsigned got;
    while ((got = st.receiveSamples(out.data(), 480)) > 0) frames += got;
  }
  *frames_out = frames;
  return CpuSeconds() - start;
}

}  // namespace

int main() {
  // The process id keeps two runs at the same time from writing to one file.
  const std::string path = "/tmp/zelk_music_pitch_speed_" + std::to_string(getpid()) + ".wav";
  const std::string make = "ffmpeg -nostdin -loglevel error -y -f lavfi -i \"sine=f=440:d=" +
                           std::to_string(kSeconds) + ":sample_rate=48000\" -ac 1 -c:a pcm_s16le " +
                           path;
  if (std::system(make.c_str()) != 0) {
    std::fprintf(stderr, "ffmpeg could not make the input\n");
    return 1;
  }
  const std::vector<int16_t> pcm = ReadPcm(path);
  double ours = 1e9, reference = 1e9;
  size_t ours_frames = 0, reference_frames = 0;
  // The two sides take turns and each keeps its fastest round, so a passing load on the machine
  // has less effect on the ratio.
  for (int round = 0; round < 5; ++round) {
    ours = std::min(ours, Ours(path, &ours_frames));
    reference = std::min(reference, Reference(pcm, &reference_frames));
  }
  std::remove(path.c_str());
  std::printf("music source, %d s of 48 kHz mono at pitch %.2f, speed %.2f: %.1f ms CPU, %zu frames out\n",
              kSeconds, kPitch, kSpeed, ours * 1000, ours_frames);
  std::printf("bare SoundTouch on the same samples in 10 ms blocks: %.1f ms CPU, %zu frames out\n",
              reference * 1000, reference_frames);
  std::printf("lower is better; target at most 1.25\n");
  std::printf("music_pitch_speed: ours/reference = %.3f\n", ours / reference);
  return 0;
}
