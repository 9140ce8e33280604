/*
 * Writes playout blocks to a mono WAV file kept in step with the wall clock. Create opens the file
 * and fixes the start time, and each Render fills a long gap with silence before passing its block
 * on. The sample count and level are atomics, so they can be read while another thread renders.
 */
#include "demo_playout.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "demo_journal.h"

namespace zelk {
namespace demo {
namespace {

// Behind the wall clock by more than this, the file gets silence first.
constexpr int64_t kMaxLagSamples = AlignedPlayout::kRate / 20;

}  // namespace

std::unique_ptr<AlignedPlayout> AlignedPlayout::Create(const std::string& path,
                                                       int64_t start_epoch_ms,
                                                       std::string* error) {
  std::unique_ptr<webrtc::AudioRenderer> wav =
      webrtc::CreateWavFileRenderer(path, kRate, 1, error);
  if (!wav) return nullptr;
  return std::unique_ptr<AlignedPlayout>(new AlignedPlayout(std::move(wav), start_epoch_ms));
}

bool AlignedPlayout::Render(const int16_t* buffer, size_t samples_per_channel) {
  const int64_t due = (EpochMs() - start_epoch_ms_) * kRate / 1000;
  // The block's own length is taken off so that the block ends at the present: one second in with
  // nothing written, a 480-sample block gets 48000 - 480 = 47520 samples of silence first.
  int64_t lag = due - written_.load() - static_cast<int64_t>(samples_per_channel);
  if (lag > kMaxLagSamples) {
    std::vector<int16_t> silence(kRate / 100, 0);
    while (lag > 0) {
      const size_t n = static_cast<size_t>(std::min<int64_t>(lag, silence.size()));
      if (!wav_->Render(silence.data(), n)) return false;
      written_ += n;
      lag -= n;
    }
  }
  int peak = 0;
  for (size_t i = 0; i < samples_per_channel; ++i) peak = std::max(peak, std::abs(buffer[i]));
  level_ = peak * 100 / 32768;
  written_ += samples_per_channel;
  return wav_->Render(buffer, samples_per_channel);
}

}  // namespace demo
}  // namespace zelk
