/*
 * Drives a VideoStreamEncoder with numbered test-pattern frames and checks what comes out of it.
 * The fixture joins an encoder factory, a capturer and a recording sink; a test then supplies a
 * configuration and a rate, and captures frames one at a time. Time is a fake clock that stands
 * still between captures, and the encoder queue is flushed after a frame, so results can be read
 * at once without waiting. They are read from three places: the sink, the encoder's statistics,
 * and logs kept by the test factories' encoders. Those logs and the sink are written during
 * encoding and read by the test, so mutexes or atomics guard them.
 */
#include "video/video_stream_encoder.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "api/task_queue/task_queue_factory.h"
#include "api/video/i420_buffer.h"
#include "api/video_codecs/builtin_video_encoder_factory.h"
#include "api/video_codecs/video_encoder_hardware_fallback_wrapper.h"
#include "modules/video_coding/codecs/h264/h264_encoder_impl.h"
#include "gtest/gtest.h"
#include "media/base/test_pattern_capturer.h"
#include "modules/video_coding/include/video_error_codes.h"
#include "api/media_frame_observers.h"
#include "rtc_base/fake_clock.h"
#include "rtc_base/named_observer_registry.h"
#include "rtc_base/ref_counted_object.h"
#include "rtc_base/synchronization/mutex.h"
#include "rtc_base/time_utils.h"
#include "system_wrappers/include/field_trial.h"
#include "video/test/forwarding_encoder.h"
#include "video/test/stand_in_hardware_encoder_factory.h"

namespace webrtc {
namespace {

// What the encoder sent out; filled on the encoder queue.
class RecordingSink : public VideoStreamEncoderInterface::EncoderSink {
 public:
  // Holds the facts about one encoded image that the tests compare; the payload itself is not
  // kept, just its size.
  struct Frame {
    int spatial_index;
    uint32_t width;
    uint32_t height;
    bool key;
    size_t size;
    int64_t capture_time_ms;
  };
  Result OnEncodedImage(const EncodedImage& image, const CodecSpecificInfo*) override {
    MutexLock lock(&mutex_);
    // An image without a spatial index is filed under layer 0, so single-stream output and the
    // lowest simulcast layer look the same here.
    frames_.push_back({image.SpatialIndex().value_or(0), image._encodedWidth, image._encodedHeight,
                       image._frameType == VideoFrameType::kVideoFrameKey, image.size(),
                       image.capture_time_ms_});
    return Result(Result::OK);
  }
  void OnEncoderConfigurationChanged(std::vector<VideoStream> streams, bool,
                                     VideoEncoderConfig::ContentType, int) override {
    MutexLock lock(&mutex_);
    // Replaces the previous streams, so a reader sees the latest configuration and not a history.
    streams_ = std::move(streams);
    ++configurations_;
  }
  void OnBitrateAllocationUpdated(const VideoBitrateAllocation& allocation) override {
    MutexLock lock(&mutex_);
    // Keeps the latest allocation only; a test that wants the split for a new rate has to flush
    // the encoder first.
    allocation_ = allocation;
  }
  void OnAdaptationChanged(const std::string& text) override {
    MutexLock lock(&mutex_);
    adaptation_texts_.push_back(text);
  }
  std::vector<std::string> adaptation_texts() const {
    MutexLock lock(&mutex_);
    return adaptation_texts_;
  }
  // Returns a copy taken under the lock, so a test can walk through it while the sink goes on
  // receiving frames.
  std::vector<Frame> frames() const {
    MutexLock lock(&mutex_);
    return frames_;
  }
  // Forgets the frames but keeps the streams, the allocation and the adaptation texts, so those
  // still describe what happened before the call.
  void Clear() {
    MutexLock lock(&mutex_);
    frames_.clear();
  }
  std::vector<VideoStream> streams() const {
    MutexLock lock(&mutex_);
    return streams_;
  }
  VideoBitrateAllocation allocation() const {
    MutexLock lock(&mutex_);
    return allocation_;
  }

 private:
  // Mutable because the const getters lock it too.
  mutable Mutex mutex_;
  std::vector<Frame> frames_;
  std::vector<VideoStream> streams_;
  int configurations_ = 0;
  VideoBitrateAllocation allocation_;
  std::vector<std::string> adaptation_texts_;
};

// Passes everything to a real encoder and remembers the rates it was given.
class RateRecordingEncoder : public test::ForwardingEncoder {
 public:
  // The logs and the mutex are borrowed from the factory, which must outlive the encoders it
  // makes.
  RateRecordingEncoder(std::unique_ptr<VideoEncoder> inner,
                       std::vector<VideoBitrateAllocation>* log, std::vector<double>* fps_log,
                       Mutex* mutex)
      : ForwardingEncoder(std::move(inner)), log_(log), fps_log_(fps_log), mutex_(mutex) {}
  void SetRates(const RateControlParameters& p) override {
    {
      // The inner scope releases the lock before the call is forwarded, so the real encoder does
      // not run with the log locked.
      MutexLock lock(mutex_);
      log_->push_back(p.bitrate);
      fps_log_->push_back(p.framerate_fps);
    }
    ForwardingEncoder::SetRates(p);
  }

 private:
  std::vector<VideoBitrateAllocation>* log_;
  std::vector<double>* fps_log_;
  Mutex* mutex_;
};

// Makes built-in encoders wrapped so that their rates are logged. The encoders share one pair of
// logs: with several per-layer encoders the entries are mixed in call order, and back() is the
// last call to any of them.
class RateRecordingFactory : public VideoEncoderFactory {
 public:
  RateRecordingFactory() : inner_(CreateBuiltinVideoEncoderFactory()) {}
  std::vector<SdpVideoFormat> GetSupportedFormats() const override {
    return inner_->GetSupportedFormats();
  }
  std::unique_ptr<VideoEncoder> CreateVideoEncoder(const SdpVideoFormat& format) override {
    std::unique_ptr<VideoEncoder> e = inner_->CreateVideoEncoder(format);
    // A format the built-in factory cannot make gives null here too and is not counted in
    // `created`.
    if (!e) return nullptr;
    ++created;
    return std::make_unique<RateRecordingEncoder>(std::move(e), &rates_, &framerates_, &mutex_);
  }
  std::vector<VideoBitrateAllocation> rates() const {
    MutexLock lock(&mutex_);
    return rates_;
  }
  std::vector<double> framerates() const {
    MutexLock lock(&mutex_);
    return framerates_;
  }
  // Counts the encoders really made. It is atomic so a test can read it without taking the mutex.
  std::atomic<int> created{0};

 private:
  std::unique_ptr<VideoEncoderFactory> inner_;
  // Guards both logs; the encoders made here lock this same mutex through a pointer.
  mutable Mutex mutex_;
  std::vector<VideoBitrateAllocation> rates_;
  std::vector<double> framerates_;
};

// An encoder whose QP and encode time the test sets; it records the frame
// sizes it is given. Makes one stream only.
struct LoadScript {
  // The default of 30 lies between the thresholds 24 and 37 that the scripted encoder reports, so
  // an untouched script calls for neither a smaller nor a larger picture.
  std::atomic<int> qp{30};
  // Pretended encode time in milliseconds. It goes into the image's timing; no time passes for it.
  std::atomic<int> encode_ms{2};
  // Guards the containers and the last frame below. The two atomics above can be changed between
  // frames without it.
  Mutex mutex;
  std::vector<int> widths;
  std::vector<int> usage_states;
  std::vector<VideoCodec> inits;
  std::optional<VideoFrame> last_frame;
};

// A fake encoder that completes a frame inside Encode and takes QP and encode time from the
// script. The payload is a fixed 100 bytes, so neither picture content nor target rate influences
// the load the adaptation sees.
class ScriptedLoadEncoder : public VideoEncoder {
 public:
  explicit ScriptedLoadEncoder(LoadScript* script) : script_(script) {}
  int32_t InitEncode(const VideoCodec* codec, const Settings&) override {
    {
      MutexLock lock(&script_->mutex);
      // Recorded before the check below, so a refused attempt also leaves an entry in `inits`.
      script_->inits.push_back(*codec);
    }
    // Refusing more than one stream with this code tells the caller that simulcast has to be made
    // from single-stream encoders. The two-layer test depends on that.
    if (codec->numberOfSimulcastStreams > 1)
      return WEBRTC_VIDEO_CODEC_ERR_SIMULCAST_PARAMETERS_NOT_SUPPORTED;
    return WEBRTC_VIDEO_CODEC_OK;
  }
  int32_t RegisterEncodeCompleteCallback(EncodedImageCallback* cb) override {
    // Must be set before the first Encode, which calls it without a check.
    callback_ = cb;
    return 0;
  }
  int32_t Release() override { return 0; }
  int32_t Encode(const VideoFrame& frame, const std::vector<VideoFrameType>* types) override {
    {
      MutexLock lock(&script_->mutex);
      // One entry per frame that reaches the encoder, so the length of this list also serves as a
      // frame counter.
      script_->widths.push_back(frame.width());
      script_->last_frame = frame;
    }
    EncodedImage image;
    image.SetEncodedData(EncodedImageBuffer::Create(100));
    image._encodedWidth = frame.width();
    image._encodedHeight = frame.height();
    image.SetTimestamp(frame.timestamp());
    // Looks at the first entry alone because there is one stream. A null or empty list gives a
    // delta frame.
    image._frameType = (types && !types->empty() && (*types)[0] == VideoFrameType::kVideoFrameKey)
                           ? VideoFrameType::kVideoFrameKey
                           : VideoFrameType::kVideoFrameDelta;
    image.qp_ = script_->qp;
    image.timing_.flags = 0;
    // The times are computed, not measured: a frame stamped 1000 ms with encode_ms 38 is reported
    // as started at 1000 and finished at 1038, while the clock stays where it is.
    image.timing_.encode_start_ms = frame.timestamp_us() / 1000;
    image.timing_.encode_finish_ms = image.timing_.encode_start_ms + script_->encode_ms;
    CodecSpecificInfo info;
    info.codecType = kVideoCodecVP8;
    // Delivered synchronously on the calling thread, after the script's lock was released above.
    callback_->OnEncodedImage(image, &info);
    return 0;
  }
  // Rates are ignored: a lower target does not change size or QP, so adaptation follows from what
  // the test scripts.
  void SetRates(const RateControlParameters&) override {}
  void SetUsageState(int usage_state) override {
    MutexLock lock(&script_->mutex);
    // Keeps the whole sequence; the tests look at the last entry to see which state the encoder
    // was told most recently.
    script_->usage_states.push_back(usage_state);
  }
  EncoderInfo GetEncoderInfo() const override {
    EncoderInfo info;
    info.implementation_name = "scripted";
    // Low and high QP thresholds. The tests choose 50 to lie above 37 and 10 to lie below 24.
    info.scaling_settings = ScalingSettings(24, 37);
    return info;
  }

 private:
  // Not owned. The script has to live until the encoder has been released.
  LoadScript* const script_;
  EncodedImageCallback* callback_ = nullptr;
};

class ScriptedLoadFactory : public VideoEncoderFactory {
 public:
  explicit ScriptedLoadFactory(LoadScript* script) : script_(script) {}
  std::vector<SdpVideoFormat> GetSupportedFormats() const override {
    return {SdpVideoFormat("VP8")};
  }
  std::unique_ptr<VideoEncoder> CreateVideoEncoder(const SdpVideoFormat&) override {
    // The requested format is ignored, so whatever is asked for, a scripted encoder comes back.
    return std::make_unique<ScriptedLoadEncoder>(script_);
  }

 private:
  LoadScript* const script_;
};

// For H.264 this takes the built-in factory's own entry, including its parameters, and falls back
// to the bare name if there is none.
SdpVideoFormat FormatFor(VideoCodecType type) {
  if (type == kVideoCodecVP8) return SdpVideoFormat("VP8");
  // The formats are returned by value, so the list lives through the loop although the temporary
  // factory is already gone.
  for (const SdpVideoFormat& f : CreateBuiltinVideoEncoderFactory()->GetSupportedFormats())
    if (f.name == "H264") return f;
  return SdpVideoFormat("H264");
}

// One layer without a size, so it takes the size of the input. The 600 kbps cap is set both for
// the layer and for the whole stream; a 5 Mbps target therefore comes out as 600 kbps.
VideoEncoderConfig SingleLayerConfig(VideoCodecType type) {
  VideoEncoderConfig config;
  config.codec_type = type;
  config.video_format = FormatFor(type);
  config.number_of_streams = 1;
  config.simulcast_layers.resize(1);
  config.simulcast_layers[0].max_bitrate_bps = 600000;
  config.max_bitrate_bps = 600000;
  return config;
}

class VideoStreamEncoderTest : public ::testing::Test {
 protected:
  VideoStreamEncoderTest() : task_queue_factory_(CreateDefaultTaskQueueFactory()) {}
  ~VideoStreamEncoderTest() override {
    // Stopping waits for the encoder queue, so nothing reaches the sink while the members are
    // being destroyed. A test may have stopped the encoder already, since a second Stop is
    // allowed, or reset it, hence the check for null.
    if (encoder_) encoder_->Stop();
  }

  // Builds a fresh encoder and capturer and connects them, but sets neither configuration nor
  // rate: a test must add both before frames come out. A test that calls this repeatedly stops the
  // previous encoder first, which detaches it from the capturer that is replaced here.
  void Create(VideoEncoderFactory* factory, int width, int height,
              DegradationPreference preference = DegradationPreference::MAINTAIN_FRAMERATE,
              int stream_type = VideoEncoderConfig::kStreamTypeUnset,
              ExternalVideoEncodedDataSource* external = nullptr) {
    VideoStreamEncoderSettings settings;
    settings.encoder_factory = factory;
    encoder_ = std::make_unique<VideoStreamEncoder>(task_queue_factory_.get(), settings,
                                                    std::make_unique<OveruseFrameDetector>(),
                                                    stream_type, external);
    capturer_ = rtc::scoped_refptr<cricket::TestPatternCapturer>(
        new rtc::RefCountedObject<cricket::TestPatternCapturer>(width, height));
    // The sink is attached before the source, so there is a receiver by the time frames can
    // arrive.
    encoder_->SetSink(&sink_, false);
    encoder_->SetSource(capturer_.get(), preference);
  }
  // One frame through the encoder; time moves on by `interval_ms` first.
  void CaptureOne(int interval_ms = 40) {
    // Moving the clock before the capture gives successive frames rising timestamps. The default
    // of 40 ms corresponds to 25 frames per second.
    clock_.AdvanceTime(interval_ms);
    capturer_->CaptureFrame(rtc::TimeMicros());
    // Encoding happens on the encoder's own queue. Waiting for it here is what lets callers
    // inspect the sink, the logs and the statistics right after this returns.
    encoder_->FlushForTesting();
  }

  std::unique_ptr<TaskQueueFactory> task_queue_factory_;
  // Frames are paced by this clock: the source's adapter keeps to the
  // frame-rate limit and the adaptation timers run on it.
  rtc::ScopedFakeClock clock_;
  RecordingSink sink_;
  rtc::scoped_refptr<cricket::TestPatternCapturer> capturer_;
  // Declared last and so destroyed first, while the capturer, the sink, the clock and the task
  // queue factory it was built with still exist.
  std::unique_ptr<VideoStreamEncoder> encoder_;
};

class VideoStreamEncoderCodecTest : public VideoStreamEncoderTest,
                                    public ::testing::WithParamInterface<VideoCodecType> {};

TEST_P(VideoStreamEncoderCodecTest, EncodesTestPatternWithKeyFramesOnRequest) {
  RateRecordingFactory factory;
  Create(&factory, 320, 180);
  encoder_->ConfigureEncoder(SingleLayerConfig(GetParam()), 1200);
  // No rate yet: the encoder is paused.
  CaptureOne();
  EXPECT_TRUE(sink_.frames().empty());
  // The frame was received and then dropped because of the pause; the counter tells this apart
  // from a frame that never arrived.
  EXPECT_EQ(1u, encoder_->GetStats().frames_dropped_encoder_paused);

  // The arguments are target, stable target and link allocation in bits per second, then fraction
  // lost, round-trip time in milliseconds and the congestion window reduction.
  encoder_->OnBitrateUpdated(500000, 500000, 500000, 0, 50, 0);
  for (int i = 0; i < 10; ++i) CaptureOne();
  std::vector<RecordingSink::Frame> frames = sink_.frames();
  // Up to two of the ten frames may be dropped; the checks below use those that came out.
  ASSERT_GE(frames.size(), 8u);
  EXPECT_TRUE(frames[0].key);
  for (size_t i = 1; i < frames.size(); ++i) EXPECT_FALSE(frames[i].key) << i;
  for (const auto& f : frames) {
    EXPECT_EQ(320u, f.width);
    EXPECT_EQ(180u, f.height);
    EXPECT_GT(f.size, 0u);
  }

  // Clearing makes frames[0] below the first frame after the request.
  sink_.Clear();
  encoder_->SendKeyFrame();
  CaptureOne();
  CaptureOne();
  frames = sink_.frames();
  ASSERT_EQ(2u, frames.size());
  EXPECT_TRUE(frames[0].key);
  // One request yields a single key frame; the frame after it is a delta again.
  EXPECT_FALSE(frames[1].key);

  // Rate updates reach the encoder, capped by the configuration.
  encoder_->OnBitrateUpdated(250000, 250000, 250000, 0, 50, 0);
  // The rate update is handed to the encoder queue, so the log can be read only after a flush.
  encoder_->FlushForTesting();
  EXPECT_EQ(250000u, factory.rates().back().get_sum_bps());
  encoder_->OnBitrateUpdated(5000000, 5000000, 5000000, 0, 50, 0);
  encoder_->FlushForTesting();
  // 5,000,000 is cut to the configured 600,000, and the allocation reported to the sink carries
  // the same capped sum as the one given to the encoder.
  EXPECT_EQ(600000u, factory.rates().back().get_sum_bps());
  EXPECT_EQ(600000u, sink_.allocation().get_sum_bps());

  // A zero target pauses: frames are dropped, not encoded.
  encoder_->OnBitrateUpdated(0, 0, 0, 0, 50, 0);
  sink_.Clear();
  CaptureOne();
  EXPECT_TRUE(sink_.frames().empty());

  const VideoStreamEncoderInterface::Stats stats = encoder_->GetStats();
  // At least 8 of the first ten frames plus exactly 2 after the key frame request make 10. Frames
  // dropped during the two pauses do not count.
  EXPECT_GE(stats.frames_encoded, 10u);
  // The first frame and the requested one.
  EXPECT_GE(stats.key_frames_encoded, 2u);
  // Still 57,600 after the paused capture, because the value follows input frames whose size
  // changed and the input size stayed the same.
  EXPECT_EQ(320 * 180, encoder_->GetFramePixelCount());
}

// Frames stamped on the application's own clock: one ahead of ours (wall time)
// would make every packet look not yet captured, and a resend is only handed
// out for packets captured a while ago, so losses were never repaired.
TEST_P(VideoStreamEncoderCodecTest, CaptureTimesAreNeverAheadOfTheClock) {
  RateRecordingFactory factory;
  Create(&factory, 320, 180);
  encoder_->ConfigureEncoder(SingleLayerConfig(GetParam()), 1200);
  encoder_->OnBitrateUpdated(500000, 500000, 500000, 0, 50, 0);
  struct Case {
    const char* name;
    int64_t stamp_ahead_ms;  // of the platform clock; negative: behind it
    bool kept;
  };
  // The cases run in this order through one encoder. If the first capture happens at time N, the
  // stamps are N-3000, then N+40, then N+85; the last is ahead of the clock at N+80 and has to
  // come out as N+80.
  const Case cases[] = {
      // Behind first: a frame older than the one before is not encoded.
      {"behind", -3000, true},
      {"the clock itself", 0, true},
      {"a little ahead", 5, false},
      {"wall clock", 1700000000000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sink_.Clear();
    clock_.AdvanceTime(40);
    // Read after the clock was advanced. The fake clock then stands still until the next case, so
    // the encoder sees this same value as its current time.
    const int64_t now_ms = rtc::TimeMillis();
    // The capturer takes microseconds, while the case table is in milliseconds.
    capturer_->CaptureFrame((now_ms + c.stamp_ahead_ms) * 1000);
    encoder_->FlushForTesting();
    const std::vector<RecordingSink::Frame> frames = sink_.frames();
    ASSERT_EQ(1u, frames.size());
    // A stamp at or behind the clock passes through unchanged; one ahead of it is replaced by the
    // current time.
    EXPECT_EQ(c.kept ? now_ms + c.stamp_ahead_ms : now_ms, frames[0].capture_time_ms);
  }
}

TEST_P(VideoStreamEncoderCodecTest, EncoderSeesASteadyInputFrameRate) {
  RateRecordingFactory factory;
  Create(&factory, 320, 180);
  encoder_->ConfigureEncoder(SingleLayerConfig(GetParam()), 1200);
  encoder_->OnBitrateUpdated(500000, 500000, 500000, 0, 50, 0);
  // A 25 fps camera with jitter: seven intervals of 280 ms in all, so a
  // one-second window holds 25 or 26 frames.
  const int kIntervalsMs[] = {38, 42, 40, 37, 43, 40, 40};
  // 120 frames cover about 4.8 seconds: 17 rounds of 280 ms and one more interval of 38 ms.
  for (int i = 0; i < 120; ++i) CaptureOne(kIntervalsMs[i % 7]);
  std::vector<double> framerates = factory.framerates();
  ASSERT_FALSE(framerates.empty());
  // Once a second of frames is in, the rate is 25 and stays there, so the
  // encoder is not reconfigured frame after frame.
  size_t settled = 0;
  while (settled < framerates.size() && framerates[settled] != 25) ++settled;
  // Fails if 25 was never reported. Without this check the loop below would have nothing to
  // compare and would pass.
  ASSERT_LT(settled, framerates.size());
  for (size_t i = settled; i < framerates.size(); ++i) EXPECT_EQ(framerates[i], 25) << i;
  // A rate change for every frame would give about 120 entries; 12 leaves room for start-up and
  // occasional updates.
  EXPECT_LE(framerates.size(), 12u);
}

TEST_P(VideoStreamEncoderCodecTest, SimulcastEmitsThreeLayersAtConfiguredSizesAndRates) {
  RateRecordingFactory factory;
  Create(&factory, 640, 360);
  VideoEncoderConfig config;
  config.codec_type = GetParam();
  config.video_format = FormatFor(GetParam());
  config.number_of_streams = 3;
  config.simulcast_layers.resize(3);
  const int widths[] = {160, 320, 640};
  const int max_bps[] = {150000, 400000, 900000};
  const char* rids[] = {"q", "h", "f"};
  for (int i = 0; i < 3; ++i) {
    VideoStream& layer = config.simulcast_layers[i];
    layer.rid = rids[i];
    layer.raw_width = widths[i];
    // 16:9 heights: 90, 180 and 360 for the widths 160, 320 and 640.
    layer.raw_height = widths[i] * 9 / 16;
    layer.max_bitrate_bps = max_bps[i];
    layer.target_bitrate_bps = max_bps[i];
    layer.min_bitrate_bps = 30000;
    layer.max_framerate = 30;
  }
  encoder_->ConfigureEncoder(config, 1200);
  // The three maxima add up to 1,450,000, less than the 2,000,000 offered, so each layer can reach
  // its own maximum.
  encoder_->OnBitrateUpdated(2000000, 2000000, 2000000, 0, 50, 0);
  for (int i = 0; i < 6; ++i) CaptureOne();

  const std::vector<VideoStream> streams = sink_.streams();
  ASSERT_EQ(3u, streams.size());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(rids[i], streams[i].rid);
    EXPECT_EQ(widths[i], streams[i].width);
    EXPECT_EQ(widths[i] * 9 / 16, streams[i].height);
  }
  std::map<int, int> per_layer;
  for (const auto& f : sink_.frames()) {
    // An entry appears when a layer delivers its first frame, so the size of this map is the
    // number of layers that sent anything.
    ++per_layer[f.spatial_index];
    EXPECT_EQ(static_cast<uint32_t>(widths[f.spatial_index]), f.width);
    EXPECT_EQ(static_cast<uint32_t>(widths[f.spatial_index] * 9 / 16), f.height);
  }
  EXPECT_EQ(3u, per_layer.size());
  // Six frames went in; one may be missing per layer.
  for (const auto& entry : per_layer) EXPECT_GE(entry.second, 5) << "layer " << entry.first;

  // 2 Mbps covers every layer at its configured rate; the encoders of the
  // adapter were each given theirs.
  const VideoBitrateAllocation allocation = sink_.allocation();
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(static_cast<uint32_t>(max_bps[i]), allocation.GetSpatialLayerSum(i)) << i;
  if (GetParam() == kVideoCodecVP8) {
    // One encoder per layer after the first refused simulcast.
    EXPECT_EQ(3, factory.created.load() - 1);
    EXPECT_NE(std::string::npos,
              encoder_->GetStats().encoder_implementation_name.find("SimulcastEncoderAdapter"));
  } else {
    // One encoder for three layers, in contrast to the four made for VP8: one that refused and one
    // per layer.
    EXPECT_EQ(1, factory.created.load());  // makes all layers itself
  }
}

// Calls the static size calculation directly, so no encoder, queue or clock takes part. The
// expected sizes follow from the configuration and the input size alone.
TEST_F(VideoStreamEncoderTest, DefaultStreamsTable) {
  struct Case {
    const char* what;
    int streams;
    // An empty optional means the configuration leaves the value open.
    std::optional<int> raw_width;
    std::optional<int> raw_height;
    std::optional<double> scale;
    int input_width, input_height;
    int top_width, top_height;
  };
  // In the last case 640 / 3 is 213.3 and becomes 212, the even number below, while 360 / 3 is
  // exactly 120. In the third case the wish for 1280x720 is held to the input's 640x360, so a
  // layer is not scaled up.
  const Case cases[] = {
      {"one layer at input size", 1, {}, {}, {}, 640, 360, 640, 360},
      {"raw size below input", 1, 320, 180, {}, 640, 360, 320, 180},
      {"raw size above input is fitted", 1, 1280, 720, {}, 640, 360, 640, 360},
      {"scale factor", 1, {}, {}, 2.0, 640, 360, 320, 180},
      {"odd sizes round to even", 1, {}, {}, 3.0, 640, 360, 212, 120},
  };
  for (const Case& c : cases) {
    VideoEncoderConfig config;
    config.number_of_streams = c.streams;
    config.simulcast_layers.resize(1);
    config.simulcast_layers[0].raw_width = c.raw_width;
    config.simulcast_layers[0].raw_height = c.raw_height;
    config.simulcast_layers[0].scale_resolution_down_by = c.scale;
    const std::vector<VideoStream> streams =
        VideoStreamEncoder::DefaultStreams(config, c.input_width, c.input_height);
    ASSERT_EQ(1u, streams.size()) << c.what;
    EXPECT_EQ(c.top_width, streams[0].width) << c.what;
    EXPECT_EQ(c.top_height, streams[0].height) << c.what;
    // The order minimum, target, maximum has to hold although these configurations set no bitrates
    // and the values are defaults.
    EXPECT_LE(streams[0].min_bitrate_bps, streams[0].target_bitrate_bps) << c.what;
    EXPECT_LE(streams[0].target_bitrate_bps, streams[0].max_bitrate_bps) << c.what;
  }
  // Three layers without sizes: halves from the top.
  VideoEncoderConfig config;
  // With no layer entries the sizes come from the input: 1280 is halved to 640 and 320, and the
  // smallest layer is placed first.
  config.number_of_streams = 3;
  const std::vector<VideoStream> streams = VideoStreamEncoder::DefaultStreams(config, 1280, 720);
  ASSERT_EQ(3u, streams.size());
  EXPECT_EQ(320, streams[0].width);
  EXPECT_EQ(640, streams[1].width);
  EXPECT_EQ(1280, streams[2].width);
}

// Steps the source down while `down` holds for the encoder's load, then
// up again; returns the widths the encoder saw, one per distinct run.
class VideoStreamEncoderAdaptationTest : public VideoStreamEncoderTest {
 protected:
  // Collapses neighbouring repeats but keeps a width that returns later: 640, 640, 480, 480, 640
  // becomes 640, 480, 640. This is what lets a test tell going down from coming back up.
  std::vector<int> DistinctWidths(const LoadScript& script) {
    std::vector<int> out;
    // The script's mutex is not mutable, so locking it through a const reference needs the cast.
    MutexLock lock(&const_cast<LoadScript&>(script).mutex);
    for (int w : script.widths)
      if (out.empty() || out.back() != w) out.push_back(w);
    return out;
  }
  // Returns 0 when no frame has reached the encoder. A condition such as "below 640" would accept
  // that 0, so the tests first encode one frame and assert that its width is 640.
  int LastWidth(LoadScript& script) {
    MutexLock lock(&script.mutex);
    return script.widths.empty() ? 0 : script.widths.back();
  }
  // Captures frames for up to `max_ms` of fake time until the encoder sees
  // width `want` (or any width below `below`).
  bool RunUntilWidth(LoadScript& script, std::function<bool(int)> want, int max_ms) {
    // One frame per 40 ms of fake time: a limit of 6000 means at most 150 frames.
    for (int t = 0; t < max_ms; t += 40) {
      CaptureOne(40);
      // Checked after every capture. If the frame was dropped on the way, the condition sees the
      // width of the last frame that did get through.
      if (want(LastWidth(script))) return true;
    }
    return false;
  }
};

TEST_F(VideoStreamEncoderAdaptationTest, QualityScalerStepsResolutionDownAndUp) {
  LoadScript script;
  ScriptedLoadFactory factory(&script);
  Create(&factory, 640, 360);
  encoder_->ConfigureEncoder(SingleLayerConfig(kVideoCodecVP8), 1200);
  encoder_->OnBitrateUpdated(500000, 500000, 500000, 0, 50, 0);
  CaptureOne();
  ASSERT_EQ(640, LastWidth(script));

  script.qp = 50;  // above the high threshold 37
  ASSERT_TRUE(RunUntilWidth(
      script, [](int w) { return w < 640; }, 6000));
  // The second wait needs a width below this one, which proves that the steps go on and that the
  // drop was not a single jump.
  const int first_step = LastWidth(script);
  ASSERT_TRUE(RunUntilWidth(
      script, [&](int w) { return w < first_step; }, 6000));
  EXPECT_GT(encoder_->GetStats().number_of_quality_adapt_changes, 1);
  EXPECT_TRUE(encoder_->GetStats().bw_limited_resolution);

  script.qp = 10;  // below the low threshold 24
  // Full size may come back before the last step is undone; the stream is
  // unrestricted once quality gives that step back too.
  ASSERT_TRUE(RunUntilWidth(
      script, [&](int w) { return w == 640 && !encoder_->GetStats().bw_limited_resolution; },
      20000));

  const std::vector<int> widths = DistinctWidths(script);
  // The full size, at least two smaller sizes and the full size again make four entries.
  ASSERT_GE(widths.size(), 4u);
  EXPECT_EQ(640, widths.front());
  EXPECT_EQ(640, widths.back());
  // Down in steps, then up in steps: one minimum in between.
  size_t lowest = std::min_element(widths.begin(), widths.end()) - widths.begin();
  // Strictly falling up to the minimum and strictly rising after it, so swinging back and forth
  // between two sizes would fail.
  for (size_t i = 1; i <= lowest; ++i) EXPECT_LT(widths[i], widths[i - 1]);
  for (size_t i = lowest + 1; i < widths.size(); ++i) EXPECT_GT(widths[i], widths[i - 1]);
  // The script and the factory are locals that end before the fixture does, so the encoder is
  // released here while they still exist.
  encoder_->Stop();
  encoder_.reset();
}

TEST_F(VideoStreamEncoderAdaptationTest, CpuOveruseStepsResolutionDownAndUp) {
  LoadScript script;
  ScriptedLoadFactory factory(&script);
  Create(&factory, 640, 360);
  encoder_->ConfigureEncoder(SingleLayerConfig(kVideoCodecVP8), 1200);
  encoder_->OnBitrateUpdated(500000, 500000, 500000, 0, 50, 0);
  CaptureOne();
  ASSERT_EQ(640, LastWidth(script));

  script.encode_ms = 38;  // 95% of a 40 ms frame interval
  // The limit of 10,000 ms gives the load estimate up to 250 frames to rise and trigger a step.
  ASSERT_TRUE(RunUntilWidth(
      script, [](int w) { return w < 640; }, 10000));
  EXPECT_TRUE(encoder_->GetStats().cpu_limited_resolution);
  EXPECT_GE(encoder_->GetStats().encode_usage_percent, 85);
  // The statistics observer is told what the step was.
  ASSERT_FALSE(sink_.adaptation_texts().empty());
  // The pixel limit is three fifths of the input: 640 x 360 is 230,400, and 3/5 of that is
  // 138,240. The CPU counter shows one resolution step and the quality counters stay at zero.
  EXPECT_EQ(sink_.adaptation_texts()[0],
            "reason:1, cpu:{resolution:1, fps:0}, quality:{resolution:0, fps:0}, "
            "degradation_prefs:1, target__pixels_per_frame:-1, max_pixels_per_frame:138240");
  {
    MutexLock lock(&script.mutex);
    EXPECT_EQ(1, script.usage_states.back());  // overuse reached the encoder
  }

  // 4 ms of a 40 ms interval is 10% load, low enough for the restriction to be lifted again.
  script.encode_ms = 4;
  ASSERT_TRUE(RunUntilWidth(
      script, [&](int w) { return w == 640 && !encoder_->GetStats().cpu_limited_resolution; },
      60000));
  // At least one change on the way down and one on the way up.
  EXPECT_GE(encoder_->GetStats().number_of_cpu_adapt_changes, 2);
  {
    MutexLock lock(&script.mutex);
    // The encoder is also told when the load has gone: the last reported state is 2, where it was
    // 1 during overuse.
    EXPECT_EQ(2, script.usage_states.back());
  }
  encoder_->Stop();
  encoder_.reset();
}

TEST_F(VideoStreamEncoderAdaptationTest, MaintainResolutionLowersFrameRateInstead) {
  LoadScript script;
  ScriptedLoadFactory factory(&script);
  Create(&factory, 640, 360, DegradationPreference::MAINTAIN_RESOLUTION);
  encoder_->ConfigureEncoder(SingleLayerConfig(kVideoCodecVP8), 1200);
  encoder_->OnBitrateUpdated(500000, 500000, 500000, 0, 50, 0);
  // Counts how many of 50 captured frames, two seconds of fake time, reach the encoder. Comparing
  // two such counts shows a lower frame rate without relying on the reported statistics.
  auto frames_in_two_seconds = [&] {
    size_t before;
    {
      // This lock must end before frames are captured: Encode takes the same mutex on the encoder
      // queue while CaptureOne waits for that queue, so holding it would hang the test.
      MutexLock lock(&script.mutex);
      before = script.widths.size();
    }
    for (int i = 0; i < 50; ++i) CaptureOne(40);
    MutexLock lock(&script.mutex);
    return script.widths.size() - before;
  };
  const size_t unrestricted = frames_in_two_seconds();
  // Two of the 50 frames may be missing before any load is applied.
  EXPECT_GE(unrestricted, 48u);
  // Quality scaling does not run for this preference; the CPU does.
  script.encode_ms = 38;
  size_t restricted = unrestricted;
  // Measures for up to five rounds, ten seconds in all, and stops once a quarter of the frames is
  // gone. If 50 frames came through unrestricted, the bound is 37 after integer division.
  for (int i = 0; i < 5 && restricted > unrestricted * 3 / 4; ++i)
    restricted = frames_in_two_seconds();
  EXPECT_LE(restricted, unrestricted * 3 / 4);
  EXPECT_TRUE(encoder_->GetStats().cpu_limited_framerate);
  EXPECT_FALSE(encoder_->GetStats().cpu_limited_resolution);
  // The picture keeps its size.
  EXPECT_EQ(640, LastWidth(script));
  encoder_->Stop();
}

TEST_F(VideoStreamEncoderTest, BadConfigurationsDropFramesAndKeepRunning) {
  RateRecordingFactory factory;
  Create(&factory, 320, 180);
  // The rate is given first, so a pause for want of bitrate cannot be the reason why the following
  // frames are dropped.
  encoder_->OnBitrateUpdated(500000, 500000, 500000, 0, 50, 0);
  // No configuration yet.
  CaptureOne();
  // A codec the factory does not make.
  VideoEncoderConfig config = SingleLayerConfig(kVideoCodecVP8);
  config.video_format = SdpVideoFormat("NOPE");
  encoder_->ConfigureEncoder(config, 1200);
  // A configuration takes effect with the next frame, so a capture is needed to make the bad one
  // be tried.
  CaptureOne();
  EXPECT_TRUE(sink_.frames().empty());
  // Too many streams.
  config = SingleLayerConfig(kVideoCodecVP8);
  config.number_of_streams = 3;
  struct TooMany : VideoEncoderConfig::VideoStreamFactoryInterface {
    // Ignores its arguments and returns five streams although the configuration asks for three.
    std::vector<VideoStream> CreateEncoderStreams(int, int, const VideoEncoderConfig&) override {
      return std::vector<VideoStream>(5);
    }
  };
  // The configuration shares ownership of the stream factory by reference count, so the object has
  // to be allocated in this form.
  config.video_stream_factory = new rtc::RefCountedObject<TooMany>();
  encoder_->ConfigureEncoder(config, 1200);
  CaptureOne();
  EXPECT_TRUE(sink_.frames().empty());
  // A good configuration afterwards works.
  encoder_->ConfigureEncoder(SingleLayerConfig(kVideoCodecVP8), 1200);
  CaptureOne();
  CaptureOne();
  // Both frames come out, the first included, so the failed attempts leave nothing behind that
  // blocks a new configuration.
  EXPECT_EQ(2u, sink_.frames().size());
}

TEST_F(VideoStreamEncoderTest, StopDetachesSourceAndSink) {
  RateRecordingFactory factory;
  Create(&factory, 320, 180);
  encoder_->ConfigureEncoder(SingleLayerConfig(kVideoCodecVP8), 1200);
  encoder_->OnBitrateUpdated(500000, 500000, 500000, 0, 50, 0);
  CaptureOne();
  ASSERT_EQ(1u, sink_.frames().size());
  encoder_->Stop();
  // The capturer has no sink left: the frame goes nowhere.
  EXPECT_FALSE(capturer_->CaptureFrame(rtc::TimeMicros() + 40000));
  encoder_->SendKeyFrame();  // harmless after Stop
  encoder_->Stop();          // twice is fine
  // Neither the late capture nor the key frame request after Stop added a frame.
  EXPECT_EQ(1u, sink_.frames().size());
}

TEST_F(VideoStreamEncoderTest, StreamTypeDecidesHardwareAndModeTable) {
  struct Case {
    const char* what;
    int stream_type;
    // Three states are needed because leaving the setting untouched is a case of its own, apart
    // from switching it off.
    int user_svc;  // -1: never set
    VideoEncoderConfig::ContentType content;
    bool force_hardware;
    VideoCodecMode mode;
  };
  // Type 1 asks for the hardware encoder unless the user has turned SVC on. Type 0 replaces the
  // content's mode with real-time video, and 7, a type with no rule of its own in this table,
  // leaves the content's mode alone.
  const Case cases[] = {
      {"screen, SVC unset", 1, -1, VideoEncoderConfig::ContentType::kRealtimeVideo, true,
       VideoCodecMode::kScreensharing},
      {"screen, SVC off", 1, 0, VideoEncoderConfig::ContentType::kRealtimeVideo, true,
       VideoCodecMode::kScreensharing},
      {"screen, SVC on", 1, 1, VideoEncoderConfig::ContentType::kRealtimeVideo, false,
       VideoCodecMode::kScreensharing},
      {"camera overrides screen content", 0, -1, VideoEncoderConfig::ContentType::kScreen, false,
       VideoCodecMode::kRealtimeVideo},
      {"other type keeps the content's mode", 7, -1, VideoEncoderConfig::ContentType::kScreen,
       false, VideoCodecMode::kScreensharing},
  };
  for (const Case& c : cases) {
    LoadScript script;
    ScriptedLoadFactory factory(&script);
    Create(&factory, 320, 180, DegradationPreference::MAINTAIN_FRAMERATE, c.stream_type);
    if (c.user_svc >= 0) encoder_->SetUserEnableSvc(c.user_svc == 1);
    VideoEncoderConfig config = SingleLayerConfig(kVideoCodecVP8);
    config.content_type = c.content;
    encoder_->ConfigureEncoder(config, 1200);
    encoder_->OnBitrateUpdated(300000, 300000, 300000, 0, 50, 0);
    CaptureOne();
    encoder_->Stop();
    // Taken after Stop, because the encoder locks the same mutex on its queue and Stop waits for
    // that queue.
    MutexLock lock(&script.mutex);
    // Exactly one initialisation, so entry 0 below is the one the encoder ran with.
    ASSERT_EQ(1u, script.inits.size()) << c.what;
    EXPECT_EQ(c.force_hardware, script.inits[0].bForceHardEncoder) << c.what;
    EXPECT_EQ(c.mode, script.inits[0].mode) << c.what;
  }
}

TEST_F(VideoStreamEncoderTest, MirrorSettingFlipsTheEncodedPicture) {
  struct Case {
    int mirror;
    bool horizontal;  // else identical
  };
  // 9 is outside the range 0 to 3 and is expected to leave the picture unchanged.
  const Case cases[] = {{0, false}, {1, true}, {9, false}};
  for (const Case& c : cases) {
    LoadScript script;
    ScriptedLoadFactory factory(&script);
    Create(&factory, 320, 180);
    encoder_->ConfigureEncoder(SingleLayerConfig(kVideoCodecVP8), 1200);
    encoder_->OnBitrateUpdated(300000, 300000, 300000, 0, 50, 0);
    encoder_->SetVideoEncoderMirror(c.mirror);
    CaptureOne();
    // The pattern depends on the frame number, so the number of the captured frame is needed to
    // draw the same picture again, unmirrored, for the comparison.
    const int index = capturer_->frames_captured() - 1;
    encoder_->Stop();
    rtc::scoped_refptr<I420Buffer> source =
        cricket::TestPatternCapturer::MakeFrame(320, 180, index);
    MutexLock lock(&script.mutex);
    ASSERT_TRUE(script.last_frame) << c.mirror;
    // The frame may arrive in another buffer type; the conversion gives direct access to the luma
    // plane.
    rtc::scoped_refptr<I420BufferInterface> got = script.last_frame->video_frame_buffer()->ToI420();
    int mismatches = 0;
    // Compares every seventh row, 26 of the 180, over the full width.
    for (int y = 0; y < 180; y += 7) {
      for (int x = 0; x < 320; ++x) {
        // With mirroring, column 0 must match source column 319 and column 319 source column 0.
        const int sx = c.horizontal ? 319 - x : x;
        // Each buffer is indexed with its own stride, since the row padding may differ.
        if (got->DataY()[y * got->StrideY() + x] != source->DataY()[y * source->StrideY() + sx])
          ++mismatches;
      }
    }
    EXPECT_EQ(0, mismatches) << "mirror " << c.mirror;
  }
}

// Has room for one sink, which the test then calls directly in place of a real source.
class FakeExternalSource : public ExternalVideoEncodedDataSource {
 public:
  void AddSink(ExternalVideoEncodedDataSink* sink) override { sink_ = sink; }
  void RemoveSink(ExternalVideoEncodedDataSink* sink) override {
    // Removing a sink that is not the registered one changes nothing.
    if (sink_ == sink) sink_ = nullptr;
  }
  ExternalVideoEncodedDataSink* sink_ = nullptr;
};

TEST_F(VideoStreamEncoderTest, PreEncodedVideoIsCountedWhenTheEncoderCannotSendIt) {
  FakeExternalSource external;
  RateRecordingFactory factory;
  Create(&factory, 320, 180, DegradationPreference::MAINTAIN_FRAMERATE,
         VideoEncoderConfig::kStreamTypeUnset, &external);
  // The encoder registered itself while it was being created, before any configuration.
  ASSERT_EQ(encoder_.get(), external.sink_);
  encoder_->ConfigureEncoder(SingleLayerConfig(kVideoCodecVP8), 1200);
  const uint8_t bytes[] = {0, 0, 0, 1, 0x65, 1, 2, 3};
  ExternalEncodedVideoFrame frame;
  // Points at a local array. That is enough because the data has to be valid during the call only.
  frame.data = bytes;
  frame.size = sizeof(bytes);
  frame.key_frame = true;
  frame.capture_time_ms = rtc::TimeMillis() + 100000;  // in the future
  external.sink_->OnExternalVideoEncodedData(frame);
  external.sink_->OnExternalVideoEncodedData(ExternalEncodedVideoFrame());  // empty: ignored
  // The counters are read after the flush, so work the calls queued on the encoder has been done.
  encoder_->FlushForTesting();
  const VideoStreamEncoderInterface::Stats stats = encoder_->GetStats();
  // Two frames were handed in, but the empty one is not even counted as received.
  EXPECT_EQ(1u, stats.external_frames_received);
  EXPECT_EQ(1u, stats.external_frames_dropped);
  // Without a real frame the encoder was made for the smallest size.
  EXPECT_EQ(1, factory.created.load());
  encoder_->Stop();
  // Stop also takes the encoder off the external source, so a later frame has nowhere to go.
  EXPECT_EQ(nullptr, external.sink_);
}

INSTANTIATE_TEST_SUITE_P(Codecs, VideoStreamEncoderCodecTest,
                         ::testing::Values(kVideoCodecVP8, kVideoCodecH264),
                         [](const ::testing::TestParamInfo<VideoCodecType>& info) {
                           // Gives the instances readable names in place of numbers; gtest accepts
                           // letters, digits and underscores here.
                           return std::string(info.param == kVideoCodecVP8 ? "VP8" : "H264");
                         });

// Sets field trials for the length of a scope. They are global to the process, so clearing them at
// the end keeps one test's setting out of the next. It has to be created before the encoder that
// is to see the trial.
class ScopedTrials {
 public:
  explicit ScopedTrials(const char* trials) { field_trial::InitFieldTrialsFromString(trials); }
  ~ScopedTrials() { field_trial::InitFieldTrialsFromString(nullptr); }
};

// A peer connection's simulcast switch.
class SimulcastSwitch : public SwitchObserver {
 public:
  // Registers itself under a name built from the decimal id: 0x100 becomes "simulcastSwitch256".
  // Whoever reports a switch finds it by that name.
  explicit SimulcastSwitch(uint32_t id) : name_("simulcastSwitch" + std::to_string(id)) {
    ObjectRegistry::RegisterTyped<SwitchObserver>(name_, this);
  }
  // The registry holds a plain pointer to this object, so the entry is removed before the members
  // go.
  ~SimulcastSwitch() override { ObjectRegistry::Unregister(name_); }
  void OnVideoSwitch(bool, int) override {}
  void OnSimulcastSwitch(int layer, int type) override {
    MutexLock lock(&mutex_);
    // Calls are kept in order, which lets the test check both their number and their sequence.
    calls_.push_back({layer, type});
  }
  std::vector<std::pair<int, int>> calls() const {
    MutexLock lock(&mutex_);
    return calls_;
  }

 private:
  const std::string name_;
  mutable Mutex mutex_;
  std::vector<std::pair<int, int>> calls_;
};

// No layer sizes are given, so a 640x360 input yields 320x180 and 640x360. The 2 Mbps cap is above
// the rates the test uses and does not limit them.
VideoEncoderConfig TwoLayerConfig() {
  VideoEncoderConfig config;
  config.codec_type = kVideoCodecVP8;
  config.video_format = SdpVideoFormat("VP8");
  config.number_of_streams = 2;
  config.simulcast_layers.resize(2);
  config.max_bitrate_bps = 2000000;
  return config;
}

// The monitor drops the upper layer at a low rate and, once the rate is
// back and the input already has the pixels asked for, the encoder
// switches it back on at once. Settings and layer count live through a
// reconfiguration; user control turns the monitor off.
TEST_F(VideoStreamEncoderTest, LayerMonitorDropsAndRestoresTheUpperLayer) {
  ScopedTrials trials("Zelk-CustomizeVideoAdaption/Enabled/");
  LoadScript script;
  ScriptedLoadFactory factory(&script);
  // Has the first of the two ids passed to SetSwitchIds below; no observer is registered for the
  // second.
  SimulcastSwitch peer(0x100);
  Create(&factory, 640, 360, DegradationPreference::MAINTAIN_RESOLUTION,
         VideoEncoderConfig::kStreamTypeCamera);
  ASSERT_TRUE(encoder_->custom_video_adaption());
  encoder_->SetSwitchIds({0x100, 0x200});
  encoder_->ConfigureEncoder(TwoLayerConfig(), 1200);
  encoder_->OnBitrateUpdated(1200000, 1200000, 1200000, 0, 50, 0);
  CaptureOne();
  // Runs a check on the encoder queue, where the allocator and the adaptation processor are used,
  // so they are not read while a frame is changing them. The callback is captured by reference and
  // has to finish before this returns.
  auto on_queue = [&](std::function<void(SimulcastRateAllocator*, ResourceAdaptationProcessor*)> f) {
    encoder_->RunOnEncoderQueueForTesting([&] {
      f(encoder_->rate_allocator_for_testing(), encoder_->adaptation_processor_for_testing());
    });
  };
  on_queue([](SimulcastRateAllocator* a, ResourceAdaptationProcessor* p) {
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->monitor_enabled());
    EXPECT_EQ(a->active_layer_count(), 2);
    EXPECT_EQ(p->layer_pixels(), (std::vector<int>{320 * 180, 640 * 360}));
    EXPECT_EQ(p->GetLayerIndex(), 2);
  });
  // Estimates come a few times a second, each one an allocation.
  auto run = [&](uint32_t bps, int ms) {
    // 2500 ms in steps of 67 ms makes 38 frames, about 15 per second.
    for (int t = 0; t < ms; t += 67) {
      // 268 is 4 x 67, so every fourth frame brings a new estimate: ten of them in a run of 2500
      // ms.
      if (t % 268 == 0) encoder_->OnBitrateUpdated(bps, bps, bps, 0, 50, 0);
      CaptureOne(67);
    }
  };
  // 120 kbps cannot serve the upper layer: dropped at the next decision.
  run(120000, 2500);
  on_queue([](SimulcastRateAllocator* a, ResourceAdaptationProcessor* p) {
    EXPECT_EQ(a->active_layer_count(), 1);
    EXPECT_EQ(p->GetLayerIndex(), 1);
  });
  // The drop is also visible outside: the allocation sent to the sink no longer has a share for
  // layer 1.
  EXPECT_FALSE(sink_.allocation().IsSpatialLayerUsed(1));
  // A reconfiguration makes a new allocator that keeps the layer count.
  encoder_->ConfigureEncoder(TwoLayerConfig(), 1200);
  // The new configuration is applied with the next frame, so one capture is needed before the new
  // allocator can be inspected.
  CaptureOne(67);
  on_queue([](SimulcastRateAllocator* a, ResourceAdaptationProcessor* p) {
    EXPECT_TRUE(a->monitor_enabled());
    EXPECT_EQ(a->active_layer_count(), 1);
    EXPECT_EQ(p->GetLayerIndex(), 1);
  });
  // Room again: the allocator asks for the layer; 640x360 input is more
  // than the 480x270 asked for, so it comes back at once.
  run(1200000, 2500);
  on_queue([](SimulcastRateAllocator* a, ResourceAdaptationProcessor* p) {
    EXPECT_EQ(a->active_layer_count(), 2);
    EXPECT_EQ(p->GetLayerIndex(), 2);
    // No request for more pixels is pending any more: 640x360 is 230,400 pixels against 129,600
    // for the 480x270 asked for.
    EXPECT_EQ(p->layer_target_pixels(), -1);
  });
  EXPECT_TRUE(sink_.allocation().IsSpatialLayerUsed(1));
  // The peer heard of the drop once (the reconfiguration did not redo it)
  // and of the return.
  EXPECT_EQ(peer.calls(), (std::vector<std::pair<int, int>>{{0, 1}, {1, 1}}));
  encoder_->SetUserControlAdaption(true);
  // The switch to user control is queued as well, so it is flushed before the check.
  encoder_->FlushForTesting();
  on_queue([](SimulcastRateAllocator* a, ResourceAdaptationProcessor*) {
    EXPECT_FALSE(a->monitor_enabled());
  });
  encoder_->Stop();
}

// Maintain-resolution on the custom rules under a heavy scripted load: the
// frame rate steps down by the table first, the picture keeps its size
// until the rate would go below what 640x360 needs, then it shrinks; when
// the load goes both climb back to the full stream.
TEST_F(VideoStreamEncoderAdaptationTest, CustomRulesTradeFrameRateForResolutionAndBack) {
  ScopedTrials trials("Zelk-CustomizeVideoAdaption/Enabled/");
  LoadScript script;
  ScriptedLoadFactory factory(&script);
  Create(&factory, 640, 360, DegradationPreference::MAINTAIN_RESOLUTION,
         VideoEncoderConfig::kStreamTypeCamera);
  ASSERT_TRUE(encoder_->custom_video_adaption());
  encoder_->ConfigureEncoder(SingleLayerConfig(kVideoCodecVP8), 1200);
  encoder_->OnBitrateUpdated(500000, 500000, 500000, 0, 50, 0);
  CaptureOne();
  ASSERT_EQ(640, LastWidth(script));
  // 150 ms per frame at a 40 ms interval is a load of 375%, so one step down is not enough to
  // relieve it.
  script.encode_ms = 150;
  bool rate_first = false;
  ASSERT_TRUE(RunUntilWidth(
      script,
      [&](int w) {
        // Set only if the frame-rate limit is seen while the picture still has its full width. A
        // resolution step that came first would leave it false.
        if (w == 640 && encoder_->GetStats().cpu_limited_framerate) rate_first = true;
        return w < 640;
      },
      120000));
  EXPECT_TRUE(rate_first);  // the rate went down before the size did
  EXPECT_TRUE(encoder_->GetStats().cpu_limited_resolution);
  script.encode_ms = 2;
  ASSERT_TRUE(RunUntilWidth(
      script,
      [&](int w) {
        const VideoStreamEncoderInterface::Stats stats = encoder_->GetStats();
        // Full width alone is not enough: both restriction flags have to be gone, which shows that
        // the frame rate was given back too.
        return w == 640 && !stats.cpu_limited_resolution && !stats.cpu_limited_framerate;
      },
      240000));
  encoder_->Stop();
}

using test::FallbackFactory;
using test::StandInLog;

// Keeps the single layer and its 600 kbps cap but names the format explicitly, not taking it from
// the built-in factory's list.
VideoEncoderConfig H264Config() {
  VideoEncoderConfig config = SingleLayerConfig(kVideoCodecH264);
  config.video_format = SdpVideoFormat("H264", {{"packetization-mode", "1"}});
  return config;
}

// Adds the arrival time of each image on the fake clock to what the base class records, so that a
// switch of encoders can be checked for a pause in the output.
class EncodedTimes : public RecordingSink {
 public:
  Result OnEncodedImage(const EncodedImage& image, const CodecSpecificInfo* info) override {
    {
      MutexLock lock(&mutex_);
      times_.push_back(rtc::TimeMillis());
    }
    // Called after the inner scope has released this class's mutex, so the base class locks its
    // own without both being held.
    return RecordingSink::OnEncodedImage(image, info);
  }
  // The longest time without an encoded frame.
  int64_t LongestGap() {
    MutexLock lock(&mutex_);
    int64_t gap = 0;
    // Measures between neighbouring arrivals, so fewer than two frames give 0. A stall after the
    // last frame does not show here, and the number of frames has to be checked beside it.
    for (size_t i = 1; i < times_.size(); ++i) gap = std::max(gap, times_[i] - times_[i - 1]);
    return gap;
  }

 private:
  Mutex mutex_;
  std::vector<int64_t> times_;
};

TEST_F(VideoStreamEncoderTest, ScreenStartsOnHardwareCameraMovesThereOnOveruseAndBack) {
  {
    // Screen content forces the hardware encoder from the start.
    StandInLog log;
    FallbackFactory factory(&log);
    Create(&factory, 640, 360, DegradationPreference::MAINTAIN_FRAMERATE,
           VideoEncoderConfig::kStreamTypeScreen);
    encoder_->ConfigureEncoder(H264Config(), 1200);
    encoder_->OnBitrateUpdated(500000, 500000, 500000, 0, 50, 0);
    for (int i = 0; i < 10; ++i) CaptureOne();
    EXPECT_GT(log.hardware_frames, 0);
    EXPECT_EQ(log.software_frames, 0);
    encoder_->Stop();
    // The log and the factory end with this block, so the encoder is destroyed before them.
    encoder_.reset();
  }
  StandInLog log;
  FallbackFactory factory(&log);
  EncodedTimes times;
  Create(&factory, 640, 360, DegradationPreference::MAINTAIN_FRAMERATE,
         VideoEncoderConfig::kStreamTypeCamera);
  // Replaces the fixture's sink before the first frame, so the frames of this second stream are
  // recorded in `times`.
  encoder_->SetSink(&times, false);
  encoder_->ConfigureEncoder(H264Config(), 1200);
  encoder_->OnBitrateUpdated(500000, 500000, 500000, 0, 50, 0);
  for (int i = 0; i < 10; ++i) CaptureOne();
  EXPECT_EQ(log.hardware_frames, 0);
  // Baseline for the move to hardware: from here on the software count may grow by one frame at
  // most.
  const int software_before = log.software_frames;
  EXPECT_GT(software_before, 0);
  // Usage state 3 from the adaptation: to hardware, once.
  encoder_->RunOnEncoderQueueForTesting([&] {
    // Triggers the overuse report directly on the encoder queue, without having to build up a real
    // load.
    encoder_->resource_manager_for_testing()->quality_scaler_resource()->ReportOveruseUseHardware();
  });
  for (int i = 0; i < 20; ++i) CaptureOne();
  EXPECT_GT(log.hardware_frames, 0);
  // One more software frame is tolerated while the change takes effect.
  EXPECT_LE(log.software_frames, software_before + 1);
  // The hardware encoder gives up: software takes the next frame.
  const int software_on_hardware = log.software_frames;
  log.give_up = true;
  for (int i = 0; i < 20; ++i) CaptureOne();
  // At least 19 of the 20 frames must be encoded in software, so the hand-over may cost a single
  // frame.
  EXPECT_GE(log.software_frames, software_on_hardware + 19);
  // Frames are 40 ms apart, so 200 ms allows four missing in a row across both switches.
  EXPECT_LE(times.LongestGap(), 200);
  // 50 frames were captured in this stream: 10, 20 and 20.
  EXPECT_GE(times.frames().size(), 45u);
  // Detaches `times`, a local of this test, before it is destroyed.
  encoder_->Stop();
}

// Maintain-resolution at a low rate with a high QP: the quality scaler
// steps down only under the custom rules.
TEST_F(VideoStreamEncoderAdaptationTest, QualityScalerRunsInMaintainResolutionOnlyWhenCustom) {
  struct Case {
    const char* trials;
    bool steps;
  };
  const Case cases[] = {{"Zelk-CustomizeVideoAdaption/Enabled/", true}, {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trials);
    // Created before the encoder and cleared at the end of the iteration, so the trial of one case
    // does not carry over to the next.
    ScopedTrials trials(c.trials);
    LoadScript script;
    ScriptedLoadFactory factory(&script);
    Create(&factory, 640, 360, DegradationPreference::MAINTAIN_RESOLUTION,
           VideoEncoderConfig::kStreamTypeCamera);
    encoder_->ConfigureEncoder(SingleLayerConfig(kVideoCodecVP8), 1200);
    encoder_->OnBitrateUpdated(150000, 150000, 150000, 0, 50, 0);
    script.qp = 50;  // above the high threshold 37
    // 150 frames of 40 ms are six seconds, the same time the resolution test above allows for one
    // quality step.
    for (int i = 0; i < 150; ++i) CaptureOne(40);
    // Compares two booleans, so the second case proves that no quality step happens, and not
    // merely that none is required.
    EXPECT_EQ(encoder_->GetStats().number_of_quality_adapt_changes > 0, c.steps);
    encoder_->Stop();
    // The script and the factory belong to this iteration, so the encoder has to be gone before it
    // ends.
    encoder_.reset();
  }
}

}  // namespace
}  // namespace webrtc
