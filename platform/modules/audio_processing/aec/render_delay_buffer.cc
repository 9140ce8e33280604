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
  // A render burst after a stall: the blocks belong where capture found
  // none and took silence instead.
  while (!stand_ins_.empty() && queue_.size() >= std::min(kSteadyLevelBlocks, max_queued_blocks_)) {
    if (FillStandIn(block))
      return;
  }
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
    // The alignment starts over; old stand-ins no longer say where a
    // late block belongs.
    stand_ins_.clear();
  }
  queue_.push_back(block);
}

bool RenderDelayBuffer::FillStandIn(const AecBlock& block) {
  const uint64_t back = pushes_ - stand_ins_.front();
  stand_ins_.pop_front();
  if (back >= history_.size() - 1)
    return false;
  const size_t index = (head_ + history_.size() - back) % history_.size();
  history_[index] = block;
  UpdateSpectrum(index);
  if (back > 0)
    UpdateSpectrum((index + 1) % history_.size());
  return true;
}

void RenderDelayBuffer::TrimPersistentSurplus() {
  const size_t steady = std::min(kSteadyLevelBlocks, max_queued_blocks_);
  if (queue_.size() <= steady) {
    level_blocks_ = 0;
    return;
  }
  // A run of capture blocks that all found the queue above the steady
  // level, with the lowest level of the run.
  lowest_level_ = level_blocks_ == 0 ? queue_.size() : std::min(lowest_level_, queue_.size());
  if (++level_blocks_ < kLevelWindowBlocks)
    return;
  for (size_t excess = lowest_level_ - steady; excess > 0 && !queue_.empty(); --excess) {
    PushHistory(queue_.front());
    queue_.pop_front();
    ++pending_history_blocks_;
  }
  level_blocks_ = 0;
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
  if (render_started_ && !events.overrun)
    TrimPersistentSurplus();
  events.new_blocks = pending_history_blocks_ + 1;
  pending_history_blocks_ = 0;
  if (queue_.empty()) {
    events.underrun = render_started_;
    AecBlock silence;
    silence.fill(0.0f);
    PushHistory(silence);
    if (render_started_) {
      stand_ins_.push_back(pushes_);
      // Only those the history still holds can be filled.
      while (stand_ins_.size() > history_.size())
        stand_ins_.pop_front();
    }
    return events;
  }
  PushHistory(queue_.front());
  queue_.pop_front();
  return events;
}

void RenderDelayBuffer::PushHistory(const AecBlock& block) {
  head_ = (head_ + 1) % history_.size();
  history_[head_] = block;
  ++pushes_;
  UpdateSpectrum(head_);
}

void RenderDelayBuffer::UpdateSpectrum(size_t index) {
  const size_t previous = (index + history_.size() - 1) % history_.size();
  std::array<float, kAecFftSize> frame;
  std::copy(history_[previous].begin(), history_[previous].end(), frame.begin());
  std::copy(history_[index].begin(), history_[index].end(), frame.begin() + kAecBlockSize);
  fft_.Forward(frame, &spectra_[index]);
  spectra_[index].Power(&powers_[index]);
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
