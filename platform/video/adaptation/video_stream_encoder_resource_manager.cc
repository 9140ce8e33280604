/*
 * Routes encoder events, configuration and adaptation results between the encoder and its CPU and
 * quality resources. Encoder settings, degradation preference and the custom flag meet in
 * ConfigureQualityScaler, which starts, retunes or stops the scaler, while per-frame events go
 * straight to the resources. Registered resources sit in a map with their reason, and
 * OnVideoSourceRestrictionsUpdated looks there to charge a change to CPU or quality.
 */
#include "video/adaptation/video_stream_encoder_resource_manager.h"

#include <algorithm>

#include "rtc_base/logging.h"

namespace webrtc {
namespace {

int PreferenceValue(DegradationPreference p) { return static_cast<int>(p); }

// Floors both counts at 0: a count of 0 with a delta of -1 stays 0, so lifting a step that was
// charged to the other reason cannot make this one negative.
void AddClamped(VideoAdaptationCounters* to, int resolution_delta, int fps_delta) {
  to->resolution_adaptations = std::max(0, to->resolution_adaptations + resolution_delta);
  to->fps_adaptations = std::max(0, to->fps_adaptations + fps_delta);
}

}  // namespace

VideoStreamEncoderResourceManager::VideoStreamEncoderResourceManager(
    VideoStreamInputStateProvider* input_state_provider,
    std::unique_ptr<OveruseFrameDetector> overuse_detector, bool enable_custom_video_adaption)
    : input_state_provider_(input_state_provider),
      encode_usage_resource_(EncodeUsageResource::Create(std::move(overuse_detector))),
      quality_scaler_resource_(QualityScalerResource::Create()),
      enable_custom_video_adaption_(enable_custom_video_adaption) {}

// This still calls the processor for the resources left in the map, so a processor that was set
// must be alive here or have been replaced by null.
VideoStreamEncoderResourceManager::~VideoStreamEncoderResourceManager() { StopManagedResources(); }

void VideoStreamEncoderResourceManager::Initialize(TaskQueueBase* encoder_queue) {
  encoder_queue_ = encoder_queue;
}

void VideoStreamEncoderResourceManager::SetAdaptationProcessor(
    ResourceAdaptationProcessor* processor, VideoStreamAdapter* adapter) {
  // Resources already in the map are not handed to a new processor; AddResource reaches just the
  // one set at the time of the call.
  processor_ = processor;
  adapter_ = adapter;
}

void VideoStreamEncoderResourceManager::SetDegradationPreferences(
    DegradationPreference preference) {
  degradation_preference_ = preference;
  // Before the first encoder info there is nothing to configure; the stored preference is picked
  // up once SetEncoderSettings arrives.
  if (encoder_info_) ConfigureQualityScaler(*encoder_info_);
}

void VideoStreamEncoderResourceManager::SetEnableCustomVideoAdaption(bool enable) {
  enable_custom_video_adaption_ = enable;
  if (encoder_info_) ConfigureQualityScaler(*encoder_info_);
}

void VideoStreamEncoderResourceManager::EnsureEncodeUsageResourceStarted() {
  // The lookup keeps a repeated call from registering a resource twice. The quality resource is
  // registered whether or not its scaler runs, which is decided in ConfigureQualityScaler.
  if (resources_.find(encode_usage_resource_.get()) == resources_.end())
    AddResource(encode_usage_resource_, VideoAdaptationReason::kCpu);
  if (resources_.find(quality_scaler_resource_.get()) == resources_.end())
    AddResource(quality_scaler_resource_, VideoAdaptationReason::kQuality);
  if (encode_usage_resource_->is_started()) encode_usage_resource_->StopCheckForOveruse();
  encode_usage_resource_->StartCheckForOveruse(encoder_queue_);
}

void VideoStreamEncoderResourceManager::StopManagedResources() {
  encode_usage_resource_->StopCheckForOveruse();
  quality_scaler_resource_->StopCheckForOveruse();
  for (auto& entry : resources_) {
    if (processor_) processor_->RemoveResource(entry.second.first);
  }
  // Cleared after the loop, since erasing inside it would invalidate the iterator.
  resources_.clear();
}

void VideoStreamEncoderResourceManager::AddResource(rtc::scoped_refptr<Resource> resource,
                                                    VideoAdaptationReason reason) {
  if (!resource) return;
  resources_[resource.get()] = {resource, reason};
  if (processor_) processor_->AddResource(resource);
}

void VideoStreamEncoderResourceManager::RemoveResource(rtc::scoped_refptr<Resource> resource) {
  auto it = resources_.find(resource.get());
  if (it == resources_.end()) return;
  if (processor_) processor_->RemoveResource(resource);
  resources_.erase(it);
}

std::vector<rtc::scoped_refptr<Resource>> VideoStreamEncoderResourceManager::MappedResources()
    const {
  std::vector<rtc::scoped_refptr<Resource>> out;
  for (const auto& entry : resources_) out.push_back(entry.second.first);
  return out;
}

void VideoStreamEncoderResourceManager::SetEncoderSettings(const VideoCodec& codec,
                                                           const VideoEncoder::EncoderInfo& info,
                                                           bool quality_scaling_allowed_by_config) {
  // Codec type and permission are stored first, because ConfigureQualityScaler below reads them to
  // pick default thresholds.
  codec_type_ = codec.codecType;
  quality_scaling_allowed_by_config_ = quality_scaling_allowed_by_config;
  // Pixel count of the sole active stream, empty when none or several are active. With 320x180 off
  // and 640x360 on it is 230400; with both on it is reset, since no one stream's size stands for
  // the encoder.
  std::optional<int> single_active;
  int active = 0;
  for (int i = 0; i < codec.numberOfSimulcastStreams; ++i) {
    if (!codec.simulcastStream[i].active) continue;
    ++active;
    single_active = codec.simulcastStream[i].width * codec.simulcastStream[i].height;
  }
  // Without real simulcast the codec's own size counts, whatever the active flag of a lone stream
  // entry says.
  if (codec.numberOfSimulcastStreams <= 1) single_active = codec.width * codec.height;
  if (active > 1) single_active.reset();
  input_state_provider_->OnEncoderSettingsChanged(
      codec.codecType, info.scaling_settings.min_pixels_per_frame, single_active);
  ConfigureQualityScaler(info);
}

std::optional<VideoEncoder::QpThresholds> VideoStreamEncoderResourceManager::DefaultQpThresholds(
    VideoCodecType type) {
  // For encoders that give none while the configuration asks for quality
  // scaling: where each codec's QP range starts to look poor.
  switch (type) {
    case kVideoCodecVP8:
      return VideoEncoder::QpThresholds(29, 95);
    case kVideoCodecH264:
      return VideoEncoder::QpThresholds(24, 37);
    default:
      return std::nullopt;
  }
}

void VideoStreamEncoderResourceManager::ConfigureQualityScaler(
    const VideoEncoder::EncoderInfo& encoder_info) {
  // Kept so that the setters can run this again. They pass *encoder_info_ itself, which makes this
  // a self-assignment; the optional stays engaged and the reference valid.
  encoder_info_ = encoder_info;
  std::optional<VideoEncoder::QpThresholds> thresholds = encoder_info.scaling_settings.thresholds;
  // The encoder's own thresholds win. H264 without any gets 24 and 37 if the configuration allows
  // scaling; a codec with no default leaves this empty, which turns scaling off.
  if (!thresholds && quality_scaling_allowed_by_config_)
    thresholds = DefaultQpThresholds(codec_type_);
  // The custom flag admits preferences beyond these two, but DISABLED still wins below.
  const bool preference_allows =
      enable_custom_video_adaption_ ||
      degradation_preference_ == DegradationPreference::MAINTAIN_FRAMERATE ||
      degradation_preference_ == DegradationPreference::BALANCED;
  const bool quality_scaling_allowed = thresholds.has_value() && preference_allows &&
                                       degradation_preference_ != DegradationPreference::DISABLED;
  RTC_LOG(LS_INFO) << "[adaption] ConfigureQualityScaler enable_custom_video_adaption_:"
                   << enable_custom_video_adaption_
                   << ",quality_scaling_allowed:" << quality_scaling_allowed
                   << ",degradation_preference_:" << PreferenceValue(degradation_preference_);
  if (!quality_scaling_allowed) {
    // This destroys the scaler, so a later start begins with no samples.
    quality_scaler_resource_->StopCheckForOveruse();
    return;
  }
  // A running scaler keeps its samples and timer and judges them by the new thresholds at its next
  // check.
  if (quality_scaler_resource_->is_started()) {
    quality_scaler_resource_->SetQpThresholds(*thresholds);
  } else {
    quality_scaler_resource_->StartCheckForOveruse(*thresholds, encoder_queue_);
  }
}

void VideoStreamEncoderResourceManager::OnFrameSizeChanged() {
  encode_usage_resource_->OnInputSizeChanged();
}

void VideoStreamEncoderResourceManager::OnEncodeStarted(const VideoFrame& /*frame*/,
                                                        int64_t time_when_first_seen_us) {
  encode_usage_resource_->OnEncodeStarted(time_when_first_seen_us);
}

void VideoStreamEncoderResourceManager::OnEncodeCompleted(const EncodedImage& encoded_image,
                                                          int64_t capture_time_us,
                                                          int64_t encode_duration_us) {
  encode_usage_resource_->OnEncodeCompleted(capture_time_us, encode_duration_us);
  quality_scaler_resource_->OnEncodeCompleted(encoded_image);
}

void VideoStreamEncoderResourceManager::OnFrameDropped(EncodedImageCallback::DropReason reason) {
  quality_scaler_resource_->OnFrameDropped(reason);
}

VideoAdaptationCounters VideoStreamEncoderResourceManager::counters(
    VideoAdaptationReason reason) const {
  return reason == VideoAdaptationReason::kCpu ? cpu_counters_ : quality_counters_;
}

std::optional<int> VideoStreamEncoderResourceManager::EncodeUsagePercent() const {
  return encode_usage_resource_->EncodeUsagePercent();
}

void VideoStreamEncoderResourceManager::OnVideoSourceRestrictionsUpdated(
    VideoSourceRestrictions /*restrictions*/, const VideoAdaptationCounters& counters,
    rtc::scoped_refptr<Resource> reason, int /*usage_state*/) {
  // A total of 0 means that no steps are left, so both reasons start over, whatever lifted them.
  // Other changes without a reason can be charged to neither, so only the baseline moves.
  if (!reason || counters.Total() == 0) {
    if (counters.Total() == 0) cpu_counters_ = quality_counters_ = VideoAdaptationCounters();
    last_counters_ = counters;
    return;
  }
  // The update carries running totals, so the step is the difference from the last one: resolution
  // going from 1 to 2 with fps unchanged gives 1 and 0.
  const int dres = counters.resolution_adaptations - last_counters_.resolution_adaptations;
  const int dfps = counters.fps_adaptations - last_counters_.fps_adaptations;
  last_counters_ = counters;
  auto it = resources_.find(reason.get());
  // A resource that is not in the map counts as quality.
  const VideoAdaptationReason r =
      it != resources_.end() ? it->second.second : VideoAdaptationReason::kQuality;
  AddClamped(r == VideoAdaptationReason::kCpu ? &cpu_counters_ : &quality_counters_, dres, dfps);
  RTC_LOG(LS_INFO) << "[adaption] Downgrade counts: fps: {quality:"
                   << quality_counters_.fps_adaptations << ", cpu:" << cpu_counters_.fps_adaptations
                   << "}, resolution {quality:" << quality_counters_.resolution_adaptations
                   << ", cpu:" << cpu_counters_.resolution_adaptations << "}";
}

}  // namespace webrtc
