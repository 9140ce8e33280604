/*
 * Turns raw frames from a video source into encoded images for a sink, and keeps the encoder's
 * settings, bitrate split and input size in step with bandwidth, load and layer decisions. Public
 * calls mostly post a task to one encoder queue, where nearly all state lives; statistics and the
 * source with its wants have a mutex each. A frame goes from OnFrame through
 * MaybeEncodeVideoFrame, which reconfigures the encoder when needed, to EncodeVideoFrame, and
 * comes back through OnEncodedImage to the sink. Rate, layer and framerate changes meet in
 * SetEncoderRates, and restrictions on the input go back to the source through PushSinkWants. Stop
 * ends all of this on the queue, and tasks that run after it do nothing.
 */
#include "video/video_stream_encoder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "api/task_queue/queued_task.h"
#include "api/video/encoded_image.h"
#include "api/video/i420_buffer.h"
#include "api/video_codecs/video_encoder_factory.h"
#include "media/engine/simulcast_encoder_adapter.h"
#include "modules/video_coding/include/video_error_codes.h"
#include "rtc_base/event.h"
#include "rtc_base/logging.h"
#include "rtc_base/time_utils.h"
#include "system_wrappers/include/field_trial.h"

namespace webrtc {
namespace {

// What an adaptation change is reported as to the statistics observer.
std::string AdaptationText(VideoAdaptationReason reason, const VideoAdaptationCounters& cpu,
                           const VideoAdaptationCounters& quality,
                           DegradationPreference preference,
                           const VideoSourceRestrictions& restrictions) {
  // An absent limit is written as -1, so the text has the same fields whether or not a restriction
  // is set.
  auto value = [](const std::optional<size_t>& v) {
    return v ? std::to_string(*v) : std::string("-1");
  };
  return "reason:" + std::to_string(static_cast<int>(reason)) +
         ", cpu:{resolution:" + std::to_string(cpu.resolution_adaptations) +
         ", fps:" + std::to_string(cpu.fps_adaptations) + "}" +
         ", quality:{resolution:" + std::to_string(quality.resolution_adaptations) +
         ", fps:" + std::to_string(quality.fps_adaptations) + "}" +
         ", degradation_prefs:" + std::to_string(static_cast<int>(preference)) +
         ", target__pixels_per_frame:" + value(restrictions.target_pixels_per_frame()) +
         ", max_pixels_per_frame:" + value(restrictions.max_pixels_per_frame());
}

// Used for a layer whose configuration gives no framerate, or one of 0 or less.
constexpr int kDefaultMaxFramerate = 30;
constexpr uint32_t kDefaultStartBitrateBps = 300000;
// Length of the sliding window, one second, over which the input framerate is measured.
constexpr int64_t kFramerateWindowUs = 1000000;

// Rounded, so a steady 25 fps with jitter never reads as 24.
int IntervalsPerSecond(size_t intervals, int64_t span_us) {
  // For example, 29 intervals over 966667 us come to just under 30 and round to 30, where
  // truncation would give 29. The span must be above zero; InputFramerate checks that before
  // calling.
  return static_cast<int>(std::lround(static_cast<double>(intervals) * 1000000.0 / span_us));
}

struct DefaultRates {
  int min_bps;
  int max_bps;
};

// Rates that suit a layer of this many pixels when the configuration
// gives none.
DefaultRates DefaultRatesForPixels(int pixels) {
  // The bounds are inclusive: 640x360 is 230400 pixels and gets 150000 to 700000 bps, while one
  // pixel more moves a layer to the next row.
  if (pixels <= 320 * 180) return {30000, 200000};
  if (pixels <= 640 * 360) return {150000, 700000};
  if (pixels <= 960 * 540) return {350000, 1200000};
  if (pixels <= 1280 * 720) return {600000, 2500000};
  return {800000, 4000000};
}

// The first trial has to be enabled explicitly, while the second blocks the feature only when
// explicitly disabled, so leaving the second unset keeps custom adaptation on. Screen streams
// never start with it.
bool CustomAdaptionFromTrials(int stream_type) {
  return field_trial::IsEnabled("Zelk-CustomizeVideoAdaption") &&
         stream_type != VideoEncoderConfig::kStreamTypeScreen &&
         !field_trial::IsDisabled("Zelk-UserControlVideoAdaption");
}

// 4:2:0 video has one chroma sample per two pixels in each direction, so sizes are kept even.
// 135.7 becomes 135 and then 134; 1.5 becomes 1, then 0, and is raised to 2.
int EvenAtLeastTwo(double v) {
  int i = static_cast<int>(v);
  i -= i % 2;
  return std::max(2, i);
}

}  // namespace

// Builds the encoder with the standard overuse detector; the constructor takes the detector as a
// parameter so that a caller can supply another.
std::unique_ptr<VideoStreamEncoderInterface> CreateVideoStreamEncoder(
    TaskQueueFactory* task_queue_factory, const VideoStreamEncoderSettings& settings,
    int stream_type, ExternalVideoEncodedDataSource* external_source) {
  return std::make_unique<VideoStreamEncoder>(task_queue_factory, settings,
                                              std::make_unique<OveruseFrameDetector>(), stream_type,
                                              external_source);
}

VideoStreamEncoder::VideoStreamEncoder(TaskQueueFactory* task_queue_factory,
                                       const VideoStreamEncoderSettings& settings,
                                       std::unique_ptr<OveruseFrameDetector> overuse_detector,
                                       int stream_type,
                                       ExternalVideoEncodedDataSource* external_source)
    : settings_(settings),
      external_source_(external_source),
      stream_type_(stream_type),
      custom_video_adaption_(CustomAdaptionFromTrials(stream_type)) {
  // Order matters in this constructor: the manager and the processor are built on the adapter, and
  // the processor needs the queue as well. Wiring them together is posted, so that it happens on
  // the queue where they are used afterwards.
  video_stream_adapter_ = std::make_unique<VideoStreamAdapter>(&input_state_provider_);
  video_stream_adapter_->SetCustomAdaption(custom_video_adaption_);
  resource_manager_ = std::make_unique<VideoStreamEncoderResourceManager>(
      &input_state_provider_, std::move(overuse_detector), custom_video_adaption_);
  encoder_queue_ =
      task_queue_factory->CreateTaskQueue("EncoderQueue", TaskQueueFactory::Priority::NORMAL);
  resource_adaptation_processor_ = std::make_unique<ResourceAdaptationProcessor>(
      video_stream_adapter_.get(), encoder_queue_.get());
  PostToQueue([this] {
    // The manager first: the encoder reads its per-reason counts.
    video_stream_adapter_->AddRestrictionsListener(resource_manager_.get());
    video_stream_adapter_->AddRestrictionsListener(this);
    video_stream_adapter_->SetLayerObserver(this);
    resource_manager_->Initialize(encoder_queue_.get());
    resource_manager_->SetAdaptationProcessor(resource_adaptation_processor_.get(),
                                              video_stream_adapter_.get());
    resource_manager_->EnsureEncodeUsageResourceStarted();
  });
  RTC_LOG(LS_INFO) << "[adaption] stream type is " << stream_type << " in encoder";
  if (external_source_) {
    RTC_LOG(LS_INFO) << "add sink(VideoStreamEncoder) for external video "
                     << "encoded data source[" << external_source_ << "]";
    // Done last, because the source may deliver data as soon as the sink is added, and that
    // handler posts to the encoder queue.
    external_source_->AddSink(this);
  }
}

VideoStreamEncoder::~VideoStreamEncoder() {
  // Stop leaves the members idle. The queue is then destroyed explicitly, before the implicit
  // destruction of the other members, so a task still waiting in it cannot run against members
  // that are already gone.
  Stop();
  encoder_queue_.reset();
}

// The flag is tested when the task runs and not when it is posted. Work queued before Stop but
// reached after it is therefore skipped, and the flag needs no lock as it is read on the queue
// that sets it.
void VideoStreamEncoder::PostToQueue(std::function<void()> task) {
  encoder_queue_->PostTask(ToQueuedTask([this, task = std::move(task)] {
    if (!stopped_) task();
  }));
}

// Posts directly instead of through PostToQueue: a skipped task would never set the event, and a
// call after Stop would wait forever. Calling it on the encoder queue itself would deadlock.
void VideoStreamEncoder::FlushForTesting() {
  rtc::Event done;
  encoder_queue_->PostTask(ToQueuedTask([&done] { done.Set(); }));
  done.Wait(rtc::Event::kForever);
}

void VideoStreamEncoder::RunOnEncoderQueueForTesting(std::function<void()> task) {
  rtc::Event done;
  encoder_queue_->PostTask(ToQueuedTask([&done, &task] {
    task();
    done.Set();
  }));
  done.Wait(rtc::Event::kForever);
}

// Cuts off the inputs first, then tears down the queue's state and waits for that to finish. It
// may be called again: the sources are already null and stopped_ skips the teardown, but the event
// is still set. It must not be called on the encoder queue, which would then wait for itself.
void VideoStreamEncoder::Stop() {
  if (external_source_) {
    RTC_LOG(LS_ERROR) << "remove sink(VideoStreamEncoder) from external video "
                      << "encoded data source[" << external_source_ << "]";
    external_source_->RemoveSink(this);
    external_source_ = nullptr;
  }
  {
    MutexLock lock(&source_mutex_);
    if (source_) source_->RemoveSink(this);
    source_ = nullptr;
  }
  if (!encoder_queue_) return;
  rtc::Event done;
  encoder_queue_->PostTask(ToQueuedTask([this, &done] {
    if (!stopped_) {
      stopped_ = true;
      resource_manager_->StopManagedResources();
      // The listeners go before the processor is destroyed, so that taking it down does not come
      // back into this object or the manager as a restriction change.
      video_stream_adapter_->RemoveRestrictionsListener(this);
      video_stream_adapter_->RemoveRestrictionsListener(resource_manager_.get());
      video_stream_adapter_->SetLayerObserver(nullptr);
      // Destroyed here, on its own queue, so its pending hand-overs see
      // that it is gone.
      resource_adaptation_processor_.reset();
      ReleaseEncoder();
      rate_allocator_.reset();
      // Cleared after the encoder has been destroyed, because the encoder's callbacks are what
      // lead to the sink.
      sink_ = nullptr;
    }
    done.Set();
  }));
  done.Wait(rtc::Event::kForever);
}

void VideoStreamEncoder::ReleaseEncoder() {
  // Release is paired with a successful InitEncode, so an encoder that failed to initialize is
  // just destroyed. Clearing the adapter flag lets the next encoder from the factory try simulcast
  // by itself first.
  if (encoder_ && encoder_initialized_) encoder_->Release();
  encoder_initialized_ = false;
  encoder_.reset();
  using_simulcast_adapter_ = false;
}

// Waits until the resource is registered, so on return it is either in use or, after Stop,
// ignored. The event is set outside the stopped_ test so that the caller is released in both
// cases. A null resource is ignored.
void VideoStreamEncoder::AddAdaptationResource(rtc::scoped_refptr<Resource> resource) {
  if (!resource) return;
  rtc::Event done;
  encoder_queue_->PostTask(ToQueuedTask([this, resource, &done] {
    if (!stopped_) {
      additional_resources_.push_back(resource);
      resource_manager_->AddResource(resource, VideoAdaptationReason::kCpu);
    }
    done.Set();
  }));
  done.Wait(rtc::Event::kForever);
}

std::vector<rtc::scoped_refptr<Resource>> VideoStreamEncoder::GetAdaptationResources() {
  std::vector<rtc::scoped_refptr<Resource>> out;
  rtc::Event done;
  encoder_queue_->PostTask(ToQueuedTask([this, &out, &done] {
    // The processor is gone after Stop, and the result is then an empty list.
    if (resource_adaptation_processor_) out = resource_adaptation_processor_->GetResources();
    done.Set();
  }));
  done.Wait(rtc::Event::kForever);
  return out;
}

void VideoStreamEncoder::SetSource(rtc::VideoSourceInterface<VideoFrame>* source,
                                   const DegradationPreference& degradation_preference) {
  {
    MutexLock lock(&source_mutex_);
    // The old source is detached before the new one is attached, so two sources do not feed this
    // encoder together. Setting the same source again skips the removal and just updates its
    // wants.
    if (source_ && source_ != source) source_->RemoveSink(this);
    source_ = source;
    // The new source gets the last computed wants at once, so limits already in force hold from
    // its first frame. The lock keeps PushSinkWants, which runs on the queue, from using a source
    // that is being replaced.
    if (source_) source_->AddOrUpdateSink(this, wants_);
  }
  const DegradationPreference preference = degradation_preference;
  PostToQueue([this, preference, has_source = source != nullptr] {
    // This follows on the queue after the source is already attached, so a frame may be posted
    // before this task. A null source is reported as having no input.
    input_state_provider_.OnHasInputChanged(has_source);
    degradation_preference_ = preference;
    video_stream_adapter_->SetDegradationPreference(preference);
    resource_manager_->SetDegradationPreferences(preference);
    PushSinkWants();
  });
}

// The sink is replaced on the queue, so tasks running there see one sink from start to end. The
// rotation choice is part of the wants and is therefore pushed to the source again.
void VideoStreamEncoder::SetSink(EncoderSink* sink, bool rotation_applied) {
  PostToQueue([this, sink, rotation_applied] {
    sink_ = sink;
    rotation_applied_ = rotation_applied;
    PushSinkWants();
  });
}

void VideoStreamEncoder::SetStartBitrate(int start_bitrate_bps) {
  PostToQueue([this, start_bitrate_bps] {
    start_bitrate_bps_ = static_cast<uint32_t>(std::max(0, start_bitrate_bps));
    // Tests whether a target was ever set, not whether it is zero: if the allocator has already
    // paused the stream with 0, a later start bitrate must not resume it. A negative value is
    // taken as 0 and then sets no target.
    if (!target_bitrate_bps_ && start_bitrate_bps_ > 0) {
      target_bitrate_bps_ = start_bitrate_bps_;
      stable_target_bitrate_bps_ = start_bitrate_bps_;
      SetEncoderRates();
    }
  });
}

// Marks every layer for a key frame. The marks stay until an Encode call succeeds, so a request
// made while frames are being dropped or failing is not lost, and several requests before the next
// encoded frame cost one key frame.
void VideoStreamEncoder::SendKeyFrame() {
  PostToQueue([this] {
    RTC_LOG(LS_INFO) << "Key frame requested.";
    std::fill(next_frame_types_.begin(), next_frame_types_.end(), VideoFrameType::kVideoFrameKey);
  });
}

void VideoStreamEncoder::OnBitrateUpdated(uint32_t target_bitrate_bps,
                                          uint32_t stable_target_bitrate_bps,
                                          uint32_t /*link_allocation_bps*/, uint8_t fraction_lost,
                                          int64_t round_trip_time_ms,
                                          double /*cwnd_reduce_ratio*/) {
  PostToQueue([=] {
    // False while no target has ever been set, so a first update of 0 is logged as a pause. It has
    // to be worked out before the old target is overwritten.
    const bool was_paused = target_bitrate_bps_ && *target_bitrate_bps_ == 0;
    target_bitrate_bps_ = target_bitrate_bps;
    // The stable rate is capped at the target, so the allocator never sees a stable estimate above
    // what it may spend.
    stable_target_bitrate_bps_ = std::min(stable_target_bitrate_bps, target_bitrate_bps);
    resource_manager_->SetTargetBitrate(target_bitrate_bps);
    {
      MutexLock lock(&stats_mutex_);
      stats_.target_bitrate_bps = target_bitrate_bps;
    }
    if (encoder_ && encoder_initialized_) {
      // The loss arrives in 256ths: 64 becomes 0.25. Loss and round-trip time are given to the
      // encoder before the new rates, so they are in place when those are applied.
      encoder_->OnPacketLossRateUpdate(static_cast<float>(fraction_lost) / 256.0f);
      encoder_->OnRttUpdate(round_trip_time_ms);
    }
    SetEncoderRates();
    if (was_paused && target_bitrate_bps > 0) {
      RTC_LOG(LS_INFO) << "Video encoder resumed.";
    } else if (!was_paused && target_bitrate_bps == 0) {
      RTC_LOG(LS_INFO) << "Video encoder paused.";
    }
  });
}

void VideoStreamEncoder::ConfigureEncoder(VideoEncoderConfig config,
                                          size_t max_data_payload_length) {
  PostToQueue([this, config = std::move(config), max_data_payload_length]() mutable {
    RTC_LOG(LS_INFO) << "ConfigureEncoder: " << config.ToString();
    // Compared before the new configuration replaces the old. A changed codec type or format needs
    // a new encoder object; for other changes the existing one is released and initialized again
    // with new settings.
    if (!encoder_config_ || encoder_config_->codec_type != config.codec_type ||
        encoder_config_->video_format != config.video_format) {
      pending_encoder_creation_ = true;
    }
    encoder_config_ = std::move(config);
    max_data_payload_length_ = max_data_payload_length;
    pending_encoder_reconfiguration_ = true;
    // Without a frame the streams' sizes are not known yet; the first
    // frame reconfigures.
    if (last_frame_info_) ReconfigureEncoder();
  });
}

void VideoStreamEncoder::SetVideoEncoderMirror(int mirror) {
  // Read for each frame in ApplyMirror, so a change takes effect with the next frame encoded and
  // does not reconfigure the encoder.
  PostToQueue([this, mirror] { mirror_ = mirror; });
}

void VideoStreamEncoder::SetVideoEncoderRotation(int rotation) {
  PostToQueue([this, rotation] { rotation_ = rotation; });
}

void VideoStreamEncoder::EnableVideoEncoder(bool enable, int value) {
  PostToQueue([this, enable, value] {
    video_encoder_enabled_ = enable;
    RTC_LOG(LS_INFO) << "video nego EnableVideoEncoder bigstream enable:" << enable;
    // Remembered even when no allocator exists yet, and needed later too: each reconfiguration
    // builds a new allocator, and ConfigureRateAllocator applies this pair to it.
    multi_layer_setting_ = std::make_pair(enable, value);
    if (rate_allocator_) {
      rate_allocator_->SetMultiLayerEnabled(enable, value);
      SetEncoderRates();
    }
  });
}

void VideoStreamEncoder::SetStreamRole(bool is_screen) {
  PostToQueue([this, is_screen] { is_screen_role_ = is_screen; });
}

void VideoStreamEncoder::SetUserEnableSvc(bool enable) {
  PostToQueue([this, enable] {
    // Read when BuildCodec next runs for a screen stream. This call does not start a
    // reconfiguration, so a running encoder keeps its settings until then.
    user_svc_state_ = enable ? 1 : 0;
    RTC_LOG(LS_INFO) << "[encoder] video SetUserEnableSvc enable:" << enable;
  });
}

// Both fields change on the caller's thread, and the posted task then passes on the value current
// when it runs, so after two quick calls the later one holds. User control also makes the stream
// count as screen content, which BuildCodec uses at the next configuration. Handing control back
// turns custom adaptation on only if the trials allow it.
void VideoStreamEncoder::SetUserControlAdaption(bool user_control) {
  if (user_control) {
    custom_video_adaption_ = false;
    stream_type_ = VideoEncoderConfig::kStreamTypeScreen;
  } else {
    stream_type_ = VideoEncoderConfig::kStreamTypeCamera;
    if (field_trial::IsEnabled("Zelk-CustomizeVideoAdaption") &&
        !field_trial::IsDisabled("Zelk-UserControlVideoAdaption")) {
      custom_video_adaption_ = true;
    }
  }
  PostToQueue([this] {
    const bool custom = custom_video_adaption_.load();
    video_stream_adapter_->SetCustomAdaption(custom);
    resource_manager_->SetEnableCustomVideoAdaption(custom);
    if (rate_allocator_) rate_allocator_->EnableLayerMonitor(custom);
  });
}

void VideoStreamEncoder::SetSwitchIds(const std::vector<uint32_t>& ssrcs) {
  // An SSRC above 2147483647 becomes a negative id with the same bits, so whoever compares these
  // ids has to convert in the same way.
  std::vector<int32_t> ids(ssrcs.begin(), ssrcs.end());
  PostToQueue([this, ids] {
    // Stored as well as applied, because each reconfiguration replaces the allocator and has to
    // give the ids to the new one.
    switch_ids_ = ids;
    if (rate_allocator_) rate_allocator_->SetSwitchIds(ids);
  });
}

VideoStreamEncoderInterface::Stats VideoStreamEncoder::GetStats() const {
  MutexLock lock(&stats_mutex_);
  return stats_;
}

// Runs on the source's thread and does little more than fix the timestamp and post, so a slow
// encoder does not hold the source up. Each frame counts as received, including those dropped
// later.
void VideoStreamEncoder::OnFrame(const VideoFrame& video_frame) {
  const int64_t now_us = rtc::TimeMicros();
  VideoFrame frame = video_frame;
  // Capture times are on this clock from here on: packet resends, pacing and delay
  // figures compare them with now. An application's own clock (wall time, say) may
  // lie ahead of it, and a packet that seems not yet captured is never resent.
  if (frame.timestamp_us() <= 0 || frame.timestamp_us() > now_us) frame.set_timestamp_us(now_us);
  {
    MutexLock lock(&stats_mutex_);
    ++stats_.frames_received;
  }
  // Raised before posting, so the count covers every frame still waiting. With A, B and C queued
  // it stands at 3: A lowers it to 2 and is dropped, B lowers it to 1 and is dropped, C lowers it
  // to 0 and is encoded.
  ++posted_frames_waiting_for_encode_;
  PostToQueue([this, frame = std::move(frame)] {
    // A newer frame is already waiting: encode that one instead of
    // falling further behind.
    if (--posted_frames_waiting_for_encode_ > 0) {
      MutexLock lock(&stats_mutex_);
      ++stats_.frames_dropped_by_source;
      return;
    }
    MaybeEncodeVideoFrame(frame);
  });
}

void VideoStreamEncoder::OnDiscardedFrame() {
  MutexLock lock(&stats_mutex_);
  ++stats_.frames_dropped_by_source;
}

void VideoStreamEncoder::UpdateInputFramerate(int64_t timestamp_us) {
  input_frame_times_us_.push_back(timestamp_us);
  // Removes frames a second or more older than the newest, and also those later than it, which
  // appear when the clock steps back and would otherwise give a negative span. The frame just
  // added meets neither condition, so the list is never left empty.
  while (!input_frame_times_us_.empty() &&
         (input_frame_times_us_.front() <= timestamp_us - kFramerateWindowUs ||
          input_frame_times_us_.front() > timestamp_us)) {
    input_frame_times_us_.pop_front();
  }
  input_state_provider_.OnFrameRateObserved(InputFramerate());
}

int VideoStreamEncoder::InputFramerate() const {
  // Until a second of frames is seen the count says little.
  if (input_frame_times_us_.size() < 2 ||
      input_frame_times_us_.back() - input_frame_times_us_.front() < kFramerateWindowUs * 9 / 10) {
    // Until a framerate can be measured the configured one is reported, or a default if the codec
    // settings hold none, so the allocator and the encoder are not given 0.
    const int configured = send_codec_.maxFramerate > 0 ? static_cast<int>(send_codec_.maxFramerate)
                                                        : kDefaultInputFramerate;
    if (input_frame_times_us_.size() < 2) return configured;
    const int64_t span = input_frame_times_us_.back() - input_frame_times_us_.front();
    // Frames with equal timestamps have no span, and dividing by it would fail.
    if (span <= 0) return configured;
    return IntervalsPerSecond(input_frame_times_us_.size() - 1, span);
  }
  // Intervals over their span: counting the frames of the window instead
  // reads 30 fps as 30 or 31 by where the window edge falls, and every such
  // flip reconfigures the encoder.
  return IntervalsPerSecond(input_frame_times_us_.size() - 1,
                            input_frame_times_us_.back() - input_frame_times_us_.front());
}

// The order here matters: the frame's size and rate are recorded, then the encoder is rebuilt if
// something changed, then a pending layer move advances, and only then is it checked whether the
// frame can be encoded. A frame that ends up dropped has still updated the adaptation input. Each
// drop after the first validity check is counted under its cause.
void VideoStreamEncoder::MaybeEncodeVideoFrame(const VideoFrame& frame) {
  if (frame.width() <= 0 || frame.height() <= 0 || !frame.video_frame_buffer()) return;
  input_state_provider_.OnHasInputChanged(true);
  input_state_provider_.OnFrameSizeObserved(frame.width() * frame.height());
  UpdateInputFramerate(frame.timestamp_us());

  // A switch between texture and memory frames counts as a change just as a new size does, even
  // when the dimensions stay the same.
  if (!last_frame_info_ || last_frame_info_->width != frame.width() ||
      last_frame_info_->height != frame.height() ||
      last_frame_info_->is_texture != frame.is_texture()) {
    last_frame_info_ = FrameInfo{frame.width(), frame.height(), frame.is_texture()};
    frame_pixel_count_ = frame.width() * frame.height();
    pending_encoder_reconfiguration_ = true;
    resource_manager_->OnFrameSizeChanged();
    RTC_LOG(LS_INFO) << "[adaption] Video frame parameters changed: dimensions=" << frame.width()
                     << "x" << frame.height() << ", texture=" << frame.is_texture() << ".";
    // Taken last in this block so that it is released before ReconfigureEncoder runs, which takes
    // the same lock itself.
    MutexLock lock(&stats_mutex_);
    stats_.input_width = frame.width();
    stats_.input_height = frame.height();
  }
  if (!encoder_config_) {
    MutexLock lock(&stats_mutex_);
    ++stats_.frames_dropped_encoder_paused;
    return;
  }
  // Comes before the test for an encoder below, because the first frame is what creates it.
  if (pending_encoder_reconfiguration_) ReconfigureEncoder();
  // Moving to a requested layer: one adaptation step per frame.
  if (resource_adaptation_processor_ && resource_adaptation_processor_->layer_target_pixels() > 0) {
    if (!restrictions_.max_pixels_per_frame() && rate_allocator_) {
      // Every resolution step is undone and the input is still smaller:
      // it will not grow, so the layer comes now.
      const int layers = resource_adaptation_processor_->GetLayerIndex();
      // The pixel target is withdrawn before the layer is switched, so the next frames do not go
      // on stepping towards a size already settled here.
      resource_adaptation_processor_->SetLayerTarget(layers, -1);
      rate_allocator_->SwitchActiveLayer(layers, layer_request_reason_);
      SetEncoderRates();
    } else {
      resource_adaptation_processor_->AdaptToLayer(frame.width() * frame.height(),
                                                   layer_request_reason_, layer_request_reason_);
    }
  }
  if (!encoder_ || !encoder_initialized_) {
    MutexLock lock(&stats_mutex_);
    ++stats_.frames_dropped_by_encoder;
    return;
  }
  // Paused covers three cases: no target yet, a target of 0, and a target that the allocator gave
  // to no layer. The encoder is kept, so encoding can go on once a rate arrives.
  if (!target_bitrate_bps_ || *target_bitrate_bps_ == 0 || !last_allocation_ ||
      last_allocation_->get_sum_bps() == 0) {
    MutexLock lock(&stats_mutex_);
    ++stats_.frames_dropped_encoder_paused;
    return;
  }
  EncodeVideoFrame(frame);
}

VideoFrame VideoStreamEncoder::ApplyMirror(const VideoFrame& input) const {
  // A value outside the known range means no mirroring. Texture frames pass unchanged, as the
  // operation works on I420 memory. If the conversion gives nothing, the frame is sent unmirrored
  // instead of being dropped.
  if (mirror_ < I420Buffer::kMirrorHorizontal || mirror_ > I420Buffer::kMirrorRotate180 ||
      input.is_texture()) {
    return input;
  }
  rtc::scoped_refptr<I420BufferInterface> i420 = input.video_frame_buffer()->ToI420();
  if (!i420) return input;
  // The copy keeps timestamps and rotation and gets a new buffer, so the source's own picture is
  // not touched.
  VideoFrame frame = input;
  frame.set_video_frame_buffer(I420Buffer::RotateAndMirror(*i420, mirror_));
  // A mirror flips the sense of a quarter turn.
  if (mirror_ == I420Buffer::kMirrorHorizontal || mirror_ == I420Buffer::kMirrorVertical) {
    // For example, a picture marked 90 that is mirrored here must be marked 270 to be shown
    // upright after the receiver turns it. Marks of 0 and 180 are the same in both directions and
    // stay.
    if (frame.rotation() == kVideoRotation_90)
      frame.set_rotation(kVideoRotation_270);
    else if (frame.rotation() == kVideoRotation_270)
      frame.set_rotation(kVideoRotation_90);
  }
  return frame;
}

void VideoStreamEncoder::OnLayerClosed(int layer_index, int reason) {
  // Called from within adaptation; act once it has finished.
  PostToQueue([this, layer_index, reason] {
    // The samples were taken with the layer still running and would distort the next quality
    // decision, so they are dropped before the layers change.
    if (resource_manager_->quality_scaler_resource())
      resource_manager_->quality_scaler_resource()->ClearSamples();
    if (rate_allocator_) {
      rate_allocator_->SwitchActiveLayer(layer_index, reason);
      SetEncoderRates();
    }
  });
}

// Settles a wish for another number of layers in one of three ways: just record it when the
// allocator has already switched (negative pixel count), switch now, or let the input grow first.
// With an input of 640x360 (230400 pixels) and a request for 921600, a restricted source is
// stepped up frame by frame, while an unrestricted one switches at once.
void VideoStreamEncoder::OnLayerCountRequest(int32_t layer_count, int32_t pixel_count,
                                             int32_t reason) {
  // Called from within the allocator; act once it has finished.
  PostToQueue([this, layer_count, pixel_count, reason] {
    if (!resource_adaptation_processor_ || !rate_allocator_) return;
    // With no frame seen yet the input counts as 0 pixels, so for a positive request the
    // restriction alone decides.
    const int input_pixels = last_frame_info_ ? last_frame_info_->width * last_frame_info_->height : 0;
    if (pixel_count < 0) {
      // The allocator already switched: keep the layer index in step.
      resource_adaptation_processor_->SetLayerTarget(layer_count, -1);
      return;
    }
    // An unrestricted input cannot grow any further: switch with what it has.
    if (input_pixels >= pixel_count || !restrictions_.max_pixels_per_frame()) {
      resource_adaptation_processor_->SetLayerTarget(layer_count, -1);
      rate_allocator_->SwitchActiveLayer(layer_count, reason);
      SetEncoderRates();
      return;
    }
    // The input must grow first: step towards it frame by frame; the layer
    // observer switches once it is there.
    layer_request_reason_ = reason;
    resource_adaptation_processor_->SetLayerTarget(layer_count, pixel_count);
  });
}

void VideoStreamEncoder::ConfigureRateAllocator(const VideoCodec& codec) {
  // Read before the old allocator is replaced on the next line, as the new one starts without
  // knowing which layers were closed.
  const int previous_layers = rate_allocator_ ? rate_allocator_->active_layer_count() : 0;
  rate_allocator_ = std::make_unique<SimulcastRateAllocator>(codec);
  std::vector<int32_t> thresholds;
  std::vector<int> layer_pixels;
  // A codec without simulcast streams is treated as one layer of the full codec size.
  const int n = std::max<int>(1, codec.numberOfSimulcastStreams);
  for (int i = 0; i < n; ++i) {
    const int pixels = codec.numberOfSimulcastStreams >= 1
                           ? codec.simulcastStream[i].width * codec.simulcastStream[i].height
                           : codec.width * codec.height;
    layer_pixels.push_back(pixels);
  }
  // While the source is restricted, the layers are computed from a reduced input. Taking those
  // sizes as thresholds would lower the bar with each step down, so the unrestricted sizes are
  // kept: layers of 57600 and 230400 pixels keep these values while the input is halved. If the
  // number of layers changes, the old list no longer fits and the new sizes are used.
  const bool resolution_restricted =
      restrictions_.max_pixels_per_frame() || restrictions_.target_pixels_per_frame();
  if (resolution_restricted && full_layer_pixels_.size() == layer_pixels.size())
    layer_pixels = full_layer_pixels_;
  else
    full_layer_pixels_ = layer_pixels;
  thresholds.assign(layer_pixels.begin(), layer_pixels.end());
  rate_allocator_->SetLayerPixelThresholds(thresholds);
  rate_allocator_->SetSwitchIds(switch_ids_);
  rate_allocator_->SetLayerSwitchObserver(this);
  rate_allocator_->EnableLayerMonitor(custom_video_adaption_.load());
  if (multi_layer_setting_)
    rate_allocator_->SetMultiLayerEnabled(multi_layer_setting_->first,
                                          multi_layer_setting_->second);
  // The layers a decision closed stay closed across a reconfiguration;
  // the peers already know, so they are not told again.
  if (previous_layers > 0 && previous_layers < n) rate_allocator_->SwitchActiveLayer(previous_layers, 0);
  if (resource_adaptation_processor_) {
    // A growth step may be under way when its own size change causes this reconfiguration. Its
    // pixel target is read first and set again with the allocator's layer count, so the move goes
    // on.
    const int target = resource_adaptation_processor_->layer_target_pixels();
    resource_adaptation_processor_->SetLayerPixels(layer_pixels);
    resource_adaptation_processor_->SetLayerTarget(rate_allocator_->active_layer_count(), target);
  }
}

void VideoStreamEncoder::EncodeVideoFrame(const VideoFrame& input) {
  VideoFrame frame = ApplyMirror(input);
  if (frame.timestamp() == 0) {
    // 90 kHz from the capture time, as RTP wants it.
    frame.set_timestamp(static_cast<uint32_t>(frame.timestamp_us() * 90 / 1000));
  }
  // The framerate the encoder is told follows the input.
  const double framerate = InputFramerate();
  // Rates are computed again once the input moves by at least one frame per second from the rate
  // last given to the encoder; otherwise the encoder keeps its settings.
  if (!last_framerate_ || std::abs(*last_framerate_ - framerate) >= 1.0) SetEncoderRates();

  resource_manager_->OnEncodeStarted(frame, frame.timestamp_us());
  // Recorded before Encode, since an encoder may deliver its output from within that call.
  // OnEncodedImage finds the entry by RTP timestamp and leaves it there for the other layers, and
  // frames the encoder drops never match; the limit of 30 clears out both.
  pending_encodes_.push_back(
      {frame.timestamp(), frame.timestamp_us(), rtc::TimeMicros(), frame.rotation()});
  while (pending_encodes_.size() > 30) pending_encodes_.pop_front();

  const std::vector<VideoFrameType> types = next_frame_types_;
  const int32_t result = encoder_->Encode(frame, &types);
  if (result == WEBRTC_VIDEO_CODEC_OK) {
    // The key-frame marks are cleared on success alone, so after a failed call the next frame asks
    // for a key frame again.
    std::fill(next_frame_types_.begin(), next_frame_types_.end(), VideoFrameType::kVideoFrameDelta);
    return;
  }
  RTC_LOG(LS_ERROR) << "Failed to encode frame. Error code: " << result;
  MutexLock lock(&stats_mutex_);
  ++stats_.frames_dropped_by_encoder;
  // These two results mean the encoder itself is no longer usable, so the next frame sets it up
  // again. After other errors just this frame is lost.
  if (result == WEBRTC_VIDEO_CODEC_ENCODER_FAILURE || result == WEBRTC_VIDEO_CODEC_UNINITIALIZED)
    pending_encoder_reconfiguration_ = true;
}

// Called once per encoded layer, possibly on a thread of the encoder's own. It restores what the
// encoder may not carry through (capture time, rotation, content type), updates the statistics and
// the adaptation once per input frame, and passes every layer on to the sink, whose result goes
// back to the encoder.
EncodedImageCallback::Result VideoStreamEncoder::OnEncodedImage(
    const EncodedImage& encoded_image, const CodecSpecificInfo* codec_specific_info) {
  const int64_t now_us = rtc::TimeMicros();
  int64_t capture_time_us = encoded_image.capture_time_ms_ * 1000;
  int64_t encode_duration_us = 0;
  VideoRotation rotation = encoded_image.rotation_;
  // Only the first layer out of a frame counts it and measures its encode
  // time: the others were encoded within the same call.
  const bool first_layer =
      !last_encoded_timestamp_ || *last_encoded_timestamp_ != encoded_image.Timestamp();
  last_encoded_timestamp_ = encoded_image.Timestamp();
  for (auto it = pending_encodes_.begin(); it != pending_encodes_.end(); ++it) {
    if (it->rtp_timestamp != encoded_image.Timestamp()) continue;
    capture_time_us = it->capture_time_us;
    // Wall time since the frame was handed over, used unless the encoder reports its own timing
    // below.
    encode_duration_us = now_us - it->encode_start_us;
    // Sent in the orientation extension when the receiver turns the picture.
    rotation = it->rotation;
    break;
  }
  // An encoder that knows how long it took says so.
  if (encoded_image.timing_.flags != 0xff &&
      encoded_image.timing_.encode_finish_ms >= encoded_image.timing_.encode_start_ms) {
    encode_duration_us =
        (encoded_image.timing_.encode_finish_ms - encoded_image.timing_.encode_start_ms) * 1000;
  }

  EncodedImage image(encoded_image);
  image.rotation_ = rotation;
  if (image.capture_time_ms_ == 0) image.capture_time_ms_ = capture_time_us / 1000;
  if (encoder_config_) {
    image.content_type_ = encoder_config_->content_type == VideoEncoderConfig::ContentType::kScreen
                              ? VideoContentType::SCREENSHARE
                              : VideoContentType::UNSPECIFIED;
  }

  {
    MutexLock lock(&stats_mutex_);
    if (first_layer) {
      ++stats_.frames_encoded;
      // Added in whole milliseconds, so an encode of 900 us adds 0 to the total and the average.
      stats_.total_encode_time_ms += encode_duration_us / 1000;
      stats_.avg_encode_time_ms = static_cast<int>(stats_.total_encode_time_ms /
                                                   std::max<uint32_t>(1, stats_.frames_encoded));
    }
    if (image._frameType == VideoFrameType::kVideoFrameKey && first_layer)
      ++stats_.key_frames_encoded;
    // A negative QP means the encoder gave none; the conversion to unsigned would turn it into a
    // huge sum.
    if (image.qp_ >= 0 && first_layer) stats_.qp_sum += static_cast<uint64_t>(image.qp_);
  }
  if (first_layer) {
    // The encoder may call back on a thread of its own; adaptation lives
    // on the queue.
    if (encoder_queue_->IsCurrent()) {
      resource_manager_->OnEncodeCompleted(image, capture_time_us, encode_duration_us);
      std::optional<int> usage = resource_manager_->EncodeUsagePercent();
      MutexLock lock(&stats_mutex_);
      if (usage) stats_.encode_usage_percent = *usage;
    } else {
      // The image is captured by value, because the reference the encoder passed may be gone when
      // the task runs.
      PostToQueue([this, image, capture_time_us, encode_duration_us] {
        resource_manager_->OnEncodeCompleted(image, capture_time_us, encode_duration_us);
      });
    }
  }
  // Without a sink the image goes nowhere, and the encoder is told that sending failed. The
  // statistics above have been updated by then.
  if (!sink_) return Result(Result::ERROR_SEND_FAILED);
  return sink_->OnEncodedImage(image, codec_specific_info);
}

void VideoStreamEncoder::OnDroppedFrame(DropReason reason) {
  {
    MutexLock lock(&stats_mutex_);
    // Drops by the encoder are counted apart from those made to hold the rate. As with encoded
    // images, the manager is reached directly on the queue and through a task from elsewhere.
    if (reason == DropReason::kDroppedByEncoder)
      ++stats_.frames_dropped_by_encoder;
    else
      ++stats_.frames_dropped_by_rate;
  }
  if (encoder_queue_->IsCurrent()) {
    resource_manager_->OnFrameDropped(reason);
  } else {
    PostToQueue([this, reason] { resource_manager_->OnFrameDropped(reason); });
  }
  if (sink_) sink_->OnDroppedFrame(reason);
}

std::vector<VideoStream> VideoStreamEncoder::DefaultStreams(const VideoEncoderConfig& config,
                                                            int width, int height) {
  // At least one layer is made even if none was asked for, and no more than the simulcast limit.
  const size_t n =
      std::max<size_t>(1, std::min<size_t>(config.number_of_streams, kMaxSimulcastStreams));
  std::vector<VideoStream> streams;
  for (size_t i = 0; i < n; ++i) {
    // Settings from the application are taken by position; layers beyond its list start empty and
    // have their gaps filled below.
    VideoStream s = i < config.simulcast_layers.size() ? config.simulcast_layers[i] : VideoStream();
    double w = width;
    double h = height;
    if (s.raw_width && s.raw_height && *s.raw_width > 0 && *s.raw_height > 0) {
      // The size the application chose, but never above the input.
      w = *s.raw_width;
      h = *s.raw_height;
      // One factor for both sides keeps the chosen shape. For a wished 1280x720 and an input of
      // 640x360 it is 0.5, giving 640x360; a size that already fits has a factor of 1.
      const double fit = std::min({1.0, width / w, height / h});
      w *= fit;
      h *= fit;
    } else if (s.scale_resolution_down_by && *s.scale_resolution_down_by >= 1.0) {
      w = width / *s.scale_resolution_down_by;
      h = height / *s.scale_resolution_down_by;
    } else if (n > 1) {
      // Each layer is half as wide and high as the next. With three layers and a 1280x720 input
      // the divisors are 4, 2 and 1, giving 320x180, 640x360 and 1280x720.
      const double scale = std::pow(2.0, static_cast<double>(n - 1 - i));
      w = width / scale;
      h = height / scale;
    }
    s.width = EvenAtLeastTwo(w);
    s.height = EvenAtLeastTwo(h);
    if (s.max_framerate <= 0) s.max_framerate = kDefaultMaxFramerate;
    const DefaultRates rates = DefaultRatesForPixels(s.width * s.height);
    if (s.max_bitrate_bps <= 0) s.max_bitrate_bps = rates.max_bps;
    if (n == 1 && config.max_bitrate_bps > 0)
      s.max_bitrate_bps = std::min(s.max_bitrate_bps, config.max_bitrate_bps);
    // The default minimum may lie above a maximum that was configured low: at 640x360 the default
    // is 150000, and with a maximum of 100000 it becomes 100000. The next line does the same for a
    // configured minimum.
    if (s.min_bitrate_bps <= 0) s.min_bitrate_bps = std::min(rates.min_bps, s.max_bitrate_bps);
    s.min_bitrate_bps = std::min(s.min_bitrate_bps, s.max_bitrate_bps);
    if (s.target_bitrate_bps <= 0) {
      // Lower layers aim below their maximum: a default 320x180 layer with a maximum of 200000
      // gets 150000. The top layer aims for its full maximum.
      s.target_bitrate_bps = i + 1 == n ? s.max_bitrate_bps : s.max_bitrate_bps * 3 / 4;
    }
    // std::clamp requires its lower bound not to exceed the upper one, which the adjustments to
    // the minimum above make certain.
    s.target_bitrate_bps = std::clamp(s.target_bitrate_bps, s.min_bitrate_bps, s.max_bitrate_bps);
    if (!s.num_temporal_layers) s.num_temporal_layers = 1;
    streams.push_back(s);
  }
  return streams;
}

// Translates the layer list into codec settings, with rates going from bps to whole kbps. The
// overall size and framerate are the largest among the layers, inactive ones included, while the
// bitrate totals count active layers. The caller must have checked that encoder_config_ is set.
VideoCodec VideoStreamEncoder::BuildCodec(const std::vector<VideoStream>& streams) const {
  const VideoEncoderConfig& config = *encoder_config_;
  VideoCodec codec;
  codec.codecType = config.codec_type;
  codec.mode = config.content_type == VideoEncoderConfig::ContentType::kScreen
                   ? VideoCodecMode::kScreensharing
                   : VideoCodecMode::kRealtimeVideo;
  if (config.vp8_settings) *codec.VP8() = *config.vp8_settings;
  if (config.h264_settings) *codec.H264() = *config.h264_settings;
  codec.VP8()->keyFrameInterval = config.key_frame_interval;
  codec.H264()->keyFrameInterval = config.key_frame_interval;

  int max_kbps = 0;
  int min_kbps = std::numeric_limits<int>::max();
  bool any_active = false;
  codec.numberOfSimulcastStreams = static_cast<unsigned char>(streams.size());
  for (size_t i = 0; i < streams.size(); ++i) {
    const VideoStream& s = streams[i];
    SimulcastStream& out = codec.simulcastStream[i];
    out.width = s.width;
    out.height = s.height;
    out.maxFramerate = static_cast<float>(s.max_framerate);
    out.numberOfTemporalLayers = static_cast<unsigned char>(s.num_temporal_layers.value_or(1));
    out.minBitrate = static_cast<unsigned>(s.min_bitrate_bps / 1000);
    out.targetBitrate = static_cast<unsigned>(s.target_bitrate_bps / 1000);
    out.maxBitrate = static_cast<unsigned>(s.max_bitrate_bps / 1000);
    // A layer without a positive QP limit takes the codec's general one.
    out.qpMax = s.max_qp > 0 ? static_cast<unsigned>(s.max_qp) : codec.qpMax;
    out.active = s.active;
    codec.width = static_cast<uint16_t>(std::max<int>(codec.width, s.width));
    codec.height = static_cast<uint16_t>(std::max<int>(codec.height, s.height));
    codec.maxFramerate = std::max<uint32_t>(codec.maxFramerate, s.max_framerate);
    if (!s.active) continue;
    any_active = true;
    // Lower layers run at their target, the top one up to its maximum.
    max_kbps += static_cast<int>(i + 1 == streams.size() ? out.maxBitrate : out.targetBitrate);
    min_kbps = std::min<int>(min_kbps, static_cast<int>(out.minBitrate));
  }
  // With no active layer the running minimum is still the largest int, so it is set to 0 before
  // being used as a rate.
  if (!any_active) min_kbps = 0;
  // For example, two active layers with a lower target of 150 and a top maximum of 700 kbps add up
  // to 850; a configured limit of 600000 bps brings that down to 600. The minimum is then held at
  // or below this maximum.
  if (config.max_bitrate_bps > 0) max_kbps = std::min(max_kbps, config.max_bitrate_bps / 1000);
  codec.active = any_active;
  codec.maxBitrate = static_cast<unsigned>(std::max(max_kbps, 0));
  codec.minBitrate = static_cast<unsigned>(std::min(min_kbps, max_kbps));
  const uint32_t start_kbps =
      (start_bitrate_bps_ > 0 ? start_bitrate_bps_ : kDefaultStartBitrateBps) / 1000;
  // The upper bound is at least the minimum, so the range stays valid. Without a start bitrate,
  // 300 kbps is used before clamping.
  codec.startBitrate = std::clamp<unsigned>(start_kbps, codec.minBitrate,
                                            std::max(codec.minBitrate, codec.maxBitrate));
  if (streams.size() == 1) {
    codec.VP8()->numberOfTemporalLayers = codec.simulcastStream[0].numberOfTemporalLayers;
    codec.H264()->numberOfTemporalLayers = codec.simulcastStream[0].numberOfTemporalLayers;
  }

  // Screen content goes to the hardware encoder unless the user turned SVC
  // on; a camera stream never forces it.
  const int stream_type = stream_type_.load();
  if (stream_type == VideoEncoderConfig::kStreamTypeScreen) {
    codec.bForceHardEncoder = user_svc_state_ != 1;
    codec.mode = VideoCodecMode::kScreensharing;
  } else if (stream_type == VideoEncoderConfig::kStreamTypeCamera) {
    codec.bForceHardEncoder = false;
    codec.mode = VideoCodecMode::kRealtimeVideo;
  } else {
    codec.bForceHardEncoder = false;
  }
  return codec;
}

// Builds the layers for the current frame size, creates or restarts the encoder, and then sets up
// everything that depends on the result: key frames, allocator, adaptation, source wants, sink and
// rates. It needs both a configuration and a frame size. A failure before the encoder is
// initialized returns early, and frames are then dropped until something asks for another
// reconfiguration.
void VideoStreamEncoder::ReconfigureEncoder() {
  if (!encoder_config_ || !last_frame_info_) return;
  const VideoEncoderConfig& config = *encoder_config_;
  std::vector<VideoStream> streams =
      config.video_stream_factory
          ? config.video_stream_factory->CreateEncoderStreams(last_frame_info_->width,
                                                              last_frame_info_->height, config)
          : DefaultStreams(config, last_frame_info_->width, last_frame_info_->height);
  if (streams.empty() || streams.size() > static_cast<size_t>(kMaxSimulcastStreams)) {
    RTC_LOG(LS_ERROR) << "Invalid number of encoder streams: " << streams.size();
    pending_encoder_reconfiguration_ = false;
    ReleaseEncoder();
    return;
  }
  // Cleared before the attempt, so a creation or initialization that fails is not tried again for
  // each frame. A new configuration or a changed frame sets it again.
  pending_encoder_reconfiguration_ = false;
  const VideoCodec codec = BuildCodec(streams);

  if (pending_encoder_creation_ || !encoder_) {
    ReleaseEncoder();
    // Can be cleared even though creation may still fail, because a missing encoder by itself
    // leads into this branch the next time.
    pending_encoder_creation_ = false;
    if (!settings_.encoder_factory) {
      RTC_LOG(LS_ERROR) << "No video encoder factory.";
      return;
    }
    encoder_ = settings_.encoder_factory->CreateVideoEncoder(config.video_format);
    if (!encoder_) {
      RTC_LOG(LS_ERROR) << "Failed to create encoder for " << config.video_format.ToString();
      return;
    }
  } else if (encoder_initialized_) {
    // The same encoder object is kept when the codec and format are unchanged, but it has to be
    // released before it can be initialized with new settings.
    encoder_->Release();
    encoder_initialized_ = false;
  }

  RTC_LOG(LS_INFO) << "[encoder] initEncode bForceHardEncoder:" << codec.bForceHardEncoder
                   << ",mode:" << static_cast<int>(codec.mode);
  const VideoEncoder::Settings encoder_settings(VideoEncoder::Capabilities(false),
                                                std::max(1, settings_.number_of_cores),
                                                max_data_payload_length_);
  encoder_->RegisterEncodeCompleteCallback(this);
  int32_t result = encoder_->InitEncode(&codec, encoder_settings);
  // Tried once per encoder: the adapter sets the flag, so if it returns the same error that counts
  // as a failure. The callback has to be registered again, because the adapter is a new object.
  if (result == WEBRTC_VIDEO_CODEC_ERR_SIMULCAST_PARAMETERS_NOT_SUPPORTED &&
      !using_simulcast_adapter_) {
    // The encoder makes one stream: run one per layer.
    RTC_LOG(LS_INFO) << "Encoder has no simulcast; using one encoder per layer.";
    encoder_ =
        std::make_unique<SimulcastEncoderAdapter>(settings_.encoder_factory, config.video_format);
    using_simulcast_adapter_ = true;
    encoder_->RegisterEncodeCompleteCallback(this);
    result = encoder_->InitEncode(&codec, encoder_settings);
  }
  if (result != WEBRTC_VIDEO_CODEC_OK) {
    RTC_LOG(LS_ERROR) << "Failed to initialize the encoder associated with codec type: "
                      << static_cast<int>(codec.codecType) << " (" << result << ")";
    encoder_initialized_ = false;
    return;
  }
  // From here on the encoder is usable, and the state below describes it. The usage state is given
  // again because a new encoder has not heard of it.
  encoder_initialized_ = true;
  encoder_->SetUsageState(usage_state_);
  send_codec_ = codec;
  streams_ = streams;
  // One entry per layer, all key frames: a freshly initialized encoder has no earlier picture to
  // refer to.
  next_frame_types_.assign(std::max<size_t>(1, streams.size()), VideoFrameType::kVideoFrameKey);

  ConfigureRateAllocator(codec);
  // Forgetting the last allocation and framerate makes SetEncoderRates at the end count as a
  // change. Otherwise equal numbers would be skipped and the restarted encoder would have no
  // rates.
  last_allocation_.reset();
  last_framerate_.reset();

  const VideoEncoder::EncoderInfo info = encoder_->GetEncoderInfo();
  {
    MutexLock lock(&stats_mutex_);
    stats_.encoder_implementation_name = info.implementation_name;
  }
  resource_manager_->SetEncoderSettings(codec, info, config.is_quality_scaling_allowed);
  {
    MutexLock lock(&source_mutex_);
    wants_.resolution_alignment = std::max(1, info.requested_resolution_alignment);
  }
  PushSinkWants();

  // The sink hears about the new layers before SetEncoderRates sends it an allocation made for
  // them.
  if (sink_) {
    sink_->OnEncoderConfigurationChanged(streams, false, config.content_type,
                                         config.min_transmit_bitrate_bps);
  }
  SetEncoderRates();
}

// The one place where rates reach the encoder. It can be called after any change: without a ready
// encoder and allocator it does nothing, and if neither the split nor the framerate has changed it
// stops there. Otherwise the encoder gets the rates first and the sink is told afterwards.
void VideoStreamEncoder::SetEncoderRates() {
  if (!encoder_ || !encoder_initialized_ || !rate_allocator_) return;
  // No target yet is treated as 0, so nothing is spent before a start bitrate or an allocation
  // arrives.
  const uint32_t target = target_bitrate_bps_.value_or(0);
  const double framerate = InputFramerate();
  VideoBitrateAllocation allocation = rate_allocator_->Allocate(
      VideoBitrateAllocationParameters(target, stable_target_bitrate_bps_, framerate));
  const bool changed = !last_allocation_ || *last_allocation_ != allocation || !last_framerate_ ||
                       *last_framerate_ != framerate;
  if (!changed) return;
  last_allocation_ = allocation;
  last_framerate_ = framerate;
  encoder_->SetRates(VideoEncoder::RateControlParameters(allocation, framerate));
  if (sink_) sink_->OnBitrateAllocationUpdated(allocation);
}

// Combines the adaptation limits and the codec's framerate into what the source should deliver.
// The lock covers both the comparison and the call, so the source cannot be replaced between them.
void VideoStreamEncoder::PushSinkWants() {
  rtc::VideoSinkWants wants;
  {
    MutexLock lock(&source_mutex_);
    wants.rotation_applied = rotation_applied_;
    wants.resolution_alignment = wants_.resolution_alignment;
    if (restrictions_.max_pixels_per_frame())
      wants.max_pixel_count = static_cast<int>(
          std::min<size_t>(*restrictions_.max_pixels_per_frame(), std::numeric_limits<int>::max()));
    if (restrictions_.target_pixels_per_frame())
      wants.target_pixel_count = static_cast<int>(std::min<size_t>(
          *restrictions_.target_pixels_per_frame(), std::numeric_limits<int>::max()));
    // Starts as no limit and takes the lower of the two caps: a restriction to 15 fps with a codec
    // maximum of 30 gives 15. A fractional restriction is cut to whole frames.
    int max_fps = std::numeric_limits<int>::max();
    if (restrictions_.max_frame_rate()) max_fps = static_cast<int>(*restrictions_.max_frame_rate());
    if (send_codec_.maxFramerate > 0)
      max_fps = std::min<int>(max_fps, static_cast<int>(send_codec_.maxFramerate));
    wants.max_framerate_fps = max_fps;
    const bool unchanged = wants.rotation_applied == wants_.rotation_applied &&
                           wants.max_pixel_count == wants_.max_pixel_count &&
                           wants.target_pixel_count == wants_.target_pixel_count &&
                           wants.max_framerate_fps == wants_.max_framerate_fps &&
                           wants.resolution_alignment == wants_.resolution_alignment;
    // Stored even when no source is attached, because SetSource gives these wants to the next one.
    wants_ = wants;
    if (source_ && !unchanged) source_->AddOrUpdateSink(this, wants_);
  }
}

// Takes in a new set of limits on the input, tells the encoder and the sink, and then passes the
// limits to the source. A null reason means no resource caused the change: the limits still apply,
// but the usage state, change counters and adaptation text are left alone.
void VideoStreamEncoder::OnVideoSourceRestrictionsUpdated(
    VideoSourceRestrictions restrictions, const VideoAdaptationCounters& /*counters*/,
    rtc::scoped_refptr<Resource> reason, int usage_state) {
  RTC_LOG(LS_INFO) << "Updating sink restrictions from "
                   << (reason ? reason->Name() : std::string("<null>")) << " to "
                   << restrictions.ToString();
  restrictions_ = restrictions;
  if (reason) {
    // Kept as well as forwarded, so that an encoder initialized later can be given the same state.
    usage_state_ = usage_state;
    if (encoder_ && encoder_initialized_) encoder_->SetUsageState(usage_state);
  }
  {
    MutexLock lock(&stats_mutex_);
    // These counts are current because the manager was registered as a listener before this object
    // and has already handled the same update.
    const VideoAdaptationCounters cpu = resource_manager_->counters(VideoAdaptationReason::kCpu);
    const VideoAdaptationCounters quality =
        resource_manager_->counters(VideoAdaptationReason::kQuality);
    stats_.cpu_limited_resolution = cpu.resolution_adaptations > 0;
    stats_.cpu_limited_framerate = cpu.fps_adaptations > 0;
    stats_.bw_limited_resolution = quality.resolution_adaptations > 0;
    stats_.quality_limited_framerate = quality.fps_adaptations > 0;
    if (reason) {
      if (reason.get() == resource_manager_->encode_usage_resource().get())
        ++stats_.number_of_cpu_adapt_changes;
      else
        ++stats_.number_of_quality_adapt_changes;
    }
  }
  if (reason && sink_) {
    const bool cpu = reason.get() == resource_manager_->encode_usage_resource().get();
    sink_->OnAdaptationChanged(AdaptationText(
        cpu ? VideoAdaptationReason::kCpu : VideoAdaptationReason::kQuality,
        resource_manager_->counters(VideoAdaptationReason::kCpu),
        resource_manager_->counters(VideoAdaptationReason::kQuality),
        video_stream_adapter_->degradation_preference(), restrictions));
  }
  PushSinkWants();
}

// Takes video that is already encoded and hands it to the encoder, past the raw-frame path. It
// prepares the image on the caller's thread and leaves the rest to the queue. Empty data is
// ignored and not counted as received.
void VideoStreamEncoder::OnExternalVideoEncodedData(const ExternalEncodedVideoFrame& frame) {
  if (!frame.data || frame.size == 0) return;
  const int64_t now_ms = rtc::TimeMillis();
  EncodedImage image;
  image._frameType =
      frame.key_frame ? VideoFrameType::kVideoFrameKey : VideoFrameType::kVideoFrameDelta;
  // The bytes are copied here, so the caller's buffer need not outlive this call although the
  // image is used later on the queue.
  image.SetEncodedData(EncodedImageBuffer::Create(frame.data, frame.size));
  // A capture time in the future is not believed.
  image.capture_time_ms_ = std::min(frame.capture_time_ms, now_ms);
  // The RTP time comes from the arrival time and not the capture time: 90 ticks per millisecond,
  // wrapping around at 32 bits.
  image.SetTimestamp(static_cast<uint32_t>(now_ms * 90));
  {
    MutexLock lock(&stats_mutex_);
    ++stats_.external_frames_received;
  }
  PostToQueue([this, image] {
    if (pending_encoder_reconfiguration_ && encoder_config_) {
      // Without any raw frame there is no size to configure from, so a small one is assumed just
      // to get an encoder. A later raw frame of another size reconfigures it through the usual
      // check.
      if (!last_frame_info_) last_frame_info_ = FrameInfo{176, 144, false};
      ReconfigureEncoder();
    }
    if (!encoder_) {
      RTC_LOG(LS_ERROR) << "encoder is null, SendExternalVideoEncodedData failed";
      MutexLock lock(&stats_mutex_);
      ++stats_.external_frames_dropped;
      return;
    }
    const VideoEncoder::EncoderInfo info = encoder_->GetEncoderInfo();
    encoder_->SendExternalVideoEncodedData(image);
    // A software encoder takes such frames but cannot send them; say so
    // once and count them, rather than swallow them unseen.
    if (!info.is_hardware_accelerated) {
      // The warning appears once in this object's lifetime; the count below goes up for each such
      // frame.
      if (!warned_external_unsent_) {
        RTC_LOG(LS_WARNING) << "Pre-encoded video is not sent by encoder "
                            << info.implementation_name << "; its frames are dropped.";
        warned_external_unsent_ = true;
      }
      MutexLock lock(&stats_mutex_);
      ++stats_.external_frames_dropped;
    }
  });
}

}  // namespace webrtc
