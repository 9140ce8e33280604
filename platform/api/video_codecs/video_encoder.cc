#include "api/video_codecs/video_encoder.h"

#include <sstream>

namespace webrtc {

VideoEncoder::EncoderInfo::EncoderInfo() = default;
VideoEncoder::EncoderInfo::EncoderInfo(const EncoderInfo&) = default;
VideoEncoder::EncoderInfo& VideoEncoder::EncoderInfo::operator=(const EncoderInfo&) = default;
VideoEncoder::EncoderInfo::~EncoderInfo() = default;

std::string VideoEncoder::EncoderInfo::ToString() const {
  std::ostringstream out;
  out << "EncoderInfo { implementation_name = '" << implementation_name
      << "', is_hardware_accelerated = " << is_hardware_accelerated
      << ", supports_native_handle = " << supports_native_handle
      << ", supports_simulcast = " << supports_simulcast
      << ", requested_resolution_alignment = " << requested_resolution_alignment;
  if (scaling_settings.thresholds) {
    out << ", scaling_settings = { " << scaling_settings.thresholds->low << ", "
        << scaling_settings.thresholds->high << ", " << scaling_settings.min_pixels_per_frame
        << " }";
  } else {
    out << ", scaling_settings = kOff";
  }
  out << " }";
  return out.str();
}

VideoEncoder::RateControlParameters::RateControlParameters() = default;
VideoEncoder::RateControlParameters::RateControlParameters(const VideoBitrateAllocation& bitrate,
                                                           double framerate_fps)
    : target_bitrate(bitrate), bitrate(bitrate), framerate_fps(framerate_fps) {}

void VideoEncoder::SetFecControllerOverride(FecControllerOverride*) {}
void VideoEncoder::OnPacketLossRateUpdate(float) {}
void VideoEncoder::OnRttUpdate(int64_t) {}
void VideoEncoder::OnLossNotification(const LossNotification&) {}
VideoEncoder::EncoderInfo VideoEncoder::GetEncoderInfo() const { return EncoderInfo(); }
void VideoEncoder::SetUsageState(int) {}
void VideoEncoder::SendExternalVideoEncodedData(const EncodedImage&) {}

}  // namespace webrtc
