/*
 * Holds the state behind the encoder's adaptation: the built-in resources, the map of registered
 * ones, the inputs that decide on quality scaling and the step counts per reason. The queue and
 * the processor have to be set first, because starting and registering resources reads them at
 * that moment. Restriction updates come back through the listener interface and change only the
 * counts.
 */
#ifndef VIDEO_ADAPTATION_VIDEO_STREAM_ENCODER_RESOURCE_MANAGER_H_
#define VIDEO_ADAPTATION_VIDEO_STREAM_ENCODER_RESOURCE_MANAGER_H_

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "api/adaptation/resource.h"
#include "api/degradation_preference.h"
#include "api/scoped_refptr.h"
#include "api/task_queue/task_queue_base.h"
#include "api/video/encoded_image.h"
#include "api/video/video_frame.h"
#include "api/video_codecs/video_codec.h"
#include "api/video_codecs/video_encoder.h"
#include "call/adaptation/resource_adaptation_processor.h"
#include "call/adaptation/video_adaptation_counters.h"
#include "call/adaptation/video_stream_adapter.h"
#include "call/adaptation/video_stream_input_state.h"
#include "video/adaptation/encode_usage_resource.h"
#include "video/adaptation/overuse_frame_detector.h"
#include "video/adaptation/quality_scaler_resource.h"

namespace webrtc {

// What a step down is charged to: picture quality or processor load.
enum class VideoAdaptationReason { kQuality, kCpu };

// The video stream encoder's side of adaptation: owns the CPU and quality
// resources, feeds them what the encoder does, decides whether quality
// scaling runs, and keeps per-reason adaptation counts for statistics.
// Everything runs on the encoder queue.
class VideoStreamEncoderResourceManager : public VideoSourceRestrictionsListener {
 public:
  VideoStreamEncoderResourceManager(VideoStreamInputStateProvider* input_state_provider,
                                    std::unique_ptr<OveruseFrameDetector> overuse_detector,
                                    bool enable_custom_video_adaption);
  ~VideoStreamEncoderResourceManager() override;

  // Must come before the quality scaler starts: a scaler given a null queue never schedules a
  // check.
  void Initialize(TaskQueueBase* encoder_queue);
  void SetAdaptationProcessor(ResourceAdaptationProcessor* processor, VideoStreamAdapter* adapter);
  void SetDegradationPreferences(DegradationPreference preference);
  DegradationPreference degradation_preference() const { return degradation_preference_; }
  void SetEnableCustomVideoAdaption(bool enable);
  bool enable_custom_video_adaption() const { return enable_custom_video_adaption_; }

  // Starts the CPU measurement and registers the built-in resources.
  void EnsureEncodeUsageResourceStarted();
  // Stops both measurements and unregisters every resource in the map, those added from outside
  // included; the destructor runs it too.
  void StopManagedResources();
  // Null is ignored. Adding a resource again replaces its reason.
  void AddResource(rtc::scoped_refptr<Resource> resource, VideoAdaptationReason reason);
  void RemoveResource(rtc::scoped_refptr<Resource> resource);
  std::vector<rtc::scoped_refptr<Resource>> MappedResources() const;

  // The encoder was (re)initialised.
  void SetEncoderSettings(const VideoCodec& codec, const VideoEncoder::EncoderInfo& info,
                          bool quality_scaling_allowed_by_config);
  void SetTargetBitrate(uint32_t target_bitrate_bps) { target_bitrate_bps_ = target_bitrate_bps; }
  void OnFrameSizeChanged();

  void OnEncodeStarted(const VideoFrame& frame, int64_t time_when_first_seen_us);
  void OnEncodeCompleted(const EncodedImage& encoded_image, int64_t capture_time_us,
                         int64_t encode_duration_us);
  void OnFrameDropped(EncodedImageCallback::DropReason reason);

  // Starts, retunes or stops quality scaling for this encoder.
  void ConfigureQualityScaler(const VideoEncoder::EncoderInfo& encoder_info);

  VideoAdaptationCounters counters(VideoAdaptationReason reason) const;
  std::optional<int> EncodeUsagePercent() const;
  rtc::scoped_refptr<QualityScalerResource> quality_scaler_resource() const {
    return quality_scaler_resource_;
  }
  rtc::scoped_refptr<EncodeUsageResource> encode_usage_resource() const {
    return encode_usage_resource_;
  }

  // VideoSourceRestrictionsListener.
  void OnVideoSourceRestrictionsUpdated(VideoSourceRestrictions restrictions,
                                        const VideoAdaptationCounters& counters,
                                        rtc::scoped_refptr<Resource> reason,
                                        int usage_state) override;

 private:
  static std::optional<VideoEncoder::QpThresholds> DefaultQpThresholds(VideoCodecType type);

  // Not owned; it must stay valid for as long as encoder settings are delivered.
  VideoStreamInputStateProvider* const input_state_provider_;
  TaskQueueBase* encoder_queue_ = nullptr;
  ResourceAdaptationProcessor* processor_ = nullptr;
  VideoStreamAdapter* adapter_ = nullptr;
  // Both built-in resources are made in the constructor and never replaced, so the methods use
  // them without null checks.
  const rtc::scoped_refptr<EncodeUsageResource> encode_usage_resource_;
  const rtc::scoped_refptr<QualityScalerResource> quality_scaler_resource_;
  // Keyed by the raw pointer of the reference stored in the same entry, which keeps the key valid.
  // Iteration follows addresses, so MappedResources does not return the order of registration.
  std::map<Resource*, std::pair<rtc::scoped_refptr<Resource>, VideoAdaptationReason>> resources_;

  // DISABLED until told otherwise, which keeps quality scaling off even with the custom flag set.
  DegradationPreference degradation_preference_ = DegradationPreference::DISABLED;
  bool enable_custom_video_adaption_;
  VideoCodecType codec_type_ = kVideoCodecGeneric;
  bool quality_scaling_allowed_by_config_ = false;
  // Empty until the first ConfigureQualityScaler; the setters test it to tell whether there is an
  // encoder to configure for.
  std::optional<VideoEncoder::EncoderInfo> encoder_info_;
  uint32_t target_bitrate_bps_ = 0;

  // Totals of the latest update, from which the next step is computed. It moves on updates without
  // a reason too, so that their change is not charged to whichever resource comes next.
  VideoAdaptationCounters last_counters_;
  VideoAdaptationCounters cpu_counters_;
  VideoAdaptationCounters quality_counters_;
};

}  // namespace webrtc

#endif  // VIDEO_ADAPTATION_VIDEO_STREAM_ENCODER_RESOURCE_MANAGER_H_
