#include "modules/video_coding/codecs/h264/x264_encoder.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

#include "common_video/h264/h264_common.h"
#include "common_video/libyuv/webrtc_libyuv.h"
#include "libyuv/scale.h"
#include "modules/video_coding/codecs/simulcast_utility.h"
#include "modules/video_coding/include/video_error_codes.h"
#include "rtc_base/checks.h"
#include "rtc_base/logging.h"

namespace webrtc {
namespace {

constexpr char kPreset[] = "superfast";
constexpr char kTune[] = "zerolatency+animation";
constexpr char kProfile[] = "high";
// Layers this large need level 4.0.
constexpr int kLevel40MinWidth = 1920;
constexpr int kLevel40MinHeight = 1080;
constexpr int kLevel40 = 40;
constexpr int kLogBufferSize = 2000;
// Screen content tolerates a bigger buffer for its bursts.
constexpr int kScreenshareVbvFactor = 3;

struct QpRow {
  int pixels;
  int qp_min;
  int qp_max;
};
constexpr QpRow kQpTable[] = {
    {57600, 10, 40}, {230400, 10, 40}, {921600, 10, 38}, {2073600, 10, 38}};

void X264Log(void*, int level, const char* format, va_list args) {
  char text[kLogBufferSize];
  vsnprintf(text, sizeof(text), format, args);
  const char* name = "unknown";
  switch (level) {
    case X264_LOG_ERROR: name = "error"; break;
    case X264_LOG_WARNING: name = "warning"; break;
    case X264_LOG_INFO: name = "info"; break;
    case X264_LOG_DEBUG: name = "debug"; break;
    default: break;
  }
  RTC_LOG(LS_INFO) << "x264 " << name << ": " << text;
}

VideoFrameType FrameTypeFor(const std::vector<VideoFrameType>* types, int idx) {
  if (!types || types->empty()) return VideoFrameType::kVideoFrameDelta;
  return static_cast<size_t>(idx) < types->size() ? (*types)[idx] : (*types)[0];
}

}  // namespace

X264Encoder::QpRange X264Encoder::QpRangeFor(int pixels, bool screenshare) {
  if (screenshare) return {10, 38};
  RTC_LOG(LS_INFO) << "Use default QP range";
  QpRange range{kQpTable[0].qp_min, kQpTable[0].qp_max};
  for (const QpRow& row : kQpTable) {
    if (pixels >= row.pixels) range = {row.qp_min, row.qp_max};
  }
  return range;
}

std::unique_ptr<H264BaseEncoder> CreateX264Encoder() { return std::make_unique<X264Encoder>(); }

X264Encoder::X264Encoder() = default;

X264Encoder::~X264Encoder() { Release(); }

void X264Encoder::BuildParams(size_t i, x264_param_t* p) const {
  const H264LayerConfig& layer = configurations_[i];
  const bool screenshare = codec_.mode == VideoCodecMode::kScreensharing;
  x264_param_default(p);
  const QpRange qp = QpRangeFor(layer.width * layer.height, screenshare);
  x264_param_default_preset(p, kPreset, kTune);
  x264_param_apply_profile(p, kProfile);

  p->rc.i_qp_min = qp.min;
  p->rc.i_qp_max = qp.max;
  p->i_width = layer.width;
  p->i_height = layer.height;
  if (layer.width > kLevel40MinWidth - 1 || layer.height >= kLevel40MinHeight) {
    p->i_level_idc = kLevel40;
  }
  p->i_csp = X264_CSP_I420;

  const int fps = static_cast<int>(layer.max_frame_rate);
  p->i_keyint_min = fps;
  p->i_fps_num = static_cast<uint32_t>(fps);
  p->i_fps_den = 1;
  p->pf_log = X264Log;
  p->i_log_level = X264_LOG_NONE;

  p->rc.i_rc_method = X264_RC_CRF;
  p->rc.i_bitrate = static_cast<int>(layer.target_bps / 1000);
  const int vbv = static_cast<int>(layer.max_bps / 1000) * (screenshare ? kScreenshareVbvFactor : 1);
  p->rc.i_vbv_max_bitrate = vbv;
  p->rc.i_vbv_buffer_size = vbv;
  p->rc.i_aq_mode = X264_AQ_AUTOVARIANCE_BIASED;
  p->rc.f_aq_strength = 1.0f;
  p->rc.b_mb_tree = 0;
  p->rc.i_lookahead = 0;

  p->b_annexb = 1;
  p->b_aud = 0;
  p->b_vfr_input = 0;
  p->i_threads = 1;
  p->b_sliced_threads = 1;
  p->i_slice_count = 1;
  p->i_sync_lookahead = 0;

  p->i_keyint_max = 2 * codec_.H264().keyFrameInterval;
  p->i_scenecut_threshold = 0;
  p->b_intra_refresh = 0;
  p->i_bframe = 0;
  p->b_deblocking_filter = 1;
  p->i_deblocking_filter_alphac0 = 1;
  p->i_deblocking_filter_beta = 2;
  p->b_cabac = 1;

  p->analyse.inter = X264_ANALYSE_I4x4 | X264_ANALYSE_I8x8;
  p->analyse.i_subpel_refine = 5;
  p->analyse.i_me_method = X264_ME_UMH;
  p->analyse.i_me_range = 24;
  p->analyse.i_weighted_pred = 0;
  p->analyse.b_weighted_bipred = 0;

  // Stock x264 has no temporal layering fields; only the reference count
  // and rate control follow the requested layer count.
  if (layer.num_temporal_layers >= 4) {
    p->i_frame_reference = 4;
    p->rc.f_rf_constant = 18;
    p->rc.f_rate_tolerance = 1.0f;
  } else if (layer.num_temporal_layers >= 2) {
    p->i_frame_reference = 2;
    p->rc.f_rf_constant = 18;
    p->rc.f_rate_tolerance = 1.0f;
  } else {
    p->i_frame_reference = 1;
    p->rc.f_rf_constant = 23;
    p->rc.f_rate_tolerance = 0.1f;
  }
  p->rc.f_ip_factor = 1.4f;
  p->rc.f_rf_constant_max = static_cast<float>(qp.max);

  RTC_LOG(LS_INFO) << "[encoder] X264Encoder InitEncode in. [" << layer.width << "x"
                   << layer.height << "], start_bitrate=" << layer.target_bps / 1000
                   << ", min_bitrate=" << codec_.minBitrate
                   << ", max_bitrate=" << layer.max_bps / 1000
                   << ", max_fps=" << layer.max_frame_rate << ", target_bitrate=start_bitrate"
                   << ", fps=" << p->i_keyint_min << ", max_payload_size=" << max_payload_size_
                   << ", number_of_cores=" << number_of_cores_ << ", qp_range={" << qp.min
                   << "~" << qp.max << "}, keyframe_interval(gop_size)=" << p->i_keyint_max
                   << ", ipratio=" << p->rc.f_ip_factor
                   << ", i_frame_reference = " << p->i_frame_reference;
}

int32_t X264Encoder::InitEncode(const VideoCodec* inst, const VideoEncoder::Settings& settings) {
  MutexLock lock(&mutex_);
  int streams = 0;
  const int32_t begin_ret = BeginInitEncode(inst, /*min_side=*/3, &streams);
  if (begin_ret != WEBRTC_VIDEO_CODEC_OK) return begin_ret;
  encoders_.assign(streams, nullptr);
  params_.resize(streams);
  encoded_images_.resize(streams);
  configurations_.assign(streams, H264LayerConfig());
  downscaled_buffers_.resize(streams - 1);
  frame_counters_.assign(streams, 0);
  number_of_cores_ = settings.number_of_cores;
  max_payload_size_ = settings.max_payload_size;
  codec_ = *inst;

  // x264 needs even sides; an odd frame is cropped by one pixel.
  has_even_size_ = (codec_.width & 1) || (codec_.height & 1);
  if (has_even_size_) {
    even_width_ = codec_.width & ~1;
    even_height_ = codec_.height & ~1;
  }
  if (codec_.numberOfSimulcastStreams == 0) {
    codec_.simulcastStream[0].width = has_even_size_ ? even_width_ : codec_.width;
    codec_.simulcastStream[0].height = has_even_size_ ? even_height_ : codec_.height;
  }

  for (int i = 0, idx = streams - 1; i < streams; ++i, --idx) {
    H264LayerConfig& layer = configurations_[i];
    layer.simulcast_idx = idx;
    layer.sending = false;
    layer.width = has_even_size_ ? even_width_ : codec_.simulcastStream[idx].width;
    layer.height = has_even_size_ ? even_height_ : codec_.simulcastStream[idx].height;
    layer.max_frame_rate = static_cast<float>(codec_.maxFramerate);
    layer.frame_dropping_on = codec_.H264()->frameDroppingOn;
    layer.key_frame_interval = codec_.H264()->keyFrameInterval;
    layer.num_temporal_layers = std::max<int>(codec_.H264()->numberOfTemporalLayers,
                                              codec_.simulcastStream[idx].numberOfTemporalLayers);
    if (i > 0) {
      // Chroma strides round up, so an odd layer width still fits.
      downscaled_buffers_[i - 1] = I420Buffer::Create(layer.width, layer.height);
    }
    layer.max_bps = codec_.maxBitrate * 1000;
    layer.target_bps = codec_.startBitrate * 1000;

    BuildParams(i, &params_[i]);
    encoders_[i] = x264_encoder_open(&params_[i]);
    if (!encoders_[i]) {
      RTC_LOG(LS_ERROR) << "x264_encoder_open failed, ";
      Release();
      ReportError();
      return WEBRTC_VIDEO_CODEC_ERROR;
    }
    x264_encoder_parameters(encoders_[i], &params_[i]);

    const int stream_width = has_even_size_ ? even_width_ : codec_.simulcastStream[idx].width;
    const int stream_height = has_even_size_ ? even_height_ : codec_.simulcastStream[idx].height;
    encoded_images_[i].SetEncodedData(
        EncodedImageBuffer::Create(CalcBufferSize(stream_width, stream_height)));
    encoded_images_[i]._encodedWidth = stream_width;
    encoded_images_[i]._encodedHeight = stream_height;
    encoded_images_[i].set_size(0);
  }

  const VideoBitrateAllocation allocation =
      SimulcastUtility::AllocateBitrate(codec_, codec_.startBitrate * 1000);
  // SetRates takes no lock; the mutex is already held here.
  SetRates(VideoEncoder::RateControlParameters(allocation, codec_.maxFramerate));
  return WEBRTC_VIDEO_CODEC_OK;
}

int32_t X264Encoder::Release() {
  for (x264_t* encoder : encoders_) {
    if (encoder) {
      RTC_LOG(LS_INFO) << "### close x264 encoder";
      x264_encoder_close(encoder);
    }
  }
  encoders_.clear();
  params_.clear();
  encoded_images_.clear();
  configurations_.clear();
  downscaled_buffers_.clear();
  frame_counters_.clear();
  has_even_size_ = false;
  return WEBRTC_VIDEO_CODEC_OK;
}

void X264Encoder::SetRates(const VideoEncoder::RateControlParameters& parameters) {
  if (encoders_.empty()) {
    RTC_LOG(LS_WARNING) << "SetRates() while uninitialized.";
    return;
  }
  if (parameters.framerate_fps < 1.0) {
    RTC_LOG(LS_WARNING) << "Invalid frame rate: " << parameters.framerate_fps;
    return;
  }
  if (parameters.bitrate.get_sum_bps() == 0) {
    for (H264LayerConfig& layer : configurations_) layer.SetStreamState(false);
    RTC_LOG(LS_WARNING) << "Pause encoder!";
    return;
  }
  const int fps = static_cast<int>(parameters.framerate_fps);
  codec_.maxFramerate = static_cast<uint32_t>(fps);
  const size_t streams = encoders_.size();
  for (size_t i = 0; i < streams; ++i) {
    const size_t idx = streams - 1 - i;
    H264LayerConfig& layer = configurations_[i];
    layer.target_bps = parameters.bitrate.GetSpatialLayerSum(idx);
    layer.max_frame_rate = static_cast<float>(parameters.framerate_fps);
    if (layer.target_bps) {
      layer.SetStreamState(true);
      x264_param_t& p = params_[i];
      const int kbps = static_cast<int>(layer.target_bps / 1000);
      p.rc.i_bitrate = kbps;
      p.rc.i_vbv_max_bitrate = kbps;
      p.rc.i_vbv_buffer_size = kbps;
      p.i_keyint_min = fps;
      p.i_fps_num = static_cast<uint32_t>(fps);
      p.i_fps_den = 1;
      x264_encoder_reconfig(encoders_[i], &p);
    } else {
      layer.SetStreamState(false);
    }
  }
}

int32_t X264Encoder::Encode(const VideoFrame& input_frame,
                            const std::vector<VideoFrameType>* frame_types) {
  MutexLock lock(&mutex_);
  if (encoders_.empty()) {
    ReportError();
    return WEBRTC_VIDEO_CODEC_UNINITIALIZED;
  }
  if (!encoded_image_callback_) {
    RTC_LOG(LS_WARNING) << "InitEncode() has been called, but a callback function"
                        << "has not been set with RegisterEncodeCompleteCallback()";
    ReportError();
    return WEBRTC_VIDEO_CODEC_UNINITIALIZED;
  }

  rtc::scoped_refptr<VideoFrameBuffer> source = input_frame.video_frame_buffer();
  rtc::scoped_refptr<I420BufferInterface> frame_buffer = source->ToI420();
  if (!frame_buffer) {
    RTC_LOG(LS_ERROR) << "Failed to convert " << static_cast<int>(source->type())
                      << " image to I420. Can't encode frame.";
    return WEBRTC_VIDEO_CODEC_ENCODER_FAILURE;
  }
  RTC_CHECK(frame_buffer->type() == VideoFrameBuffer::Type::kI420 ||
            frame_buffer->type() == VideoFrameBuffer::Type::kI420A);
  // Cropping an odd frame at (0, 0) keeps the planes and drops the last
  // column or row, so no copy is needed. A frame of another size than the
  // encoder's is scaled, so x264 never reads past the planes.
  int source_width = frame_buffer->width();
  int source_height = frame_buffer->height();
  if (has_even_size_ && source_width - even_width_ >= 0 && source_width - even_width_ <= 1 &&
      source_height - even_height_ >= 0 && source_height - even_height_ <= 1) {
    source_width = even_width_;
    source_height = even_height_;
  }
  if (source_width != configurations_[0].width || source_height != configurations_[0].height) {
    rtc::scoped_refptr<I420Buffer> scaled =
        I420Buffer::Create(configurations_[0].width, configurations_[0].height);
    if (!scaled->ScaleFrom(*frame_buffer)) return WEBRTC_VIDEO_CODEC_ENCODER_FAILURE;
    frame_buffer = scaled;
  }

  bool send_key_frame = false;
  for (const H264LayerConfig& layer : configurations_) {
    if (layer.sending && layer.key_frame_request) send_key_frame = true;
  }
  if (!send_key_frame && frame_types) {
    for (const H264LayerConfig& layer : configurations_) {
      if (layer.sending &&
          FrameTypeFor(frame_types, layer.simulcast_idx) == VideoFrameType::kVideoFrameKey) {
        send_key_frame = true;
      }
    }
  }

  // Each lower layer is scaled from the one above it.
  x264_picture_t previous_picture;
  x264_picture_init(&previous_picture);
  for (size_t i = 0; i < encoders_.size(); ++i) {
    H264LayerConfig& layer = configurations_[i];
    x264_picture_t picture;
    x264_picture_init(&picture);
    picture.img.i_csp = X264_CSP_I420;
    picture.img.i_plane = 3;
    picture.i_pts = frame_counters_[i]++;
    picture.i_type = X264_TYPE_AUTO;
    if (i == 0) {
      picture.img.plane[0] = const_cast<uint8_t*>(frame_buffer->DataY());
      picture.img.plane[1] = const_cast<uint8_t*>(frame_buffer->DataU());
      picture.img.plane[2] = const_cast<uint8_t*>(frame_buffer->DataV());
      picture.img.i_stride[0] = frame_buffer->StrideY();
      picture.img.i_stride[1] = frame_buffer->StrideU();
      picture.img.i_stride[2] = frame_buffer->StrideV();
    } else {
      I420Buffer* scaled = downscaled_buffers_[i - 1].get();
      const H264LayerConfig& above = configurations_[i - 1];
      libyuv::I420Scale(previous_picture.img.plane[0], previous_picture.img.i_stride[0],
                        previous_picture.img.plane[1], previous_picture.img.i_stride[1],
                        previous_picture.img.plane[2], previous_picture.img.i_stride[2],
                        above.width, above.height, scaled->MutableDataY(), scaled->StrideY(),
                        scaled->MutableDataU(), scaled->StrideU(), scaled->MutableDataV(),
                        scaled->StrideV(), layer.width, layer.height, libyuv::kFilterBox);
      picture.img.plane[0] = scaled->MutableDataY();
      picture.img.plane[1] = scaled->MutableDataU();
      picture.img.plane[2] = scaled->MutableDataV();
      picture.img.i_stride[0] = scaled->StrideY();
      picture.img.i_stride[1] = scaled->StrideU();
      picture.img.i_stride[2] = scaled->StrideV();
    }
    previous_picture = picture;

    if (!layer.sending) continue;
    if (frame_types &&
        FrameTypeFor(frame_types, layer.simulcast_idx) == VideoFrameType::kEmptyFrame) {
      continue;
    }
    if (send_key_frame) {
      RTC_LOG(LS_INFO) << "Request a keyframe";
      picture.i_type = X264_TYPE_IDR;
      layer.key_frame_request = false;
    }

    x264_nal_t* nals = nullptr;
    int nal_count = 0;
    x264_picture_t picture_out;
    if (x264_encoder_encode(encoders_[i], &nals, &nal_count, &picture, &picture_out) < 0) {
      RTC_LOG(LS_ERROR) << "Failed to encode video frame!";
      return WEBRTC_VIDEO_CODEC_ERROR;
    }
    if (nal_count < 1) {
      RTC_LOG(LS_ERROR) << "Encode frame got empty NAL count!";
      return WEBRTC_VIDEO_CODEC_ERROR;
    }

    EncodedImage& image = encoded_images_[i];
    image._frameType =
        picture_out.b_keyframe ? VideoFrameType::kVideoFrameKey : VideoFrameType::kVideoFrameDelta;
    image.SetTimestamp(input_frame.timestamp());
    image.ntp_time_ms_ = input_frame.ntp_time_ms();
    image.capture_time_ms_ = input_frame.render_time_ms();
    image.rotation_ = input_frame.rotation();
    image.content_type_ = codec_.mode == VideoCodecMode::kScreensharing
                              ? VideoContentType::SCREENSHARE
                              : VideoContentType::UNSPECIFIED;
    image.timing_.flags = 0xff;
    image._encodedWidth = layer.width;
    image._encodedHeight = layer.height;
    image.SetSpatialIndex(layer.simulcast_idx);

    size_t required = 0;
    for (int n = 0; n < nal_count; ++n) {
      RTC_CHECK(nals[n].i_payload >= 0);
      RTC_CHECK(static_cast<size_t>(nals[n].i_payload) <=
                std::numeric_limits<size_t>::max() - required);
      required += nals[n].i_payload;
    }
    if (image.capacity() < required) {
      const size_t new_capacity = std::max(
          CalcBufferSize(frame_buffer->width(), frame_buffer->height()), required);
      RTC_LOG(LS_WARNING) << "Encoding produced more bytes than the original image "
                          << "data! Original bytes: " << image.capacity()
                          << ", encoded bytes: " << required << ".";
      image.SetEncodedData(EncodedImageBuffer::Create(new_capacity));
    }
    // Copy every unit but SEI and access unit delimiters, start codes
    // included; x264 writes Annex B.
    auto buffer = image.GetEncodedData();
    size_t length = 0;
    for (int n = 0; n < nal_count; ++n) {
      if (nals[n].i_type == H264::kSei || nals[n].i_type == H264::kAud) continue;
      std::memcpy(buffer->data() + length, nals[n].p_payload, nals[n].i_payload);
      length += nals[n].i_payload;
    }
    image.set_size(length);

    if (length > 0) {
      h264_bitstream_parser_.ParseBitstream(image.data(), image.size());
      image.qp_ = h264_bitstream_parser_.GetLastSliceQp().value_or(-1);

      CodecSpecificInfo info;
      info.codecType = kVideoCodecH264;
      info.codecSpecific.H264.packetization_mode = H264PacketizationMode::NonInterleaved;
      info.codecSpecific.H264.idr_frame = picture_out.b_keyframe != 0;
      info.codecSpecific.H264.base_layer_sync = false;
      info.codecSpecific.H264.temporal_idx = kNoTemporalIdx;
      // Stock x264 may reference across any frames, so claiming temporal
      // layers would let a server drop frames others depend on.
      info.codecSpecific.H264.temporal_layers_number = 1;
      encoded_image_callback_->OnEncodedImage(image, &info);
    }
  }
  return WEBRTC_VIDEO_CODEC_OK;
}

}  // namespace webrtc
