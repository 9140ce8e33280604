// Capture-to-render latency and CPU per frame of video between two of our
// peer connections on loopback, for each encoder (VP8, H.264 by x264 and by
// OpenH264) at 640x360 and 1280x720, and frames delivered and freezes under
// 5% loss; against aiortc to aiortc (VP8, 640x360) in the same run. Each
// frame carries its number in the picture, read back where it is rendered.
// CPU is the whole process's (both peers) over the measured span, per
// frame rendered, on either side. Last line: our VP8 640x360 median latency
// over aiortc's (below 1: ours is quicker).

#include <json/json.h>
#include <time.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/call/call_factory_interface.h"
#include "api/task_queue/task_queue_factory.h"
#include "api/video_codecs/builtin_video_decoder_factory.h"
#include "api/video_codecs/builtin_video_encoder_factory.h"
#include "bench/video_latency/latency_sink.h"
#include "bench/video_latency/stamped_pattern_source.h"
#include "benchmark/benchmark.h"
#include "media/engine/media_engine.h"
#include "support/child_process.h"
#include "pc/test/media_peer_pair.h"
#include "rtc_base/ref_counted_object.h"
#include "rtc_base/ssl_init.h"
#include "system_wrappers/include/field_trial.h"

namespace {

constexpr int kFps = 30;
// Waited after the first rendered frame and before the measured span, so start-up stays out of the
// figures.
constexpr int kWarmupMs = 1000;
constexpr int kIdleMs = 300;
constexpr int kWindowMs = 3000;
// Loss is rare events: a longer span gives them a chance to show.
constexpr int kLossWindowMs = 5000;

// RunOurs and RunAiortc both take their span from here, so the two sides are measured equally
// long.
int WindowMs(int loss_percent) { return loss_percent > 0 ? kLossWindowMs : kWindowMs; }

struct Case {
  const char* name;
  const char* codec;   // "VP8" or "H264" (packetization mode 1)
  const char* trials;  // picks the H.264 encoder
  int width;
  int height;
  int loss_percent;
};

// Must outlive the benchmarks, which keep references to these rows. BM_OurVideoLatency finds the
// row for the last line by the name VP8/640x360; after a rename the ratio would print as nan.
const Case kCases[] = {
    {"VP8/640x360", "VP8", "", 640, 360, 0},
    {"x264/640x360", "H264", "Zelk-X264/Enabled/", 640, 360, 0},
    {"OpenH264/640x360", "H264", "", 640, 360, 0},
    {"VP8/1280x720", "VP8", "", 1280, 720, 0},
    {"x264/1280x720", "H264", "Zelk-X264/Enabled/", 1280, 720, 0},
    {"OpenH264/1280x720", "H264", "", 1280, 720, 0},
    {"VP8/640x360/loss5", "VP8", "", 640, 360, 5},
    {"x264/640x360/loss5", "H264", "Zelk-X264/Enabled/", 640, 360, 5},
};

bool Wanted(const webrtc::SdpVideoFormat& f, const std::string& codec) {
  if (f.name != codec) return false;
  if (codec != "H264") return true;
  auto it = f.parameters.find("packetization-mode");
  return it != f.parameters.end() && it->second == "1";
}

// Only the one codec, so negotiation has no choice.
class OneCodecEncoders : public webrtc::VideoEncoderFactory {
 public:
  explicit OneCodecEncoders(std::string codec)
      : codec_(std::move(codec)), base_(webrtc::CreateBuiltinVideoEncoderFactory()) {}
  // The filter sits in the list alone: CreateVideoEncoder passes on what it is given, since
  // negotiation picks from the listed formats.
  std::vector<webrtc::SdpVideoFormat> GetSupportedFormats() const override {
    std::vector<webrtc::SdpVideoFormat> out;
    for (const auto& f : base_->GetSupportedFormats())
      if (Wanted(f, codec_)) out.push_back(f);
    return out;
  }
  std::unique_ptr<webrtc::VideoEncoder> CreateVideoEncoder(const webrtc::SdpVideoFormat& f) override {
    return base_->CreateVideoEncoder(f);
  }

 private:
  const std::string codec_;
  std::unique_ptr<webrtc::VideoEncoderFactory> base_;
};

class OneCodecDecoders : public webrtc::VideoDecoderFactory {
 public:
  explicit OneCodecDecoders(std::string codec)
      : codec_(std::move(codec)), base_(webrtc::CreateBuiltinVideoDecoderFactory()) {}
  std::vector<webrtc::SdpVideoFormat> GetSupportedFormats() const override {
    std::vector<webrtc::SdpVideoFormat> out;
    for (const auto& f : base_->GetSupportedFormats())
      if (Wanted(f, codec_)) out.push_back(f);
    // Decoders may list H.264 without a mode: take the encoders' formats.
    if (out.empty()) out = OneCodecEncoders(codec_).GetSupportedFormats();
    return out;
  }
  std::unique_ptr<webrtc::VideoDecoder> CreateVideoDecoder(const webrtc::SdpVideoFormat& f) override {
    return base_->CreateVideoDecoder(f);
  }

 private:
  const std::string codec_;
  std::unique_ptr<webrtc::VideoDecoderFactory> base_;
};

// Receives one stats answer. The reports are copied, so that they can be read after the callback
// has returned, and done is set last under the same mutex, so whoever sees it also sees the full
// list.
class StatsCollector : public webrtc::StatsObserver {
 public:
  void OnComplete(const webrtc::StatsReports& reports) override {
    std::lock_guard<std::mutex> lock(mu);
    for (const webrtc::StatsReport* r : reports) got.push_back(*r);
    done = true;
  }
  std::mutex mu;
  bool done = false;
  std::vector<webrtc::StatsReport> got;
};

// Video bytes the first send report of `pc` counts, -1 when there is none.
int64_t VideoBytesSent(webrtc::PeerConnectionInterface* pc) {
  rtc::scoped_refptr<StatsCollector> stats(new rtc::RefCountedObject<StatsCollector>());
  if (!pc->GetStats(stats.get(), nullptr,
                    webrtc::PeerConnectionInterface::kStatsOutputLevelStandard)) {
    return -1;
  }
  // Polls the flag for up to 3 s; a late or absent answer becomes -1, which RunOurs takes as no
  // figure.
  if (!webrtc::test::WaitUntil(
          [&] {
            std::lock_guard<std::mutex> lock(stats->mu);
            return stats->done;
          },
          3000)) {
    return -1;
  }
  std::lock_guard<std::mutex> lock(stats->mu);
  for (const webrtc::StatsReport& r : stats->got) {
    const std::string* m = r.FindValue(webrtc::StatsValueName::kMediaType);
    const std::string* v = r.FindValue(webrtc::StatsValueName::kBytesSent);
    // The FindValue results are tested for null first because a report may lack either value. The
    // word send in the id tells the sending report from a receiving one.
    if (r.type == webrtc::StatsReport::kStatsReportTypeSsrc && m && *m == "video" && v &&
        r.id.find("send") != std::string::npos) {
      return std::stoll(*v);
    }
  }
  return -1;
}

// The same steady clock that the source and the sink stamp with, which lets RunOurs pass these
// times to Summarize.
double NowMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// A figure left at -1 was not measured: RunAiortc never fills packets_per_s or idle_cpu_ms_per_s,
// and kbps stays at -1 when the byte counts could not be read.
struct Result {
  bench::RenderSummary render;
  int captured = 0;
  double cpu_ms_per_frame = -1;
  double kbps = -1;  // video RTP bytes the sender counted, over the span
  double packets_per_s = -1;  // RTP packets the sender protected (ours only)
  double idle_cpu_ms_per_s = -1;  // connected, before any frame (ours only)
};

// Our VP8 640x360 result without loss, for the last line.
double g_ours_vp8_ms = -1;
std::vector<std::pair<std::string, Result>> g_results;

// Measures one case. It connects a peer pair, takes the idle CPU, starts the camera, waits for the
// first render and the warm-up, and then reads the counters at both ends of the window. Returns
// false with a reason in error when a step fails or no frame number could be read; figures in out
// may then be partly filled.
bool RunOurs(const Case& c, Result* out, std::string* error) {
  webrtc::field_trial::InitFieldTrialsFromString(c.trials);
  auto task_queues = webrtc::CreateDefaultTaskQueueFactory();
  auto calls = webrtc::CreateCallFactory();
  rtc::scoped_refptr<bench::StampedPatternSource> source(
      new rtc::RefCountedObject<bench::StampedPatternSource>(c.width, c.height, kFps));
  // The sink keeps a plain pointer to the source, so it is declared after the reference that holds
  // it and destroyed first.
  bench::LatencySink sink(source.get());
  cricket::MediaEngineDependencies deps;
  deps.task_queue_factory = task_queues.get();
  deps.video_encoder_factory = std::make_unique<OneCodecEncoders>(c.codec);
  deps.video_decoder_factory = std::make_unique<OneCodecDecoders>(c.codec);
  webrtc::test::MediaPeerPair::Options o;
  o.audio = false;
  o.video = true;
  o.call_factory = calls.get();
  o.task_queue_factory = task_queues.get();
  o.caller_video_source = source;
  bool ok = false;
  {
    // The pair lives in its own block: it is gone before the trials are reset, and before the
    // factories, the source reference and the sink declared above it.
    webrtc::test::MediaPeerPair pair(o, cricket::CreateMediaEngine(std::move(deps)));
    if (c.loss_percent > 0) {
      webrtc::BuiltInNetworkBehaviorConfig link;
      link.loss_percent = c.loss_percent;
      pair.caller()->InsertLinkSimulator(link, /*seed=*/3);
    }
    rtc::scoped_refptr<webrtc::VideoTrackInterface> track;
    if (!pair.Connect(15000)) {
      *error = "connect failed";
    } else if (!webrtc::test::WaitUntil(
                   [&] { return pair.callee_observer().RemoteTrack("video") != nullptr; }, 5000)) {
      *error = "no remote track";
    } else {
      track = static_cast<webrtc::VideoTrackInterface*>(
          pair.callee_observer().RemoteTrack("video").get());
      // Attached before the source starts, so the first frame is not missed; the wait for a render
      // below depends on it.
      track->GetSource()->AddOrUpdateSink(&sink, rtc::VideoSinkWants());
      // What the connected pair burns with no video, to read the per-frame
      // figure against; frames start only after it, as in the reference.
      const double idle_t0 = NowMs(), idle_cpu0 = CpuMs();
      std::this_thread::sleep_for(std::chrono::milliseconds(kIdleMs));
      // Scaled to a second: 6 ms of CPU over 300 ms gives 20.
      out->idle_cpu_ms_per_s = (CpuMs() - idle_cpu0) * 1000.0 / (NowMs() - idle_t0);
      source->Start();
      if (!webrtc::test::WaitUntil([&] { return sink.frames() > 0; }, 10000)) {
        *error = "nothing rendered";
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(kWarmupMs));
        // The stats round trip happens before t0 here and after t1 below, so its CPU time is not
        // charged to the frames.
        const int64_t bytes0 = VideoBytesSent(pair.caller_proxy());
        const uint64_t packets0 = pair.caller()->srtp_stats().rtp_sent;
        const double t0 = NowMs(), cpu0 = CpuMs();
        const int captured0 = source->frames_captured();
        std::this_thread::sleep_for(std::chrono::milliseconds(WindowMs(c.loss_percent)));
        const double t1 = NowMs(), cpu1 = CpuMs();
        const int64_t bytes1 = VideoBytesSent(pair.caller_proxy());
        out->packets_per_s = (pair.caller()->srtp_stats().rtp_sent - packets0) * 1000.0 / (t1 - t0);
        // Bits per millisecond equal kbit/s: 187500 bytes in 3000 ms are 500. A failed reading at
        // either end fails this test and leaves -1.
        if (bytes0 >= 0 && bytes1 >= bytes0) out->kbps = (bytes1 - bytes0) * 8.0 / (t1 - t0);
        out->captured = source->frames_captured() - captured0;
        out->render = sink.Summarize(t0, t1);
        // Unreadable pictures went through the same encoding and decoding, so they share the CPU
        // bill, but a run without a single readable one has no latency to report and fails.
        const int rendered = out->render.frames + out->render.unreadable;
        if (rendered > 0) out->cpu_ms_per_frame = (cpu1 - cpu0) / rendered;
        ok = out->render.frames > 0;
        if (!ok) *error = "no frame number read";
      }
      // The sink is a local of this function, so the track must let go of it before the return.
      track->GetSource()->RemoveSink(&sink);
    }
    // Reached on failures too. It joins the camera thread while the pair that takes its frames
    // still exists.
    source->Stop();
  }
  webrtc::field_trial::InitFieldTrialsFromString(nullptr);
  return ok;
}

void SetCounters(benchmark::State& state, const Result& r) {
  state.counters["latency_ms"] = r.render.median_latency_ms;
  state.counters["p90_ms"] = r.render.p90_latency_ms;
  state.counters["cpu_ms_per_frame"] = r.cpu_ms_per_frame;
  // 88 rendered of 90 captured gives 0.98. Frames captured just before the span and rendered
  // inside it can push this slightly above 1.
  state.counters["delivered"] = r.captured > 0
                                    ? static_cast<double>(r.render.frames + r.render.unreadable) / r.captured
                                    : 0;
  state.counters["freezes"] = r.render.freezes;
  state.counters["width"] = r.render.width;
  state.counters["kbps"] = r.kbps;
  state.counters["packets_per_s"] = r.packets_per_s;
  state.counters["idle_cpu_ms_per_s"] = r.idle_cpu_ms_per_s;
}

void BM_OurVideoLatency(benchmark::State& state, const Case& c) {
  for (auto _ : state) {
    Result r;
    std::string error;
    if (!RunOurs(c, &r, &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    SetCounters(state, r);
    // Manual time is in seconds, so a 45 ms median is passed as 0.045 and shows up as the
    // benchmark's time.
    state.SetIterationTime(r.render.median_latency_ms / 1000.0);
    g_results.emplace_back(std::string("ours ") + c.name, r);
    if (std::string(c.name) == "VP8/640x360") g_ours_vp8_ms = r.render.median_latency_ms;
  }
}

// Runs the reference as a child process that takes size, warm-up, span and loss as arguments and
// prints one line of JSON, awaited for up to 60 s. Keys absent from it fall back to 0 or -1.
// Returns false when the start, the line or the parse fails, or when no frame was read.
bool RunAiortc(int loss_percent, Result* out) {
  zelk::test::ChildProcess child;
  if (!child.Start({"/usr/bin/python3",
                    std::string(ZELK_SOURCE_DIR) + "/bench/video_latency/aiortc_video_latency.py",
                    "640", "360", std::to_string(kWarmupMs), std::to_string(WindowMs(loss_percent)),
                    std::to_string(loss_percent)})) {
    return false;
  }
  std::string line;
  if (!child.ReadLine(&line, 60000)) return false;
  Json::CharReaderBuilder b;
  std::unique_ptr<Json::CharReader> reader(b.newCharReader());
  Json::Value v;
  std::string errs;
  if (!reader->parse(line.data(), line.data() + line.size(), &v, &errs) || !v.isObject()) return false;
  out->render.frames = v.get("frames", 0).asInt();
  out->render.unreadable = v.get("unreadable", 0).asInt();
  out->render.median_latency_ms = v.get("median_latency_ms", -1).asDouble();
  out->render.p90_latency_ms = v.get("p90_latency_ms", -1).asDouble();
  out->render.freezes = v.get("freezes", 0).asInt();
  out->render.longest_gap_ms = v.get("longest_gap_ms", 0).asDouble();
  out->render.width = v.get("width", 0).asInt();
  out->render.height = v.get("height", 0).asInt();
  out->captured = v.get("captured", 0).asInt();
  out->cpu_ms_per_frame = v.get("cpu_ms_per_frame", -1).asDouble();
  out->kbps = v.get("kbps", -1).asDouble();
  return out->render.frames > 0;
}

}  // namespace

int main(int argc, char** argv) {
  rtc::InitializeSSL();
  for (const Case& c : kCases) {
    // The lambda refers to the array element, not to a loop copy, so it stays valid when the
    // benchmarks run later. One iteration is enough, since it is a whole call with its own
    // measured span.
    benchmark::RegisterBenchmark((std::string("BM_OurVideoLatency/") + c.name).c_str(),
                                 [&c](benchmark::State& s) { BM_OurVideoLatency(s, c); })
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();

  double reference = -1;
  // Runs after our benchmarks, so the two sides do not compete for the processor. A failed
  // reference is reported and skipped, and without the loss-free run reference stays at -1.
  for (int loss : {0, 5}) {
    Result r;
    if (!RunAiortc(loss, &r)) {
      printf("aiortc VP8/640x360%s: failed\n", loss ? "/loss5" : "");
      continue;
    }
    g_results.emplace_back(loss ? "aiortc VP8/640x360/loss5" : "aiortc VP8/640x360", r);
    if (loss == 0) reference = r.render.median_latency_ms;
  }
  printf("%-26s %9s %9s %9s %10s %8s %7s %9s\n", "run", "lat_ms", "p90_ms", "cpu_ms/f",
         "delivered", "freezes", "kbps", "received");
  for (const auto& [name, r] : g_results) {
    const int rendered = r.render.frames + r.render.unreadable;
    printf("%-26s %9.1f %9.1f %9.2f %5d/%-4d %8d %7.0f %4dx%d\n", name.c_str(),
           r.render.median_latency_ms, r.render.p90_latency_ms, r.cpu_ms_per_frame, rendered,
           r.captured, r.render.freezes, r.kbps, r.render.width, r.render.height);
  }
  // Both medians must be positive: a filter on the command line or a failed run leaves one at -1,
  // and the line then says nan. 40 ms against 50 ms gives 0.80.
  if (g_ours_vp8_ms > 0 && reference > 0) {
    printf("video_latency: ours/reference = %.2f\n", g_ours_vp8_ms / reference);
  } else {
    printf("video_latency: ours/reference = nan\n");
  }
  return 0;
}
