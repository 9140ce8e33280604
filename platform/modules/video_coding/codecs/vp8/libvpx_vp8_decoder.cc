#include "modules/video_coding/codecs/vp8/libvpx_vp8_decoder.h"

#include "api/video/i420_buffer.h"
#include "modules/video_coding/codecs/vp8/include/vp8.h"
#include "modules/video_coding/include/video_error_codes.h"
#include "rtc_base/logging.h"

namespace webrtc {

std::unique_ptr<VideoDecoder> VP8Decoder::Create() { return std::make_unique<LibvpxVp8Decoder>(); }

LibvpxVp8Decoder::LibvpxVp8Decoder() = default;

LibvpxVp8Decoder::~LibvpxVp8Decoder() { Release(); }

int32_t LibvpxVp8Decoder::InitDecode(const VideoCodec* codec_settings, int32_t number_of_cores) {
  if (codec_settings && codec_settings->codecType != kVideoCodecVP8) {
    return WEBRTC_VIDEO_CODEC_ERR_PARAMETER;
  }
  Release();
  vpx_codec_dec_cfg_t config = {};
  config.threads = number_of_cores > 1 ? 2 : 1;
  decoder_ = std::make_unique<vpx_codec_ctx_t>();
  if (vpx_codec_dec_init(decoder_.get(), vpx_codec_vp8_dx(), &config, 0) != VPX_CODEC_OK) {
    decoder_.reset();
    return WEBRTC_VIDEO_CODEC_MEMORY;
  }
  key_frame_required_ = true;
  return WEBRTC_VIDEO_CODEC_OK;
}

int32_t LibvpxVp8Decoder::Release() {
  if (decoder_) {
    vpx_codec_destroy(decoder_.get());
    decoder_.reset();
  }
  return WEBRTC_VIDEO_CODEC_OK;
}

int32_t LibvpxVp8Decoder::RegisterDecodeCompleteCallback(DecodedImageCallback* callback) {
  callback_ = callback;
  return WEBRTC_VIDEO_CODEC_OK;
}

int32_t LibvpxVp8Decoder::Decode(const EncodedImage& input_image, bool missing_frames,
                                 int64_t) {
  if (!decoder_ || !callback_) return WEBRTC_VIDEO_CODEC_UNINITIALIZED;
  if (!input_image.data() || input_image.size() == 0) return WEBRTC_VIDEO_CODEC_ERR_PARAMETER;
  if (key_frame_required_) {
    if (input_image._frameType != VideoFrameType::kVideoFrameKey) return WEBRTC_VIDEO_CODEC_ERROR;
  } else if (missing_frames && input_image._frameType != VideoFrameType::kVideoFrameKey) {
    // A lost reference makes this delta undecodable.
    key_frame_required_ = true;
    return WEBRTC_VIDEO_CODEC_ERROR;
  }
  if (vpx_codec_decode(decoder_.get(), input_image.data(),
                       static_cast<unsigned int>(input_image.size()), nullptr, 0) != VPX_CODEC_OK) {
    key_frame_required_ = true;
    return WEBRTC_VIDEO_CODEC_ERROR;
  }
  int corrupted = 0;
  vpx_codec_control(decoder_.get(), VP8D_GET_FRAME_CORRUPTED, &corrupted);
  vpx_codec_iter_t iter = nullptr;
  vpx_image_t* image = vpx_codec_get_frame(decoder_.get(), &iter);
  if (!image || corrupted || image->fmt != VPX_IMG_FMT_I420) {
    key_frame_required_ = true;
    return WEBRTC_VIDEO_CODEC_ERROR;
  }
  rtc::scoped_refptr<I420Buffer> buffer = I420Buffer::Copy(
      image->d_w, image->d_h, image->planes[VPX_PLANE_Y], image->stride[VPX_PLANE_Y],
      image->planes[VPX_PLANE_U], image->stride[VPX_PLANE_U], image->planes[VPX_PLANE_V],
      image->stride[VPX_PLANE_V]);
  key_frame_required_ = false;
  int qp = -1;
  vpx_codec_control(decoder_.get(), VPXD_GET_LAST_QUANTIZER, &qp);
  VideoFrame decoded = VideoFrame::Builder()
                           .set_video_frame_buffer(buffer)
                           .set_timestamp_rtp(input_image.Timestamp())
                           .set_ntp_time_ms(input_image.ntp_time_ms_)
                           .set_rotation(input_image.rotation_)
                           .build();
  std::optional<uint8_t> qp_value;
  if (qp >= 0 && qp <= 127) qp_value = static_cast<uint8_t>(qp);
  callback_->Decoded(decoded, std::nullopt, qp_value);
  return WEBRTC_VIDEO_CODEC_OK;
}

}  // namespace webrtc
