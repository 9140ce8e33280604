#ifndef MODULES_RTP_RTCP_SOURCE_CRS_FEC_CODEC_H_
#define MODULES_RTP_RTCP_SOURCE_CRS_FEC_CODEC_H_

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "modules/rtp_rtcp/source/crs_fec_header_reader.h"
#include "modules/rtp_rtcp/source/crs_fec_header_writer.h"
#include "modules/rtp_rtcp/source/crs_fec_records.h"

class CM256;

namespace webrtc {

// Cauchy Reed-Solomon FEC for one protected media stream. A sender turns a
// block of up to 128 source units into FEC packets; a receiver collects media
// and FEC packets per protected block and rebuilds the lost ones. Each unit
// sits zero-padded in a 1500-byte slot of a work buffer; cm256 does the
// arithmetic over the first P bytes of the slots, P being the longest source
// unit, and those P bytes of each recovery block travel.
//
// Not thread-safe: a sender's codec is used on the packet-sending sequence,
// a receiver's on the network packet sequence.
//
// Wire format of a FEC payload:
//   0-3 protected SSRC, 4 FEC count R, 5 block index (N + i), 6-7 base
//   sequence number, 8 mask length M, then M mask bytes (bit k, most
//   significant first, stands for base + k), then P recovery bytes.
class CRsFecCodec {
 public:
  using Packet = CRsFecPacket;
  using PacketList = std::list<std::unique_ptr<Packet>>;
  using ReceivedPacket = CRsFecReceivedPacket;
  using RecoveredPacket = CRsFecRecoveredPacket;
  // Sorted by sequence number (wrap-aware), oldest first.
  using RecoveredPacketList = std::list<std::unique_ptr<RecoveredPacket>>;
  using ReceivedFecPacket = CRsFecReceivedFecPacket;

  // What became of one packet given to DecodeFec. Callers may ignore it; it
  // names why a packet from the wire was dropped.
  enum class InsertResult {
    kMediaInserted,
    kMediaDuplicate,
    kFecAdded,
    // Every packet the FEC packet protects is already held.
    kFecNothingMissing,
    kTruncated,
    kUnknownSsrc,
    // Mask or protection length does not fit the payload, or disagrees with
    // the other FEC packets of its block.
    kCorrupted,
    kBadMask,
    kBadCounts,
    kBadBlockIndex,
    // Protection length larger than a block.
    kOversize,
    kDuplicateFec,
  };

  struct ProtectedPacket {
    uint32_t ssrc = 0;
    uint16_t seq_num = 0;
    // Empty while the packet is missing.
    rtc::CopyOnWriteBuffer data;
  };

  struct ProtectionGroup {
    uint32_t protected_ssrc = 0;
    uint16_t base_seq_num = 0;
    size_t mask_size = 0;
    uint8_t fec_count = 0;
    size_t protection_length = 0;
    std::vector<uint16_t> protected_seq_nums;
    std::vector<ProtectedPacket> protected_packets;
    // Sorted by sequence number.
    std::list<std::unique_ptr<ReceivedFecPacket>> fec_packets;
  };

  // Null when the erasure-code library cannot start.
  static std::unique_ptr<CRsFecCodec> Create(uint32_t fec_ssrc, uint32_t protected_media_ssrc,
                                             bool is_sender);
  ~CRsFecCodec();

  CRsFecCodec(const CRsFecCodec&) = delete;
  CRsFecCodec& operator=(const CRsFecCodec&) = delete;

  // Protects media_packets (source units, in sending order). The FEC count is
  // derived from protection_factor (in 1/256) and the number of packets, or
  // num_important_packets with use_unequal_protection. mask_type is not
  // used. Appends pointers to the codec's own packets, valid until the next
  // call, to fec_packets. Returns 0, or -1 when the block cannot be
  // protected. A source unit too long for a block is left out of the block
  // (a gap in the mask): it is still sent, only not protected.
  int EncodeFec(const PacketList& media_packets, int protection_factor,
                int num_important_packets, bool use_unequal_protection, int mask_type,
                std::list<Packet*>* fec_packets);

  // Takes one received media or FEC packet and rebuilds what it can into
  // recovered_packets, which the caller owns and passes to every call.
  InsertResult DecodeFec(const ReceivedPacket& received_packet,
                         RecoveredPacketList* recovered_packets);

  // Forgets every held packet and protection group.
  void ResetState(RecoveredPacketList* recovered_packets);

  size_t MaxPacketOverhead() const { return header_writer_.MaxPacketOverhead(); }

  // The FEC count EncodeFec makes for these arguments (0 to 128).
  static int FecCount(int num_media_packets, int protection_factor, int num_important_packets,
                      bool use_unequal_protection);

  uint32_t fec_ssrc() const { return fec_ssrc_; }
  uint32_t protected_media_ssrc() const { return protected_media_ssrc_; }
  const std::list<ProtectionGroup>& protection_groups() const { return groups_; }

 private:
  CRsFecCodec(uint32_t fec_ssrc, uint32_t protected_media_ssrc, bool is_sender,
              std::unique_ptr<CM256> cm256);

  InsertResult InsertMediaPacket(const ReceivedPacket& received_packet,
                                 RecoveredPacketList* recovered_packets);
  InsertResult InsertFecPacket(const ReceivedPacket& received_packet,
                               RecoveredPacketList* recovered_packets);
  bool CheckFecPacket(ReceivedFecPacket* fec_packet, InsertResult* result) const;
  bool IsDuplicateFec(const ReceivedFecPacket& fec_packet) const;
  void UpdateCoveringFecPackets(const RecoveredPacket& packet);
  static void AssignRecoveredPackets(const RecoveredPacketList& recovered_packets,
                                     ProtectionGroup* group);
  void AttemptRecovery(RecoveredPacketList* recovered_packets);
  // Rebuilds the missing packets of a group that has enough packets. False
  // when the group cannot be decoded or gives an invalid packet.
  bool RecoverGroup(const ProtectionGroup& group, RecoveredPacketList* recovered_packets);
  bool IsOldGroup(const ProtectionGroup& group,
                  const RecoveredPacketList& recovered_packets) const;

  const uint32_t fec_ssrc_;
  const uint32_t protected_media_ssrc_;
  const CRsFecHeaderReader header_reader_;
  const CRsFecHeaderWriter header_writer_;
  std::unique_ptr<CM256> cm256_;
  std::vector<Packet> generated_fec_packets_;
  uint8_t mask_[kCRsFecMaxMaskSize] = {};
  size_t mask_size_ = 0;
  // Source blocks of the encoder; senders only.
  std::unique_ptr<uint8_t[]> encode_buffer_;
  // Recovery blocks of the encoder, or the blocks handed to the decoder.
  std::unique_ptr<uint8_t[]> recovery_buffer_;
  // Oldest first, at most kCRsFecMaxProtectionGroups.
  std::list<ProtectionGroup> groups_;
};

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_CRS_FEC_CODEC_H_
