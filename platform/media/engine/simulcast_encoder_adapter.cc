#include "media/engine/simulcast_encoder_adapter.h"

#include <algorithm>
#include <numeric>
#include <string>

#include "api/video/i420_buffer.h"
#include "modules/video_coding/codecs/simulcast_utility.h"
#include "modules/video_coding/include/video_error_codes.h"
#include "rtc_base/logging.h"
#include "system_wrappers/include/field_trial.h"

namespace webrtc {
namespace {

bool FramerateControlOn() {
  return field_trial::FindFullName("Mirel-SimulcastFramerateControl").rfind("Disabled", 0) != 0;
}

bool CustomAdaptationOn() {
  return field_trial::IsEnabled("Zelk-CustomizeVideoAdaption") &&
         !field_trial::IsDisabled("Zelk-UserControlVideoAdaption");
}

// How many halvings of the frame rate layer `index` of `count` gets.
int RateShift(size_t count, size_t index) { return static_cast<int>(count - 1 - index); }

}  // namespace

class SimulcastEncoderAdapter::StreamCallback : public EncodedImageCallback {
 public:
  StreamCallback(SimulcastEncoderAdapter* adapter, size_t index)
      : adapter_(adapter), index_(index) {}
  Result OnEncodedImage(const EncodedImage& image, const CodecSpecificInfo* info) override {
    return adapter_->OnStreamEncodedImage(index_, image, info);
  }
  void OnDroppedFrame(DropReason reason) override { adapter_->OnStreamDroppedFrame(reason); }

 private:
  SimulcastEncoderAdapter* const adapter_;
  const size_t index_;
};

SimulcastEncoderAdapter::StreamContext::StreamContext() = default;
SimulcastEncoderAdapter::StreamContext::~StreamContext() = default;
SimulcastEncoderAdapter::StreamContext::StreamContext(StreamContext&&) = default;
SimulcastEncoderAdapter::StreamContext& SimulcastEncoderAdapter::StreamContext::operator=(
    StreamContext&&) = default;

SimulcastEncoderAdapter::SimulcastEncoderAdapter(VideoEncoderFactory* factory,
                                                 const SdpVideoFormat& format)
    : factory_(factory),
      format_(format),
      framerate_control_(FramerateControlOn()),
      custom_adaptation_(CustomAdaptationOn()) {}

SimulcastEncoderAdapter::~SimulcastEncoderAdapter() { Release(); }

void SimulcastEncoderAdapter::SetFecControllerOverride(FecControllerOverride* fec_override) {
  fec_controller_override_ = fec_override;
  for (StreamContext& s : streams_) s.encoder->SetFecControllerOverride(fec_override);
}

int32_t SimulcastEncoderAdapter::InitEncode(const VideoCodec* codec, const Settings& settings) {
  Release();
  if (!codec || !factory_ || codec->width == 0 || codec->height == 0 ||
      codec->numberOfSimulcastStreams > kMaxSimulcastStreams) {
    return WEBRTC_VIDEO_CODEC_ERR_PARAMETER;
  }
  const int n = SimulcastUtility::NumberOfSimulcastStreams(*codec);
  simulcast_ = n > 1;
  codec_max_framerate_ = codec->maxFramerate;
  encode_calls_ = 0;
  for (int i = 0; i < n; ++i) {
    VideoCodec stream_codec = *codec;
    if (simulcast_) {
      const SimulcastStream& s = codec->simulcastStream[i];
      if (s.width <= 0 || s.height <= 0) {
        Release();
        return WEBRTC_VIDEO_CODEC_ERR_PARAMETER;
      }
      stream_codec.numberOfSimulcastStreams = 1;
      stream_codec.simulcastStream[0] = s;
      stream_codec.width = static_cast<uint16_t>(s.width);
      stream_codec.height = static_cast<uint16_t>(s.height);
      stream_codec.minBitrate = s.minBitrate;
      stream_codec.maxBitrate = s.maxBitrate;
      stream_codec.startBitrate =
          std::clamp(s.targetBitrate, s.minBitrate, std::max(s.minBitrate, s.maxBitrate));
      if (s.maxFramerate > 0) stream_codec.maxFramerate = static_cast<uint32_t>(s.maxFramerate);
      if (s.qpMax > 0) stream_codec.qpMax = s.qpMax;
      stream_codec.active = s.active;
      stream_codec.VP8()->numberOfTemporalLayers = s.numberOfTemporalLayers;
      stream_codec.H264()->numberOfTemporalLayers = s.numberOfTemporalLayers;
    }
    StreamContext context;
    context.encoder = factory_->CreateVideoEncoder(format_);
    if (!context.encoder) {
      RTC_LOG(LS_ERROR) << "No encoder for simulcast layer " << i << ".";
      Release();
      return WEBRTC_VIDEO_CODEC_ERROR;
    }
    const int32_t result = context.encoder->InitEncode(&stream_codec, settings);
    if (result != WEBRTC_VIDEO_CODEC_OK) {
      RTC_LOG(LS_ERROR) << "Simulcast layer " << i << " failed to initialise: " << result;
      context.encoder->Release();
      Release();
      return result;
    }
    context.callback = std::make_unique<StreamCallback>(this, streams_.size());
    context.encoder->RegisterEncodeCompleteCallback(context.callback.get());
    if (fec_controller_override_)
      context.encoder->SetFecControllerOverride(fec_controller_override_);
    context.width = stream_codec.width;
    context.height = stream_codec.height;
    context.max_framerate = static_cast<float>(stream_codec.maxFramerate);
    context.paused = !stream_codec.active;
    streams_.push_back(std::move(context));
  }
  initialized_ = true;
  return WEBRTC_VIDEO_CODEC_OK;
}

int32_t SimulcastEncoderAdapter::RegisterEncodeCompleteCallback(EncodedImageCallback* callback) {
  callback_ = callback;
  return WEBRTC_VIDEO_CODEC_OK;
}

int32_t SimulcastEncoderAdapter::Release() {
  for (StreamContext& s : streams_) s.encoder->Release();
  streams_.clear();
  initialized_ = false;
  return WEBRTC_VIDEO_CODEC_OK;
}

int32_t SimulcastEncoderAdapter::Encode(const VideoFrame& frame,
                                        const std::vector<VideoFrameType>* frame_types) {
  if (!initialized_ || !callback_) return WEBRTC_VIDEO_CODEC_UNINITIALIZED;
  if (!frame.video_frame_buffer()) return WEBRTC_VIDEO_CODEC_ERR_PARAMETER;
  if (!simulcast_) return streams_[0].encoder->Encode(frame, frame_types);

  rtc::scoped_refptr<I420BufferInterface> source;
  ++encode_calls_;
  for (size_t i = 0; i < streams_.size(); ++i) {
    StreamContext& s = streams_[i];
    if (s.paused) continue;
    bool key = s.needs_key_frame;
    if (frame_types && !frame_types->empty()) {
      // One entry per layer; a shorter list applies its last entry to the
      // rest.
      const VideoFrameType t = (*frame_types)[std::min(i, frame_types->size() - 1)];
      key = key || t == VideoFrameType::kVideoFrameKey;
    }
    if (framerate_control_) {
      // Layer i takes every 2^(n-1-i)-th frame once the first second is
      // through; a key frame goes to every layer.
      const int64_t slot = encode_calls_ >> RateShift(streams_.size(), i);
      if (s.encoded_at >= slot && encode_calls_ > codec_max_framerate_ && !key) continue;
      s.encoded_at = slot;
    }
    const std::vector<VideoFrameType> types = {key ? VideoFrameType::kVideoFrameKey
                                                   : VideoFrameType::kVideoFrameDelta};
    int32_t result;
    if (s.width == frame.width() && s.height == frame.height()) {
      result = s.encoder->Encode(frame, &types);
    } else {
      if (!source) source = frame.video_frame_buffer()->ToI420();
      if (!source) return WEBRTC_VIDEO_CODEC_ENCODER_FAILURE;
      rtc::scoped_refptr<I420Buffer> scaled = I420Buffer::Create(s.width, s.height);
      if (!scaled->CropAndScaleFrom(*source)) return WEBRTC_VIDEO_CODEC_ENCODER_FAILURE;
      VideoFrame layer_frame = frame;
      layer_frame.set_video_frame_buffer(scaled);
      layer_frame.clear_update_rect();
      result = s.encoder->Encode(layer_frame, &types);
    }
    if (result != WEBRTC_VIDEO_CODEC_OK) return result;
    if (key) s.needs_key_frame = false;
  }
  return WEBRTC_VIDEO_CODEC_OK;
}

void SimulcastEncoderAdapter::SetRates(const RateControlParameters& parameters) {
  if (!initialized_) {
    RTC_LOG(LS_WARNING) << "SetRates while not initialised.";
    return;
  }
  if (!simulcast_) {
    streams_[0].encoder->SetRates(parameters);
    return;
  }
  for (size_t i = 0; i < streams_.size(); ++i) {
    StreamContext& s = streams_[i];
    RateControlParameters layer;
    for (size_t t = 0; t < kMaxTemporalStreams; ++t) {
      if (parameters.bitrate.HasBitrate(i, t))
        layer.bitrate.SetBitrate(0, t, parameters.bitrate.GetBitrate(i, t));
      if (parameters.target_bitrate.HasBitrate(i, t))
        layer.target_bitrate.SetBitrate(0, t, parameters.target_bitrate.GetBitrate(i, t));
    }
    layer.framerate_fps = parameters.framerate_fps;
    if (s.max_framerate > 0)
      layer.framerate_fps = std::min<double>(layer.framerate_fps, s.max_framerate);
    if (framerate_control_) {
      layer.framerate_fps /= static_cast<double>(int64_t{1} << RateShift(streams_.size(), i));
      RTC_LOG(LS_VERBOSE) << "SetRates" << ": " << "stream index:" << i
                          << " bitrate: " << layer.bitrate.get_sum_bps()
                          << " fps: " << layer.framerate_fps;
    }
    const bool pause = layer.bitrate.get_sum_bps() == 0;
    if (s.paused && !pause) s.needs_key_frame = true;  // the receiver lost this layer
    s.paused = pause;
    s.encoder->SetRates(layer);
  }
}

void SimulcastEncoderAdapter::OnPacketLossRateUpdate(float packet_loss_rate) {
  for (StreamContext& s : streams_) s.encoder->OnPacketLossRateUpdate(packet_loss_rate);
}

void SimulcastEncoderAdapter::OnRttUpdate(int64_t rtt_ms) {
  for (StreamContext& s : streams_) s.encoder->OnRttUpdate(rtt_ms);
}

void SimulcastEncoderAdapter::OnLossNotification(const LossNotification& loss_notification) {
  for (StreamContext& s : streams_) s.encoder->OnLossNotification(loss_notification);
}

VideoEncoder::EncoderInfo SimulcastEncoderAdapter::GetEncoderInfo() const {
  if (streams_.size() == 1) return streams_[0].encoder->GetEncoderInfo();
  EncoderInfo info;
  info.implementation_name = "SimulcastEncoderAdapter";
  info.supports_simulcast = true;
  if (streams_.empty()) return info;
  info.implementation_name += " (";
  info.has_trusted_rate_controller = true;
  info.is_hardware_accelerated = false;
  info.supports_native_handle = true;
  for (size_t i = 0; i < streams_.size(); ++i) {
    const EncoderInfo e = streams_[i].encoder->GetEncoderInfo();
    if (i) info.implementation_name += ", ";
    info.implementation_name += e.implementation_name;
    info.requested_resolution_alignment = std::lcm(info.requested_resolution_alignment,
                                                   std::max(1, e.requested_resolution_alignment));
    info.apply_alignment_to_all_simulcast_layers |= e.apply_alignment_to_all_simulcast_layers;
    info.has_trusted_rate_controller &= e.has_trusted_rate_controller;
    info.is_hardware_accelerated |= e.is_hardware_accelerated;
    info.supports_native_handle &= e.supports_native_handle;
  }
  info.implementation_name += ")";
  // Quality scaling of one layer says nothing about the others, unless the
  // custom adaptation scales the whole stream by its first layer.
  info.scaling_settings = custom_adaptation_ ? streams_[0].encoder->GetEncoderInfo().scaling_settings
                                             : ScalingSettings(ScalingSettings::kOff);
  return info;
}

void SimulcastEncoderAdapter::SetUsageState(int usage_state) { usage_state_ = usage_state; }

void SimulcastEncoderAdapter::SendExternalVideoEncodedData(const EncodedImage&) {}

bool SimulcastEncoderAdapter::StreamPausedForTesting(size_t index) const {
  return index < streams_.size() && streams_[index].paused;
}

EncodedImageCallback::Result SimulcastEncoderAdapter::OnStreamEncodedImage(
    size_t stream_index, const EncodedImage& image, const CodecSpecificInfo* info) {
  if (!callback_)
    return EncodedImageCallback::Result(EncodedImageCallback::Result::ERROR_SEND_FAILED);
  EncodedImage layer_image(image);
  layer_image.SetSpatialIndex(static_cast<int>(stream_index));
  return callback_->OnEncodedImage(layer_image, info);
}

void SimulcastEncoderAdapter::OnStreamDroppedFrame(EncodedImageCallback::DropReason reason) {
  if (callback_) callback_->OnDroppedFrame(reason);
}

}  // namespace webrtc
