#ifndef VIDEO_VIDEO_STREAM_ENCODER_H_
#define VIDEO_VIDEO_STREAM_ENCODER_H_

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/task_queue/task_queue_base.h"
#include "api/task_queue/task_queue_factory.h"
#include "api/video/video_bitrate_allocation.h"
#include "api/video_codecs/video_codec.h"
#include "api/video_codecs/video_encoder.h"
#include "api/video_codecs/video_encoder_config.h"
#include "call/adaptation/resource_adaptation_processor.h"
#include "call/adaptation/video_source_restrictions.h"
#include "call/adaptation/video_stream_adapter.h"
#include "call/adaptation/video_stream_input_state.h"
#include "modules/video_coding/utility/simulcast_rate_allocator.h"
#include "rtc_base/synchronization/mutex.h"
#include "video/adaptation/overuse_frame_detector.h"
#include "video/adaptation/video_stream_encoder_resource_manager.h"
#include "video/video_stream_encoder_interface.h"
#include "video/video_stream_encoder_settings.h"

namespace webrtc {

// Makes the encoder of one send stream. `task_queue_factory` is used only
// during the call. `stream_type` is the configuration's stream type (1
// screen content, 0 camera); `external_source` (not owned, may be null)
// supplies pre-encoded video and must outlive Stop.
std::unique_ptr<VideoStreamEncoderInterface> CreateVideoStreamEncoder(
    TaskQueueFactory* task_queue_factory, const VideoStreamEncoderSettings& settings,
    int stream_type = VideoEncoderConfig::kStreamTypeUnset,
    ExternalVideoEncodedDataSource* external_source = nullptr);

// Frames from the source are handed to the "EncoderQueue" task queue, where
// the encoder made from the factory encodes them at the rates the
// simulcast allocator splits from the target. When the encoder cannot make
// simulcast itself, a simulcast encoder adapter runs one encoder per layer.
// Adaptation (CPU use, encoded quality, added resources) turns into sink
// wants on the source, whose video adapter then delivers smaller or fewer
// frames.
class VideoStreamEncoder : public VideoStreamEncoderInterface,
                           public ExternalVideoEncodedDataSink,
                           private EncodedImageCallback,
                           private VideoSourceRestrictionsListener,
                           private VideoLayerObserver,
                           private LayerSwitchObserver {
 public:
  // Frame rate assumed before the input rate is known.
  static constexpr int kDefaultInputFramerate = 30;

  VideoStreamEncoder(TaskQueueFactory* task_queue_factory,
                     const VideoStreamEncoderSettings& settings,
                     std::unique_ptr<OveruseFrameDetector> overuse_detector, int stream_type,
                     ExternalVideoEncodedDataSource* external_source);
  ~VideoStreamEncoder() override;
  VideoStreamEncoder(const VideoStreamEncoder&) = delete;
  VideoStreamEncoder& operator=(const VideoStreamEncoder&) = delete;

  // VideoStreamEncoderInterface.
  void AddAdaptationResource(rtc::scoped_refptr<Resource> resource) override;
  std::vector<rtc::scoped_refptr<Resource>> GetAdaptationResources() override;
  void SetSource(rtc::VideoSourceInterface<VideoFrame>* source,
                 const DegradationPreference& degradation_preference) override;
  void SetSink(EncoderSink* sink, bool rotation_applied) override;
  void SetStartBitrate(int start_bitrate_bps) override;
  void SendKeyFrame() override;
  void OnBitrateUpdated(uint32_t target_bitrate_bps, uint32_t stable_target_bitrate_bps,
                        uint32_t link_allocation_bps, uint8_t fraction_lost,
                        int64_t round_trip_time_ms, double cwnd_reduce_ratio) override;
  void ConfigureEncoder(VideoEncoderConfig config, size_t max_data_payload_length) override;
  void Stop() override;
  void SetVideoEncoderMirror(int mirror) override;
  void SetVideoEncoderRotation(int rotation) override;
  void EnableVideoEncoder(bool enable, int value) override;
  void SetStreamRole(bool is_screen) override;
  void SetUserEnableSvc(bool enable) override;
  void SetUserControlAdaption(bool user_control) override;
  void SetSwitchIds(const std::vector<uint32_t>& ssrcs) override;
  int GetFramePixelCount() const override { return frame_pixel_count_.load(); }
  Stats GetStats() const override;

  // rtc::VideoSinkInterface<VideoFrame>: any thread.
  void OnFrame(const VideoFrame& frame) override;
  void OnDiscardedFrame() override;

  // ExternalVideoEncodedDataSink.
  void OnExternalVideoEncodedData(const ExternalEncodedVideoFrame& frame) override;

  // Waits until every task posted so far has run (tests).
  void FlushForTesting();
  // Runs `task` on the encoder queue and waits (tests).
  void RunOnEncoderQueueForTesting(std::function<void()> task);
  VideoStreamEncoderResourceManager* resource_manager_for_testing() {
    return resource_manager_.get();
  }
  // Only on the encoder queue (RunOnEncoderQueueForTesting).
  SimulcastRateAllocator* rate_allocator_for_testing() { return rate_allocator_.get(); }
  ResourceAdaptationProcessor* adaptation_processor_for_testing() {
    return resource_adaptation_processor_.get();
  }
  int stream_type() const { return stream_type_.load(); }
  bool custom_video_adaption() const { return custom_video_adaption_.load(); }

  // The streams for an input of width x height under `config`, as the
  // default (no stream factory in the configuration) makes them.
  static std::vector<VideoStream> DefaultStreams(const VideoEncoderConfig& config, int width,
                                                 int height);

 private:
  struct FrameInfo {
    int width = 0;
    int height = 0;
    bool is_texture = false;
  };
  struct PendingEncode {
    uint32_t rtp_timestamp;
    int64_t capture_time_us;
    int64_t encode_start_us;
    VideoRotation rotation;
  };

  // EncodedImageCallback (the encoder's output).
  Result OnEncodedImage(const EncodedImage& encoded_image,
                        const CodecSpecificInfo* codec_specific_info) override;
  void OnDroppedFrame(DropReason reason) override;

  // VideoSourceRestrictionsListener.
  void OnVideoSourceRestrictionsUpdated(VideoSourceRestrictions restrictions,
                                        const VideoAdaptationCounters& counters,
                                        rtc::scoped_refptr<Resource> reason,
                                        int usage_state) override;

  // VideoLayerObserver: adaptation closed a simulcast layer.
  void OnLayerClosed(int layer_index, int reason) override;
  // LayerSwitchObserver: the rate allocator asks for a layer count.
  void OnLayerCountRequest(int32_t layer_count, int32_t pixel_count, int32_t reason) override;
  // Gives a new rate allocator the layer settings, and the active layer
  // count the previous one had reached.
  void ConfigureRateAllocator(const VideoCodec& codec);

  void PostToQueue(std::function<void()> task);
  VideoFrame ApplyMirror(const VideoFrame& frame) const;
  void MaybeEncodeVideoFrame(const VideoFrame& frame);
  void EncodeVideoFrame(const VideoFrame& frame);
  void ReconfigureEncoder();
  VideoCodec BuildCodec(const std::vector<VideoStream>& streams) const;
  void SetEncoderRates();
  void PushSinkWants();
  void UpdateInputFramerate(int64_t timestamp_us);
  int InputFramerate() const;
  void ReleaseEncoder();

  const VideoStreamEncoderSettings settings_;
  ExternalVideoEncodedDataSource* external_source_;
  std::atomic<int> stream_type_;
  std::atomic<bool> custom_video_adaption_;
  std::atomic<int> frame_pixel_count_{-1};
  std::atomic<int> posted_frames_waiting_for_encode_{0};

  // The source and its wants, shared by the caller's thread and the queue.
  mutable Mutex source_mutex_;
  rtc::VideoSourceInterface<VideoFrame>* source_ = nullptr;
  rtc::VideoSinkWants wants_;

  mutable Mutex stats_mutex_;
  Stats stats_;

  // Everything below is used on the encoder queue only.
  bool stopped_ = false;
  EncoderSink* sink_ = nullptr;
  bool rotation_applied_ = false;
  std::optional<VideoEncoderConfig> encoder_config_;
  size_t max_data_payload_length_ = 1200;
  bool pending_encoder_creation_ = false;
  bool pending_encoder_reconfiguration_ = false;
  std::optional<FrameInfo> last_frame_info_;
  std::unique_ptr<VideoEncoder> encoder_;
  bool encoder_initialized_ = false;
  bool using_simulcast_adapter_ = false;
  VideoCodec send_codec_;
  std::vector<VideoStream> streams_;
  std::unique_ptr<SimulcastRateAllocator> rate_allocator_;
  std::optional<std::pair<bool, int>> multi_layer_setting_;
  // The layers' pixel counts at the source's own size: a resolution
  // restriction shrinks the layers with the input, but closing and the
  // layer ceiling compare against the sizes the layers are configured for.
  std::vector<int> full_layer_pixels_;
  std::vector<int32_t> switch_ids_;
  // Reason of the pending layer request the per-frame steps move towards.
  int layer_request_reason_ = 1;
  uint32_t start_bitrate_bps_ = 0;
  std::optional<uint32_t> target_bitrate_bps_;
  uint32_t stable_target_bitrate_bps_ = 0;
  std::optional<VideoBitrateAllocation> last_allocation_;
  std::optional<double> last_framerate_;
  std::vector<VideoFrameType> next_frame_types_;
  std::deque<PendingEncode> pending_encodes_;
  // Written by the encoder's callback (the encoder queue for our encoders).
  std::optional<uint32_t> last_encoded_timestamp_;
  std::deque<int64_t> input_frame_times_us_;
  VideoSourceRestrictions restrictions_;
  int usage_state_ = 0;
  int mirror_ = 0;
  int rotation_ = 0;
  bool video_encoder_enabled_ = true;
  bool is_screen_role_ = false;
  bool warned_external_unsent_ = false;
  int user_svc_state_ = -1;
  DegradationPreference degradation_preference_ = DegradationPreference::DISABLED;

  VideoStreamInputStateProvider input_state_provider_;
  std::unique_ptr<VideoStreamAdapter> video_stream_adapter_;
  std::unique_ptr<VideoStreamEncoderResourceManager> resource_manager_;
  std::unique_ptr<ResourceAdaptationProcessor> resource_adaptation_processor_;
  std::vector<rtc::scoped_refptr<Resource>> additional_resources_;

  // Last member: destroyed first, so no task outlives the state it uses.
  std::unique_ptr<TaskQueueBase, TaskQueueDeleter> encoder_queue_;
};

}  // namespace webrtc

#endif  // VIDEO_VIDEO_STREAM_ENCODER_H_
