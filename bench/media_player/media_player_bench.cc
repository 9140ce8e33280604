// CPU to read, decode and resample a 60 s 640x360 H.264 + 44.1 kHz AAC file
// to 48 kHz with the player's reader and playback source, pulled as fast as
// they go, against the ffmpeg command line doing the same work
// (`ffmpeg -threads 1 -i FILE -ar 48000 -f null -`) in the same run. The
// last line is ours / reference of the CPU time: lower is better, 1 is the
// same cost.

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "api/audio/audio_frame.h"
#include "bench/common/summary_reporter.h"
#include "benchmark/benchmark.h"
#include "modules/media_player/playback_audio_mixer_source.h"
#include "modules/media_player/read_file_stream.h"
#include "rtc_base/logging.h"

namespace {

// Both benchmarks call this, but the static local runs the lambda once, so the clip is encoded a
// single time and both sides work on the same file. It aborts if the directory or the clip can't
// be made, as there would be nothing to measure.
std::string MediaFile() {
  static const std::string path = [] {
    char tmpl[] = "/tmp/zelk_bench_media_XXXXXX";
    const char* dir = mkdtemp(tmpl);
    if (!dir) std::abort();
    const std::string file = std::string(dir) + "/movie.mp4";
    const std::string command =
        "ffmpeg -hide_banner -loglevel error -nostdin -y "
        "-f lavfi -i testsrc=size=640x360:rate=25:duration=60 "
        "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=60 "
        "-c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -ac 2 -shortest " +
        file;
    if (std::system(command.c_str()) != 0) std::abort();
    // Static because the atexit handler is a lambda without captures. It is constructed before the
    // handler is registered, so at exit the handler runs before this string is destroyed.
    static const std::string remove = "rm -rf '" + std::string(dir) + "'";
    std::atexit([] { std::system(remove.c_str()); });
    return file;
  }();
  return path;
}

// User plus system time. With RUSAGE_CHILDREN the kernel counts only children that have ended and
// been waited for; std::system waits, so the difference around one call is the cost of that
// command.
double CpuSeconds(int who) {
  rusage usage;
  getrusage(who, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Lets the playback source pull its samples straight from the reader. The reader is not owned and
// has to outlive this object.
class ReaderProvider : public zelk::MediaPlayerAudioProvider {
 public:
  explicit ReaderProvider(zelk::ReadFileStream* reader) : reader_(reader) {}
  int32_t ReadAudio(uint8_t** buffers, int samples) override {
    return reader_->ReadAudioData(buffers, samples);
  }
  bool IsFinished() override { return reader_->IsPlayFinished(); }

 private:
  zelk::ReadFileStream* const reader_;
};

class CountingSink : public rtc::VideoSinkInterface<webrtc::VideoFrame> {
 public:
  void OnFrame(const webrtc::VideoFrame&) override { ++frames; }
  int frames = 0;
};

void BM_MediaPlayerDecodeOurs(benchmark::State& state) {
  const std::string file = MediaFile();
  int frames = 0;
  for (auto _ : state) {
    // The clock starts before the reader is built, so opening the file counts as it does for
    // ffmpeg. MediaFile() has already run by now, which keeps encoding out of the figure.
    const double start = CpuSeconds(RUSAGE_SELF);
    zelk::ReadFileStream reader(0, 0);
    if (reader.Open(file) != 0) {
      state.SkipWithError("open failed");
      return;
    }
    CountingSink sink;
    reader.SetVideoSink(&sink);
    reader.SetPlayerState(3);
    ReaderProvider provider(&reader);
    zelk::PlaybackAudioMixerSource source(1, reader.GetSampleRate(), reader.GetChannels(),
                                          reader.GetSampleFormat(), 48000, false, &provider);
    webrtc::AudioFrame frame;
    // The 60 s clip needs about 6000 frames of 10 ms, so the cap of 200000 passes only ends a run
    // in which the reader never finishes.
    for (int pass = 0; pass < 200000 && !reader.IsPlayFinished(); ++pass) {
      reader.ReadFrame();
      reader.MaybeDeliverVideoFrame();
      // A frame that isn't normal does not end the loop by itself; the source must also report
      // that it is finished.
      if (source.GetAudioFrameWithInfo(48000, &frame) !=
          webrtc::AudioMixer::Source::AudioFrameInfo::kNormal && source.finished()) {
        break;
      }
    }
    frames = sink.frames;
    // Set before the reader and the source go out of scope, so tearing them down is not timed.
    state.SetIterationTime(CpuSeconds(RUSAGE_SELF) - start);
  }
  state.counters["video_frames"] = frames;
  // One item is one file, which makes the item rate files per CPU second.
  state.SetItemsProcessed(state.iterations());
}

void BM_MediaPlayerDecodeReference(benchmark::State& state) {
  const std::string command =
      "ffmpeg -hide_banner -loglevel error -nostdin -threads 1 -i " + MediaFile() +
      " -ar 48000 -f null -";
  for (auto _ : state) {
    const double start = CpuSeconds(RUSAGE_CHILDREN);
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("ffmpeg failed");
      return;
    }
    state.SetIterationTime(CpuSeconds(RUSAGE_CHILDREN) - start);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_MediaPlayerDecodeOurs)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MediaPlayerDecodeReference)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  rtc::LogMessage::LogToDebug(rtc::LS_NONE);
  benchmark::Initialize(&argc, argv);
  zelk::bench::SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Rates are files per CPU second; the ratio is of CPU seconds per file.
  const double ours = reporter.Rate("BM_MediaPlayerDecodeOurs");
  const double reference = reporter.Rate("BM_MediaPlayerDecodeReference");
  printf("CPU s per 60 s file (read, decode, resample to 48 kHz): ours %.3f, ffmpeg -threads 1 "
         "%.3f (lower is better)\n",
         ours > 0 ? 1 / ours : 0.0, reference > 0 ? 1 / reference : 0.0);
  // The rates go in swapped because cost is the inverse of rate: at 0.5 files per second for ours
  // and 1 for ffmpeg, the costs are 2 s and 1 s, and 1 / 0.5 gives the ratio 2.
  zelk::bench::PrintRatio("media_player_decode", reference, ours);
  return 0;
}
