#ifndef MODULES_VIDEO_CODING_RECEIVE_PACKET_BUFFER_H_
#define MODULES_VIDEO_CODING_RECEIVE_PACKET_BUFFER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "modules/rtp_rtcp/source/frame_marking_extension.h"
#include "modules/rtp_rtcp/source/video_rtp_depacketizer.h"
#include "modules/video_coding/receive/rtp_frame_object.h"

namespace webrtc {

// Collects depacketised RTP payloads by sequence number and hands out each
// frame once all of its packets are in. A VP8 frame runs from the packet
// that starts it to the marker; an H.264 frame is the run of packets with
// one timestamp, ending at the marker, whose start is known when the packet
// before it belongs to another frame or is padding.
//
// The buffer starts small and doubles up to its maximum when sequence
// numbers collide; when it cannot grow it is cleared and says so, and the
// caller should ask for a key frame. A packet older than the one holding
// its place in a full buffer is dropped instead. Single-threaded: the owner serialises
// calls.
class PacketBuffer {
 public:
  struct Packet {
    uint16_t seq_num = 0;
    uint32_t timestamp = 0;
    bool marker_bit = false;
    int times_nacked = 0;
    int64_t receive_time_ms = 0;
    VideoRtpDepacketizer::VideoHeader video_header;
    std::optional<FrameMarking> frame_marking;
    // From the orientation extension (on a frame's last packet).
    std::optional<VideoRotation> rotation;
    std::vector<uint8_t> payload;
  };

  struct InsertResult {
    std::vector<std::unique_ptr<RtpFrameObject>> frames;
    // Every packet was dropped to make room.
    bool buffer_cleared = false;
    // A frame could not be used (an H.264 IDR without SPS and PPS while the
    // strict key-frame rule is on): only a key frame will help.
    bool keyframe_needed = false;
  };

  static constexpr size_t kDefaultStartSize = 512;
  static constexpr size_t kDefaultMaxSize = 2048;

  // Sizes are powers of two, start_size <= max_size. The key-frame rule is
  // read from the trials here unless given.
  PacketBuffer(size_t start_size = kDefaultStartSize, size_t max_size = kDefaultMaxSize,
               std::optional<bool> sps_pps_idr_is_keyframe = std::nullopt);
  ~PacketBuffer();

  PacketBuffer(const PacketBuffer&) = delete;
  PacketBuffer& operator=(const PacketBuffer&) = delete;

  InsertResult InsertPacket(std::unique_ptr<Packet> packet);
  // A packet without media (padding) still closes the gap it sits in.
  InsertResult InsertPadding(uint16_t seq_num);
  // Forgets every packet up to and including `seq_num`; older packets that
  // arrive later are dropped.
  void ClearTo(uint16_t seq_num);
  void Clear();

  size_t size() const { return slots_.size(); }
  // Packets held that are not yet part of a handed-out frame.
  size_t pending_packets() const;

 private:
  struct Slot {
    bool used = false;
    bool padding = false;
    // Already handed out inside a frame; kept as a frame boundary.
    bool emitted = false;
    std::unique_ptr<Packet> packet;
    uint16_t seq_num = 0;
  };

  Slot& SlotFor(uint16_t seq_num) { return slots_[seq_num & (slots_.size() - 1)]; }
  // The slot holding exactly `seq_num`, or nullptr.
  Slot* Find(uint16_t seq_num);
  enum class Room {
    kFree,
    kCleared,  // everything was dropped to make room
    kNone,     // `seq_num` is older than what holds its place: dropped
  };
  Room Reserve(uint16_t seq_num);
  bool ExpandBufferSize();
  bool IsOld(uint16_t seq_num) const;
  void NoteSeen(uint16_t seq_num);
  // Hands out the frame that `seq_num` belongs to when it is complete.
  void TryAssemble(uint16_t seq_num, InsertResult* result);
  struct FrameStart {
    uint16_t seq_num;
    // Nothing was ever seen before it; good only for a key frame.
    bool tentative;
  };
  std::optional<FrameStart> FindFrameStart(uint16_t seq_num);
  std::optional<uint16_t> FindFrameEnd(uint16_t seq_num);
  std::unique_ptr<RtpFrameObject> BuildFrame(uint16_t first, uint16_t last, bool* unusable);

  const size_t max_size_;
  const bool sps_pps_idr_is_keyframe_;
  std::vector<Slot> slots_;
  // Everything up to here has been cleared.
  std::optional<uint16_t> cleared_to_;
  // The oldest packet seen since the start or the last Clear(): an H.264
  // frame may start there without a known boundary before it.
  std::optional<uint16_t> oldest_seq_num_;
};

}  // namespace webrtc

#endif  // MODULES_VIDEO_CODING_RECEIVE_PACKET_BUFFER_H_
