/*
 * Generates test clips with ffmpeg and records what a player sends out, so that a test can check
 * it. The player's threads call the observer and the sink, which append to vectors under a lock,
 * while the test thread polls copies of those vectors through WaitFor. PullingAudioState runs its
 * own thread that pulls audio from the registered sources. Frames and pulls are both stamped with
 * SteadyMs, and this shared clock lets AvSyncWorstMs compare picture and sound.
 */
#include "modules/media_player/media_player_test_util.h"

#include <unistd.h>

#include <cstdlib>
#include <cstdio>
#include <mutex>

#include "api/audio/audio_frame.h"
#include "api/video/i420_buffer.h"

namespace zelk {
namespace test {
namespace {

// Ends in a space because arguments are appended directly. -nostdin keeps ffmpeg from reading the
// test's terminal, and -y stops it from asking before it overwrites a file.
const char kQuiet[] = "ffmpeg -hide_banner -loglevel error -nostdin -y ";

std::string MakeMedia() {
  char tmpl[] = "/tmp/zelk_media_XXXXXX";
  const char* dir = mkdtemp(tmpl);
  if (!dir) std::abort();
  const std::string d = dir;
  const std::string q = kQuiet;
  // Left open after "sample_rate=", so each use must continue with the rate and then ":duration=",
  // as in "48000:duration=1".
  const std::string tone = " -f lavfi -i sine=frequency=1000:sample_rate=";
  const std::string commands[] = {
      // Audio only.
      q + tone + "48000:duration=1 -ac 1 -c:a pcm_s16le " + d + "/tone.wav",
      q + tone + "96000:duration=1 -ac 1 -c:a pcm_s16le " + d + "/tone96.wav",
      q + tone + "44100:duration=1 -ac 2 -c:a libmp3lame " + d + "/tone.mp3",
      q + tone + "48000:duration=0.6 -ac 1 -c:a mp2 " + d + "/short.mp2",
      // Decoded frames of 8192 samples, more than the whole FIFO holds.
      q + tone + "8000:duration=2 -ac 1 -c:a flac -frame_size 8192 " + d + "/bigframes.mkv",
      // Audio and video in the usual codecs and containers.
      q + "-f lavfi -i testsrc=size=320x240:rate=25:duration=2" + tone +
          "44100:duration=2 -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest " + d + "/av.mp4",
      q + "-f lavfi -i testsrc=size=320x240:rate=25:duration=1" + tone +
          "48000:duration=1 -c:v mpeg4 -c:a mp2 -shortest " + d + "/av.mkv",
      // Video only, odd sizes, full chroma.
      q + "-f lavfi -i testsrc=size=320x240:rate=25:duration=1 -c:v libx264 -pix_fmt yuv420p " +
          d + "/video.mp4",
      q + "-f lavfi -i color=c=0x3366cc:size=322x242:rate=25:duration=1 "
          "-vf scale=321:241,format=yuv420p -c:v mpeg4 " +
          d + "/odd.mkv",
      q + "-f lavfi -i color=c=0x3366cc:size=322x242:rate=25:duration=1 -c:v libx264 -pix_fmt "
          "yuv444p " +
          d + "/yuv444.mkv",
      // Two clips of different sizes one after the other.
      q + "-f lavfi -i testsrc=size=320x240:rate=25:duration=1 -c:v mpeg2video " + d + "/a.ts",
      q + "-f lavfi -i testsrc=size=640x480:rate=25:duration=1 -c:v mpeg2video " + d + "/b.ts",
      "cat " + d + "/a.ts " + d + "/b.ts > " + d + "/change.ts",
      // A network stream: 3 s of TS with audio.
      q + "-f lavfi -i testsrc=size=320x240:rate=25:duration=3" + tone +
          "48000:duration=3 -c:v mpeg2video -c:a mp2 -shortest " + d + "/net.ts",
      // The same, 6 s: long enough that several buffer reports (one a second)
      // follow a stall's end before the stream does.
      q + "-f lavfi -i testsrc=size=320x240:rate=25:duration=6" + tone +
          "48000:duration=6 -c:v mpeg2video -c:a mp2 -shortest " + d + "/net6.ts",
      // A white frame and a tone burst at the start of every second.
      q + "-f lavfi -i color=c=black:size=320x240:rate=25:duration=4 "
          "-f lavfi -i aevalsrc='if(lt(mod(t\\,1)\\,0.06)\\,0.5*sin(2*PI*1000*t)\\,0)':s=48000:d=4 "
          "-vf drawbox=c=white:t=fill:enable='lt(mod(t\\,1)\\,0.04)' -c:v mpeg4 -q:v 3 "
          "-c:a pcm_s16le -shortest " +
          d + "/sync.mkv",
      "echo not media > " + d + "/text.mp4",
  };
  // Runs strictly in array order, since the cat that builds change.ts needs a.ts and b.ts to exist
  // already. The first failure aborts the whole program, so no test runs on a partial set of
  // clips. An abort skips destructors, which leaves the folder behind for inspection.
  for (const std::string& c : commands) {
    if (!Run(c)) {
      std::fprintf(stderr, "media generation failed: %s\n", c.c_str());
      std::abort();
    }
  }
  return d;
}

}  // namespace

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

// The generated media go with the program.
struct MediaDir {
  MediaDir() : path(MakeMedia()) {}
  ~MediaDir() { Run("rm -rf '" + path + "'"); }
  const std::string path;
};

std::string MediaPath(const std::string& name) {
  // The first call generates every clip and so takes much longer than later ones, which only join
  // strings. Initialization of a local static is thread-safe: concurrent first callers wait for
  // the one set. The folder is removed at normal program exit.
  static const MediaDir dir;
  return dir.path + "/" + name;
}

// Runs `done` on the calling thread and holds no lock itself, so the predicate may take the
// recorders' locks.
bool WaitFor(const std::function<bool()>& done, int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // One last check catches a condition that came true during the final sleep. It also means that a
  // timeout of 0 still tests once.
  return done();
}

void RecordingObserver::OnPlayerStateChanged(int32_t, int32_t state, int32_t reason,
                                             const std::string& message) {
  std::lock_guard<std::mutex> lock(lock_);
  states_.push_back({state, reason, message});
}

void RecordingObserver::OnPlayProgress(int32_t, int64_t position_ms, int64_t) {
  std::lock_guard<std::mutex> lock(lock_);
  progress_.push_back(position_ms);
}

void RecordingObserver::OnPlayBufferUpdated(int32_t, int64_t buffered_ms) {
  std::lock_guard<std::mutex> lock(lock_);
  buffers_.push_back(buffered_ms);
}

void RecordingObserver::OnPlayerEvent(int32_t, int32_t event, int64_t value,
                                      const std::string&) {
  std::lock_guard<std::mutex> lock(lock_);
  events_.push_back({event, value});
}

void RecordingObserver::OnStreamInfo(int32_t, const webrtc::ZELKCoreMediaPlayerStreamInfo&) {
  std::lock_guard<std::mutex> lock(lock_);
  ++stream_infos_;
}

// Returns a copy made under the lock, so a test can iterate over it while reports keep arriving.
// The other getters do the same.
std::vector<StateReport> RecordingObserver::states() {
  std::lock_guard<std::mutex> lock(lock_);
  return states_;
}

std::vector<int32_t> RecordingObserver::state_values() {
  std::lock_guard<std::mutex> lock(lock_);
  std::vector<int32_t> v;
  for (const auto& s : states_) v.push_back(s.state);
  return v;
}

std::vector<std::pair<int32_t, int64_t>> RecordingObserver::events() {
  std::lock_guard<std::mutex> lock(lock_);
  return events_;
}

std::vector<int64_t> RecordingObserver::progress() {
  std::lock_guard<std::mutex> lock(lock_);
  return progress_;
}

std::vector<int64_t> RecordingObserver::buffers() {
  std::lock_guard<std::mutex> lock(lock_);
  return buffers_;
}

int RecordingObserver::stream_infos() {
  std::lock_guard<std::mutex> lock(lock_);
  return stream_infos_;
}

// Counts over the whole history, which is never cleared, so a state reported before the call
// counts too. With states 3, 4, 3 recorded, waiting for 3 with nth = 2 returns at once, while nth
// = 3 waits for another report.
bool RecordingObserver::WaitForState(int32_t state, int timeout_ms, size_t nth) {
  return WaitFor(
      [&] {
        size_t n = 0;
        for (int32_t s : state_values()) n += s == state;
        return n >= nth;
      },
      timeout_ms);
}

// Matches the event code alone, ignoring its value, and is also satisfied by an event recorded
// before the call.
bool RecordingObserver::WaitForEvent(int32_t event, int timeout_ms) {
  return WaitFor(
      [&] {
        for (const auto& e : events())
          if (e.first == event) return true;
        return false;
      },
      timeout_ms);
}

void RecordingSink::OnFrame(const webrtc::VideoFrame& frame) {
  auto buffer = frame.video_frame_buffer()->ToI420();
  const int w = buffer->width();
  const int h = buffer->height();
  // Chroma planes are half size rounded up: a 321x241 frame has 161x121 chroma samples. Plain w /
  // 2 would miss the last column and row of odd sizes.
  const int cw = (w + 1) / 2;
  const int ch = (h + 1) / 2;
  SeenFrame seen;
  seen.width = w;
  seen.height = h;
  seen.u_first = buffer->DataU()[0];
  // Rows are StrideU() bytes apart, which may be more than cw. For 321x241 this reads row 120,
  // column 160.
  seen.u_last = buffer->DataU()[(ch - 1) * buffer->StrideU() + cw - 1];
  seen.v_first = buffer->DataV()[0];
  seen.v_last = buffer->DataV()[(ch - 1) * buffer->StrideV() + cw - 1];
  seen.y_center = buffer->DataY()[(h / 2) * buffer->StrideY() + w / 2];
  seen.at_ms = SteadyMs();
  {
    std::lock_guard<std::mutex> lock(lock_);
    frames_.push_back(seen);
  }
  // exchange makes the block one-shot: later frames read 0 and pass through. The sleep comes after
  // the frame is stored and the lock released, so frames() and count() still answer while the
  // delivering thread is held up.
  const int block = block_ms_.exchange(0);
  if (block > 0) std::this_thread::sleep_for(std::chrono::milliseconds(block));
}

std::vector<SeenFrame> RecordingSink::frames() {
  std::lock_guard<std::mutex> lock(lock_);
  return frames_;
}

size_t RecordingSink::count() {
  std::lock_guard<std::mutex> lock(lock_);
  return frames_.size();
}

PullingAudioState::PullingAudioState() {
  thread_ = std::thread([this] {
    webrtc::AudioFrame frame;
    while (running_) {
      {
        // Held for the whole round of pulls, so once RemoveAudioPlayerSource returns, the thread
        // no longer uses that source and its owner may destroy it.
        std::lock_guard<std::mutex> lock(lock_);
        for (auto* source : sources_) {
          if (source->GetAudioFrameWithInfo(48000, &frame) ==
              webrtc::AudioMixer::Source::AudioFrameInfo::kNormal) {
            ++normal_frames_;
            const int16_t* d = frame.data();
            int frame_peak = 0;
            // Covers the samples of all channels. d[i] is promoted to int before abs, so -32768
            // gives 32768 without overflow.
            for (size_t i = 0; i < frame.total_samples(); ++i)
              frame_peak = std::max(frame_peak, std::abs(d[i]));
            peak_ = std::max(peak_.load(), frame_peak);
            pulls_.push_back({SteadyMs(), frame_peak});
          }
        }
      }
      // Sleeps with the lock released, which lets sources be added or removed between rounds.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
}

// The thread uses the members, so it must be joined before they are destroyed. The wait is at most
// the current round plus one sleep.
PullingAudioState::~PullingAudioState() {
  running_ = false;
  thread_.join();
}

// Keeps a raw pointer without owning it. Adding the same source twice has no effect, as sources_
// is a set.
void PullingAudioState::AddAudioPlayerSource(webrtc::AudioMixer::Source* source) {
  std::lock_guard<std::mutex> lock(lock_);
  sources_.insert(source);
}

void PullingAudioState::RemoveAudioPlayerSource(webrtc::AudioMixer::Source* source) {
  std::lock_guard<std::mutex> lock(lock_);
  sources_.erase(source);
}

std::vector<std::pair<int64_t, int>> PullingAudioState::pulls() {
  std::lock_guard<std::mutex> lock(lock_);
  return pulls_;
}

// Reduces both recordings to onsets, the moments when white or loud begins, then pairs each burst
// with its nearest white onset. With white at 1000 and 2000 and bursts at 1030 and 1990, the gaps
// are 30 and 10, so the result is 30 from 2 pairs.
int64_t AvSyncWorstMs(const std::vector<SeenFrame>& frames,
                      const std::vector<std::pair<int64_t, int>>& pulls, size_t min_pairs,
                      size_t* pairs) {
  std::vector<int64_t> white, burst;
  bool was_white = false;
  for (const auto& f : frames) {
    const bool is_white = f.y_center > 180;
    if (is_white && !was_white) white.push_back(f.at_ms);
    was_white = is_white;
  }
  bool was_loud = false;
  for (const auto& p : pulls) {
    // A burst spans several pulls, and only the first one above the threshold counts. The 0.5
    // amplitude tone of sync.mkv peaks near 16000, well clear of 4000.
    const bool loud = p.second > 4000;
    if (loud && !was_loud) burst.push_back(p.first);
    was_loud = loud;
  }
  int64_t worst = 0;
  size_t n = 0;
  for (int64_t b : burst) {
    // Stays at INT64_MAX when no white onset was seen, so the burst is then skipped by the 500 ms
    // limit.
    int64_t best = INT64_MAX;
    for (int64_t w : white) best = std::min<int64_t>(best, w > b ? w - b : b - w);
    if (best > 500) continue;  // no frame near it: not a pair
    worst = std::max(worst, best);
    ++n;
  }
  // Written even when the result is -1, so a caller can see how many pairs were found.
  if (pairs) *pairs = n;
  return n >= min_pairs ? worst : -1;
}

size_t PullingAudioState::player_sources() {
  std::lock_guard<std::mutex> lock(lock_);
  return sources_.size();
}

}  // namespace test
}  // namespace zelk
