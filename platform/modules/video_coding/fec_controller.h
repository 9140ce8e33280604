#ifndef MODULES_VIDEO_CODING_FEC_CONTROLLER_H_
#define MODULES_VIDEO_CODING_FEC_CONTROLLER_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "api/video/video_frame_type.h"
#include "modules/rtp_rtcp/source/video_fec_generator.h"

namespace webrtc {

// Where the FEC controller sends its protection parameters: the send
// stream, which gives them to its FEC generators and answers with the
// bitrates it is sending for media, retransmission and FEC.
class VCMProtectionCallback {
 public:
  virtual ~VCMProtectionCallback() = default;
  virtual int ProtectionRequest(const FecProtectionParams* delta_params,
                                const FecProtectionParams* key_params,
                                uint32_t* sent_video_rate_bps,
                                uint32_t* sent_nack_rate_bps,
                                uint32_t* sent_fec_rate_bps) = 0;
};

// Decides FEC protection at each bitrate update of a send stream and says
// how much of the bitrate is left for the media.
class FecController {
 public:
  virtual ~FecController() = default;

  virtual void SetProtectionCallback(VCMProtectionCallback* callback) = 0;
  virtual void SetProtectionMethod(bool enable_fec, bool enable_nack) = 0;
  virtual void SetEncodingData(size_t width,
                               size_t height,
                               size_t num_temporal_layers,
                               size_t max_payload_size) = 0;
  // Returns the media bitrate in bps. `fraction_lost` is in 1/256.
  virtual uint32_t UpdateFecRates(uint32_t estimated_bitrate_bps,
                                  int actual_framerate_fps,
                                  uint8_t fraction_lost,
                                  std::vector<bool> loss_mask_vector,
                                  int64_t round_trip_time_ms) = 0;
  virtual void UpdateWithEncodedData(size_t encoded_image_length, VideoFrameType frame_type) = 0;
  virtual bool UseLossVectorMask() = 0;
  // 2 makes protection proportional to the loss; anything else is the
  // default.
  virtual void SetFecMode(int mode) = 0;
};

}  // namespace webrtc

#endif  // MODULES_VIDEO_CODING_FEC_CONTROLLER_H_
