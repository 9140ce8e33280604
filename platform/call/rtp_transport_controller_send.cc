/*
 * Turns feedback about a shared transport into sending rates. Sent packets, transport feedback,
 * REMB and report blocks feed the congestion controller, and a repeating message on the worker
 * thread polls it for a new target. The target sets the pacer's rates and then goes to the bitrate
 * allocator, whose padding limit comes back through OnAllocationLimitsChanged and adjusts the
 * pacer again. lock_ guards the controller and the numbers kept beside it; the pacer and allocator
 * are called after it is released, because the allocator's callback takes the same lock.
 */
#include "call/rtp_transport_controller_send.h"

#include <algorithm>

#include "rtc_base/logging.h"
#include "rtc_base/thread.h"
#include "rtc_base/time_utils.h"

namespace webrtc {
namespace {

constexpr uint32_t kProcessMessageId = 1;

}  // namespace

RtpTransportControllerSend::RtpTransportControllerSend(const BitrateConstraints& constraints,
                                                       TaskQueueFactory* task_queue_factory,
                                                       rtc::Thread* worker_thread)
    : worker_thread_(worker_thread),
      pacer_(&packet_router_, task_queue_factory),
      bitrate_allocator_(this),
      config_(ToConfig(constraints)) {
  controller_ = std::make_unique<SendSideCongestionController>(config_);
  // Seeds the target so the pacer has rates before the first poll, which is one interval away.
  target_bps_ = config_.start_bitrate_bps;
  UpdatePacerRates();
  if (worker_thread_ != nullptr)
    worker_thread_->PostDelayed(RTC_FROM_HERE, kProcessIntervalMs, this, kProcessMessageId);
}

RtpTransportControllerSend::~RtpTransportControllerSend() {
  // Drops the pending timer message, which would otherwise be delivered to a destroyed object.
  ClearMessages();
}

CongestionControllerConfig RtpTransportControllerSend::ToConfig(
    const BitrateConstraints& constraints) {
  CongestionControllerConfig config;
  config.min_bitrate_bps = std::max(0, constraints.min_bitrate_bps);
  config.max_bitrate_bps =
      constraints.max_bitrate_bps > 0 ? constraints.max_bitrate_bps : kDefaultMaxBitrateBps;
  // The maximum is raised to the minimum because std::clamp below needs ordered bounds. With a
  // minimum of 3000000 and no maximum, the default 2500000 becomes 3000000, and the start rate
  // ends up there too.
  config.max_bitrate_bps = std::max(config.max_bitrate_bps, config.min_bitrate_bps);
  config.start_bitrate_bps = constraints.start_bitrate_bps > 0
                                 ? constraints.start_bitrate_bps
                                 : BitrateConstraints().start_bitrate_bps;
  config.start_bitrate_bps =
      std::clamp(config.start_bitrate_bps, config.min_bitrate_bps, config.max_bitrate_bps);
  return config;
}

void RtpTransportControllerSend::OnMessage(rtc::Message* msg) {
  if (msg->message_id != kProcessMessageId)
    return;
  UpdateEstimate();
  // Each run posts the next one after its work is done, so runs never pile up; the period is the
  // interval plus the time the update took.
  worker_thread_->PostDelayed(RTC_FROM_HERE, kProcessIntervalMs, this, kProcessMessageId);
}

// Needs lock_ held. Records a new target in target_bps_ but does not touch the pacer: the caller
// does that with UpdatePacerRates once the lock is released. An RTT that isn't positive leaves the
// last known one in place.
std::optional<TargetTransferRate> RtpTransportControllerSend::PollTarget(int64_t now_ms) {
  std::optional<TargetTransferRate> target = controller_->OnProcessInterval(now_ms);
  if (!target)
    return std::nullopt;
  target_bps_ = target->target_rate_bps;
  if (target->round_trip_time_ms > 0)
    rtt_ms_ = target->round_trip_time_ms;
  return target;
}

void RtpTransportControllerSend::UpdateEstimate() {
  std::optional<TargetTransferRate> target;
  bool available;
  {
    MutexLock lock(&lock_);
    target = PollTarget(rtc::TimeMillis());
    available = network_available_;
  }
  if (!target)
    return;
  // The pacer gets the real target even while the network is down; just the copy for the allocator
  // is zeroed.
  UpdatePacerRates();
  // A network that is down carries nothing: the streams get 0.
  TargetTransferRate shared = *target;
  if (!available) {
    shared.target_rate_bps = 0;
    shared.stable_target_rate_bps = 0;
  }
  bitrate_allocator_.OnNetworkEstimateChanged(shared);
}

void RtpTransportControllerSend::UpdatePacerRates() {
  int64_t target;
  int64_t padding;
  {
    MutexLock lock(&lock_);
    target = target_bps_;
    // Padding never exceeds the target: with a limit of 500000 and a target of 300000, padding is
    // 300000 and the pacing rate 750000.
    padding = std::min(max_padding_bps_, target_bps_);
  }
  pacer_.SetPacingRates(static_cast<int64_t>(target * kPacingFactor), padding);
}

void RtpTransportControllerSend::OnAllocationLimitsChanged(const BitrateAllocationLimits& limits) {
  {
    MutexLock lock(&lock_);
    max_padding_bps_ = limits.max_padding_rate_bps;
  }
  UpdatePacerRates();
}

void RtpTransportControllerSend::OnSendPacket(uint16_t transport_sequence_number,
                                              size_t size_bytes, int64_t send_time_ms) {
  MutexLock lock(&lock_);
  // The controller should see bytes on the wire, so overhead is added per packet: 1200 bytes with
  // an overhead of 28 count as 1228.
  controller_->OnSentPacket(transport_sequence_number, size_bytes + overhead_bytes_, send_time_ms);
}

void RtpTransportControllerSend::OnSentPacket(int64_t /*packet_id*/, int64_t /*send_time_ms*/) {
  // The send path reports each numbered packet as it hands it to the
  // transport, which sends it at once; a later report adds nothing.
}

void RtpTransportControllerSend::OnRemb(uint64_t bitrate_bps, const std::vector<uint32_t>&) {
  MutexLock lock(&lock_);
  ++remb_packets_;
  // Capped before the cast, since a larger unsigned value would turn negative as int64_t.
  controller_->OnRemb(static_cast<int64_t>(std::min<uint64_t>(bitrate_bps, INT64_MAX)),
                      rtc::TimeMillis());
}

void RtpTransportControllerSend::OnTransportFeedback(const rtcp::TransportFeedback& feedback) {
  MutexLock lock(&lock_);
  ++feedback_packets_;
  controller_->OnTransportFeedback(feedback, rtc::TimeMillis());
}

void RtpTransportControllerSend::OnReportBlocks(const std::vector<rtcp::ReportBlock>& blocks,
                                                int64_t rtt_ms) {
  const int64_t now_ms = rtc::TimeMillis();
  MutexLock lock(&lock_);
  for (const rtcp::ReportBlock& block : blocks) {
    auto it = last_extended_seq_.find(block.source_ssrc());
    if (it == last_extended_seq_.end()) {
      // The first report for an SSRC has no earlier one to measure from, so it just sets the
      // baseline.
      last_extended_seq_[block.source_ssrc()] = block.extended_high_seq_num();
      continue;
    }
    // Packets the interval since the previous report covered; a report
    // that went backwards (reordered RTCP) says nothing new.
    const int64_t expected =
        static_cast<int64_t>(block.extended_high_seq_num()) - static_cast<int64_t>(it->second);
    // Both numbers were widened to 64 bits so that going backwards gives a negative value instead
    // of a huge one. From 1000 to 1050 gives 50 packets; a repeated 1050 gives 0 and is skipped.
    if (expected <= 0)
      continue;
    it->second = block.extended_high_seq_num();
    controller_->OnReceiverReport(block.fraction_lost(), expected, now_ms);
  }
  if (rtt_ms > 0) {
    rtt_ms_ = rtt_ms;
    controller_->OnRttUpdate(rtt_ms, now_ms);
  }
}

void RtpTransportControllerSend::OnNetworkAvailability(bool network_available) {
  {
    MutexLock lock(&lock_);
    // A repeated state ends here, so the pacer and allocator hear of real changes only.
    if (network_available_ == network_available)
      return;
    network_available_ = network_available;
  }
  if (network_available)
    pacer_.Resume();
  else
    pacer_.Pause();
  TargetTransferRate target;
  {
    MutexLock lock(&lock_);
    // Asks for the current target directly, as a poll may return nothing and the allocator has to
    // learn of the switch now.
    target = controller_->CurrentTarget(rtc::TimeMillis());
  }
  if (!network_available) {
    target.target_rate_bps = 0;
    target.stable_target_rate_bps = 0;
  }
  bitrate_allocator_.OnNetworkEstimateChanged(target);
}

void RtpTransportControllerSend::OnTransportOverheadChanged(size_t overhead_bytes) {
  MutexLock lock(&lock_);
  overhead_bytes_ = overhead_bytes;
}

int64_t RtpTransportControllerSend::GetTargetBitrateBps() const {
  MutexLock lock(&lock_);
  return target_bps_;
}

std::optional<int64_t> RtpTransportControllerSend::GetRttMs() const {
  MutexLock lock(&lock_);
  // rtt_ms_ starts at -1, so callers get no value until a positive round-trip time has been
  // recorded.
  if (rtt_ms_ <= 0)
    return std::nullopt;
  return rtt_ms_;
}

bool RtpTransportControllerSend::network_available() const {
  MutexLock lock(&lock_);
  return network_available_;
}

void RtpTransportControllerSend::SetBitrateConstraints(const BitrateConstraints& constraints) {
  CongestionControllerConfig config = ToConfig(constraints);
  {
    MutexLock lock(&lock_);
    // The estimate so far carries on within the new bounds; the start rate
    // matters only to a new call.
    config.start_bitrate_bps =
        std::clamp(target_bps_ > 0 ? target_bps_ : config.start_bitrate_bps,
                   config.min_bitrate_bps, config.max_bitrate_bps);
    config_ = config;
    // The new controller starts at the old target, held to the new bounds: 2000000 under a new
    // maximum of 1000000 starts at 1000000. The swap happens under lock_, so feedback from other
    // threads meets either the old or the new controller.
    controller_ = std::make_unique<SendSideCongestionController>(config_);
    target_bps_ = config_.start_bitrate_bps;
  }
  // Needed even though UpdateEstimate follows, because that returns without touching the pacer
  // when the poll gives no target.
  UpdatePacerRates();
  UpdateEstimate();
}

RtpTransportControllerSend::Stats RtpTransportControllerSend::GetStats() const {
  Stats stats;
  {
    MutexLock lock(&lock_);
    stats.target_bitrate_bps = target_bps_;
    stats.max_padding_bitrate_bps = max_padding_bps_;
    stats.rtt_ms = rtt_ms_;
    stats.feedback_packets = feedback_packets_;
    stats.remb_packets = remb_packets_;
    stats.acknowledged_bitrate_bps = controller_->acknowledged_bitrate_bps();
    stats.delay_based_bitrate_bps = controller_->delay_based_bps();
  }
  // Read after lock_ is released, so this value may be slightly newer than the others.
  stats.pacer_delay_ms = pacer_.GetStats().expected_queue_time_ms;
  return stats;
}

}  // namespace webrtc
