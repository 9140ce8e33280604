#ifndef MODULES_RTP_RTCP_SOURCE_RTP_SENDER_EGRESS_H_
#define MODULES_RTP_RTCP_SOURCE_RTP_SENDER_EGRESS_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "modules/rtp_rtcp/include/rtp_packet_sender.h"
#include "modules/rtp_rtcp/source/rate_statistics.h"
#include "modules/rtp_rtcp/source/rtp_packet_history.h"
#include "modules/rtp_rtcp/source/rtp_packet_to_send.h"
#include "modules/rtp_rtcp/source/rtp_sequence_number_map.h"
#include "rtc_base/synchronization/mutex.h"

namespace webrtc {

// What the egress knows about a datagram it hands over.
struct RtpEgressPacketInfo {
  std::optional<uint16_t> transport_sequence_number;
  RtpPacketMediaType packet_type = RtpPacketMediaType::kVideo;
  bool is_retransmit = false;
  // When the media was captured (rtc::TimeMillis), 0 when unknown.
  int64_t capture_time_ms = 0;
};

// The wire below the egress (SRTP and the bundled transport in a call, a
// simulated link in tests).
class RtpEgressTransport {
 public:
  virtual ~RtpEgressTransport() = default;
  // False when the datagram could not be sent.
  virtual bool SendRtp(const uint8_t* data, size_t size, const RtpEgressPacketInfo& info) = 0;
};

// The last step of one stream's send path, called by the pacer with each
// packet when it is its time: writes the send-time header extensions,
// marks audio retransmissions, sends, and records what was sent (history
// for NACKs, sequence-number map, counters). Thread-safe.
class RtpSenderEgress {
 public:
  struct Config {
    bool audio = false;
    uint32_t ssrc = 0;
    std::optional<uint32_t> rtx_ssrc;
    std::optional<uint32_t> fec_ssrc;
    // RTP clock rate, for the transmission-offset extension.
    int clock_rate_hz = 90000;
    RtpEgressTransport* transport = nullptr;     // not owned, required
    RtpPacketHistory* packet_history = nullptr;  // not owned, may be null
    // Sent media packets remembered for mapping losses to frames; 0 is none.
    size_t sequence_number_map_size = 0;
  };

  struct Counters {
    size_t packets = 0;
    int64_t bytes = 0;  // whole datagrams
  };

  explicit RtpSenderEgress(const Config& config);
  RtpSenderEgress(const RtpSenderEgress&) = delete;
  RtpSenderEgress& operator=(const RtpSenderEgress&) = delete;

  // The SSRCs this egress sends on.
  bool HandlesSsrc(uint32_t ssrc) const;
  // False when the packet is not ours or the transport refused it.
  bool SendPacket(std::unique_ptr<RtpPacketToSend> packet, const PacedPacketInfo& pacing_info);

  bool media_has_been_sent() const;
  Counters GetCounters(RtpPacketMediaType type) const;
  // Bits per second of everything sent over the last second.
  std::optional<int64_t> SendBitrateBps() const;
  std::optional<RtpSequenceNumberMap::Info> GetSentPacketInfo(uint16_t sequence_number) const;

 private:
  const Config config_;
  mutable Mutex lock_;
  bool media_has_been_sent_ = false;
  std::optional<uint32_t> last_timestamp_;
  Counters counters_[5];
  mutable RateStatistics send_rate_;
  std::unique_ptr<RtpSequenceNumberMap> sequence_number_map_;
};

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_RTP_SENDER_EGRESS_H_
