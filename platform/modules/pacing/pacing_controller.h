#ifndef MODULES_PACING_PACING_CONTROLLER_H_
#define MODULES_PACING_PACING_CONTROLLER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "modules/pacing/interval_budget.h"
#include "modules/rtp_rtcp/include/rtp_packet_sender.h"
#include "modules/rtp_rtcp/source/rtp_packet_to_send.h"

namespace webrtc {

// Spreads outgoing packets over time at the pacing rate, and fills the
// link up to the padding rate when there is nothing else to send. Queued
// packets go by priority: audio, then retransmissions, then video and FEC,
// each kind first come first served. Audio is not held back by the media
// budget (it is small and late audio is useless) but counts against it.
// The queue is time-bounded: when what is queued would leave only after
// its oldest packet has waited kMaxQueueTimeMs, media goes faster than the
// pacing rate, just fast enough to drain it by then; nothing is dropped.
// Clock-driven: the owner calls ProcessPackets at NextSendTime (ms of
// rtc::TimeMillis). Not thread-safe; TaskQueuePacedSender runs it on a
// queue.
class PacingController {
 public:
  class PacketSender {
   public:
    virtual ~PacketSender() = default;
    virtual void SendPacket(std::unique_ptr<RtpPacketToSend> packet,
                            const PacedPacketInfo& cluster_info) = 0;
    // Padding packets of about `target_size_bytes` in all; may be none.
    virtual std::vector<std::unique_ptr<RtpPacketToSend>> GeneratePadding(
        size_t target_size_bytes) = 0;
  };

  static constexpr int64_t kProcessIntervalMs = 5;
  // While paused or congested, or with nothing to do.
  static constexpr int64_t kPausedProcessIntervalMs = 500;
  // A long stall (a suspended process) must not turn into a burst.
  static constexpr int64_t kMaxElapsedTimeMs = 2000;
  // Bounds one ProcessPackets call.
  static constexpr size_t kMaxPacketsPerProcess = 1000;
  // Queued media waits at most about this long: past it the pacer sends
  // faster than its rate rather than let the delay grow without end.
  static constexpr int64_t kMaxQueueTimeMs = 2000;
  static constexpr const char* kPadInSilenceTrial = "WebRTC-Pacer-PadInSilence";

  explicit PacingController(PacketSender* packet_sender);
  PacingController(const PacingController&) = delete;
  PacingController& operator=(const PacingController&) = delete;

  void EnqueuePacket(std::unique_ptr<RtpPacketToSend> packet);
  void SetPacingRates(int64_t pacing_rate_bps, int64_t padding_rate_bps);
  int64_t pacing_rate_bps() const { return pacing_rate_bps_; }
  // The rate media went out at in the last ProcessPackets: the pacing rate,
  // or more while the queue would otherwise wait past kMaxQueueTimeMs.
  int64_t media_rate_bps() const { return media_rate_bps_; }
  int64_t padding_rate_bps() const { return padding_rate_bps_; }

  void Pause();
  void Resume();
  bool IsPaused() const { return paused_; }

  // Congestion window: with one set, nothing but keep-alive padding leaves
  // while the data in flight reaches it. None (the default) disables it.
  void SetCongestionWindow(std::optional<int64_t> congestion_window_bytes);
  void UpdateOutstandingData(int64_t outstanding_bytes);
  bool Congested() const;

  int64_t NextSendTime() const;
  void ProcessPackets();

  size_t QueueSizePackets() const;
  int64_t QueueSizeBytes() const { return queue_bytes_; }
  // How long the queue takes to drain at the pacing rate.
  int64_t ExpectedQueueTimeMs() const;
  bool pad_in_silence() const { return pad_in_silence_; }
  bool media_has_been_sent() const { return media_has_been_sent_; }

 private:
  enum Priority : size_t { kAudio = 0, kRetransmission, kVideo, kNumPriorities };
  static Priority PriorityOf(const RtpPacketToSend& packet);

  struct QueuedPacket {
    std::unique_ptr<RtpPacketToSend> packet;
    int64_t enqueue_time_ms;
  };

  std::unique_ptr<RtpPacketToSend> PopNext(bool* is_audio);
  void SendOne(std::unique_ptr<RtpPacketToSend> packet, int64_t now_ms);
  void OnPacketSent(size_t bytes, bool is_padding, int64_t now_ms);
  void SendPadding(size_t bytes, int64_t now_ms);
  // The rate that sends the whole queue before its oldest packet has
  // waited kMaxQueueTimeMs; 0 for an empty queue.
  int64_t DrainRateBps(int64_t now_ms) const;

  PacketSender* const packet_sender_;
  const bool pad_in_silence_;

  // Each first come first served, so a queue's front is its oldest packet.
  std::array<std::deque<QueuedPacket>, kNumPriorities> queues_;
  int64_t queue_bytes_ = 0;
  int64_t pacing_rate_bps_ = 0;
  int64_t padding_rate_bps_ = 0;
  int64_t media_rate_bps_ = 0;
  IntervalBudget media_budget_{0};
  IntervalBudget padding_budget_{0};
  bool paused_ = false;
  std::optional<int64_t> congestion_window_bytes_;
  int64_t outstanding_bytes_ = 0;
  bool media_has_been_sent_ = false;
  int64_t last_process_time_ms_;
  int64_t last_send_time_ms_;
};

}  // namespace webrtc

#endif  // MODULES_PACING_PACING_CONTROLLER_H_
