#ifndef MODULES_VIDEO_CODING_RECEIVE_RTP_FRAME_REFERENCE_FINDER_H_
#define MODULES_VIDEO_CODING_RECEIVE_RTP_FRAME_REFERENCE_FINDER_H_

#include <cstdint>
#include <memory>
#include <optional>

#include "modules/video_coding/receive/rtp_frame_object.h"
#include "modules/video_coding/receive/rtp_seq_num_only_ref_finder.h"
#include "modules/video_coding/receive/rtp_vp8_ref_finder.h"

namespace webrtc {

// Gives each assembled frame its id and references, and passes it on once
// known. VP8 frames with a picture id go by picture id and temporal layers;
// every other frame (H.264, VP8 without picture id) by sequence numbers.
class RtpFrameReferenceFinder {
 public:
  class OnCompleteFrameCallback {
   public:
    virtual ~OnCompleteFrameCallback() = default;
    virtual void OnCompleteFrame(std::unique_ptr<RtpFrameObject> frame) = 0;
  };

  // `svc` unset reads the SVC trial.
  explicit RtpFrameReferenceFinder(OnCompleteFrameCallback* callback,
                                   std::optional<bool> svc = std::nullopt);

  void ManageFrame(std::unique_ptr<RtpFrameObject> frame);
  void PaddingReceived(uint16_t seq_num);
  void ClearTo(uint16_t seq_num);
  // Only the sequence-number finder uses the RTT.
  void UpdateRtt(int64_t rtt_ms);

  const RtpSeqNumOnlyRefFinder& seq_num_finder() const { return seq_num_; }

 private:
  OnCompleteFrameCallback* const callback_;
  RtpSeqNumOnlyRefFinder seq_num_;
  RtpVp8RefFinder vp8_;
  // The last frame went to the sequence-number finder.
  bool seq_num_in_use_ = false;
};

}  // namespace webrtc

#endif  // MODULES_VIDEO_CODING_RECEIVE_RTP_FRAME_REFERENCE_FINDER_H_
