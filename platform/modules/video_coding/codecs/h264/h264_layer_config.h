#ifndef MODULES_VIDEO_CODING_CODECS_H264_H264_LAYER_CONFIG_H_
#define MODULES_VIDEO_CODING_CODECS_H264_H264_LAYER_CONFIG_H_

#include <cstdint>

namespace webrtc {

// What an H.264 encoder keeps per simulcast layer.
struct H264LayerConfig {
  int simulcast_idx = 0;
  int width = -1;
  int height = -1;
  bool sending = true;
  bool key_frame_request = false;
  float max_frame_rate = 0;
  uint32_t target_bps = 0;
  uint32_t max_bps = 0;
  bool frame_dropping_on = false;
  int key_frame_interval = 0;
  int num_temporal_layers = 1;

  // Starting to send after a pause needs a key frame.
  void SetStreamState(bool send_stream) {
    if (send_stream && !sending) key_frame_request = true;
    sending = send_stream;
  }
};

}  // namespace webrtc

#endif  // MODULES_VIDEO_CODING_CODECS_H264_H264_LAYER_CONFIG_H_
