// The desktop audio stack's processing library, run as a program of its
// own so that none of its symbols meets ours in one process. It takes
// 16-bit mono files and processes them 10 ms at a time, as that stack
// does:
//   apm_reference aec RATE DELAY_MS RENDER CAPTURE OUT REPEATS
//   apm_reference ns RATE LEVEL CAPTURE OUT REPEATS
// and prints the median thread CPU seconds of the processing over REPEATS
// fresh runs (the output is the first run's).

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "webrtc/modules/audio_processing/include/audio_processing.h"

namespace {

bool ReadPcm(const char* path, std::vector<int16_t>* out) {
  FILE* file = fopen(path, "rb");
  if (file == nullptr)
    return false;
  int16_t buffer[4096];
  size_t n;
  while ((n = fread(buffer, sizeof(int16_t), 4096, file)) > 0)
    out->insert(out->end(), buffer, buffer + n);
  fclose(file);
  return true;
}

bool WritePcm(const char* path, const std::vector<int16_t>& pcm) {
  FILE* file = fopen(path, "wb");
  if (file == nullptr)
    return false;
  const bool ok = fwrite(pcm.data(), sizeof(int16_t), pcm.size(), file) == pcm.size();
  return fclose(file) == 0 && ok;
}

double ThreadCpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// 16-bit samples into the library's [-1, 1] floats, and back.
void ToFloat(const int16_t* data, size_t n, float* out) {
  for (size_t i = 0; i < n; ++i)
    out[i] = data[i] / 32768.0f;
}

int16_t ToPcm(float v) {
  return static_cast<int16_t>(std::lround(std::clamp(v * 32768.0f, -32768.0f, 32767.0f)));
}

// One fresh run over the whole signal; `render` empty for noise
// suppression alone. Returns the CPU seconds, or a negative on an error.
double RunOnce(const std::string& mode, int rate, int setting, const std::vector<int16_t>& render,
               const std::vector<int16_t>& capture, std::vector<int16_t>* out) {
  webrtc::Config config;
  if (mode == "aec") {
    // The long filter, which covers the whole echo path; the true delay is
    // given, so the library's own delay search stays off (on, it lost the
    // echo at 48 kHz). Its suppression level stays at its default: lower
    // levels kept no more of the near end in double talk.
    config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
  }
  std::unique_ptr<webrtc::AudioProcessing> apm(webrtc::AudioProcessing::Create(config));
  if (!apm)
    return -1;
  if (mode == "aec") {
    if (apm->echo_cancellation()->Enable(true) != 0 ||
        apm->echo_cancellation()->enable_drift_compensation(false) != 0)
      return -1;
  } else {
    static const webrtc::NoiseSuppression::Level kLevels[] = {
        webrtc::NoiseSuppression::kLow, webrtc::NoiseSuppression::kModerate,
        webrtc::NoiseSuppression::kHigh, webrtc::NoiseSuppression::kVeryHigh};
    if (setting < 0 || setting > 3 || apm->noise_suppression()->set_level(kLevels[setting]) != 0 ||
        apm->noise_suppression()->Enable(true) != 0)
      return -1;
  }
  const size_t frame_size = static_cast<size_t>(rate / 100);
  out->assign(capture.size(), 0);
  // Its float interface: its 16-bit one takes no far end above 32 kHz.
  const webrtc::StreamConfig stream(rate, 1);
  std::vector<float> far(frame_size);
  std::vector<float> near(frame_size);
  float* far_channels[] = {far.data()};
  float* near_channels[] = {near.data()};
  const double start = ThreadCpuSeconds();
  for (size_t at = 0; at + frame_size <= capture.size(); at += frame_size) {
    if (!render.empty()) {
      ToFloat(render.data() + at, frame_size, far.data());
      if (const int error = apm->ProcessReverseStream(far_channels, stream, stream, far_channels);
          error != 0) {
        fprintf(stderr, "far end: error %d\n", error);
        return -1;
      }
      apm->set_stream_delay_ms(setting);
    }
    ToFloat(capture.data() + at, frame_size, near.data());
    if (const int error = apm->ProcessStream(near_channels, stream, stream, near_channels);
        error != 0) {
      fprintf(stderr, "near end: error %d\n", error);
      return -1;
    }
    for (size_t i = 0; i < frame_size; ++i)
      (*out)[at + i] = ToPcm(near[i]);
  }
  return ThreadCpuSeconds() - start;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const bool aec = mode == "aec";
  if (!(aec && argc == 8) && !(mode == "ns" && argc == 7)) {
    fprintf(stderr,
            "usage: %s aec RATE DELAY_MS RENDER CAPTURE OUT REPEATS\n"
            "       %s ns RATE LEVEL(0-3) CAPTURE OUT REPEATS\n",
            argv[0], argv[0]);
    return 2;
  }
  const int rate = atoi(argv[2]);
  const int setting = atoi(argv[3]);
  std::vector<int16_t> render;
  std::vector<int16_t> capture;
  int next = 4;
  if (aec && !ReadPcm(argv[next++], &render))
    return 1;
  if (!ReadPcm(argv[next++], &capture))
    return 1;
  const char* out_path = argv[next++];
  const int repeats = std::max(1, atoi(argv[next]));
  if (aec && render.size() != capture.size())
    return 1;

  std::vector<double> seconds;
  std::vector<int16_t> first;
  for (int i = 0; i < repeats; ++i) {
    std::vector<int16_t> out;
    const double s = RunOnce(mode, rate, setting, render, capture, &out);
    if (s < 0) {
      fprintf(stderr, "processing failed\n");
      return 1;
    }
    seconds.push_back(s);
    if (i == 0)
      first = std::move(out);
  }
  if (!WritePcm(out_path, first))
    return 1;
  std::sort(seconds.begin(), seconds.end());
  printf("%.9f\n", seconds[seconds.size() / 2]);
  return 0;
}
