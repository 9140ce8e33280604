#include "modules/video_coding/receive/rtp_frame_reference_finder.h"

#include <utility>

namespace webrtc {

RtpFrameReferenceFinder::RtpFrameReferenceFinder(OnCompleteFrameCallback* callback,
                                                 std::optional<bool> svc)
    : callback_(callback),
      seq_num_(
          [this](std::unique_ptr<RtpFrameObject> f) { callback_->OnCompleteFrame(std::move(f)); },
          svc),
      vp8_([this](std::unique_ptr<RtpFrameObject> f) {
        callback_->OnCompleteFrame(std::move(f));
      }) {}

void RtpFrameReferenceFinder::ManageFrame(std::unique_ptr<RtpFrameObject> frame) {
  if (!frame) return;
  if (frame->codec == kVideoCodecVP8 && frame->vp8.pictureId != kNoPictureId) {
    seq_num_in_use_ = false;
    vp8_.ManageFrame(std::move(frame));
  } else {
    seq_num_in_use_ = true;
    seq_num_.ManageFrame(std::move(frame));
  }
}

void RtpFrameReferenceFinder::PaddingReceived(uint16_t seq_num) {
  seq_num_.PaddingReceived(seq_num);
}

void RtpFrameReferenceFinder::ClearTo(uint16_t seq_num) {
  seq_num_.ClearTo(seq_num);
  vp8_.ClearTo(seq_num);
}

void RtpFrameReferenceFinder::UpdateRtt(int64_t rtt_ms) {
  if (seq_num_in_use_) seq_num_.UpdateRtt(rtt_ms);
}

}  // namespace webrtc
