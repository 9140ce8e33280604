#include "modules/audio_processing/impl/echo_control_mobile.h"

namespace webrtc {

EchoControlMobile::EchoControlMobile(int sample_rate_hz, size_t num_render_channels,
                                     size_t num_capture_channels)
    : sample_rate_hz_(sample_rate_hz) {
  (void)num_render_channels;
  (void)num_capture_channels;
}

void EchoControlMobile::AnalyzeRender(const AudioBuffer& render) {
  (void)render;
  ++render_blocks_;
}

void EchoControlMobile::ProcessCapture(AudioBuffer* capture, int stream_delay_ms) {
  (void)capture;
  (void)stream_delay_ms;
  ++capture_blocks_;
}

}  // namespace webrtc
