#ifndef MODULES_RTP_RTCP_SOURCE_CRS_FEC_RECEIVER_H_
#define MODULES_RTP_RTCP_SOURCE_CRS_FEC_RECEIVER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "modules/rtp_rtcp/include/recovered_packet_receiver.h"
#include "modules/rtp_rtcp/source/crs_fec_codec.h"
#include "modules/rtp_rtcp/source/rtp_packet_received.h"

namespace webrtc {

// The receive side of CRs FEC for one protected media SSRC: it takes the
// packets of the FEC SSRC and of the media SSRC and hands every media
// packet it rebuilds to the callback, oldest first, as a whole RTP packet
// to be handled as if from the network. Malformed, repeated and foreign
// packets are dropped and counted. One thread (the network packet
// sequence); time from rtc::TimeMillis.
class CRsfecReceiver {
 public:
  CRsfecReceiver(uint32_t fec_ssrc, uint32_t protected_media_ssrc,
                 RecoveredPacketReceiver* recovered_packet_receiver);
  virtual ~CRsfecReceiver();

  CRsfecReceiver(const CRsfecReceiver&) = delete;
  CRsfecReceiver& operator=(const CRsfecReceiver&) = delete;

  // False when the packet was not taken: a packet we rebuilt coming back,
  // another stream's, a truncated or repeated FEC packet.
  virtual bool OnRtpPacket(const RtpPacketReceived& packet);
  virtual FecPacketCounter GetPacketCounter() const { return counter_; }

  uint32_t fec_ssrc() const { return fec_ssrc_; }
  uint32_t protected_media_ssrc() const { return protected_media_ssrc_; }
  // The result of the codec for the last packet taken.
  CRsFecCodec::InsertResult last_insert_result() const { return last_insert_result_; }

 private:
  // FEC sequence numbers remembered for spotting repeats.
  static constexpr size_t kRecentFecPackets = 512;

  bool IsRepeatedFec(uint16_t seq_num);
  // Whether a rebuilt source unit holds a whole RTP packet of our stream.
  bool IsValidRebuiltUnit(const CRsFecCodec::RecoveredPacket& packet) const;
  void DeliverRecovered();
  void MaybeLogStats();

  const uint32_t fec_ssrc_;
  const uint32_t protected_media_ssrc_;
  RecoveredPacketReceiver* const recovered_packet_receiver_;
  const std::unique_ptr<CRsFecCodec> codec_;
  CRsFecCodec::RecoveredPacketList recovered_packets_;
  FecPacketCounter counter_;
  CRsFecCodec::InsertResult last_insert_result_ = CRsFecCodec::InsertResult::kMediaInserted;
  int64_t last_stats_log_ms_ = -1;
  std::array<uint16_t, kRecentFecPackets> recent_fec_;
  size_t recent_fec_count_ = 0;
  size_t recent_fec_next_ = 0;
};

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_CRS_FEC_RECEIVER_H_
