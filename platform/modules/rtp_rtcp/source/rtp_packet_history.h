#ifndef MODULES_RTP_RTCP_SOURCE_RTP_PACKET_HISTORY_H_
#define MODULES_RTP_RTCP_SOURCE_RTP_PACKET_HISTORY_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "modules/rtp_rtcp/source/rtp_packet_to_send.h"
#include "rtc_base/synchronization/mutex.h"

namespace webrtc {

// The sent packets of one stream, kept for retransmission on NACK. Each
// packet carries its retransmission state: when it was last sent, how many
// times it was resent, whether a resend is queued in the pacer. Called
// from the pacer and from RTCP handling, so every operation takes a lock.
// Time is rtc::TimeMillis (the fake clock in tests).
class RtpPacketHistory {
 public:
  enum class StorageMode {
    kDisabled,      // keep nothing
    kStoreAndCull,  // keep up to the count, dropping packets as they age
  };

  struct PacketState {
    uint16_t rtp_sequence_number = 0;
    std::optional<int64_t> send_time_ms;
    int64_t capture_time_ms = 0;
    uint32_t ssrc = 0;
    size_t packet_size = 0;
    // Retransmissions actually sent.
    size_t times_retransmitted = 0;
    bool pending_transmission = false;
  };

  using Encapsulator =
      std::function<std::unique_ptr<RtpPacketToSend>(const RtpPacketToSend& packet)>;

  // Hard limit on stored packets.
  static constexpr size_t kMaxCapacity = 9600;
  // Packets are kept at least this long after sending...
  static constexpr int64_t kMinPacketDurationMs = 1000;
  // ...and at least this many RTTs...
  static constexpr int kMinPacketDurationRtt = 3;
  // ...times this factor before they are culled by age.
  static constexpr int kPacketCullingDelayFactor = 3;

  explicit RtpPacketHistory(bool enable_padding_prio = false);
  RtpPacketHistory(const RtpPacketHistory&) = delete;
  RtpPacketHistory& operator=(const RtpPacketHistory&) = delete;

  // Sets the mode and how many packets to keep (at most kMaxCapacity).
  // Disabling drops every stored packet.
  void SetStorePackets(StorageMode mode, size_t number_to_store);
  // Changes only how many to keep, at most kMaxCapacity; mode and stored
  // packets stay (the oldest go if there are now too many).
  void SetStorePackets(size_t number_to_store);
  StorageMode GetStorageMode() const;
  size_t number_to_store() const;

  // A resend is refused until one RTT has passed since the last send.
  void SetRtt(int64_t rtt_ms);
  int64_t rtt_ms() const;

  // Takes a packet being sent (`send_time_ms`) or queued for sending
  // (nothing). A packet not allowed to be retransmitted is not kept.
  void PutRtpPacket(std::unique_ptr<RtpPacketToSend> packet,
                    std::optional<int64_t> send_time_ms);

  // For the pacer's first send of a queued packet: a copy, with the send
  // time recorded.
  std::unique_ptr<RtpPacketToSend> GetPacketAndSetSendTime(uint16_t sequence_number);

  // A copy for retransmission, made by `encapsulate` (RTX) or a plain copy,
  // now marked pending in the pacer. Nothing when storage is off, the packet
  // is not stored, already pending (a second queued copy helps no one), was
  // sent within the last RTT, or the encapsulator gives nothing. However
  // fresh the packet, a NACK past the RTT is answered: a receiver may ask
  // only once. `encapsulate` runs under the history's lock and must not call
  // back into it.
  std::unique_ptr<RtpPacketToSend> GetPacketAndMarkAsPending(uint16_t sequence_number);
  std::unique_ptr<RtpPacketToSend> GetPacketAndMarkAsPending(uint16_t sequence_number,
                                                             const Encapsulator& encapsulate);
  // The pacer sent a retransmission of the packet: count it, record the
  // time, clear pending.
  void MarkPacketAsSent(uint16_t sequence_number);
  // False when the packet is not stored or already pending.
  bool SetPendingTransmission(uint16_t sequence_number);

  // The state, subject to the same RTT rule as retransmission.
  std::optional<PacketState> GetPacketState(uint16_t sequence_number) const;

  // The receiver has these (transport feedback): they need no resend.
  void CullAcknowledgedPackets(const std::vector<uint16_t>& sequence_numbers);

  void Clear();
  size_t stored_packets() const;

 private:
  struct StoredPacket {
    std::unique_ptr<RtpPacketToSend> packet;  // null for a gap or a culled slot
    std::optional<int64_t> send_time_ms;
    size_t times_retransmitted = 0;
    bool pending_transmission = false;
  };

  StoredPacket* Find(uint16_t sequence_number);
  const StoredPacket* Find(uint16_t sequence_number) const;
  bool SentWithinRtt(const StoredPacket& stored, int64_t now_ms) const;
  void Cull(int64_t now_ms);
  void ClearLocked();
  PacketState StateOf(const StoredPacket& stored) const;

  const bool enable_padding_prio_;
  mutable Mutex lock_;
  StorageMode mode_ = StorageMode::kDisabled;
  size_t number_to_store_ = 0;
  int64_t rtt_ms_ = -1;
  // Slot i holds sequence number first_sequence_number_ + i.
  std::deque<StoredPacket> packets_;
  uint16_t first_sequence_number_ = 0;
  size_t stored_count_ = 0;
};

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_RTP_PACKET_HISTORY_H_
