#include "modules/audio_processing/aec/render_delay_buffer.h"

#include <algorithm>

#include "rtc_base/checks.h"

namespace webrtc {

RenderDelayBuffer::RenderDelayBuffer(size_t max_queued_blocks, size_t history_blocks)
    : max_queued_blocks_(std::max<size_t>(1, max_queued_blocks)),
      history_(std::max<size_t>(2, history_blocks)),
      spectra_(history_.size()),
      powers_(history_.size()) {
  for (AecBlock& b : history_)
    b.fill(0.0f);
  for (AecBinArray& p : powers_)
    p.fill(0.0f);
}

void RenderDelayBuffer::Insert(const AecBlock& block) {
  render_started_ = true;
  if (queue_.size() >= max_queued_blocks_) {
    // Capture has not kept up. Everything queued passes into the history
    // unread, so that capture resumes at the newest render: the echo can
    // then only lag it, which the delay estimator finds; a queue left full
    // would overrun again with every render call.
    pending_history_blocks_ += queue_.size();
    while (!queue_.empty()) {
      PushHistory(queue_.front());
      queue_.pop_front();
    }
    overrun_pending_ = true;
  }
  queue_.push_back(block);
}

RenderDelayBuffer::CaptureEvents RenderDelayBuffer::PrepareCaptureProcessing() {
  CaptureEvents events;
  events.overrun = overrun_pending_;
  overrun_pending_ = false;
  if (events.overrun) {
    // Resume at the newest render: what the burst left queued goes into
    // the history too.
    while (queue_.size() > 1) {
      PushHistory(queue_.front());
      queue_.pop_front();
      ++pending_history_blocks_;
    }
  }
  events.new_blocks = pending_history_blocks_ + 1;
  pending_history_blocks_ = 0;
  if (queue_.empty()) {
    events.underrun = render_started_;
    AecBlock silence;
    silence.fill(0.0f);
    PushHistory(silence);
    return events;
  }
  PushHistory(queue_.front());
  queue_.pop_front();
  return events;
}

void RenderDelayBuffer::PushHistory(const AecBlock& block) {
  const size_t previous = head_;
  head_ = (head_ + 1) % history_.size();
  history_[head_] = block;
  std::array<float, kAecFftSize> frame;
  std::copy(history_[previous].begin(), history_[previous].end(), frame.begin());
  std::copy(block.begin(), block.end(), frame.begin() + kAecBlockSize);
  fft_.Forward(frame, &spectra_[head_]);
  spectra_[head_].Power(&powers_[head_]);
}

const AecBlock& RenderDelayBuffer::Block(size_t back) const {
  static const AecBlock kSilence{};
  if (back >= history_.size())
    return kSilence;
  return history_[(head_ + history_.size() - back) % history_.size()];
}

const AecSpectrum& RenderDelayBuffer::Spectrum(size_t back) const {
  static const AecSpectrum kSilence{};
  if (back >= spectra_.size())
    return kSilence;
  return spectra_[(head_ + spectra_.size() - back) % spectra_.size()];
}

const AecBinArray& RenderDelayBuffer::SpectrumPower(size_t back) const {
  static const AecBinArray kSilence{};
  if (back >= powers_.size())
    return kSilence;
  return powers_[(head_ + powers_.size() - back) % powers_.size()];
}

}  // namespace webrtc
