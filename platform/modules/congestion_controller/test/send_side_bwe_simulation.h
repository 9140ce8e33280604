#ifndef MODULES_CONGESTION_CONTROLLER_TEST_SEND_SIDE_BWE_SIMULATION_H_
#define MODULES_CONGESTION_CONTROLLER_TEST_SEND_SIDE_BWE_SIMULATION_H_

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "modules/congestion_controller/send_side_congestion_controller.h"
#include "modules/congestion_controller/test/simulated_bottleneck.h"
#include "modules/rtp_rtcp/source/rtcp_packet/common_header.h"
#include "modules/rtp_rtcp/source/rtcp_packet/transport_feedback.h"

namespace webrtc {
namespace test {

// A paced sender driven by the controller's target, the bottleneck, and a
// receiver that answers with transport feedback (as wire bytes, parsed
// again on the way back) and loss reports. Runs on a 1 ms simulated clock.
class SendSideBweSimulation {
 public:
  struct Config {
    SimulatedBottleneck::Config link;
    CongestionControllerConfig controller;
    size_t packet_size = 1200;
    int64_t feedback_interval_ms = 50;
    int64_t report_interval_ms = 1000;
    int64_t process_interval_ms = 25;
    // The most the sender has to send, as an encoder making less than it is
    // given; 0: it always fills the target.
    int64_t max_send_bps = 0;
  };

  explicit SendSideBweSimulation(const Config& config)
      : config_(config),
        link_(config.link),
        controller_(config.controller),
        target_bps_(controller_.CurrentTarget(0).target_rate_bps) {}

  void RunFor(int64_t duration_ms) {
    const int64_t end_ms = now_ms_ + duration_ms;
    while (now_ms_ < end_ms) {
      ++now_ms_;
      Tick();
    }
  }

  // Called with each new target, as the call's allocator would be.
  void SetTargetCallback(std::function<void(const TargetTransferRate&)> callback) {
    on_target_ = std::move(callback);
  }

  int64_t now_ms() const { return now_ms_; }
  int64_t target_bps() const { return target_bps_; }
  SimulatedBottleneck& link() { return link_; }
  SendSideCongestionController& controller() { return controller_; }
  int64_t feedback_parse_failures() const { return parse_failures_; }
  // Largest queueing delay a packet met since the last call.
  int64_t TakeMaxQueueDelayMs() {
    const int64_t v = max_queue_delay_ms_;
    max_queue_delay_ms_ = 0;
    return v;
  }
  // Mean target over the samples taken every 100 ms since the last call.
  int64_t TakeMeanTargetBps() {
    if (target_samples_.empty())
      return target_bps_;
    int64_t sum = 0;
    for (int64_t v : target_samples_)
      sum += v;
    const int64_t mean = sum / static_cast<int64_t>(target_samples_.size());
    target_samples_.clear();
    return mean;
  }

 private:
  void Tick() {
    DeliverToSender();
    SendPackets();
    if (now_ms_ % config_.feedback_interval_ms == 0)
      SendFeedback();
    if (now_ms_ % config_.report_interval_ms == 0)
      SendReceiverReport();
    if (now_ms_ % config_.process_interval_ms == 0) {
      if (std::optional<TargetTransferRate> t = controller_.OnProcessInterval(now_ms_)) {
        target_bps_ = t->target_rate_bps;
        if (on_target_)
          on_target_(*t);
      }
    }
    if (now_ms_ % 100 == 0)
      target_samples_.push_back(target_bps_);
  }

  void SendPackets() {
    const int64_t rate_bps =
        config_.max_send_bps > 0 ? std::min(target_bps_, config_.max_send_bps) : target_bps_;
    budget_bytes_ += static_cast<double>(rate_bps) / 8000.0;
    budget_bytes_ = std::min(budget_bytes_, 2.0 * config_.packet_size);
    while (budget_bytes_ >= config_.packet_size) {
      budget_bytes_ -= config_.packet_size;
      const uint16_t seq = static_cast<uint16_t>(next_seq_);
      controller_.OnSentPacket(seq, config_.packet_size, now_ms_);
      if (std::optional<int64_t> arrival_us = link_.Send(config_.packet_size, now_ms_ * 1000)) {
        in_flight_.emplace_back(*arrival_us, next_seq_);
        max_queue_delay_ms_ = std::max(max_queue_delay_ms_, link_.last_queue_delay_ms());
      }
      ++next_seq_;
    }
  }

  void SendFeedback() {
    std::vector<std::pair<int64_t, int64_t>> arrived;
    while (!in_flight_.empty() && in_flight_.front().first <= now_ms_ * 1000) {
      arrived.push_back(in_flight_.front());
      in_flight_.pop_front();
    }
    if (arrived.empty())
      return;
    rtcp::TransportFeedback fb;
    fb.SetSenderSsrc(2);
    fb.SetMediaSsrc(1);
    fb.SetBase(static_cast<uint16_t>(next_feedback_seq_), arrived.front().first);
    fb.SetFeedbackSequenceNumber(feedback_count_++);
    for (const auto& [arrival_us, seq] : arrived) {
      fb.AddReceivedPacket(static_cast<uint16_t>(seq), arrival_us);
      received_in_interval_++;
      highest_received_seq_ = std::max(highest_received_seq_, seq);
    }
    next_feedback_seq_ = arrived.back().second + 1;
    std::vector<uint8_t> wire = fb.Build();
    const int64_t deliver_ms = now_ms_ + config_.link.propagation_delay_ms;
    to_sender_.emplace_back(deliver_ms, [this, wire]() {
      rtcp::CommonHeader header;
      rtcp::TransportFeedback parsed;
      if (!header.Parse(wire.data(), wire.size()) || !parsed.Parse(header)) {
        ++parse_failures_;
        return;
      }
      controller_.OnTransportFeedback(parsed, now_ms_);
    });
  }

  void SendReceiverReport() {
    const int64_t expected = highest_received_seq_ - reported_highest_seq_;
    if (expected <= 0)
      return;
    const int64_t lost = std::max<int64_t>(expected - received_in_interval_, 0);
    const int fraction = static_cast<int>(std::min<int64_t>(lost * 256 / expected, 255));
    reported_highest_seq_ = highest_received_seq_;
    received_in_interval_ = 0;
    const int64_t rtt_ms = 2 * config_.link.propagation_delay_ms + link_.last_queue_delay_ms();
    to_sender_.emplace_back(now_ms_ + config_.link.propagation_delay_ms,
                            [this, fraction, expected, rtt_ms]() {
                              controller_.OnReceiverReport(fraction, expected, now_ms_);
                              controller_.OnRttUpdate(rtt_ms, now_ms_);
                            });
  }

  void DeliverToSender() {
    while (!to_sender_.empty() && to_sender_.front().first <= now_ms_) {
      to_sender_.front().second();
      to_sender_.pop_front();
    }
  }

  const Config config_;
  SimulatedBottleneck link_;
  SendSideCongestionController controller_;
  int64_t now_ms_ = 0;
  int64_t target_bps_;
  double budget_bytes_ = 0;
  int64_t next_seq_ = 0;
  std::deque<std::pair<int64_t, int64_t>> in_flight_;  // (arrival us, seq)
  int64_t next_feedback_seq_ = 0;
  uint8_t feedback_count_ = 0;
  int64_t highest_received_seq_ = -1;
  int64_t reported_highest_seq_ = -1;
  int64_t received_in_interval_ = 0;
  std::deque<std::pair<int64_t, std::function<void()>>> to_sender_;
  int64_t parse_failures_ = 0;
  int64_t max_queue_delay_ms_ = 0;
  std::vector<int64_t> target_samples_;
  std::function<void(const TargetTransferRate&)> on_target_;
};

}  // namespace test
}  // namespace webrtc

#endif  // MODULES_CONGESTION_CONTROLLER_TEST_SEND_SIDE_BWE_SIMULATION_H_
