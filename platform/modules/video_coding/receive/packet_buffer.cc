#include "modules/video_coding/receive/packet_buffer.h"

#include <algorithm>
#include <utility>

#include "modules/video_coding/receive/receive_field_trials.h"
#include "rtc_base/numerics/sequence_number_util.h"
#include "rtc_base/checks.h"
#include "rtc_base/logging.h"

namespace webrtc {
namespace {

constexpr uint8_t kNaluIdr = 5;
constexpr uint8_t kNaluSps = 7;
constexpr uint8_t kNaluPps = 8;

bool IsPowerOfTwo(size_t n) { return n != 0 && (n & (n - 1)) == 0; }

}  // namespace

PacketBuffer::PacketBuffer(size_t start_size, size_t max_size,
                           std::optional<bool> sps_pps_idr_is_keyframe)
    : max_size_(max_size),
      sps_pps_idr_is_keyframe_(sps_pps_idr_is_keyframe ? *sps_pps_idr_is_keyframe
                                                       : SpsPpsIdrIsH264KeyframeEnabled()),
      slots_(start_size) {
  RTC_CHECK(IsPowerOfTwo(start_size) && IsPowerOfTwo(max_size) && start_size <= max_size);
}

PacketBuffer::~PacketBuffer() = default;

PacketBuffer::Slot* PacketBuffer::Find(uint16_t seq_num) {
  Slot& slot = SlotFor(seq_num);
  return slot.used && slot.seq_num == seq_num ? &slot : nullptr;
}

bool PacketBuffer::IsOld(uint16_t seq_num) const {
  return cleared_to_ && AheadOrAt(*cleared_to_, seq_num);
}

void PacketBuffer::NoteSeen(uint16_t seq_num) {
  if (!oldest_seq_num_ || AheadOf(*oldest_seq_num_, seq_num)) oldest_seq_num_ = seq_num;
}

bool PacketBuffer::ExpandBufferSize() {
  if (slots_.size() >= max_size_) return false;
  std::vector<Slot> bigger(slots_.size() * 2);
  for (Slot& slot : slots_) {
    if (slot.used) bigger[slot.seq_num & (bigger.size() - 1)] = std::move(slot);
  }
  slots_ = std::move(bigger);
  RTC_LOG(LS_INFO) << "Packet buffer grown to " << slots_.size() << " packets.";
  return true;
}

PacketBuffer::Room PacketBuffer::Reserve(uint16_t seq_num) {
  while (true) {
    Slot& slot = SlotFor(seq_num);
    if (!slot.used) return Room::kFree;
    // A finished frame's boundary or padding that is older may give way.
    if ((slot.emitted || slot.padding) && AheadOf(seq_num, slot.seq_num)) {
      slot = Slot();
      return Room::kFree;
    }
    if (!ExpandBufferSize()) {
      // A straggler older than what it collides with must not wipe out
      // newer frames.
      if (AheadOf(slot.seq_num, seq_num)) return Room::kNone;
      break;
    }
  }
  RTC_LOG(LS_WARNING) << "Packet buffer full at " << slots_.size()
                      << " packets, clearing it for sequence number " << seq_num << ".";
  Clear();
  return Room::kCleared;
}

PacketBuffer::InsertResult PacketBuffer::InsertPacket(std::unique_ptr<Packet> packet) {
  InsertResult result;
  if (!packet) return result;
  const uint16_t seq_num = packet->seq_num;
  if (IsOld(seq_num) || Find(seq_num)) return result;  // late or duplicate
  const Room room = Reserve(seq_num);
  if (room == Room::kNone) return result;
  result.buffer_cleared = room == Room::kCleared;
  NoteSeen(seq_num);
  Slot& slot = SlotFor(seq_num);
  slot.used = true;
  slot.seq_num = seq_num;
  slot.packet = std::move(packet);
  TryAssemble(seq_num, &result);
  TryAssemble(static_cast<uint16_t>(seq_num + 1), &result);
  return result;
}

PacketBuffer::InsertResult PacketBuffer::InsertPadding(uint16_t seq_num) {
  InsertResult result;
  if (IsOld(seq_num) || Find(seq_num)) return result;
  const Room room = Reserve(seq_num);
  if (room == Room::kNone) return result;
  result.buffer_cleared = room == Room::kCleared;
  NoteSeen(seq_num);
  Slot& slot = SlotFor(seq_num);
  slot.used = true;
  slot.padding = true;
  slot.seq_num = seq_num;
  TryAssemble(static_cast<uint16_t>(seq_num + 1), &result);
  return result;
}

void PacketBuffer::ClearTo(uint16_t seq_num) {
  if (cleared_to_ && AheadOrAt(*cleared_to_, seq_num)) return;
  for (Slot& slot : slots_) {
    if (slot.used && AheadOrAt(seq_num, slot.seq_num)) slot = Slot();
  }
  cleared_to_ = seq_num;
}

void PacketBuffer::Clear() {
  for (Slot& slot : slots_) slot = Slot();
  cleared_to_.reset();
  oldest_seq_num_.reset();
}

size_t PacketBuffer::pending_packets() const {
  return static_cast<size_t>(std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) {
    return s.used && !s.padding && !s.emitted;
  }));
}

std::optional<PacketBuffer::FrameStart> PacketBuffer::FindFrameStart(uint16_t seq_num) {
  uint16_t cur = seq_num;
  for (size_t steps = 0; steps < slots_.size(); ++steps) {
    const Packet& packet = *Find(cur)->packet;
    const bool h264 = packet.video_header.codec == kVideoCodecH264;
    if (!h264 && packet.video_header.is_first_packet_in_frame) return FrameStart{cur, false};
    const uint16_t prev_seq = static_cast<uint16_t>(cur - 1);
    Slot* prev = Find(prev_seq);
    if (h264) {
      // H.264 has no reliable start flag: the frame starts where the packet
      // before it is known to belong elsewhere.
      if (prev && (prev->padding || prev->emitted || prev->packet->timestamp != packet.timestamp))
        return FrameStart{cur, false};
      if (!prev && IsOld(prev_seq)) return FrameStart{cur, false};
      if (!prev) {
        // Nothing came before: only a key frame may start the stream here.
        if (oldest_seq_num_ == cur && packet.video_header.is_first_packet_in_frame)
          return FrameStart{cur, true};
        return std::nullopt;
      }
    } else if (!prev || prev->padding || prev->emitted ||
               prev->packet->timestamp != packet.timestamp) {
      return std::nullopt;  // its first packet is missing
    }
    cur = prev_seq;
  }
  return std::nullopt;
}

std::optional<uint16_t> PacketBuffer::FindFrameEnd(uint16_t seq_num) {
  uint16_t cur = seq_num;
  for (size_t steps = 0; steps < slots_.size(); ++steps) {
    const Packet& packet = *Find(cur)->packet;
    if (packet.marker_bit) return cur;
    const uint16_t next_seq = static_cast<uint16_t>(cur + 1);
    Slot* next = Find(next_seq);
    if (!next || next->padding || next->emitted || next->packet->timestamp != packet.timestamp)
      return std::nullopt;
    cur = next_seq;
  }
  return std::nullopt;
}

void PacketBuffer::TryAssemble(uint16_t seq_num, InsertResult* result) {
  Slot* slot = Find(seq_num);
  if (!slot || slot->padding || slot->emitted) return;
  std::optional<FrameStart> start = FindFrameStart(seq_num);
  if (!start) return;
  std::optional<uint16_t> end = FindFrameEnd(seq_num);
  if (!end) return;

  bool unusable = false;
  std::unique_ptr<RtpFrameObject> frame = BuildFrame(start->seq_num, *end, &unusable);
  // Without anything before it, only a usable key frame is surely whole.
  if (start->tentative && (unusable || !frame->is_keyframe())) return;

  for (uint16_t s = start->seq_num;; ++s) {
    Slot* done = Find(s);
    done->emitted = true;
    done->packet.reset();
    if (s == *end) break;
  }
  if (unusable) {
    result->keyframe_needed = true;
    return;
  }
  result->frames.push_back(std::move(frame));
}

std::unique_ptr<RtpFrameObject> PacketBuffer::BuildFrame(uint16_t first, uint16_t last,
                                                         bool* unusable) {
  auto frame = std::make_unique<RtpFrameObject>();
  const Packet& head = *Find(first)->packet;
  frame->first_seq_num = first;
  frame->last_seq_num = last;
  frame->timestamp = head.timestamp;
  frame->codec = head.video_header.codec;
  frame->frame_type = head.video_header.frame_type;
  frame->width = head.video_header.width;
  frame->height = head.video_header.height;
  frame->vp8 = head.video_header.vp8;
  frame->frame_marking = head.frame_marking;
  frame->first_packet_received_ms = head.receive_time_ms;
  frame->last_packet_received_ms = head.receive_time_ms;

  bool has_sps = false, has_pps = false, has_idr = false;
  for (uint16_t s = first;; ++s) {
    const Packet& packet = *Find(s)->packet;
    frame->payload.insert(frame->payload.end(), packet.payload.begin(), packet.payload.end());
    frame->times_nacked = std::max(frame->times_nacked, packet.times_nacked);
    frame->first_packet_received_ms =
        std::min(frame->first_packet_received_ms, packet.receive_time_ms);
    frame->last_packet_received_ms =
        std::max(frame->last_packet_received_ms, packet.receive_time_ms);
    if (packet.rotation) frame->rotation = packet.rotation;
    for (const NaluInfo& nalu : packet.video_header.h264.nalus) {
      has_sps |= nalu.type == kNaluSps;
      has_pps |= nalu.type == kNaluPps;
      has_idr |= nalu.type == kNaluIdr;
    }
    if (s == last) break;
  }

  if (frame->codec == kVideoCodecH264) {
    if (!has_idr) {
      frame->frame_type = VideoFrameType::kVideoFrameDelta;
    } else if (has_sps && has_pps) {
      frame->frame_type = VideoFrameType::kVideoFrameKey;
    } else if (sps_pps_idr_is_keyframe_) {
      RTC_LOG(LS_WARNING) << "H.264 IDR frame at timestamp " << frame->timestamp
                          << " without SPS and PPS, dropping it.";
      *unusable = true;
    } else {
      frame->frame_type = VideoFrameType::kVideoFrameKey;
    }
  }
  return frame;
}

}  // namespace webrtc
