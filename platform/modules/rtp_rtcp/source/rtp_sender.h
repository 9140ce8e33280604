#ifndef MODULES_RTP_RTCP_SOURCE_RTP_SENDER_H_
#define MODULES_RTP_RTCP_SOURCE_RTP_SENDER_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "modules/rtp_rtcp/include/rtp_header_extension_map.h"
#include "modules/rtp_rtcp/include/rtp_packet_sender.h"
#include "modules/rtp_rtcp/source/rtp_packet_history.h"
#include "modules/rtp_rtcp/source/rtp_packet_to_send.h"
#include "modules/rtp_rtcp/source/rtp_sender_rate_limiter.h"
#include "modules/rtp_rtcp/source/video_fec_generator.h"
#include "rtc_base/synchronization/mutex.h"

namespace webrtc {

// The media-independent half of one outgoing RTP stream: makes packets
// with the stream's SSRC and header extensions, stamps sequence numbers,
// hands packets (and the FEC made from them) to the pacer, answers NACKs
// from the packet history (RTX when configured, else a resend on the media
// SSRC) and makes padding. Sending itself, after the pacer, is
// RtpSenderEgress. The codec packetisers sit on top of this. Thread-safe.
class RTPSender {
 public:
  struct Config {
    bool audio = false;
    uint32_t ssrc = 0;
    // RTX (RFC 4588): its SSRC and, per media payload type, the RTX payload
    // type whose "apt" names it.
    std::optional<uint32_t> rtx_ssrc;
    std::map<uint8_t, uint8_t> rtx_payload_types;  // media PT -> RTX PT
    std::string mid;
    std::string rid;
    // Random when not given.
    std::optional<uint16_t> initial_sequence_number;
    std::optional<uint16_t> initial_rtx_sequence_number;
    std::optional<uint32_t> timestamp_offset;
    size_t max_packet_size = 1200;
    // Not owned; each may be null. Without a pacer nothing can be sent and
    // NACKs are refused.
    RtpPacketSender* paced_sender = nullptr;
    RtpPacketHistory* packet_history = nullptr;
    RateLimiter* retransmission_rate_limiter = nullptr;
  };

  // The rule deciding whether a stored packet may be sent again now. It
  // sees the original packet, its history state (retransmissions actually
  // sent) and how many NACKs have asked for it so far, this one included;
  // it must not call into the history (it runs under the history's lock).
  using RetransmissionFilter =
      std::function<bool(const RtpPacketToSend& original, const RtpPacketHistory::PacketState& state,
                          int times_requested)>;
  // NACK request counts are kept for this many recent sequence numbers.
  static constexpr size_t kMaxTrackedRequests = 2048;

  explicit RTPSender(const Config& config);
  RTPSender(const RTPSender&) = delete;
  RTPSender& operator=(const RTPSender&) = delete;

  uint32_t SSRC() const { return ssrc_; }
  std::optional<uint32_t> RtxSsrc() const { return rtx_ssrc_; }
  bool audio() const { return audio_; }
  uint32_t TimestampOffset() const;
  uint16_t SequenceNumber() const;  // the next one to be used
  void SetSequenceNumber(uint16_t seq);
  size_t MaxPacketSize() const { return max_packet_size_; }

  // Header extensions of the stream. Registering after packets were made
  // affects only later packets.
  bool RegisterRtpHeaderExtension(RTPExtensionType type, int id);
  bool RegisterRtpHeaderExtension(const std::string& uri, int id);
  void DeregisterRtpHeaderExtension(RTPExtensionType type);
  bool IsRtpHeaderExtensionRegistered(RTPExtensionType type) const;
  void SetCsrcs(const std::vector<uint32_t>& csrcs);

  // The FEC generator of the stream (video or audio). Not owned; null
  // removes it. Media packets marked fec_protect_packet go through it.
  void SetFecGenerator(VideoFecGenerator* fec_generator);
  VideoFecGenerator* fec_generator() const;

  void SetRetransmissionFilter(RetransmissionFilter filter);

  // A packet of this stream: SSRC, CSRCs, MID and RID written, the send-time
  // extensions reserved (filled at sending), the audio retransmit flag 0.
  std::unique_ptr<RtpPacketToSend> AllocatePacket() const;
  // Stamps the next sequence number; false for a packet of another SSRC.
  bool AssignSequenceNumber(RtpPacketToSend* packet);
  // The media timestamp plus this stream's random offset (RFC 3550 5.1).
  uint32_t RtpTimestamp(uint32_t media_timestamp) const;

  // Stamps sequence numbers, runs protected packets through the FEC
  // generator and queues them, then any FEC packets, in the pacer.
  // False (nothing queued) without a pacer.
  bool SendToPacer(std::vector<std::unique_ptr<RtpPacketToSend>> packets);

  // Serves a NACK: the packet size queued, 0 when the request is ignored
  // (unknown, too recent, refused by the filter), -1 when it could not be
  // sent (no pacer, history cannot give it, rate limit).
  int32_t ReSendPacket(uint16_t sequence_number);
  // Every sequence number of a NACK; `avg_rtt_ms` updates the history's
  // RTT. Stops at the rate limit, which would refuse the rest; a packet the
  // history holds back (too fresh, already queued) does not stop the others.
  void OnReceivedNack(const std::vector<uint16_t>& sequence_numbers, int64_t avg_rtt_ms);

  // Padding-only packets of about `target_size_bytes` in total (at most 255
  // bytes each): on the RTX SSRC when RTX is set up, else on the media
  // SSRC once media has been sent (a receiver needs a media packet first
  // to place them).
  std::vector<std::unique_ptr<RtpPacketToSend>> GeneratePadding(size_t target_size_bytes,
                                                                bool media_has_been_sent);

  static constexpr size_t kMaxPaddingLength = 255;

 private:
  struct Resend {
    int32_t result;  // as ReSendPacket
    bool rate_limited;
  };
  Resend ReSend(uint16_t sequence_number);
  // Counts one more request for `sequence_number`; returns the count.
  int CountRequest(uint16_t sequence_number);
  std::unique_ptr<RtpPacketToSend> BuildRetransmission(const RtpPacketToSend& original,
                                                       uint16_t* rtx_seq_out);

  const bool audio_;
  const uint32_t ssrc_;
  const std::optional<uint32_t> rtx_ssrc_;
  const std::map<uint8_t, uint8_t> rtx_payload_types_;
  const std::string mid_;
  const std::string rid_;
  const size_t max_packet_size_;
  RtpPacketSender* const paced_sender_;
  RtpPacketHistory* const packet_history_;
  RateLimiter* const retransmission_rate_limiter_;

  mutable Mutex lock_;
  RtpHeaderExtensionMap extensions_;
  std::vector<uint32_t> csrcs_;
  uint16_t sequence_number_;
  uint16_t rtx_sequence_number_;
  uint32_t timestamp_offset_;
  // Of the last media packet queued, for padding on the media SSRC.
  std::optional<uint32_t> last_timestamp_;
  uint8_t last_payload_type_ = 0;
  int64_t last_capture_time_ms_ = 0;
  VideoFecGenerator* fec_generator_ = nullptr;
  RetransmissionFilter retransmission_filter_;
  std::map<uint16_t, int> request_counts_;
  std::deque<uint16_t> request_order_;  // oldest first, for the cap
};

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_RTP_SENDER_H_
