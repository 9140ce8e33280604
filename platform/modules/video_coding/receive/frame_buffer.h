#ifndef MODULES_VIDEO_CODING_RECEIVE_FRAME_BUFFER_H_
#define MODULES_VIDEO_CODING_RECEIVE_FRAME_BUFFER_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "modules/video_coding/receive/jitter_estimator.h"
#include "modules/video_coding/receive/rtp_frame_object.h"
#include "modules/video_coding/receive/timing.h"

namespace webrtc {

enum VCMVideoProtection {
  kProtectionNone,
  kProtectionNack,
  kProtectionNackFEC,
};

// Holds frames with known references until they can be decoded, and gives
// them out in decode order when they are due. A frame is continuous when
// every frame it refers to is continuous or decoded, and decodable when
// they are all decoded. Frames are given out by id; a frame that is late
// while a newer one is already decodable is skipped. It also measures the
// jitter of arriving frames and tells the timing what delay to plan for.
//
// Key frames: after a Clear(), when the caller needs one, and when nothing
// could be decoded for a while, NextFrame() asks for a key frame (at most
// once per wait interval). Single-threaded; times are arguments.
class FrameBuffer {
 public:
  static constexpr size_t kMaxFramesBuffered = 800;
  static constexpr size_t kMaxDecodedHistory = 1000;
  static constexpr int64_t kMaxWaitForKeyframeMs = 200;
  static constexpr int64_t kMaxWaitForFrameMs = 3000;
  static constexpr int64_t kMaxAllowedLateMs = 5;

  struct NextFrameResult {
    // A frame to decode now, or none.
    std::unique_ptr<RtpFrameObject> frame;
    // When there is none, how long until the first candidate is due (-1
    // for no candidate).
    int64_t wait_ms = -1;
    bool request_keyframe = false;
  };

  // `timing` is borrowed and must outlive the buffer. `fec_version_2` unset
  // reads the trial.
  explicit FrameBuffer(VCMTiming* timing, std::optional<bool> fec_version_2 = std::nullopt);
  ~FrameBuffer();

  FrameBuffer(const FrameBuffer&) = delete;
  FrameBuffer& operator=(const FrameBuffer&) = delete;

  // Returns the id of the newest continuous frame, or -1 when none.
  int64_t InsertFrame(std::unique_ptr<RtpFrameObject> frame, int64_t now_ms);

  // The next frame to decode at `now_ms`. With `keyframe_required` only a
  // key frame is given out.
  NextFrameResult NextFrame(int64_t now_ms, bool keyframe_required);

  void SetProtectionMode(VCMVideoProtection mode) { protection_mode_ = mode; }
  void UpdateRtt(int64_t max_rtt_ms);
  void Clear(int64_t now_ms);

  size_t size() const { return frames_.size(); }
  std::optional<int64_t> last_decoded_id() const { return last_decoded_id_; }
  JitterEstimator& jitter_estimator() { return jitter_; }
  // 0 or 1: the share of the RTT the jitter delay includes.
  double rtt_multiplier() const;

 private:
  struct FrameInfo {
    std::unique_ptr<RtpFrameObject> frame;
    bool continuous = false;
  };

  bool IsDecoded(int64_t id) const;
  bool Decodable(const RtpFrameObject& frame) const;
  // Marks continuity from `from_id` on; frames only refer to older ids.
  void PropagateContinuity(int64_t from_id);
  void DropFramesUpTo(int64_t id);
  void OnFrameDecodable(RtpFrameObject* frame, int64_t now_ms);
  bool CountsAsNacked(const RtpFrameObject& frame) const;

  VCMTiming* const timing_;
  const bool fec_version_2_;
  const bool rtt_mult_experiment_;
  const bool add_rtt_to_playout_delay_;
  JitterEstimator jitter_;
  VCMVideoProtection protection_mode_ = kProtectionNack;

  std::map<int64_t, FrameInfo> frames_;
  std::set<int64_t> decoded_ids_;
  std::optional<int64_t> last_decoded_id_;
  std::optional<uint32_t> last_decoded_timestamp_;
  std::optional<int64_t> last_continuous_id_;

  // For the inter-frame delay.
  std::optional<uint32_t> prev_timestamp_;
  int64_t prev_receive_ms_ = 0;

  std::optional<int64_t> last_progress_ms_;
  std::optional<int64_t> last_keyframe_request_ms_;
};

}  // namespace webrtc

#endif  // MODULES_VIDEO_CODING_RECEIVE_FRAME_BUFFER_H_
