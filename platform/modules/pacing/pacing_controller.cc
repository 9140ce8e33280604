#include "modules/pacing/pacing_controller.h"

#include <algorithm>
#include <utility>

#include "rtc_base/logging.h"
#include "rtc_base/time_utils.h"
#include "system_wrappers/field_trial.h"

namespace webrtc {
namespace {

// However late the queue is, it is spread over at least this long, so a
// queue that waited out a pause does not leave in one burst.
constexpr int64_t kMinDrainTimeMs = 50;

}  // namespace

PacingController::PacingController(PacketSender* packet_sender)
    : packet_sender_(packet_sender),
      pad_in_silence_(field_trial::IsEnabled(kPadInSilenceTrial)),
      last_process_time_ms_(rtc::TimeMillis()),
      last_send_time_ms_(rtc::TimeMillis()) {}

PacingController::Priority PacingController::PriorityOf(const RtpPacketToSend& packet) {
  switch (packet.packet_type().value_or(RtpPacketMediaType::kVideo)) {
    case RtpPacketMediaType::kAudio:
      return kAudio;
    case RtpPacketMediaType::kRetransmission:
      return kRetransmission;
    default:
      return kVideo;
  }
}

void PacingController::EnqueuePacket(std::unique_ptr<RtpPacketToSend> packet) {
  if (packet == nullptr)
    return;
  queue_bytes_ += static_cast<int64_t>(packet->size());
  const Priority priority = PriorityOf(*packet);
  queues_[priority].push_back({std::move(packet), rtc::TimeMillis()});
}

void PacingController::SetPacingRates(int64_t pacing_rate_bps, int64_t padding_rate_bps) {
  pacing_rate_bps_ = std::max<int64_t>(pacing_rate_bps, 0);
  padding_rate_bps_ = std::clamp<int64_t>(padding_rate_bps, 0, pacing_rate_bps_);
  media_rate_bps_ = pacing_rate_bps_;
  media_budget_.set_target_rate_kbps(pacing_rate_bps_ / 1000);
  padding_budget_.set_target_rate_kbps(padding_rate_bps_ / 1000);
}

void PacingController::Pause() {
  paused_ = true;
}

void PacingController::Resume() {
  paused_ = false;
}

void PacingController::SetCongestionWindow(std::optional<int64_t> congestion_window_bytes) {
  congestion_window_bytes_ = congestion_window_bytes;
}

void PacingController::UpdateOutstandingData(int64_t outstanding_bytes) {
  outstanding_bytes_ = std::max<int64_t>(outstanding_bytes, 0);
}

bool PacingController::Congested() const {
  return congestion_window_bytes_ && outstanding_bytes_ >= *congestion_window_bytes_;
}

size_t PacingController::QueueSizePackets() const {
  size_t count = 0;
  for (const auto& queue : queues_)
    count += queue.size();
  return count;
}

int64_t PacingController::ExpectedQueueTimeMs() const {
  if (pacing_rate_bps_ <= 0)
    return 0;
  return queue_bytes_ * 8 * 1000 / pacing_rate_bps_;
}

int64_t PacingController::NextSendTime() const {
  if (paused_ || Congested())
    return last_process_time_ms_ + kPausedProcessIntervalMs;
  if (!queues_[kAudio].empty())
    return last_process_time_ms_;  // audio does not wait for budget
  const bool padding = padding_rate_bps_ > 0 && (media_has_been_sent_ || pad_in_silence_);
  if (QueueSizePackets() > 0 || padding)
    return last_process_time_ms_ + kProcessIntervalMs;
  return last_process_time_ms_ + kPausedProcessIntervalMs;
}

std::unique_ptr<RtpPacketToSend> PacingController::PopNext(bool* is_audio) {
  for (size_t p = 0; p < kNumPriorities; ++p) {
    if (queues_[p].empty())
      continue;
    std::unique_ptr<RtpPacketToSend> packet = std::move(queues_[p].front().packet);
    queues_[p].pop_front();
    queue_bytes_ -= static_cast<int64_t>(packet->size());
    *is_audio = p == kAudio;
    return packet;
  }
  return nullptr;
}

void PacingController::OnPacketSent(size_t bytes, bool is_padding, int64_t now_ms) {
  media_budget_.UseBudget(bytes);
  padding_budget_.UseBudget(bytes);
  if (congestion_window_bytes_)
    outstanding_bytes_ += static_cast<int64_t>(bytes);
  if (!is_padding)
    media_has_been_sent_ = true;
  last_send_time_ms_ = now_ms;
}

void PacingController::SendOne(std::unique_ptr<RtpPacketToSend> packet, int64_t now_ms) {
  const size_t size = packet->size();
  const bool is_padding = packet->packet_type() == RtpPacketMediaType::kPadding;
  PacedPacketInfo info;
  info.send_bitrate_bps = static_cast<int>(std::min<int64_t>(media_rate_bps_, INT32_MAX));
  packet_sender_->SendPacket(std::move(packet), info);
  OnPacketSent(size, is_padding, now_ms);
}

void PacingController::SendPadding(size_t bytes, int64_t now_ms) {
  for (auto& packet : packet_sender_->GeneratePadding(bytes)) {
    if (packet == nullptr)
      continue;
    packet->set_packet_type(RtpPacketMediaType::kPadding);
    SendOne(std::move(packet), now_ms);
  }
}

int64_t PacingController::DrainRateBps(int64_t now_ms) const {
  if (queue_bytes_ <= 0)
    return 0;
  int64_t oldest_ms = now_ms;
  for (const auto& queue : queues_) {
    if (!queue.empty())
      oldest_ms = std::min(oldest_ms, queue.front().enqueue_time_ms);
  }
  const int64_t time_left_ms = std::max(kMaxQueueTimeMs - (now_ms - oldest_ms), kMinDrainTimeMs);
  return queue_bytes_ * 8 * 1000 / time_left_ms;
}

void PacingController::ProcessPackets() {
  const int64_t now_ms = rtc::TimeMillis();
  const int64_t elapsed_ms =
      std::clamp<int64_t>(now_ms - last_process_time_ms_, 0, kMaxElapsedTimeMs);
  last_process_time_ms_ = now_ms;

  if (paused_ || Congested()) {
    // Keep the path warm (NAT bindings, the receiver's estimate) with a
    // little padding now and then, when asked to pad in silence.
    if (pad_in_silence_ && now_ms - last_send_time_ms_ >= kPausedProcessIntervalMs) {
      SendPadding(1, now_ms);
      last_send_time_ms_ = now_ms;
    }
    return;
  }

  // Above the rate only while the queue would otherwise wait too long; the
  // congestion controller's estimate is exceeded rather than the delay let
  // grow.
  const int64_t media_rate_bps = std::max(pacing_rate_bps_, DrainRateBps(now_ms));
  if (media_rate_bps != media_rate_bps_) {
    media_rate_bps_ = media_rate_bps;
    media_budget_.set_target_rate_kbps(media_rate_bps_ / 1000);
  }
  media_budget_.IncreaseBudget(elapsed_ms);
  padding_budget_.IncreaseBudget(elapsed_ms);

  for (size_t sent = 0; sent < kMaxPacketsPerProcess; ++sent) {
    if (Congested())
      return;
    // Audio goes regardless of the budget; the rest waits for it.
    const bool audio_waiting = !queues_[kAudio].empty();
    if (!audio_waiting && (QueueSizePackets() == 0 || media_budget_.bytes_remaining() == 0))
      break;
    bool is_audio = false;
    std::unique_ptr<RtpPacketToSend> packet = PopNext(&is_audio);
    if (packet == nullptr)
      break;
    SendOne(std::move(packet), now_ms);
  }

  // Padding only on an empty queue, only when a padding rate is asked for,
  // and, unless padding in silence, only once media has started.
  if (QueueSizePackets() > 0 || padding_rate_bps_ <= 0)
    return;
  if (!media_has_been_sent_ && !pad_in_silence_)
    return;
  const size_t padding =
      std::min(padding_budget_.bytes_remaining(), media_budget_.bytes_remaining());
  if (padding > 0)
    SendPadding(padding, now_ms);
}

}  // namespace webrtc
