/*
 * Joins a video encoder, an RTP sender, a FEC controller and the Call's bitrate allocator into one
 * outgoing video stream. Encoded frames arrive on the encoder queue, may get an SEI text inserted,
 * and go on to the RTP sender. Bitrate flows the other way: the allocator's target is split
 * between protection and media, and the media share drives the encoder. Changes in the encoder's
 * layers are posted to the worker thread, where they update the limits registered with the
 * allocator. Statistics and observer pointers shared between threads are guarded by a lock, and
 * posted tasks hold a weak reference so that they do nothing once the stream is gone.
 */
#include "video/video_send_stream.h"

#include <algorithm>
#include <string>
#include <utility>

#include "api/media_frame_observers.h"
#include "api/video/i420_buffer.h"
#include "rtc_base/logging.h"
#include "rtc_base/named_observer_registry.h"
#include "rtc_base/thread.h"
#include "rtc_base/time_utils.h"
#include "video/video_stream_encoder.h"

namespace webrtc {
namespace internal {
namespace {

// These two values of EnableVideoEncoder's second argument are handled by the stream itself; other
// values pass through to the encoder.
constexpr int kMultiLayerSwitch = 1;
constexpr int kWholeVideoSwitch = -1;
// Reason passed to the switches: the remote side's negotiation.
constexpr int kSwitchReasonNegotiation = 2;
// The FEC controller is given this fixed rate, not the measured one.
constexpr int kDefaultFrameRate = 30;
// Stand in when the encoder's layers or the configuration give no positive limit.
constexpr uint32_t kDefaultMinBitrateBps = 30000;
constexpr uint32_t kDefaultMaxBitrateBps = 2500000;

}  // namespace

// The encoder's output, on the encoder queue.
class VideoSendStream::EncoderSink : public VideoStreamEncoderInterface::EncoderSink {
 public:
  explicit EncoderSink(VideoSendStream* stream) : stream_(stream) {}

  // Without codec details the frame counts as generic. The FEC controller is told the encoder's
  // own frame size, before any SEI text is added.
  Result OnEncodedImage(const EncodedImage& image,
                        const CodecSpecificInfo* codec_specific) override {
    const VideoCodecType codec = codec_specific ? codec_specific->codecType : kVideoCodecGeneric;
    stream_->fec_controller_.UpdateWithEncodedData(image.size(), image._frameType);
    std::optional<EncodedImage> with_sei =
        stream_->sei_.MaybeInsert(image, codec, image.SpatialIndex().value_or(0));
    // Read by the first-frame report, which the send below may raise.
    stream_->sending_width_ = static_cast<int>(image._encodedWidth);
    stream_->sending_height_ = static_cast<int>(image._encodedHeight);
    // An empty result from the SEI step means nothing was inserted, and the encoder's image goes
    // out as it came.
    return stream_->rtp_->OnEncodedImage(with_sei ? *with_sei : image, codec_specific);
  }

  // Hands the new layers to the worker, which owns the allocation state. The task copies the
  // layers, because the argument does not outlive this call. The weak reference fails to lock once
  // the stream's members are destroyed; since the check and the call after it are separate steps,
  // the stream must be destroyed on the worker as well.
  void OnEncoderConfigurationChanged(std::vector<VideoStream> streams, bool /*is_svc*/,
                                     VideoEncoderConfig::ContentType /*content_type*/,
                                     int /*min_transmit_bitrate_bps*/) override {
    std::weak_ptr<bool> alive = stream_->alive_;
    VideoSendStream* stream = stream_;
    // With no worker thread configured, the change is applied in place on the calling thread.
    if (stream->deps_.worker_thread == nullptr) {
      stream->OnStreamsChanged(streams);
      return;
    }
    stream->deps_.worker_thread->PostTask(RTC_FROM_HERE, [alive, stream, streams] {
      if (alive.lock()) stream->OnStreamsChanged(streams);
    });
  }

  // Follows the same route as a layer change, so both reach the worker in the order the encoder
  // raised them.
  void OnBitrateAllocationUpdated(const VideoBitrateAllocation& allocation) override {
    std::weak_ptr<bool> alive = stream_->alive_;
    VideoSendStream* stream = stream_;
    if (stream->deps_.worker_thread == nullptr) {
      stream->OnLayersAllocated(allocation);
      return;
    }
    stream->deps_.worker_thread->PostTask(RTC_FROM_HERE, [alive, stream, allocation] {
      if (alive.lock()) stream->OnLayersAllocated(allocation);
    });
  }

  void OnAdaptationChanged(const std::string& text) override {
    // The pointer is copied under the lock and called after its release, so an observer that calls
    // back into the stream's setters does not deadlock.
    StreamStatisticsObserver* observer;
    {
      MutexLock lock(&stream_->lock_);
      observer = stream_->statistics_observer_;
    }
    if (observer) observer->OnAdaptationChanged(text);
  }

 private:
  VideoSendStream* const stream_;
};

VideoSendStream::VideoSendStream(webrtc::VideoSendStream::Config config,
                                 const VideoEncoderConfig& encoder_config,
                                 const CallStreamDependencies& deps)
    : config_(std::move(config)), deps_(deps), alive_(std::make_shared<bool>(true)) {
  VideoStreamEncoderSettings settings;
  // Reads from the member, since the config parameter was already moved from in the initializer
  // list.
  settings.encoder_factory = config_.encoder_settings.encoder_factory;
  encoder_ = CreateVideoStreamEncoder(deps_.task_queue_factory, settings,
                                      encoder_config.stream_type);
  Init(encoder_config);
}

// Takes a ready-made encoder instead of creating one; the rest of the setup is shared.
VideoSendStream::VideoSendStream(webrtc::VideoSendStream::Config config,
                                 const VideoEncoderConfig& encoder_config,
                                 const CallStreamDependencies& deps,
                                 std::unique_ptr<VideoStreamEncoderInterface> encoder)
    : config_(std::move(config)),
      deps_(deps),
      alive_(std::make_shared<bool>(true)),
      encoder_(std::move(encoder)) {
  Init(encoder_config);
}

// The order matters: the RTP sender must exist before the FEC controller gets its pointer, and the
// sink must be attached before the encoder is configured, so that callbacks following from the
// configuration have somewhere to go.
void VideoSendStream::Init(const VideoEncoderConfig& encoder_config) {
  RtpVideoSender::Observer observer;
  observer.on_key_frame_request = [this](uint32_t ssrc) {
    RTC_LOG(LS_INFO) << "Key frame requested by the peer for SSRC " << ssrc;
    encoder_->SendKeyFrame();
  };
  observer.on_loss_report = [this](uint8_t fraction_lost, int64_t rtt_ms) {
    MutexLock lock(&lock_);
    fraction_lost_ = fraction_lost;
    // A negative round-trip time means none was measured with this report, so the last known value
    // stays.
    if (rtt_ms >= 0) rtt_ms_ = rtt_ms;
  };
  rtp_ = std::make_unique<RtpVideoSender>(config_, deps_.transport, deps_.worker_thread,
                                          std::move(observer));
  rtp_->SetFirstFrameObserver([this] { OnFirstFrameSent(); });
  fec_controller_.SetProtectionCallback(rtp_.get());
  // NACK counts as a protection method as soon as a packet history is configured, that is, above 0
  // ms.
  fec_controller_.SetProtectionMethod(rtp_->HasFec(), config_.rtp.nack.rtp_history_ms > 0);
  sink_ = std::make_unique<EncoderSink>(this);
  encoder_->SetSink(sink_.get(), false);
  encoder_->SetSwitchIds(config_.rtp.ssrcs);
  ReconfigureVideoEncoder(encoder_config);
}

// Raised by the RTP sender during the send of the first frame, after the encoder sink has stored
// that frame's size. The observer is called without the lock held.
void VideoSendStream::OnFirstFrameSent() {
  FirstMediaFrameObserver* observer;
  {
    MutexLock lock(&lock_);
    observer = first_frame_observer_;
  }
  if (!observer) return;
  observer->OnSendFirstLocalVideoFrame(0);
  // The first video frame of a publishing stream, as the receive stream
  // reports a subscribed one's: observers learn from it that the stream's
  // SSRCs carry video. The frame stands for the one sent: its size, black.
  const int width = std::max(sending_width_, 1);
  // Clamped to 1, as the width is, because a buffer cannot be created with an empty size.
  const int height = std::max(sending_height_, 1);
  rtc::scoped_refptr<I420Buffer> buffer = I420Buffer::Create(width, height);
  I420Buffer::SetBlack(buffer.get());
  const int64_t now_ms = rtc::TimeMillis();
  RTC_LOG(LS_INFO) << "First video frame sent, " << width << "x" << height << ", SSRC "
                   << (config_.rtp.ssrcs.empty() ? 0 : config_.rtp.ssrcs[0]);
  observer->OnFirstVideoFrame(
      now_ms, VideoFrame::Builder().set_video_frame_buffer(buffer).set_timestamp_ms(now_ms).build());
}

VideoSendStream::~VideoSendStream() {
  *alive_ = false;
  // Stopping still uses the encoder and the RTP sender, for the zero bitrate and the final
  // statistics, so it has to run before the encoder is shut down and the members go.
  Stop();
  // Nothing reaches the sink once the encoder has stopped.
  encoder_->Stop();
}

// A repeated call does nothing. The flag is set first because UpdateAllocation returns at once on
// a stream that is not started.
void VideoSendStream::Start() {
  if (started_) return;
  started_ = true;
  rtp_->SetActive(true);
  UpdateAllocation();
}

// Also runs from the destructor, where it returns early if the stream was stopped before. Clearing
// the flag first keeps a layer change that arrives later from registering with the allocator
// again.
void VideoSendStream::Stop() {
  if (!started_) return;
  started_ = false;
  rtp_->SetActive(false);
  // The allocator holds a raw pointer to this stream, so the registration must be withdrawn before
  // the stream can be destroyed.
  if (registered_with_allocator_ && deps_.transport && deps_.transport->bitrate_allocator()) {
    deps_.transport->bitrate_allocator()->RemoveObserver(this);
    registered_with_allocator_ = false;
  }
  // The encoder pauses without a target.
  encoder_->OnBitrateUpdated(0, 0, 0, 0, 0, 0.0);
  StreamStatisticsObserver* observer;
  {
    MutexLock lock(&lock_);
    observer = statistics_observer_;
  }
  if (observer) {
    // GetStats takes the same lock, which is why the block above has to end first.
    const Stats stats = GetStats();
    // Totals over all substreams, reported as text with one name and value per line.
    uint32_t packets = 0, retransmitted = 0, nacks = 0, plis = 0;
    for (const auto& s : stats.substreams) {
      packets += s.second.packets_sent;
      retransmitted += s.second.retransmitted_packets_sent;
      nacks += s.second.nacks_received;
      plis += s.second.plis_received;
    }
    observer->OnSenderHistogramsUpdated(
        "FramesEncoded " + std::to_string(stats.frames_encoded) + "\nPacketsSent " +
        std::to_string(packets) + "\nRetransmittedPackets " + std::to_string(retransmitted) +
        "\nNacksReceived " + std::to_string(nacks) + "\nKeyFrameRequestsReceived " +
        std::to_string(plis) + "\n");
  }
}

void VideoSendStream::SetSource(rtc::VideoSourceInterface<VideoFrame>* source,
                                const DegradationPreference& degradation_preference) {
  encoder_->SetSource(source, degradation_preference);
}

void VideoSendStream::ReconfigureVideoEncoder(const VideoEncoderConfig& config) {
  // Room for the RTP header with its extensions and the FEC/RTX overhead.
  constexpr size_t kPacketOverhead = 100;
  // A packet size of 1200 leaves 1100 for the payload. A size of 100 or less is passed on
  // unreduced, because the subtraction would give zero or wrap around in the unsigned type.
  const size_t max_payload = config_.rtp.max_packet_size > kPacketOverhead
                                 ? config_.rtp.max_packet_size - kPacketOverhead
                                 : config_.rtp.max_packet_size;
  encoder_->ConfigureEncoder(config.Copy(), max_payload);
  // Holds until the encoder reports its layers, whose summed maximum then replaces it.
  max_bitrate_bps_ = config.max_bitrate_bps > 0 ? static_cast<uint32_t>(config.max_bitrate_bps)
                                                : kDefaultMaxBitrateBps;
}

// Derives the stream's limits from the active layers: the minimum is the first positive one,
// enough to keep the lowest layer going, while the maximum is the sum. Layers with 30000 to 200000
// and 150000 to 700000 bps give 30000 and 900000. If no active layer has a minimum, the default
// applies; if none has a maximum, the previous one stays.
void VideoSendStream::OnStreamsChanged(const std::vector<VideoStream>& streams) {
  uint32_t min = 0, max = 0;
  for (const VideoStream& s : streams) {
    if (!s.active) continue;
    if (min == 0 && s.min_bitrate_bps > 0) min = static_cast<uint32_t>(s.min_bitrate_bps);
    if (s.max_bitrate_bps > 0) max += static_cast<uint32_t>(s.max_bitrate_bps);
  }
  streams_ = streams;
  min_bitrate_bps_ = min > 0 ? min : kDefaultMinBitrateBps;
  if (max > 0) max_bitrate_bps_ = max;
  // The FEC controller takes one size for the whole stream, here that of the first layer. An empty
  // list has no such entry and leaves its settings alone.
  if (!streams.empty()) {
    fec_controller_.SetEncodingData(streams[0].width, streams[0].height,
                                    streams[0].num_temporal_layers.value_or(1),
                                    FecControllerDefault::kDefaultMaxPayloadSize);
  }
  UpdateAllocation();
}

// Works out the total rate that would let the next layer start. With layer 0 given 150000 and
// layer 1 given nothing at a target of 500000, the result is 650000. It is 0 when there is a
// single layer, when all active layers are served, or when even the lowest active one gets
// nothing.
void VideoSendStream::OnLayersAllocated(const VideoBitrateAllocation& allocation) {
  // The lowest active layer given nothing, with every layer below served.
  uint32_t pad_up = 0;
  uint32_t below = 0;
  for (size_t i = 0; i < streams_.size() && streams_.size() > 1; ++i) {
    if (!streams_[i].active) continue;
    const uint32_t given = allocation.GetSpatialLayerSum(i);
    if (given == 0) {
      if (below > 0)
        pad_up = below + static_cast<uint32_t>(std::max(0, streams_[i].target_bitrate_bps));
      break;
    }
    below += given;
  }
  // Allocations may repeat with the same outcome; returning here avoids registering again for no
  // change.
  if (pad_up == pad_up_bitrate_bps_) return;
  pad_up_bitrate_bps_ = pad_up;
  UpdateAllocation();
}

// Registers the stream or, when it is already registered, passes its new limits through the same
// call. Before Start, or without a send side, it does nothing, and Start calls it again with the
// limits gathered by then.
void VideoSendStream::UpdateAllocation() {
  if (!started_ || deps_.transport == nullptr || deps_.transport->bitrate_allocator() == nullptr)
    return;
  MediaStreamAllocationConfig config;
  config.min_bitrate_bps = min_bitrate_bps_;
  // A configured maximum may lie below the minimum: 20000 against 30000 is raised to 30000, so the
  // range never inverts.
  config.max_bitrate_bps = std::max(max_bitrate_bps_, min_bitrate_bps_);
  // A stream that may be suspended does not insist on its minimum; otherwise the allocator is
  // asked to hold it.
  config.enforce_min_bitrate = !config_.suspend_below_min_bitrate;
  config.media_kind = MediaKind::kVideo;
  config.ssrcs = config_.rtp.ssrcs;
  config.pad_up_bitrate_bps = pad_up_bitrate_bps_;
  deps_.transport->bitrate_allocator()->AddObserver(this, config);
  registered_with_allocator_ = true;
}

// Splits the allocator's target between media and protection and returns the protection share. For
// a target of 1000000 with 800000 left for media, the encoder gets 800000 and the result is
// 200000.
uint32_t VideoSendStream::OnBitrateUpdated(const BitrateAllocationUpdate& update) {
  // Kept so that PostReapplyAllocation can run the same update again after video is switched back
  // on.
  last_update_ = update;
  // Converts the loss ratio to the 0 to 255 scale: 0.1 gives 25.6, cut to 25, and a ratio of 1.0
  // is held at 255 so that it fits the byte.
  const uint8_t fraction_lost =
      static_cast<uint8_t>(std::clamp(update.packet_loss_ratio * 256.0, 0.0, 255.0));
  const uint32_t target = static_cast<uint32_t>(std::max<int64_t>(update.target_bitrate_bps, 0));
  const uint32_t media = fec_controller_.UpdateFecRates(target, kDefaultFrameRate, fraction_lost,
                                                        {}, update.round_trip_time_ms);
  // With video negotiated off the encoder's target is zero, which pauses it, while the
  // registration with the allocator stays.
  const uint32_t encoder_target = negotiated_video_ ? std::min(media, target) : 0;
  target_bitrate_bps_ = encoder_target;
  // The stable rate may not exceed what the encoder is given, so it too drops to 0 when video is
  // negotiated off.
  const uint32_t stable = static_cast<uint32_t>(
      std::min<int64_t>(std::max<int64_t>(update.stable_target_bitrate_bps, 0), encoder_target));
  encoder_->OnBitrateUpdated(encoder_target, stable, target, fraction_lost,
                             update.round_trip_time_ms, update.cwnd_reduce_ratio);
  // The history keeps more packets at higher rates; resize it only when the
  // tier changes.
  const int tier = target <= 1000000 ? 0 : target <= 2000000 ? 1 : 2;
  // Exactly 1000000 bps is still tier 0 and exactly 2000000 is tier 1; small changes within a tier
  // leave the history alone.
  if (tier != storage_tier_) {
    storage_tier_ = tier;
    UpdateStorage(target);
  }
  // The comparison guards the unsigned subtraction, which would wrap if media came out above the
  // target.
  return target > media ? target - media : 0;
}

void VideoSendStream::OnNetworkEstimate(const TargetTransferRate& estimate) {
  MutexLock lock(&lock_);
  announced_target_bitrate_bps_ = estimate.target_rate_bps;
}

uint32_t VideoSendStream::GetRetransmissionBitrateBps() const {
  return rtp_->GetRetransmissionBitrateBps();
}

// Adds a sample on each call, so the result depends on how often statistics are read.
int VideoSendStream::InputFrameRate(uint32_t frames_received) {
  // From the encoder's cumulative count: the rate over the samples of the
  // last two seconds, once they span half a second.
  const int64_t now = rtc::TimeMillis();
  MutexLock lock(&lock_);
  input_samples_.push_back({now, frames_received});
  // Drops the front while the second sample is already two seconds old. With samples at 0, 1000,
  // 2000 and 3000 ms, the first goes and the span is 2000 ms. Two samples always remain, so a
  // caller that polls every five seconds still gets a rate.
  while (input_samples_.size() > 2 && now - input_samples_[1].time_ms >= 2000)
    input_samples_.pop_front();
  const InputSample& oldest = input_samples_.front();
  const int64_t span = now - oldest.time_ms;
  // A short span would give a jumpy rate or divide by zero, and a count below the oldest sample
  // means the encoder's counter went back; both yield 0.
  if (span < 500 || frames_received < oldest.frames) return 0;
  // 60 frames over 2000 ms give 30. The 64-bit arithmetic keeps the multiplication by 1000 from
  // overflowing.
  return static_cast<int>((int64_t{frames_received} - oldest.frames) * 1000 / span);
}

int64_t VideoSendStream::GetFramePixelCount() const { return encoder_->GetFramePixelCount(); }

void VideoSendStream::DeliverRtcp(const uint8_t* packet, size_t length) {
  rtp_->DeliverRtcp(packet, length);
}

// The lock is held just for the announced bitrate and must be released before InputFrameRate,
// which takes it again. The rest is gathered from the encoder and the RTP sender, then summed over
// the substreams.
webrtc::VideoSendStream::Stats VideoSendStream::GetStats() {
  Stats stats;
  {
    MutexLock lock(&lock_);
    stats.announced_target_bitrate_bps = announced_target_bitrate_bps_;
  }
  const VideoStreamEncoderInterface::Stats enc = encoder_->GetStats();
  stats.encoder_implementation_name = enc.encoder_implementation_name;
  stats.frames_encoded = enc.frames_encoded;
  stats.input_frame_rate = InputFrameRate(enc.frames_received);
  stats.frames_dropped_by_encoder = enc.frames_dropped_by_encoder;
  stats.avg_encode_time_ms = enc.avg_encode_time_ms;
  stats.encode_usage_percent = enc.encode_usage_percent;
  stats.total_encode_time_ms = enc.total_encode_time_ms;
  stats.qp_sum = enc.qp_sum;
  stats.bw_limited_resolution = enc.bw_limited_resolution;
  stats.cpu_limited_resolution = enc.cpu_limited_resolution;
  stats.cpu_limited_framerate = enc.cpu_limited_framerate;
  stats.number_of_cpu_adapt_changes = enc.number_of_cpu_adapt_changes;
  stats.number_of_quality_adapt_changes = enc.number_of_quality_adapt_changes;
  stats.target_media_bitrate_bps = static_cast<int>(target_bitrate_bps_.load());
  // Reflects the last target handed to the encoder: zero either because the allocator gave nothing
  // or because video is negotiated off.
  stats.suspended = target_bitrate_bps_.load() == 0;
  stats.substreams = rtp_->GetStats();
  int media_bitrate = 0;
  std::string fec_json = "[";
  bool first = true;
  for (auto& entry : stats.substreams) {
    entry.second.width = enc.input_width;
    entry.second.height = enc.input_height;
    media_bitrate += entry.second.total_bitrate_bps;
    // The top layer's rate: what a viewer of the full stream gets.
    stats.encode_frame_rate = std::max(stats.encode_frame_rate, entry.second.sent_frame_rate);
    stats.key_frames_sent += entry.second.key_frames_sent;
    stats.huge_frames_sent += entry.second.huge_frames_sent;
    stats.fec_bitrate_bps += entry.second.fec_bitrate_bps;
    // The packet count includes the FEC packets, so media is the difference: 110 sent with 10 FEC
    // gives 100. The check below prevents an unsigned wrap if the two counters disagree.
    const uint32_t fec = entry.second.fec_packets_sent;
    const uint32_t all = entry.second.packets_sent;
    fec_json += std::string(first ? "" : ",") + "{\"ssrc\":" + std::to_string(entry.first) +
                ",\"enable\":" + (entry.second.fec_enabled ? "true" : "false") +
                ",\"numPackets\":" + std::to_string(all >= fec ? all - fec : 0) +
                ",\"numFecPackets\":" + std::to_string(fec) + ",\"streamType\":0}";
    first = false;
  }
  // Without substreams this is an empty JSON array.
  stats.fec_stats = fec_json + "]";
  stats.media_bitrate_bps = media_bitrate;
  return stats;
}

// Stores the text; the encoder sink inserts it into frames as they leave the encoder.
bool VideoSendStream::SendSEIMsg(const char* text, int repeat_count) {
  return sei_.SetText(text, repeat_count);
}

void VideoSendStream::SetVideoEncoderMirror(int mirror) { encoder_->SetVideoEncoderMirror(mirror); }

void VideoSendStream::SetVideoEncoderRotation(int rotation) {
  encoder_->SetVideoEncoderRotation(rotation);
}

// Runs the last allocator update again, because a re-enabled encoder would otherwise keep its zero
// target until the allocator next has news. Without a worker thread it does nothing.
void VideoSendStream::PostReapplyAllocation() {
  if (deps_.worker_thread == nullptr) return;
  std::weak_ptr<bool> alive = alive_;
  deps_.worker_thread->PostTask(RTC_FROM_HERE, [this, alive] {
    // The weak reference must be tested first, since reading last_update_ touches the stream.
    // Before the first update there is nothing to repeat.
    if (!alive.lock() || !last_update_) return;
    OnBitrateUpdated(*last_update_);
  });
}

void VideoSendStream::EnableVideoEncoder(bool enable, int value) {
  // The negotiated-video state belongs to the worker: from elsewhere the
  // call is posted there and returns at once.
  if (deps_.worker_thread != nullptr && !deps_.worker_thread->IsCurrent()) {
    std::weak_ptr<bool> alive = alive_;
    // The posted task calls this same method, which then finds itself on the worker and goes past
    // this check.
    deps_.worker_thread->PostTask(RTC_FROM_HERE, [this, alive, enable, value] {
      if (alive.lock()) EnableVideoEncoder(enable, value);
    });
    return;
  }
  if (value == kMultiLayerSwitch) {
    // Observers are looked up by a name ending in the SSRC, so SSRC 1234 gives
    // "simulcastSwitch1234". The encoder is not called directly for this value.
    for (uint32_t ssrc : config_.rtp.ssrcs) {
      ObjectRegistry::FindAndCallTyped<SwitchObserver>(
          "simulcastSwitch" + std::to_string(ssrc),
          [enable](SwitchObserver* o) { o->OnSimulcastSwitch(enable ? 1 : 0, kSwitchReasonNegotiation); });
    }
    return;
  }
  if (value == kWholeVideoSwitch) {
    for (uint32_t ssrc : config_.rtp.ssrcs) {
      ObjectRegistry::FindAndCallTyped<SwitchObserver>(
          "videoSwitch" + std::to_string(ssrc), [enable](SwitchObserver* o) {
            RTC_LOG(LS_INFO) << "[adaption] video nego switch to " << (enable ? 1 : 0);
            o->OnVideoSwitch(enable, kSwitchReasonNegotiation);
          });
    }
    // Posting before the flag changes is fine: this code already runs on the worker, so the task
    // starts after the method returns and sees video enabled. Enabling twice posts nothing the
    // second time.
    if (!negotiated_video_ && enable) PostReapplyAllocation();
    negotiated_video_ = enable;
    return;
  }
  encoder_->EnableVideoEncoder(enable, value);
  // A layer or encoder switched back on needs its bitrate again, so the last update is repeated.
  if (enable) PostReapplyAllocation();
}

void VideoSendStream::SetStreamRole(bool is_screen) { encoder_->SetStreamRole(is_screen); }

void VideoSendStream::SetUserEnableSvc(bool enable) { encoder_->SetUserEnableSvc(enable); }

void VideoSendStream::SetUserControlAdaption(bool user_control) {
  encoder_->SetUserControlAdaption(user_control);
}

// Leads to the same encoder call as a request from the peer.
void VideoSendStream::RequestKeyFrame() {
  RTC_LOG(LS_INFO) << "Application request a keyframe manually";
  encoder_->SendKeyFrame();
}

// Locked because the pointer is read while a frame is being sent, which happens on the encoder
// queue.
void VideoSendStream::SetFirstMediaFrameObserver(FirstMediaFrameObserver* observer) {
  MutexLock lock(&lock_);
  first_frame_observer_ = observer;
}

void VideoSendStream::SetStatisticsObserver(StreamStatisticsObserver* observer) {
  MutexLock lock(&lock_);
  statistics_observer_ = observer;
}

void VideoSendStream::SetFecEnabled(int flag, int value) { rtp_->SetFecEnabled(flag, value); }

void VideoSendStream::UpdateStorage(int64_t bitrate_bps) { rtp_->UpdateStorage(bitrate_bps); }

}  // namespace internal
}  // namespace webrtc
