#include "modules/video_coding/codecs/h264/h264_encoder_impl.h"

#include <strings.h>

#include "rtc_base/checks.h"
#include "rtc_base/logging.h"
#include "system_wrappers/include/field_trial.h"

namespace webrtc {
namespace {

constexpr char kX264Trial[] = "Zelk-X264";

std::unique_ptr<H264BaseEncoder> SelectEncoder(const SdpVideoFormat& format) {
  RTC_CHECK(strcasecmp(format.name.c_str(), "H264") == 0)
      << "absl::EqualsIgnoreCase(codec.name, cricket::kH264CodecName)";
  if (field_trial::IsEnabled(kX264Trial)) {
    RTC_LOG(LS_INFO) << "H264EncoderImpl ctor in, use X264 encoder";
    return CreateX264Encoder();
  }
  RTC_LOG(LS_INFO) << "H264EncoderImpl ctor in, use OpenH264 encoder";
  return CreateOpenH264Encoder(format);
}

}  // namespace

H264EncoderImpl::H264EncoderImpl(const SdpVideoFormat& format) : m_Encoder(SelectEncoder(format)) {}

H264EncoderImpl::~H264EncoderImpl() = default;

int32_t H264EncoderImpl::InitEncode(const VideoCodec* codec_settings, const Settings& settings) {
  RTC_CHECK(m_Encoder) << "m_Encoder";
  return m_Encoder->InitEncode(codec_settings, settings);
}

int32_t H264EncoderImpl::RegisterEncodeCompleteCallback(EncodedImageCallback* callback) {
  RTC_CHECK(m_Encoder) << "m_Encoder";
  m_Encoder->set_encoded_image_callback(callback);
  return WEBRTC_VIDEO_CODEC_OK;
}

int32_t H264EncoderImpl::Release() {
  RTC_CHECK(m_Encoder) << "m_Encoder";
  return m_Encoder->Release();
}

int32_t H264EncoderImpl::Encode(const VideoFrame& frame,
                                const std::vector<VideoFrameType>* frame_types) {
  RTC_CHECK(m_Encoder) << "m_Encoder";
  return m_Encoder->Encode(frame, frame_types);
}

void H264EncoderImpl::SetRates(const RateControlParameters& parameters) {
  RTC_CHECK(m_Encoder) << "m_Encoder";
  m_Encoder->SetRates(parameters);
}

VideoEncoder::EncoderInfo H264EncoderImpl::GetEncoderInfo() const {
  EncoderInfo info;
  info.supports_native_handle = false;
  info.is_hardware_accelerated = false;
  info.has_internal_source = false;
  info.supports_simulcast = true;
  info.implementation_name = m_Encoder->ImplementationName();
  info.scaling_settings = VideoEncoder::ScalingSettings(H264BaseEncoder::kLowH264QpThreshold,
                                                        H264BaseEncoder::kHighH264QpThreshold);
  return info;
}

}  // namespace webrtc
