#include "modules/video_coding/codecs/h264/openh264_encoder_impl.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "common_video/libyuv/webrtc_libyuv.h"
#include "libyuv/scale.h"
#include "modules/video_coding/codecs/simulcast_utility.h"
#include "modules/video_coding/include/video_error_codes.h"
#include "rtc_base/checks.h"
#include "rtc_base/logging.h"

namespace webrtc {
namespace {

constexpr int kScreenshareMaxQp = 40;
// The version this encoder's settings were written for.
constexpr int kOpenH264MajorVersion = 2;
constexpr int kOpenH264MinorVersion = 1;
constexpr int kReservedLayers = 3;

VideoFrameType ConvertFrameType(EVideoFrameType type) {
  switch (type) {
    case videoFrameTypeIDR:
      return VideoFrameType::kVideoFrameKey;
    case videoFrameTypeSkip:
    case videoFrameTypeI:
    case videoFrameTypeP:
    case videoFrameTypeIPMixed:
      return VideoFrameType::kVideoFrameDelta;
    case videoFrameTypeInvalid:
      break;
  }
  return VideoFrameType::kEmptyFrame;
}

VideoFrameType FrameTypeFor(const std::vector<VideoFrameType>* types, int idx) {
  if (!types || types->empty()) return VideoFrameType::kVideoFrameDelta;
  return static_cast<size_t>(idx) < types->size() ? (*types)[idx] : (*types)[0];
}

}  // namespace

int OpenH264EncoderImpl::NumberOfThreads(int cores) {
  const int threads = cores > 0 ? static_cast<int>(std::log2(cores)) : 0;
  return threads > 1 ? threads : 1;
}

std::unique_ptr<H264BaseEncoder> CreateOpenH264Encoder(const SdpVideoFormat& format) {
  return std::make_unique<OpenH264EncoderImpl>(format);
}

OpenH264EncoderImpl::OpenH264EncoderImpl(const SdpVideoFormat& format)
    : packetization_mode_(H264PacketizationMode::SingleNalUnit) {
  RTC_CHECK(strcasecmp(format.name.c_str(), "H264") == 0)
      << "absl::EqualsIgnoreCase(codec.name, cricket::kH264CodecName)";
  auto it = format.parameters.find("packetization-mode");
  if (it != format.parameters.end() && it->second == "1") {
    packetization_mode_ = H264PacketizationMode::NonInterleaved;
  }
  encoders_.reserve(kReservedLayers);
  pictures_.reserve(kReservedLayers);
  params_.reserve(kReservedLayers);
  downscaled_buffers_.reserve(kReservedLayers - 1);
  configurations_.reserve(kReservedLayers);
  encoded_images_.reserve(kReservedLayers);
  tl0sync_limit_.reserve(kReservedLayers);
}

OpenH264EncoderImpl::~OpenH264EncoderImpl() { Release(); }

SEncoderStatistics OpenH264EncoderImpl::LayerStatistics(size_t i) const {
  SEncoderStatistics stats;
  std::memset(&stats, 0, sizeof(stats));
  if (i < encoders_.size() && encoders_[i]) {
    encoders_[i]->GetOption(ENCODER_OPTION_GET_STATISTICS, &stats);
  }
  return stats;
}

SEncParamExt OpenH264EncoderImpl::CreateEncoderParams(size_t i) const {
  const H264LayerConfig& layer = configurations_[i];
  SEncParamExt p;
  std::memset(&p, 0, sizeof(p));
  encoders_[i]->GetDefaultParams(&p);
  if (codec_.mode == VideoCodecMode::kRealtimeVideo) {
    p.iUsageType = CAMERA_VIDEO_REAL_TIME;
  } else if (codec_.mode == VideoCodecMode::kScreensharing) {
    p.iUsageType = SCREEN_CONTENT_REAL_TIME;
    p.iMaxQp = kScreenshareMaxQp;
  }
  p.iPicWidth = layer.width;
  p.iPicHeight = layer.height;
  p.iTargetBitrate = static_cast<int>(layer.target_bps);
  p.iMaxBitrate = UNSPECIFIED_BIT_RATE;
  p.iRCMode = RC_QUALITY_MODE;
  p.fMaxFrameRate = layer.max_frame_rate;
  p.bEnableFrameSkip = layer.frame_dropping_on;
  p.uiIntraPeriod = static_cast<unsigned int>(layer.key_frame_interval);
  p.eSpsPpsIdStrategy = SPS_LISTING;
  p.uiMaxNalSize = 0;
  p.iMultipleThreadIdc = NumberOfThreads(number_of_cores_);
  p.sSpatialLayers[0].iVideoWidth = layer.width;
  p.sSpatialLayers[0].iVideoHeight = layer.height;
  p.sSpatialLayers[0].fFrameRate = layer.max_frame_rate;
  p.sSpatialLayers[0].iSpatialBitrate = static_cast<int>(layer.target_bps);
  p.sSpatialLayers[0].iMaxSpatialBitrate = UNSPECIFIED_BIT_RATE;
  p.iTemporalLayerNum = layer.num_temporal_layers;
  if (p.iTemporalLayerNum > 1) p.iNumRefFrame = p.iTemporalLayerNum - 1;
  RTC_LOG(LS_INFO) << "OpenH264 version is " << kOpenH264MajorVersion << "."
                   << kOpenH264MinorVersion;
  switch (packetization_mode_) {
    case H264PacketizationMode::NonInterleaved:
      p.sSpatialLayers[0].sSliceArgument.uiSliceMode = SM_FIXEDSLCNUM_SLICE;
      p.sSpatialLayers[0].sSliceArgument.uiSliceNum = 1;
      break;
    case H264PacketizationMode::SingleNalUnit:
      // Each NAL unit must fit one packet.
      p.sSpatialLayers[0].sSliceArgument.uiSliceMode = SM_SIZELIMITED_SLICE;
      p.sSpatialLayers[0].sSliceArgument.uiSliceNum = 1;
      p.sSpatialLayers[0].sSliceArgument.uiSliceSizeConstraint =
          static_cast<unsigned int>(max_payload_size_);
      RTC_LOG(LS_INFO) << "Encoder is configured with NALU constraint: " << max_payload_size_
                       << " bytes";
      break;
  }
  return p;
}

int64_t OpenH264EncoderImpl::NextTimestampMs(int64_t render_time_ms) {
  // The library measures its input frame rate and sent bitrate over
  // windows that start at time 0, so a capture clock hours past its epoch
  // reads as a fraction of a frame a second. Give it a timeline of its
  // own from the first frame on, never going back.
  if (!first_render_time_ms_) first_render_time_ms_ = render_time_ms;
  last_timestamp_ms_ = std::max(last_timestamp_ms_, render_time_ms - *first_render_time_ms_);
  return last_timestamp_ms_;
}

int32_t OpenH264EncoderImpl::InitEncode(const VideoCodec* inst,
                                        const VideoEncoder::Settings& settings) {
  int streams = 0;
  const int32_t begin_ret = BeginInitEncode(inst, /*min_side=*/1, &streams);
  if (begin_ret != WEBRTC_VIDEO_CODEC_OK) return begin_ret;
  encoders_.assign(streams, nullptr);
  pictures_.resize(streams);
  params_.resize(streams);
  downscaled_buffers_.resize(streams - 1);
  configurations_.assign(streams, H264LayerConfig());
  encoded_images_.resize(streams);
  tl0sync_limit_.assign(streams, 1);
  number_of_cores_ = settings.number_of_cores;
  max_payload_size_ = settings.max_payload_size;
  codec_ = *inst;
  if (codec_.numberOfSimulcastStreams == 0) {
    codec_.simulcastStream[0].width = codec_.width;
    codec_.simulcastStream[0].height = codec_.height;
  }

  for (int i = 0, idx = streams - 1; i < streams; ++i, --idx) {
    ISVCEncoder* encoder = nullptr;
    if (WelsCreateSVCEncoder(&encoder) != 0 || !encoder) {
      RTC_LOG(LS_ERROR) << "Failed to create OpenH264 encoder";
      Release();
      ReportError();
      return WEBRTC_VIDEO_CODEC_ERROR;
    }
    encoders_[i] = encoder;
    H264LayerConfig& layer = configurations_[i];
    layer.simulcast_idx = idx;
    layer.sending = false;
    layer.width = codec_.simulcastStream[idx].width;
    layer.height = codec_.simulcastStream[idx].height;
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

    params_[i] = CreateEncoderParams(i);
    if (encoder->InitializeExt(&params_[i]) != 0) {
      RTC_LOG(LS_ERROR) << "Failed to initialize OpenH264 encoder";
      Release();
      ReportError();
      return WEBRTC_VIDEO_CODEC_ERROR;
    }
    int video_format = videoFormatI420;
    encoder->SetOption(ENCODER_OPTION_DATAFORMAT, &video_format);

    encoded_images_[i].SetEncodedData(EncodedImageBuffer::Create(
        CalcBufferSize(codec_.simulcastStream[idx].width, codec_.simulcastStream[idx].height)));
    encoded_images_[i]._encodedWidth = codec_.simulcastStream[idx].width;
    encoded_images_[i]._encodedHeight = codec_.simulcastStream[idx].height;
    encoded_images_[i].set_size(0);
    tl0sync_limit_[i] = layer.num_temporal_layers;
  }

  SetRates(VideoEncoder::RateControlParameters(
      SimulcastUtility::AllocateBitrate(codec_, codec_.startBitrate * 1000), codec_.maxFramerate));
  return WEBRTC_VIDEO_CODEC_OK;
}

int32_t OpenH264EncoderImpl::Release() {
  while (!encoders_.empty()) {
    ISVCEncoder* encoder = encoders_.back();
    if (encoder) {
      RTC_CHECK(0 == encoder->Uninitialize()) << "0 == openh264_encoder->Uninitialize()";
      WelsDestroySVCEncoder(encoder);
    }
    encoders_.pop_back();
  }
  pictures_.clear();
  params_.clear();
  downscaled_buffers_.clear();
  configurations_.clear();
  encoded_images_.clear();
  tl0sync_limit_.clear();
  first_render_time_ms_.reset();
  last_timestamp_ms_ = 0;
  return WEBRTC_VIDEO_CODEC_OK;
}

void OpenH264EncoderImpl::SetRates(const VideoEncoder::RateControlParameters& parameters) {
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
    return;
  }
  codec_.maxFramerate = static_cast<uint32_t>(parameters.framerate_fps);
  const size_t streams = encoders_.size();
  for (size_t i = 0; i < streams; ++i) {
    const size_t idx = streams - 1 - i;
    H264LayerConfig& layer = configurations_[i];
    layer.target_bps = parameters.bitrate.GetSpatialLayerSum(idx);
    layer.max_frame_rate = static_cast<float>(parameters.framerate_fps);
    if (layer.target_bps) {
      layer.SetStreamState(true);
      SBitrateInfo bitrate;
      std::memset(&bitrate, 0, sizeof(bitrate));
      bitrate.iLayer = SPATIAL_LAYER_ALL;
      bitrate.iBitrate = static_cast<int>(layer.target_bps);
      encoders_[i]->SetOption(ENCODER_OPTION_BITRATE, &bitrate);
      float fps = layer.max_frame_rate;
      encoders_[i]->SetOption(ENCODER_OPTION_FRAME_RATE, &fps);
    } else {
      layer.SetStreamState(false);
    }
  }
}

int32_t OpenH264EncoderImpl::Encode(const VideoFrame& input_frame,
                                    const std::vector<VideoFrameType>* frame_types) {
  if (encoders_.empty()) {
    ReportError();
    return WEBRTC_VIDEO_CODEC_UNINITIALIZED;
  }
  if (!encoded_image_callback_) {
    RTC_LOG(LS_WARNING) << "InitEncode() has been called, but a callback function has not been "
                           "set with RegisterEncodeCompleteCallback()";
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
  // OpenH264 reads the configured size from the planes; another size is
  // scaled first so it never reads past them.
  if (frame_buffer->width() != configurations_[0].width ||
      frame_buffer->height() != configurations_[0].height) {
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

  const int64_t timestamp_ms = NextTimestampMs(input_frame.render_time_ms());
  for (size_t i = 0; i < encoders_.size(); ++i) {
    H264LayerConfig& layer = configurations_[i];
    SSourcePicture& picture = pictures_[i];
    std::memset(&picture, 0, sizeof(picture));
    picture.iPicWidth = layer.width;
    picture.iPicHeight = layer.height;
    picture.iColorFormat = videoFormatI420;
    picture.uiTimeStamp = timestamp_ms;
    if (i == 0) {
      picture.iStride[0] = frame_buffer->StrideY();
      picture.iStride[1] = frame_buffer->StrideU();
      picture.iStride[2] = frame_buffer->StrideV();
      picture.pData[0] = const_cast<uint8_t*>(frame_buffer->DataY());
      picture.pData[1] = const_cast<uint8_t*>(frame_buffer->DataU());
      picture.pData[2] = const_cast<uint8_t*>(frame_buffer->DataV());
    } else {
      const SSourcePicture& above = pictures_[i - 1];
      I420Buffer* scaled = downscaled_buffers_[i - 1].get();
      libyuv::I420Scale(above.pData[0], above.iStride[0], above.pData[1], above.iStride[1],
                        above.pData[2], above.iStride[2], configurations_[i - 1].width,
                        configurations_[i - 1].height, scaled->MutableDataY(), scaled->StrideY(),
                        scaled->MutableDataU(), scaled->StrideU(), scaled->MutableDataV(),
                        scaled->StrideV(), layer.width, layer.height, libyuv::kFilterBox);
      picture.iStride[0] = scaled->StrideY();
      picture.iStride[1] = scaled->StrideU();
      picture.iStride[2] = scaled->StrideV();
      picture.pData[0] = scaled->MutableDataY();
      picture.pData[1] = scaled->MutableDataU();
      picture.pData[2] = scaled->MutableDataV();
    }

    if (!layer.sending) continue;
    if (frame_types &&
        FrameTypeFor(frame_types, layer.simulcast_idx) == VideoFrameType::kEmptyFrame) {
      continue;
    }
    if (send_key_frame) {
      encoders_[i]->ForceIntraFrame(true, -1);
      layer.key_frame_request = false;
    }

    SFrameBSInfo info;
    std::memset(&info, 0, sizeof(info));
    const int result = encoders_[i]->EncodeFrame(&picture, &info);
    if (result != 0) {
      RTC_LOG(LS_ERROR) << "OpenH264 frame encoding failed, EncodeFrame returned " << result
                        << ".";
      ReportError();
      return WEBRTC_VIDEO_CODEC_ERROR;
    }

    EncodedImage& image = encoded_images_[i];
    image._encodedWidth = layer.width;
    image._encodedHeight = layer.height;
    image.SetTimestamp(input_frame.timestamp());
    image.ntp_time_ms_ = input_frame.ntp_time_ms();
    image.capture_time_ms_ = input_frame.render_time_ms();
    image.rotation_ = input_frame.rotation();
    image.content_type_ = codec_.mode == VideoCodecMode::kScreensharing
                              ? VideoContentType::SCREENSHARE
                              : VideoContentType::UNSPECIFIED;
    image._frameType = ConvertFrameType(info.eFrameType);
    image.SetSpatialIndex(layer.simulcast_idx);

    size_t required = 0;
    for (int l = 0; l < info.iLayerNum; ++l) {
      const SLayerBSInfo& layer_info = info.sLayerInfo[l];
      for (int nal = 0; nal < layer_info.iNalCount; ++nal) {
        RTC_CHECK(layer_info.pNalLengthInByte[nal] >= 0)
            << "layerInfo.pNalLengthInByte[nal] >= 0";
        RTC_CHECK(static_cast<size_t>(layer_info.pNalLengthInByte[nal]) <=
                  std::numeric_limits<size_t>::max() - required)
            << "layerInfo.pNalLengthInByte[nal] <= std::numeric_limits<size_t>::max() - "
               "required_capacity";
        required += layer_info.pNalLengthInByte[nal];
      }
    }
    rtc::scoped_refptr<EncodedImageBuffer> buffer = EncodedImageBuffer::Create(required);
    size_t length = 0;
    for (int l = 0; l < info.iLayerNum; ++l) {
      const SLayerBSInfo& layer_info = info.sLayerInfo[l];
      size_t layer_length = 0;
      for (int nal = 0; nal < layer_info.iNalCount; ++nal) {
        layer_length += layer_info.pNalLengthInByte[nal];
      }
      std::memcpy(buffer->data() + length, layer_info.pBsBuf, layer_length);
      length += layer_length;
    }
    image.SetEncodedData(buffer);
    if (image.size() == 0) continue;

    h264_bitstream_parser_.ParseBitstream(image.data(), image.size());
    image.qp_ = h264_bitstream_parser_.GetLastSliceQp().value_or(-1);

    CodecSpecificInfo codec_info;
    codec_info.codecType = kVideoCodecH264;
    CodecSpecificInfoH264& h264 = codec_info.codecSpecific.H264;
    h264.packetization_mode = packetization_mode_;
    h264.idr_frame = info.eFrameType == videoFrameTypeIDR;
    h264.temporal_idx = kNoTemporalIdx;
    h264.temporal_layers_number = 1;
    h264.base_layer_sync = false;
    if (layer.num_temporal_layers > 1 && info.iLayerNum > 0) {
      const int tid = info.sLayerInfo[0].uiTemporalId;
      h264.temporal_layers_number = static_cast<uint8_t>(layer.num_temporal_layers);
      h264.temporal_idx = static_cast<uint8_t>(tid);
      if (tid != 0) {
        h264.base_layer_sync = tid < tl0sync_limit_[i];
        if (h264.base_layer_sync) tl0sync_limit_[i] = tid;
      } else {
        tl0sync_limit_[i] = layer.num_temporal_layers;
      }
    }
    encoded_image_callback_->OnEncodedImage(image, &codec_info);
  }
  return WEBRTC_VIDEO_CODEC_OK;
}

}  // namespace webrtc
