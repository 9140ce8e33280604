#ifndef CALL_RTP_TRANSPORT_CONTROLLER_SEND_H_
#define CALL_RTP_TRANSPORT_CONTROLLER_SEND_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "api/task_queue/task_queue_factory.h"
#include "call/bitrate_allocator.h"
#include "call/call.h"
#include "call/rtp_transport_controller_send_interface.h"
#include "modules/congestion_controller/send_side_congestion_controller.h"
#include "modules/pacing/packet_router.h"
#include "modules/pacing/task_queue_paced_sender.h"
#include "rtc_base/message_handler.h"
#include "rtc_base/synchronization/mutex.h"

namespace rtc {
class Thread;
}

namespace webrtc {

// The send side of the transport all streams of a Call share: the packet
// router and pacer, and the congestion controller fed by transport
// feedback, REMB and receiver reports. Its target goes to the bitrate
// allocator and, with the allocator's padding limit, to the pacer. The
// estimate is refreshed every kProcessIntervalMs on the worker thread.
class RtpTransportControllerSend : public RtpTransportControllerSendInterface,
                                   public RtcpReceiverObserver,
                                   public SendPacketObserver,
                                   public BitrateAllocatorLimitObserver,
                                   public rtc::MessageHandler {
 public:
  static constexpr int64_t kProcessIntervalMs = 25;
  // The pacer drains bursts (a key frame) faster than the target.
  static constexpr double kPacingFactor = 2.5;
  static constexpr int64_t kDefaultMaxBitrateBps = 2500000;

  // `worker_thread` runs the periodic update; it must be the thread that
  // destroys this object.
  RtpTransportControllerSend(const BitrateConstraints& constraints,
                             TaskQueueFactory* task_queue_factory, rtc::Thread* worker_thread);
  ~RtpTransportControllerSend() override;

  // RtpTransportControllerSendInterface.
  PacketRouter* packet_router() override { return &packet_router_; }
  RtpPacketSender* packet_sender() override { return &pacer_; }
  BitrateAllocator* bitrate_allocator() override { return &bitrate_allocator_; }
  RtcpReceiverObserver* transport_feedback_observer() override { return this; }
  SendPacketObserver* send_packet_observer() override { return this; }
  void OnSentPacket(int64_t packet_id, int64_t send_time_ms) override;
  void OnNetworkAvailability(bool network_available) override;
  void OnTransportOverheadChanged(size_t transport_overhead_bytes_per_packet) override;
  int64_t GetTargetBitrateBps() const override;
  std::optional<int64_t> GetRttMs() const override;

  void SetBitrateConstraints(const BitrateConstraints& constraints);
  // Runs the estimate now (tests; the timer does it otherwise).
  void UpdateEstimate();

  struct Stats {
    int64_t target_bitrate_bps = 0;
    int64_t max_padding_bitrate_bps = 0;
    int64_t pacer_delay_ms = 0;
    int64_t rtt_ms = -1;
    size_t feedback_packets = 0;
    size_t remb_packets = 0;
    // What transport feedback showed to get through, and the delay-based
    // estimate from it; none before feedback matched sent packets.
    std::optional<int64_t> acknowledged_bitrate_bps;
    std::optional<int64_t> delay_based_bitrate_bps;
  };
  Stats GetStats() const;
  bool network_available() const;

  // RtcpReceiverObserver: what is about the transport.
  void OnRemb(uint64_t bitrate_bps, const std::vector<uint32_t>& ssrcs) override;
  void OnTransportFeedback(const rtcp::TransportFeedback& feedback) override;
  void OnReportBlocks(const std::vector<rtcp::ReportBlock>& blocks, int64_t rtt_ms) override;

  // SendPacketObserver.
  void OnSendPacket(uint16_t transport_sequence_number, size_t size_bytes,
                    int64_t send_time_ms) override;

  // BitrateAllocatorLimitObserver.
  void OnAllocationLimitsChanged(const BitrateAllocationLimits& limits) override;

 private:
  void OnMessage(rtc::Message* msg) override;
  static CongestionControllerConfig ToConfig(const BitrateConstraints& constraints);
  // With lock_ held: hands a changed target to the pacer; returns it for
  // the allocator (called without the lock).
  std::optional<TargetTransferRate> PollTarget(int64_t now_ms);
  void UpdatePacerRates();

  rtc::Thread* const worker_thread_;
  PacketRouter packet_router_;
  TaskQueuePacedSender pacer_;
  BitrateAllocator bitrate_allocator_;

  mutable Mutex lock_;
  std::unique_ptr<SendSideCongestionController> controller_;
  CongestionControllerConfig config_;
  bool network_available_ = true;
  int64_t target_bps_ = 0;
  int64_t max_padding_bps_ = 0;
  int64_t rtt_ms_ = -1;
  size_t overhead_bytes_ = 0;
  size_t feedback_packets_ = 0;
  size_t remb_packets_ = 0;
  // Extended highest sequence number last reported, per our SSRC.
  std::map<uint32_t, uint32_t> last_extended_seq_;
};

}  // namespace webrtc

#endif  // CALL_RTP_TRANSPORT_CONTROLLER_SEND_H_
