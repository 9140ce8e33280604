#include "modules/video_coding/codecs/h264/h264_decoder_impl.h"

#include <cstring>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
}

#include "api/video/i420_buffer.h"
#include "modules/video_coding/include/video_error_codes.h"
#include "rtc_base/logging.h"

namespace webrtc {
namespace {

// Larger pictures are refused rather than allocated (8K).
constexpr int kMaxPixels = 7680 * 4320;

void QuietFfmpegOnce() {
  static std::once_flag once;
  // Corrupt input is expected from the network; FFmpeg's own complaints
  // would flood stderr.
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

}  // namespace

H264DecoderImpl::H264DecoderImpl() = default;

H264DecoderImpl::~H264DecoderImpl() { Release(); }

int32_t H264DecoderImpl::InitDecode(const VideoCodec* codec_settings, int32_t) {
  if (codec_settings && codec_settings->codecType != kVideoCodecH264) {
    return WEBRTC_VIDEO_CODEC_ERR_PARAMETER;
  }
  Release();
  QuietFfmpegOnce();
  if (!OpenContext()) return WEBRTC_VIDEO_CODEC_ERROR;
  key_frame_required_ = true;
  return WEBRTC_VIDEO_CODEC_OK;
}

bool H264DecoderImpl::OpenContext() {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  if (!codec) {
    RTC_LOG(LS_ERROR) << "FFmpeg has no H.264 decoder.";
    return false;
  }
  context_ = avcodec_alloc_context3(codec);
  frame_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (!context_ || !frame_ || !packet_) {
    Release();
    return false;
  }
  context_->thread_count = 1;
  context_->flags |= AV_CODEC_FLAG_LOW_DELAY;
  context_->err_recognition = AV_EF_EXPLODE;
  if (avcodec_open2(context_, codec, nullptr) < 0) {
    RTC_LOG(LS_ERROR) << "avcodec_open2 failed.";
    Release();
    return false;
  }
  return true;
}

int32_t H264DecoderImpl::ResetAfterError() {
  // A broken stream can leave the decoder with odd state (a deeper reorder
  // queue, stale parameter sets); a fresh one starts clean at the next key
  // frame.
  key_frame_required_ = true;
  Release();
  OpenContext();
  return WEBRTC_VIDEO_CODEC_ERROR;
}

int32_t H264DecoderImpl::Release() {
  if (context_) avcodec_free_context(&context_);
  if (frame_) av_frame_free(&frame_);
  if (packet_) av_packet_free(&packet_);
  return WEBRTC_VIDEO_CODEC_OK;
}

int32_t H264DecoderImpl::RegisterDecodeCompleteCallback(DecodedImageCallback* callback) {
  decoded_image_callback_ = callback;
  return WEBRTC_VIDEO_CODEC_OK;
}

int32_t H264DecoderImpl::Decode(const EncodedImage& input_image, bool, int64_t) {
  if (!context_) return WEBRTC_VIDEO_CODEC_UNINITIALIZED;
  if (!decoded_image_callback_) return WEBRTC_VIDEO_CODEC_UNINITIALIZED;
  if (!input_image.data() || input_image.size() == 0) return WEBRTC_VIDEO_CODEC_ERR_PARAMETER;
  if (key_frame_required_ && input_image._frameType != VideoFrameType::kVideoFrameKey) {
    return WEBRTC_VIDEO_CODEC_ERROR;
  }
  // FFmpeg reads up to a padding's worth past the end of its input.
  padded_input_.assign(input_image.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  std::memcpy(padded_input_.data(), input_image.data(), input_image.size());
  av_packet_unref(packet_);
  packet_->data = padded_input_.data();
  packet_->size = static_cast<int>(input_image.size());

  if (avcodec_send_packet(context_, packet_) < 0) return ResetAfterError();
  const int receive = avcodec_receive_frame(context_, frame_);
  // Every access unit must give a picture (there is no frame delay).
  if (receive < 0) return ResetAfterError();
  const int width = frame_->width;
  const int height = frame_->height;
  if ((frame_->format != AV_PIX_FMT_YUV420P && frame_->format != AV_PIX_FMT_YUVJ420P) ||
      width <= 0 || height <= 0 || static_cast<int64_t>(width) * height > kMaxPixels ||
      (frame_->flags & AV_FRAME_FLAG_CORRUPT)) {
    av_frame_unref(frame_);
    return ResetAfterError();
  }
  rtc::scoped_refptr<I420Buffer> buffer =
      I420Buffer::Copy(width, height, frame_->data[0], frame_->linesize[0], frame_->data[1],
                       frame_->linesize[1], frame_->data[2], frame_->linesize[2]);
  av_frame_unref(frame_);
  key_frame_required_ = false;

  VideoFrame decoded = VideoFrame::Builder()
                           .set_video_frame_buffer(buffer)
                           .set_timestamp_rtp(input_image.Timestamp())
                           .set_timestamp_ms(0)
                           .set_ntp_time_ms(input_image.ntp_time_ms_)
                           .set_rotation(input_image.rotation_)
                           .build();
  std::optional<uint8_t> qp;
  if (input_image.qp_ >= 0 && input_image.qp_ <= 51) qp = static_cast<uint8_t>(input_image.qp_);
  decoded_image_callback_->Decoded(decoded, std::nullopt, qp);
  return WEBRTC_VIDEO_CODEC_OK;
}

}  // namespace webrtc
