#ifndef MODULES_AUDIO_CODING_NETEQ_PACKET_BUFFER_H_
#define MODULES_AUDIO_CODING_NETEQ_PACKET_BUFFER_H_

#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <vector>

namespace webrtc {

// One encoded audio packet waiting in the jitter buffer.
struct AudioPacket {
  uint16_t sequence_number = 0;
  uint32_t timestamp = 0;
  std::vector<uint8_t> payload;
  // Samples per channel the packet decodes to.
  size_t duration_samples = 0;
  int64_t arrival_time_ms = 0;
};

// Packets in play-out order: by RTP timestamp, wrap-aware, and by sequence
// number for equal timestamps. Bounded: inserting into a full buffer
// flushes it first, which re-synchronises play-out on live audio instead of
// letting the delay grow without limit.
class AudioPacketBuffer {
 public:
  enum class InsertResult { kOk, kFlushed, kDuplicate };

  explicit AudioPacketBuffer(size_t max_packets);
  AudioPacketBuffer(const AudioPacketBuffer&) = delete;
  AudioPacketBuffer& operator=(const AudioPacketBuffer&) = delete;

  InsertResult Insert(AudioPacket packet);

  bool Empty() const { return packets_.empty(); }
  size_t NumPackets() const { return packets_.size(); }
  // Samples per channel over all packets.
  size_t NumSamples() const;
  size_t max_packets() const { return max_packets_; }

  // The first packet in play-out order, or null.
  const AudioPacket* PeekNext() const;
  std::optional<AudioPacket> PopNext();

  // Drops packets whose timestamp is older than `timestamp_limit`; returns
  // how many went.
  size_t DiscardOlderThan(uint32_t timestamp_limit);
  void Flush();

 private:
  const size_t max_packets_;
  std::list<AudioPacket> packets_;
};

}  // namespace webrtc

#endif  // MODULES_AUDIO_CODING_NETEQ_PACKET_BUFFER_H_
