#ifndef MODULES_VIDEO_CODING_RECEIVE_RTP_SEQ_NUM_ONLY_REF_FINDER_H_
#define MODULES_VIDEO_CODING_RECEIVE_RTP_SEQ_NUM_ONLY_REF_FINDER_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "modules/video_coding/receive/rtp_frame_object.h"
#include "rtc_base/numerics/sequence_number_util.h"

namespace webrtc {

// References for frames that carry nothing but their sequence numbers (H.264,
// VP8 without picture ids): each key frame opens a group of pictures, and a
// delta frame refers to the newest frame of its group once the sequence
// numbers before it are all accounted for (frames or padding). Frames that
// cannot be placed yet wait in an ordered stash of at most kMaxStashed + 1.
//
// With the SVC trial on and frame marking on every frame, the finder also
// measures the frame rate and, when nothing has been handed off for a while,
// lets a stashed frame through on its temporal layer: a lost frame of a
// discardable layer then does not stall the stream until the next key frame.
class RtpSeqNumOnlyRefFinder {
 public:
  using OnFrame = std::function<void(std::unique_ptr<RtpFrameObject>)>;

  static constexpr size_t kMaxStashed = 100;
  static constexpr int kMaxGopAge = 100;
  static constexpr int kMaxPaddingAge = 100;
  static constexpr uint16_t kGopResetGap = 10001;
  static constexpr int64_t kInitialRetryIntervalMs = 100;
  static constexpr int64_t kSlowRetryIntervalMs = 1000;

  // `svc` unset reads the SVC trial. Time comes from rtc::TimeMillis().
  explicit RtpSeqNumOnlyRefFinder(OnFrame on_frame, std::optional<bool> svc = std::nullopt);

  void ManageFrame(std::unique_ptr<RtpFrameObject> frame);
  void PaddingReceived(uint16_t seq_num);
  void ClearTo(uint16_t seq_num);
  void UpdateRtt(int64_t rtt_ms);

  bool svc_enabled() const { return svc_; }
  int frame_rate() const { return frame_rate_; }
  int64_t retry_interval_ms() const { return retry_interval_ms_; }
  int64_t rtt_ms() const { return rtt_ms_; }
  size_t stashed_frames() const { return stash_.size(); }

 private:
  enum class Decision { kStash, kHandOff, kDrop };

  struct SeqLess {
    bool operator()(uint16_t a, uint16_t b) const { return AheadOf(b, a); }
  };
  struct Gop {
    uint16_t last_picture_id;
    uint16_t last_picture_id_with_padding;
  };
  using GopMap = std::map<uint16_t, Gop, SeqLess>;

  Decision Decide(RtpFrameObject* frame, bool layer_rule);
  // The GoP `seq_num` belongs to, or end().
  GopMap::iterator GopFor(uint16_t seq_num);
  bool LayerAllows(const RtpFrameObject& frame, uint16_t gop_key) const;
  void Finish(RtpFrameObject* frame, GopMap::iterator gop);
  void HandOff(std::unique_ptr<RtpFrameObject> frame);
  void Stash(std::unique_ptr<RtpFrameObject> frame);
  // Returns whether anything was handed off.
  bool RetryStash();
  void RetryStashByLayer();
  void ExtendPadding(uint16_t seq_num);

  const OnFrame on_frame_;
  bool svc_;
  int frame_count_ = 0;
  int64_t window_start_ms_;
  int frame_rate_ = 30;
  int64_t retry_interval_ms_ = kInitialRetryIntervalMs;
  int64_t last_handoff_ms_;
  int64_t rtt_ms_ = 0;
  bool handed_off_ = false;

  GopMap gops_;
  std::deque<std::unique_ptr<RtpFrameObject>> stash_;  // by first sequence number
  std::set<uint16_t, SeqLess> padding_;
  std::map<uint16_t, uint8_t, SeqLess> gop_tl0_;
  std::map<uint16_t, bool, SeqLess> gop_tid1_seen_;
  SeqNumUnwrapper<16> unwrapper_;
};

}  // namespace webrtc

#endif  // MODULES_VIDEO_CODING_RECEIVE_RTP_SEQ_NUM_ONLY_REF_FINDER_H_
