/*
 * Runs the audio processing in a separate program and exchanges samples with it through files.
 * Each call writes its input as 16-bit PCM into a fresh temporary directory, passes paths and
 * settings on the command line, takes the CPU seconds from the program's standard output and reads
 * the processed samples back. A failed step makes the call return false, and the directory is
 * removed when the call returns.
 */
#include "bench/common/apm_reference.h"

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <string>

namespace zelk {
namespace bench {
namespace {

// Headerless samples in the machine's byte order. Clamping comes before the cast, so 40000.0 is
// stored as 32767 and does not wrap.
bool WritePcm(const std::string& path, const std::vector<float>& x) {
  std::vector<int16_t> pcm(x.size());
  for (size_t i = 0; i < x.size(); ++i)
    pcm[i] = static_cast<int16_t>(std::lround(std::clamp(x[i], -32768.0f, 32767.0f)));
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr)
    return false;
  const bool ok = fwrite(pcm.data(), sizeof(int16_t), pcm.size(), file) == pcm.size();
  // fclose flushes what is still buffered, so its result counts too; it comes first so that the
  // file is closed even after a short write.
  return fclose(file) == 0 && ok;
}

// Fewer than n samples is a failure, though `out` is still filled, with zeros for what was
// missing.
bool ReadPcm(const std::string& path, size_t n, std::vector<float>* out) {
  std::vector<int16_t> pcm(n);
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr)
    return false;
  const bool ok = fread(pcm.data(), sizeof(int16_t), n, file) == n;
  fclose(file);
  out->assign(pcm.begin(), pcm.end());
  return ok;
}

// Runs the program with `args` (file names in `dir`, which hold no spaces)
// and reads the CPU seconds it prints.
bool RunProgram(const std::string& args, double* cpu_seconds) {
  const std::string command = std::string(ZELK_APM_REFERENCE_PATH) + " " + args;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr)
    return false;
  double seconds = -1;
  const bool read = fscanf(pipe, "%lf", &seconds) == 1;
  // pclose comes first, so the program is waited for whatever it printed. `cpu_seconds` is written
  // only once the exit status and the number are both good.
  return pclose(pipe) == 0 && read && seconds >= 0 && (*cpu_seconds = seconds, true);
}

// An empty path means mkdtemp failed; the destructor then removes nothing.
class TempDir {
 public:
  TempDir() {
    std::string dir = (std::filesystem::temp_directory_path() / "apm_reference_XXXXXX").string();
    if (mkdtemp(dir.data()) != nullptr)
      path_ = dir;
  }
  ~TempDir() {
    if (!path_.empty())
      std::filesystem::remove_all(path_);
  }
  bool ok() const { return !path_.empty(); }
  std::string operator/(const char* name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace

bool ApmCancelEcho(int rate, int delay_ms, const std::vector<float>& render,
                   const std::vector<float>& capture, int repeats, std::vector<float>* out,
                   double* cpu_seconds) {
  TempDir dir;
  if (!dir.ok() || !WritePcm(dir / "render", render) || !WritePcm(dir / "capture", capture))
    return false;
  const std::string args = "aec " + std::to_string(rate) + " " + std::to_string(delay_ms) + " " +
                           (dir / "render") + " " + (dir / "capture") + " " + (dir / "out") + " " +
                           std::to_string(repeats);
  return RunProgram(args, cpu_seconds) && ReadPcm(dir / "out", capture.size(), out);
}

bool ApmSuppressNoise(int rate, int level, const std::vector<float>& capture, int repeats,
                      std::vector<float>* out, double* cpu_seconds) {
  TempDir dir;
  if (!dir.ok() || !WritePcm(dir / "capture", capture))
    return false;
  const std::string args = "ns " + std::to_string(rate) + " " + std::to_string(level) + " " +
                           (dir / "capture") + " " + (dir / "out") + " " + std::to_string(repeats);
  return RunProgram(args, cpu_seconds) && ReadPcm(dir / "out", capture.size(), out);
}

}  // namespace bench
}  // namespace zelk
