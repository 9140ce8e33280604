#ifndef MODULES_RTP_RTCP_SOURCE_FORWARD_ERROR_CORRECTION_H_
#define MODULES_RTP_RTCP_SOURCE_FORWARD_ERROR_CORRECTION_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "modules/rtp_rtcp/source/fec_private_tables_random.h"
#include "modules/rtp_rtcp/source/forward_error_correction_header.h"
#include "modules/rtp_rtcp/source/rtp_packet.h"
#include "modules/rtp_rtcp/source/video_fec_generator.h"

namespace webrtc {

// XOR parity FEC (RFC 5109 and the flexible FEC scheme share it): each FEC
// packet is the XOR of a set of media packets of one SSRC, so a FEC packet
// with exactly one of its media packets missing rebuilds that packet. The
// wire header is the format's; the arithmetic is here. One object serves
// one protected stream, as sender or receiver.
class ForwardErrorCorrection {
 public:
  // Bounds on what a receiver keeps; older state is forgotten.
  static constexpr size_t kMaxTrackedMediaPackets = 256;
  static constexpr size_t kMaxTrackedFecPackets = 64;
  // A jump of more sequence numbers than this restarts the receiver.
  static constexpr int kMaxSequenceJump = 0x3FFF;

  // ULPFEC: FEC packets share the media SSRC and sequence numbers.
  static std::unique_ptr<ForwardErrorCorrection> CreateUlpfec(uint32_t ssrc);
  // FlexFEC: FEC packets have their own SSRC.
  static std::unique_ptr<ForwardErrorCorrection> CreateFlexfec(uint32_t fec_ssrc,
                                                               uint32_t protected_media_ssrc);

  ForwardErrorCorrection(std::unique_ptr<FecHeaderFormat> format,
                         uint32_t fec_ssrc,
                         uint32_t protected_media_ssrc);

  // FEC packets for a block of `protection_factor` / 256 of the media count:
  // rounded, at least one for a non-zero factor, at most the media count.
  static size_t NumFecPackets(size_t num_media_packets, int protection_factor);
  // The mask rows for `num_media` packets and `num_fec` FEC packets.
  static PacketMaskTable PacketMasks(size_t num_media, size_t num_fec, FecMaskType type);

  // Makes the FEC payloads (header and XOR data) protecting `media`, which
  // must be packets of the protected SSRC in rising sequence order within
  // MaxPacketSpan(). Returns false, with nothing made, otherwise or when a
  // packet is too long to protect.
  bool EncodeFec(const std::vector<const RtpPacket*>& media,
                 int protection_factor,
                 FecMaskType mask_type,
                 std::vector<std::vector<uint8_t>>* fec_payloads) const;

  size_t MaxPacketSpan() const { return format_->MaxPacketSpan(); }
  size_t MaxHeaderSize() const { return format_->MaxHeaderSize(); }
  uint32_t fec_ssrc() const { return fec_ssrc_; }
  uint32_t protected_media_ssrc() const { return protected_media_ssrc_; }

  // Receiver side.
  enum class DecodeResult {
    kAccepted,
    kDuplicate,
    kStale,      // older than what is tracked
    kForeign,    // not of the protected stream
    kMalformed,  // a FEC header or a media packet that does not parse
  };
  struct ReceivedPacket {
    bool is_fec = false;
    uint16_t seq_num = 0;
    // Media: the whole RTP packet. FEC: the FEC header and XOR data.
    const uint8_t* data = nullptr;
    size_t size = 0;
  };
  // Takes one packet and appends every media packet it lets us rebuild
  // (whole RTP packets, in the order rebuilt).
  DecodeResult DecodeFec(const ReceivedPacket& packet,
                         std::vector<std::vector<uint8_t>>* recovered,
                         FecParseError* parse_error = nullptr);
  void ResetState();
  size_t tracked_fec_packets() const { return fec_packets_.size(); }
  size_t tracked_media_packets() const { return media_packets_.size(); }
  // FEC packets dropped during recovery because their XOR data did not
  // match what arrived (lengths beyond the protection length).
  size_t inconsistent_fec_packets() const { return inconsistent_fec_packets_; }

 private:
  struct TrackedFec {
    uint16_t seq_num;  // of the FEC packet itself, for duplicates
    FecHeader header;
    std::vector<int64_t> protected_seqs;  // unwrapped, ascending
    std::vector<uint8_t> payload;         // protection_length bytes
  };

  int64_t Unwrap(uint16_t seq_num);
  void InsertMedia(int64_t seq, std::vector<uint8_t> packet);
  void Trim();
  // Rebuilds packets until no FEC packet lacks exactly one media packet.
  void AttemptRecovery(std::vector<std::vector<uint8_t>>* recovered);
  // The packet `missing` from `fec`; false when the data is inconsistent.
  bool Recover(const TrackedFec& fec, int64_t missing, std::vector<uint8_t>* packet) const;

  const std::unique_ptr<FecHeaderFormat> format_;
  const uint32_t fec_ssrc_;
  const uint32_t protected_media_ssrc_;

  bool has_reference_ = false;
  int64_t reference_seq_ = 0;  // newest unwrapped sequence number seen
  int64_t oldest_kept_ = 0;    // everything below is forgotten
  std::map<int64_t, std::vector<uint8_t>> media_packets_;
  std::vector<TrackedFec> fec_packets_;  // oldest first
  size_t inconsistent_fec_packets_ = 0;
};

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_FORWARD_ERROR_CORRECTION_H_
