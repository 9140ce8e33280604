#ifndef MODULES_VIDEO_CODING_RECEIVE_RTP_VP8_REF_FINDER_H_
#define MODULES_VIDEO_CODING_RECEIVE_RTP_VP8_REF_FINDER_H_

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "modules/video_coding/receive/rtp_frame_object.h"
#include "rtc_base/numerics/sequence_number_util.h"

namespace webrtc {

// References for VP8 frames from their picture id, and with temporal layers
// from TL0PICIDX and the temporal index:
//  - a key frame refers to nothing and opens a base-layer entry;
//  - a base-layer frame refers to the previous base-layer frame;
//  - a sync frame of a higher layer refers to its base-layer frame only;
//  - any other higher-layer frame refers to the newest frame of its own and
//    each lower layer, and waits until every picture id since its base-layer
//    frame has been seen, since a lost one may be what it predicts from.
// Without layer information a delta frame refers to the picture before it.
// Frames that cannot be placed wait in a stash of at most kMaxStashed.
class RtpVp8RefFinder {
 public:
  using OnFrame = std::function<void(std::unique_ptr<RtpFrameObject>)>;

  static constexpr size_t kMaxStashed = 100;
  static constexpr int kMaxLayers = 4;
  static constexpr int64_t kMaxTl0History = 50;

  explicit RtpVp8RefFinder(OnFrame on_frame);

  void ManageFrame(std::unique_ptr<RtpFrameObject> frame);
  // Drops stashed frames whose packets end before `seq_num`.
  void ClearTo(uint16_t seq_num);
  size_t stashed_frames() const { return stash_.size(); }

 private:
  enum class Decision { kStash, kHandOff, kDrop };
  Decision Decide(RtpFrameObject* frame);
  void RetryStash();
  bool AllSeenBetween(int64_t from_exclusive, int64_t to_exclusive) const;

  const OnFrame on_frame_;
  int64_t UnwrapPictureId(uint16_t picture_id);

  // Senders use 7-bit or 15-bit picture ids and the descriptor's width is
  // not kept; ids stay 7-bit until one of 128 or more shows otherwise.
  bool seven_bit_ids_ = true;
  SeqNumUnwrapper<7> short_id_unwrapper_;
  SeqNumUnwrapper<15> picture_id_unwrapper_;
  SeqNumUnwrapper<8> tl0_unwrapper_;
  std::optional<int64_t> last_key_picture_id_;
  // Newest picture id per temporal layer, by unwrapped TL0PICIDX.
  std::map<int64_t, std::array<int64_t, kMaxLayers>> layer_info_;
  // Picture ids handed off or stashed since the last key frame.
  std::set<int64_t> seen_;
  std::deque<std::unique_ptr<RtpFrameObject>> stash_;
};

}  // namespace webrtc

#endif  // MODULES_VIDEO_CODING_RECEIVE_RTP_VP8_REF_FINDER_H_
