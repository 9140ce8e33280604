#ifndef MODULES_RTP_RTCP_SOURCE_RTP_RTCP_IMPL_H_
#define MODULES_RTP_RTCP_SOURCE_RTP_RTCP_IMPL_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/call/transport.h"
#include "modules/rtp_rtcp/include/receive_statistics.h"
#include "modules/rtp_rtcp/include/rtp_packet_sender.h"
#include "modules/rtp_rtcp/include/send_packet_observer.h"
#include "modules/rtp_rtcp/source/rtcp_packet/transport_feedback.h"
#include "modules/rtp_rtcp/source/rtcp_receiver.h"
#include "modules/rtp_rtcp/source/rtcp_sender.h"
#include "modules/rtp_rtcp/source/rtp_packet_history.h"
#include "modules/rtp_rtcp/source/rtp_sender.h"
#include "modules/rtp_rtcp/source/rtp_sender_egress.h"
#include "modules/rtp_rtcp/source/rtp_sender_rate_limiter.h"
#include "modules/rtp_rtcp/source/video_fec_generator.h"
#include "api/rtp_extension.h"
#include "rtc_base/message_handler.h"
#include "rtc_base/synchronization/mutex.h"

namespace rtc {
class Thread;
}

namespace webrtc {

class PacketRouter;

// The RTP/RTCP machinery of one stream, audio or video, send or receive:
// the RTP sender with its packet history and egress, the RTCP sender (SR
// while sending, else RR, with report blocks from the receive statistics)
// and the RTCP receiver. NACKs are answered from the history (on RTX when
// configured), key-frame requests and report blocks go to the observers.
// Thread-safe; observers are called without the module's lock held, so
// they may call back into it.
class ModuleRtpRtcpImpl : public rtc::MessageHandler {
 public:
  struct Configuration {
    bool audio = false;
    // Our SSRC: media for a send stream, the RTCP sender SSRC of a receive
    // stream.
    uint32_t local_media_ssrc = 0;
    std::optional<uint32_t> rtx_send_ssrc;
    // Media payload type -> RTX payload type ("apt").
    std::map<uint8_t, uint8_t> rtx_payload_types;
    // FEC on its own SSRC (FlexFEC, CRs FEC); none when it shares ours.
    std::optional<uint32_t> fec_ssrc;
    // The FEC generator slot; not owned, may be null.
    VideoFecGenerator* fec_generator = nullptr;
    // The SSRC our feedback is about when none is named.
    uint32_t remote_ssrc = 0;
    std::string cname;
    std::string mid;
    std::string rid;
    int rtp_clock_rate_hz = 90000;
    // 0: 5 s for audio, 1 s for video.
    int rtcp_report_interval_ms = 0;
    size_t max_packet_size = 1200;
    std::vector<RtpExtension> extensions;
    std::optional<uint16_t> initial_sequence_number;
    // Sent media packets kept for NACK; 0 keeps none (enable later with
    // SetStorePacketsStatus).
    size_t packet_history_size = 0;
    size_t sequence_number_map_size = 0;

    // Not owned. outgoing_transport is required; the rest may be null.
    Transport* outgoing_transport = nullptr;
    // Without a pacer packets go to the egress at once (tests, tools).
    RtpPacketSender* paced_sender = nullptr;
    // When set, the module registers its sender and egress here for its
    // lifetime (packets paced by the Call's pacer reach its egress).
    PacketRouter* packet_router = nullptr;
    // Unset, the transport's feedback observer takes the sent packets when
    // it is one (feedback is matched against them).
    SendPacketObserver* send_packet_observer = nullptr;
    ReceiveStatistics* receive_statistics = nullptr;
    RateLimiter* retransmission_rate_limiter = nullptr;
    // The stream's observer: key-frame requests, NACKs (after they were
    // answered), report blocks with RTT, REMB.
    RtcpReceiverObserver* rtcp_observer = nullptr;
    // The transport's: transport feedback, REMB, report blocks.
    RtcpReceiverObserver* transport_feedback_observer = nullptr;
    // When set, Process() runs on this thread at the RTCP sender's pace;
    // the module must then be destroyed on that thread.
    rtc::Thread* process_thread = nullptr;
  };

  struct Stats {
    RtpSenderEgress::Counters media;
    RtpSenderEgress::Counters retransmitted;
    RtpSenderEgress::Counters fec;
    RtpSenderEgress::Counters padding;
    size_t rtcp_packets_sent = 0;
    size_t rtcp_packets_received = 0;
    size_t rtcp_malformed_packets = 0;
    // NACK messages, and sequence numbers they asked for.
    uint32_t nack_packets_received = 0;
    uint32_t nack_requests_received = 0;
    uint32_t key_frame_requests_received = 0;
    uint32_t nack_packets_sent = 0;
    uint32_t plis_sent = 0;
    uint32_t firs_sent = 0;
    std::optional<int64_t> rtt_ms;
    std::optional<ReceivedReportBlock> last_report_block;
  };

  explicit ModuleRtpRtcpImpl(const Configuration& config);
  ~ModuleRtpRtcpImpl() override;
  ModuleRtpRtcpImpl(const ModuleRtpRtcpImpl&) = delete;
  ModuleRtpRtcpImpl& operator=(const ModuleRtpRtcpImpl&) = delete;

  uint32_t SSRC() const { return config_.local_media_ssrc; }
  std::optional<uint32_t> RtxSsrc() const { return config_.rtx_send_ssrc; }
  std::optional<uint32_t> FecSsrc() const { return config_.fec_ssrc; }
  bool audio() const { return config_.audio; }

  // The send path, for packetisers on top.
  RTPSender* RtpSender() { return &rtp_sender_; }
  RtpSenderEgress* RtpEgress() { return &egress_; }
  RtpPacketHistory* PacketHistory() { return &packet_history_; }

  bool RegisterRtpHeaderExtension(const std::string& uri, int id);
  void DeregisterSendRtpHeaderExtension(const std::string& uri);
  // Keep `number_to_store` sent packets for NACK, or none.
  void SetStorePacketsStatus(bool enable, size_t number_to_store);
  void SetFecGenerator(VideoFecGenerator* fec_generator) {
    rtp_sender_.SetFecGenerator(fec_generator);
  }

  // Sending media: RTP may go out and the reports are SRs.
  void SetSendingStatus(bool sending);
  bool Sending() const;
  void SetSendingMediaStatus(bool sending) { SetSendingStatus(sending); }
  // Packets made by a packetiser (sequence numbers are stamped here). False
  // when not sending or nothing could be queued.
  bool SendToNetwork(std::vector<std::unique_ptr<RtpPacketToSend>> packets);

  // Incoming RTCP compound from the peer; false when it was malformed.
  bool IncomingRtcpPacket(const uint8_t* data, size_t size);

  // Sends the regular report when due. Returns milliseconds until the next.
  int64_t Process();
  int64_t TimeUntilNextProcess() const;

  // Feedback from a receive stream.
  void SendNack(const std::vector<uint16_t>& sequence_numbers);
  void RequestKeyFrame();  // PLI
  void SendFullIntraRequest();
  void SendRtcpReport();
  // A REMB in every compound until unset; one goes out now.
  void SetRemb(int64_t bitrate_bps, std::vector<uint32_t> ssrcs);
  void UnsetRemb();
  // A transport-wide feedback, after an RR, as one compound.
  bool SendTransportFeedback(const rtcp::TransportFeedback& feedback);

  // RTT from the last report block that had one.
  std::optional<int64_t> Rtt() const;
  // The last SR of the remote SSRC (lip sync, stats).
  std::optional<ReceivedSenderReport> RemoteSenderReport() const;
  std::optional<std::string> RemoteCname() const;
  Stats GetStats() const;

 private:
  class EgressTransport;
  class DirectSender;
  // RtcpReceiver's observer: records what to do, done after unlocking.
  class PendingEvents;

  void OnMessage(rtc::Message* msg) override;
  void ScheduleProcess();
  // Sends the RTCP datagrams queued while the lock was held.
  void FlushRtcp();
  void OnRtpSent(const uint8_t* data, size_t size, const RtpEgressPacketInfo& info);
  void SendRtcpDatagram(std::vector<uint8_t> packet);

  const Configuration config_;
  SendPacketObserver* const send_packet_observer_;
  RtpPacketHistory packet_history_;
  std::unique_ptr<EgressTransport> egress_transport_;
  std::unique_ptr<DirectSender> direct_sender_;
  RtpSenderEgress egress_;
  RTPSender rtp_sender_;
  std::unique_ptr<PendingEvents> pending_;

  mutable Mutex lock_;
  bool sending_ = false;
  RtcpReceiver rtcp_receiver_;
  std::unique_ptr<RtcpSender> rtcp_sender_;
  std::vector<std::vector<uint8_t>> queued_rtcp_;
  std::optional<int64_t> last_rtt_ms_;
  Stats counters_;

  Mutex send_lock_;  // keeps queued RTCP in order on the wire
};

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_RTP_RTCP_IMPL_H_
