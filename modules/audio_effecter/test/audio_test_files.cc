/*
 * Creates test audio with the ffmpeg command line, decodes it back for reference and measures
 * samples. Files go to one folder per process, made on first use and removed at exit, so the tests
 * of one run share them and parallel runs stay apart.
 */
#include "modules/audio_effecter/test/audio_test_files.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace zelk {
namespace test {
namespace {

// The files of this process, removed when it ends.
struct FilesFolder {
  FilesFolder() {
    const char* tmp = std::getenv("TMPDIR");
    path = std::string(tmp ? tmp : "/tmp") + "/zelk_audio_effecter_" +
           std::to_string(static_cast<long>(getpid()));
    mkdir(path.c_str(), 0700);
  }
  ~FilesFolder() { std::system(("rm -rf \"" + path + "\"").c_str()); }
  std::string path;
};

std::string Folder() {
  static FilesFolder folder;
  return folder.path;
}

}  // namespace

std::string MakeAudioFile(const std::string& name, const std::string& lavfi,
                          const std::string& output_options) {
  const std::string path = Folder() + "/" + name;
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return path;
  const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i \"" +
                          lavfi + "\" " + output_options + " \"" + path + "\"";
  if (std::system(cmd.c_str()) != 0) return "";
  return path;
}

std::vector<int16_t> DecodeToPcm(const std::string& path, int rate, int channels) {
  const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -i \"" + path +
                          "\" -f s16le -acodec pcm_s16le -ar " + std::to_string(rate) + " -ac " +
                          std::to_string(channels) + " -";
  std::vector<int16_t> out;
  // The samples come raw over ffmpeg's standard output, with no header to skip.
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return out;
  int16_t buf[4096];
  size_t n;
  while ((n = fread(buf, sizeof(int16_t), 4096, pipe)) > 0) out.insert(out.end(), buf, buf + n);
  pclose(pipe);
  return out;
}

double ToneFrequency(const int16_t* samples, size_t count, int rate, int channels) {
  size_t frames = count / channels;
  int crossings = 0;
  size_t first = 0, last = 0;
  for (size_t i = 1; i < frames; ++i) {
    const int a = samples[(i - 1) * channels], b = samples[i * channels];
    // Only rises through zero on the first channel count, which gives one per cycle.
    if (a < 0 && b >= 0) {
      if (crossings == 0) first = i;
      last = i;
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  // n rises span n - 1 cycles: 11 rises over 480 frames at 48000 Hz give 10 * 48000 / 480 = 1000
  // Hz. Needing two rises also keeps the divisor above zero.
  return (crossings - 1) * static_cast<double>(rate) / static_cast<double>(last - first);
}

double Rms(const int16_t* samples, size_t count) {
  if (count == 0) return 0;
  double sum = 0;
  // Summed as double: three full-scale squares of about 1.07e9 already exceed a 32-bit int.
  for (size_t i = 0; i < count; ++i) sum += static_cast<double>(samples[i]) * samples[i];
  return std::sqrt(sum / count);
}

}  // namespace test
}  // namespace zelk
