#include "modules/audio_coding/neteq/packet_buffer.h"

#include <algorithm>
#include <utility>

#include "modules/audio_coding/neteq/rtp_sequence.h"

namespace webrtc {
namespace {

// True when `a` plays before `b`.
bool PlaysBefore(const AudioPacket& a, const AudioPacket& b) {
  if (a.timestamp != b.timestamp) return IsNewerTimestamp(b.timestamp, a.timestamp);
  return IsNewerSequenceNumber(b.sequence_number, a.sequence_number);
}

}  // namespace

AudioPacketBuffer::AudioPacketBuffer(size_t max_packets) : max_packets_(std::max<size_t>(1, max_packets)) {}

AudioPacketBuffer::InsertResult AudioPacketBuffer::Insert(AudioPacket packet) {
  InsertResult result = InsertResult::kOk;
  if (packets_.size() >= max_packets_) {
    packets_.clear();
    result = InsertResult::kFlushed;
  }
  // Search from the back: packets mostly arrive in order.
  auto it = packets_.end();
  while (it != packets_.begin()) {
    auto prev = std::prev(it);
    if (prev->timestamp == packet.timestamp && prev->sequence_number == packet.sequence_number) {
      return InsertResult::kDuplicate;
    }
    if (PlaysBefore(*prev, packet)) break;
    it = prev;
  }
  if (it != packets_.end() && it->timestamp == packet.timestamp &&
      it->sequence_number == packet.sequence_number) {
    return InsertResult::kDuplicate;
  }
  packets_.insert(it, std::move(packet));
  return result;
}

size_t AudioPacketBuffer::NumSamples() const {
  size_t total = 0;
  for (const AudioPacket& p : packets_) total += p.duration_samples;
  return total;
}

const AudioPacket* AudioPacketBuffer::PeekNext() const {
  return packets_.empty() ? nullptr : &packets_.front();
}

std::optional<AudioPacket> AudioPacketBuffer::PopNext() {
  if (packets_.empty()) return std::nullopt;
  AudioPacket p = std::move(packets_.front());
  packets_.pop_front();
  return p;
}

size_t AudioPacketBuffer::DiscardOlderThan(uint32_t timestamp_limit) {
  size_t dropped = 0;
  while (!packets_.empty() && IsNewerTimestamp(timestamp_limit, packets_.front().timestamp)) {
    packets_.pop_front();
    ++dropped;
  }
  return dropped;
}

void AudioPacketBuffer::Flush() { packets_.clear(); }

}  // namespace webrtc
