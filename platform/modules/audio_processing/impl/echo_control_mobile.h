#ifndef MODULES_AUDIO_PROCESSING_IMPL_ECHO_CONTROL_MOBILE_H_
#define MODULES_AUDIO_PROCESSING_IMPL_ECHO_CONTROL_MOBILE_H_

#include <cstddef>

namespace webrtc {

class AudioBuffer;

// The light handset echo canceller's place in the capture path. This build
// always runs the full canceller (mobile mode is switched off by the voice
// engine), so the mobile branch passes the capture through untouched; it is
// kept so that the configuration and its logs behave as with a real one.
class EchoControlMobile {
 public:
  EchoControlMobile(int sample_rate_hz, size_t num_render_channels, size_t num_capture_channels);

  void AnalyzeRender(const AudioBuffer& render);
  void ProcessCapture(AudioBuffer* capture, int stream_delay_ms);

  int sample_rate_hz() const { return sample_rate_hz_; }
  size_t render_blocks() const { return render_blocks_; }
  size_t capture_blocks() const { return capture_blocks_; }

 private:
  const int sample_rate_hz_;
  size_t render_blocks_ = 0;
  size_t capture_blocks_ = 0;
};

}  // namespace webrtc

#endif  // MODULES_AUDIO_PROCESSING_IMPL_ECHO_CONTROL_MOBILE_H_
