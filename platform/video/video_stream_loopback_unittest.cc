// One send stream to one receive stream over a loopback transport through
// the link simulator: real encoders and decoders, real RTP and RTCP (NACK,
// RTX, PLI) on the fake clock.

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/task_queue/task_queue_factory.h"
#include "api/video_codecs/builtin_video_decoder_factory.h"
#include "api/video_codecs/builtin_video_encoder_factory.h"
#include "common_video/libyuv/webrtc_libyuv.h"
#include "gtest/gtest.h"
#include "rtc_base/logging.h"
#include "system_wrappers/include/field_trial.h"
#include "media/base/test_pattern_capturer.h"
#include "modules/rtp_rtcp/include/rtp_extension_uris.h"
#include "modules/rtp_rtcp/source/rtp_packet_received.h"
#include "rtc_base/fake_clock.h"
#include "rtc_base/ref_counted_object.h"
#include "rtc_base/synchronization/mutex.h"
#include "rtc_base/thread.h"
#include "test/network/simulated_packet_pipe.h"
#include "video/h264_sei_reader.h"
#include "video/video_receive_stream.h"
#include "video/video_send_stream.h"
#include "video/test/load_scripted_encoder_factory.h"
#include "video/video_stream_encoder.h"

namespace webrtc {
namespace {

constexpr uint32_t kSsrc = 1111;
constexpr uint32_t kRtxSsrc = 2222;
constexpr uint32_t kReceiverSsrc = 5555;
constexpr int kRtxPayloadType = 97;
constexpr int kWidth = 320;
constexpr int kHeight = 180;
constexpr int kFrameIntervalMs = 33;

// Both directions of the link: RTP and RTCP from the sender, RTCP from the
// receiver, each through its own simulated pipe. Packets are queued from
// any thread and delivered on the worker thread by Pump().
class Loopback {
 public:
  class Side : public Transport {
   public:
    Side(Loopback* owner, bool from_sender) : owner_(owner), from_sender_(from_sender) {}
    bool SendRtp(const uint8_t* packet, size_t length, const PacketOptions&) override {
      owner_->Queue(from_sender_, /*rtcp=*/false, packet, length);
      return true;
    }
    bool SendRtcp(const uint8_t* packet, size_t length) override {
      owner_->Queue(from_sender_, /*rtcp=*/true, packet, length);
      return true;
    }

   private:
    Loopback* const owner_;
    const bool from_sender_;
  };

  explicit Loopback(const BuiltInNetworkBehaviorConfig& forward)
      : sender_side_(this, true),
        receiver_side_(this, false),
        forward_(forward, 7, [this](std::vector<uint8_t> p, int64_t) { Arrived(true, std::move(p)); }),
        backward_(BuiltInNetworkBehaviorConfig(), 8,
                  [this](std::vector<uint8_t> p, int64_t) { Arrived(false, std::move(p)); }) {}

  void Connect(internal::VideoSendStream* sender, internal::VideoReceiveStream* receiver) {
    sender_ = sender;
    receiver_ = receiver;
  }

  // Worker thread.
  void Pump() {
    // Bounded: a retransmission answered now is delivered on the next pump.
    for (int round = 0; round < 4; ++round) {
      std::vector<std::pair<bool, std::vector<uint8_t>>> todo;
      {
        MutexLock lock(&lock_);
        for (auto& q : queued_) {
          if (q.first)
            forward_.Send(std::move(q.second));
          else
            backward_.Send(std::move(q.second));
        }
        queued_.clear();
        forward_.Process();
        backward_.Process();
        todo.swap(arrived_);
      }
      if (todo.empty()) return;
      for (auto& a : todo) Deliver(a.first, a.second);
    }
  }

  void set_mangle(std::function<bool(RtpPacketReceived*)> mangle) { mangle_ = std::move(mangle); }
  Transport* sender_transport() { return &sender_side_; }
  Transport* receiver_transport() { return &receiver_side_; }
  const SimulatedPacketPipe::Stats& forward_stats() const { return forward_.stats(); }

 private:
  static bool IsRtcp(const std::vector<uint8_t>& p) {
    return p.size() >= 2 && p[1] >= 192 && p[1] <= 223;
  }

  void Queue(bool from_sender, bool /*rtcp*/, const uint8_t* data, size_t size) {
    MutexLock lock(&lock_);
    queued_.emplace_back(from_sender, std::vector<uint8_t>(data, data + size));
  }
  void Arrived(bool forward, std::vector<uint8_t> packet) {
    arrived_.emplace_back(forward, std::move(packet));
  }
  void Deliver(bool forward, const std::vector<uint8_t>& packet) {
    if (!forward) {
      sender_->DeliverRtcp(packet.data(), packet.size());
      return;
    }
    if (IsRtcp(packet)) {
      receiver_->DeliverRtcp(packet.data(), packet.size());
      return;
    }
    RtpPacketReceived rtp(&map_, rtc::TimeMillis());
    if (!rtp.Parse(packet.data(), packet.size())) return;
    if (mangle_ && !mangle_(&rtp)) return;
    receiver_->OnRtpPacket(rtp);
  }

 public:
  RtpHeaderExtensionMap map_;

 private:
  Side sender_side_;
  Side receiver_side_;
  Mutex lock_;
  std::vector<std::pair<bool, std::vector<uint8_t>>> queued_;
  SimulatedPacketPipe forward_;
  SimulatedPacketPipe backward_;
  std::vector<std::pair<bool, std::vector<uint8_t>>> arrived_;
  internal::VideoSendStream* sender_ = nullptr;
  internal::VideoReceiveStream* receiver_ = nullptr;
  std::function<bool(RtpPacketReceived*)> mangle_;
};

class RenderSink : public rtc::VideoSinkInterface<VideoFrame> {
 public:
  void OnFrame(const VideoFrame& frame) override {
    MutexLock lock(&lock_);
    frames_.push_back(frame);
    times_ms_.push_back(rtc::TimeMillis());
  }
  std::vector<int64_t> times_ms() {
    MutexLock lock(&lock_);
    return times_ms_;
  }
  std::vector<VideoFrame> frames() {
    MutexLock lock(&lock_);
    return frames_;
  }

 private:
  Mutex lock_;
  std::vector<VideoFrame> frames_;
  std::vector<int64_t> times_ms_;
};

class SeiCollector : public SeiObserver {
 public:
  void OnRecvSEIMsg(const char* data, int length) override { texts.emplace_back(data, length); }
  std::vector<std::string> texts;
};

class FirstFrames : public FirstMediaFrameObserver {
 public:
  void OnFirstAudioFrame(int64_t) override {}
  void OnFirstVideoFrame(int64_t, const VideoFrame& frame) override {
    ++video;
    width = frame.width();
    height = frame.height();
  }
  void OnSendFirstLocalVideoFrame(int) override { ++local; }
  void OnSendFirstLocalAudioFrame() override {}
  std::atomic<int> video{0};
  std::atomic<int> local{0};
  std::atomic<int> width{0};
  std::atomic<int> height{0};
};

struct LoopbackCase {
  const char* name;
  const char* codec;
  const char* packetization_mode;  // H.264 only
  int loss_percent;
  bool corrupt_one_payload;
  // 2 FlexFEC, 3 CRs FEC on their own SSRC, 1 ULPFEC in RED; 0 none. FEC runs without
  // NACK here, so what arrives whole is its doing (and key frames').
  int fec_kind = 0;
  // Simulcast: layers sent (rids "l0", "l1", ...) and the one received.
  int layers = 1;
  int receive_layer = 0;
  // The camera's size (0: kWidth x kHeight).
  int width = 0;
  int height = 0;
};

constexpr uint32_t kFecSsrc = 3333;
constexpr int kFecPayloadType = 49;
constexpr int kRedPayloadType = 116;
constexpr int kUlpfecPayloadType = 117;

SdpVideoFormat FormatFor(const LoopbackCase& c) {
  if (std::string(c.codec) == "VP8") return SdpVideoFormat("VP8");
  return SdpVideoFormat("H264", {{"profile-level-id", "42e01f"},
                                 {"level-asymmetry-allowed", "1"},
                                 {"packetization-mode", c.packetization_mode}});
}

class VideoStreamLoopbackTest : public ::testing::TestWithParam<LoopbackCase> {
 protected:
  VideoStreamLoopbackTest()
      : task_queue_factory_(CreateDefaultTaskQueueFactory()),
        encoder_factory_(CreateBuiltinVideoEncoderFactory()),
        decoder_factory_(CreateBuiltinVideoDecoderFactory()),
        worker_(rtc::Thread::Create()) {
    worker_->SetName("worker", nullptr);
    worker_->Start();
  }

  ~VideoStreamLoopbackTest() override {
    worker_->Invoke<void>(RTC_FROM_HERE, [this] {
      if (send_) send_->SetSource(nullptr, DegradationPreference::DISABLED);
      send_.reset();
      receive_.reset();
    });
    worker_->Stop();
  }

  void Create(const LoopbackCase& c) {
    BuiltInNetworkBehaviorConfig link;
    link.loss_percent = c.loss_percent;
    link.queue_delay_ms = 10;
    network_ = std::make_unique<Loopback>(link);
    const bool vp8 = std::string(c.codec) == "VP8";
    const int payload_type = vp8 ? 96 : 102;
    std::vector<RtpExtension> extensions = {RtpExtension(kUriFrameMarking, 5),
                                            RtpExtension(kUriVideoOrientation, 6),
                                            RtpExtension(kUriVideoContentType, 7)};
    for (const RtpExtension& e : extensions) network_->map_.RegisterByUri(e.id, e.uri);

    VideoSendStream::Config send_config(network_->sender_transport());
    for (int i = 0; i < c.layers; ++i) {
      send_config.rtp.ssrcs.push_back(kSsrc + i);
      send_config.rtp.rtx.ssrcs.push_back(kRtxSsrc + i);
      if (c.layers > 1) send_config.rtp.rids.push_back("l" + std::to_string(i));
    }
    send_config.rtp.rtx.payload_type = kRtxPayloadType;
    send_config.rtp.payload_name = c.codec;
    send_config.rtp.payload_type = payload_type;
    send_config.rtp.c_name = "loopback";
    send_config.rtp.nack.rtp_history_ms = c.fec_kind ? 0 : 1000;
    if (c.fec_kind == 1) {
      send_config.rtp.ulpfec.red_payload_type = kRedPayloadType;
      send_config.rtp.ulpfec.ulpfec_payload_type = kUlpfecPayloadType;
    } else if (c.fec_kind) {
      send_config.rtp.fec_kind = c.fec_kind;
      send_config.rtp.flexfec.payload_type = kFecPayloadType;
      send_config.rtp.flexfec.ssrc = kFecSsrc;
      send_config.rtp.flexfec.protected_media_ssrcs = {kSsrc};
    }
    send_config.rtp.extensions = extensions;
    send_config.rtp.h264_packetization_mode = std::string(c.packetization_mode) == "0" ? 0 : 1;
    send_config.encoder_settings.encoder_factory = encoder_factory_.get();

    VideoEncoderConfig encoder_config;
    encoder_config.codec_type = vp8 ? kVideoCodecVP8 : kVideoCodecH264;
    encoder_config.video_format = FormatFor(c);
    encoder_config.number_of_streams = c.layers;
    encoder_config.simulcast_layers.resize(c.layers);
    if (c.layers == 1) {
      encoder_config.simulcast_layers[0].max_bitrate_bps = 800000;
      encoder_config.max_bitrate_bps = 800000;
    }
    for (int i = 0; c.layers > 1 && i < c.layers; ++i)
      encoder_config.simulcast_layers[i].rid = "l" + std::to_string(i);

    VideoReceiveStream::Config receive_config(network_->receiver_transport());
    VideoReceiveStream::Decoder decoder;
    decoder.payload_type = payload_type;
    decoder.video_format = FormatFor(c);
    receive_config.decoders.push_back(decoder);
    receive_config.decoder_factory = decoder_factory_.get();
    receive_config.rtp.remote_ssrc = kSsrc + c.receive_layer;
    receive_config.rtp.local_ssrc = kReceiverSsrc;
    receive_config.rtp.rtx_ssrc = kRtxSsrc + c.receive_layer;
    receive_config.rtp.rtx_associated_payload_types[kRtxPayloadType] = payload_type;
    receive_config.rtp.nack.rtp_history_ms = c.fec_kind ? 0 : 1000;
    if (c.fec_kind == 1) {
      receive_config.rtp.red_payload_type = kRedPayloadType;
      receive_config.rtp.ulpfec_payload_type = kUlpfecPayloadType;
    } else if (c.fec_kind) {
      receive_config.rtp.fec.ssrc = kFecSsrc;
      receive_config.rtp.fec.payload_type = kFecPayloadType;
      receive_config.rtp.fec.kind = c.fec_kind;
    }
    receive_config.rtp.extensions = extensions;
    receive_config.renderer = &sink_;

    capturer_ = rtc::scoped_refptr<cricket::TestPatternCapturer>(
        new rtc::RefCountedObject<cricket::TestPatternCapturer>(c.width ? c.width : kWidth,
                                                                c.height ? c.height : kHeight));
    worker_->Invoke<void>(RTC_FROM_HERE, [&] {
      CallStreamDependencies deps;
      deps.task_queue_factory = task_queue_factory_.get();
      deps.worker_thread = worker_.get();
      VideoStreamEncoderSettings settings;
      settings.encoder_factory = encoder_factory_.get();
      auto encoder = std::make_unique<VideoStreamEncoder>(
          task_queue_factory_.get(), settings, std::make_unique<OveruseFrameDetector>(),
          VideoEncoderConfig::kStreamTypeUnset, nullptr);
      encoder_ = encoder.get();
      send_ = std::make_unique<internal::VideoSendStream>(std::move(send_config), encoder_config,
                                                          deps, std::move(encoder));
      receive_ = std::make_unique<internal::VideoReceiveStream>(std::move(receive_config), deps);
      network_->Connect(send_.get(), receive_.get());
      send_->SetSource(capturer_.get(), DegradationPreference::MAINTAIN_RESOLUTION);
      send_->Start();
      receive_->Start();
      receive_->SetSeiObserver(&sei_);
      send_->SetFirstMediaFrameObserver(&sent_first_);
      receive_->SetFirstMediaFrameObserver(&received_first_);
      BitrateAllocationUpdate update;
      update.target_bitrate_bps = c.layers > 1 ? 2000000 : 800000;
      update.stable_target_bitrate_bps = update.target_bitrate_bps;
      update.round_trip_time_ms = 20;
      // The loss the FEC controller protects against.
      update.packet_loss_ratio = c.fec_kind ? 0.1 : 0.0;
      send_->OnBitrateUpdated(update);
    });
  }

  // Captures, encodes and delivers `frames` frames, `kFrameIntervalMs` apart.
  void Run(int frames, bool drain = true) {
    for (int i = 0; i < frames; ++i) {
      clock_.AdvanceTime(kFrameIntervalMs);
      capturer_->CaptureFrame(rtc::TimeMicros());
      encoder_->FlushForTesting();
      // Let time pass in small steps so the network, the NACK timer and
      // the decoder's waits all get to run.
      for (int step = 0; step < 3; ++step) {
        clock_.AdvanceTime(1);
        worker_->Invoke<void>(RTC_FROM_HERE, [this] { network_->Pump(); });
      }
    }
    // Drain: retransmissions and late frames.
    for (int i = 0; drain && i < 60; ++i) {
      clock_.AdvanceTime(10);
      worker_->Invoke<void>(RTC_FROM_HERE, [this] { network_->Pump(); });
    }
  }

  // The best PSNR of `frame` against every sent picture; `index` gets the
  // picture it matched.
  static double BestPsnr(const VideoFrame& frame, int captured, int* index) {
    rtc::scoped_refptr<I420BufferInterface> got = frame.video_frame_buffer()->ToI420();
    double best = 0;
    for (int k = 0; k < captured; ++k) {
      rtc::scoped_refptr<I420Buffer> ref = cricket::TestPatternCapturer::MakeFrame(kWidth, kHeight, k);
      const double psnr = I420PSNR(*ref, *got);
      if (psnr > best) {
        best = psnr;
        *index = k;
      }
    }
    return best;
  }

  // Before Create: the real encoders report encode times from `load_`.
  void ScriptLoad() {
    real_encoder_factory_ = std::move(encoder_factory_);
    encoder_factory_ =
        std::make_unique<test::LoadScriptedEncoderFactory>(real_encoder_factory_.get(), &load_);
  }

  rtc::ScopedFakeClock clock_;
  std::unique_ptr<TaskQueueFactory> task_queue_factory_;
  test::EncodeLoad load_;
  std::unique_ptr<VideoEncoderFactory> real_encoder_factory_;
  std::unique_ptr<VideoEncoderFactory> encoder_factory_;
  std::unique_ptr<VideoDecoderFactory> decoder_factory_;
  std::unique_ptr<rtc::Thread> worker_;
  std::unique_ptr<Loopback> network_;
  rtc::scoped_refptr<cricket::TestPatternCapturer> capturer_;
  VideoStreamEncoder* encoder_ = nullptr;
  std::unique_ptr<internal::VideoSendStream> send_;
  std::unique_ptr<internal::VideoReceiveStream> receive_;
  RenderSink sink_;
  SeiCollector sei_;
  FirstFrames sent_first_;
  FirstFrames received_first_;
  int mangle_seen_ = 0;
};

TEST_P(VideoStreamLoopbackTest, TestPatternArrives) {
  const LoopbackCase& c = GetParam();
  Create(c);
  if (c.corrupt_one_payload) {
    // The fifth media packet arrives with its payload turned to garbage.
    network_->set_mangle([this](RtpPacketReceived* packet) {
      if (packet->Ssrc() != kSsrc || packet->payload_size() == 0) return true;
      if (++mangle_seen_ != 5) return true;
      uint8_t* payload = packet->mutable_payload();
      for (size_t i = 0; i < packet->payload_size(); ++i) payload[i] = 0xFF;
      return true;
    });
  }
  constexpr int kFrames = 60;
  Run(kFrames);

  const std::vector<VideoFrame> frames = sink_.frames();
  const int captured = capturer_->frames_captured();
  // Most frames arrive; with loss, NACK (or a key frame) repairs the rest.
  // A corrupt payload costs the frames until the key frame it asks for.
  // Without NACK, a loss FEC cannot rebuild costs the frames up to a key frame.
  const int min_frames = c.fec_kind ? kFrames / 4 : c.corrupt_one_payload ? kFrames / 2 : kFrames * 3 / 4;
  EXPECT_GE(static_cast<int>(frames.size()), min_frames) << "captured " << captured;
  ASSERT_FALSE(frames.empty());
  for (const VideoFrame& f : frames) {
    EXPECT_EQ(f.width(), kWidth);
    EXPECT_EQ(f.height(), kHeight);
  }
  // Quality: the last frames look like what was sent.
  double psnr_sum = 0;
  const int checked = std::min<int>(10, static_cast<int>(frames.size()));
  int last_index = -1;
  for (int i = 0; i < checked; ++i) {
    int matched = -1;
    psnr_sum += BestPsnr(frames[frames.size() - 1 - i], captured, &matched);
    if (i == 0) last_index = matched;
  }
  const double psnr = psnr_sum / checked;
  EXPECT_GT(psnr, 28.0);
  // The stream kept up: the last picture shown is one of the last sent.
  if (!c.fec_kind) {
    EXPECT_GE(last_index, captured - 8);
  }
  // The measure tells pictures apart: one a third of a second older
  // scores clearly lower.
  if (last_index >= 11) {
    rtc::scoped_refptr<I420Buffer> old_picture =
        cricket::TestPatternCapturer::MakeFrame(kWidth, kHeight, last_index - 11);
    EXPECT_LT(I420PSNR(*old_picture, *frames.back().video_frame_buffer()->ToI420()), psnr - 3);
  }

  webrtc::VideoReceiveStream::Stats rstats;
  webrtc::VideoSendStream::Stats sstats;
  worker_->Invoke<void>(RTC_FROM_HERE, [&] {
    rstats = receive_->GetStats();
    sstats = send_->GetStats();
  });
  EXPECT_EQ(rstats.width, kWidth);
  EXPECT_EQ(rstats.height, kHeight);
  // Each side's first frame is reported once: the sender's as sent and as
  // a first video frame of the size sent, the receiver's as decoded.
  EXPECT_EQ(sent_first_.local, 1);
  EXPECT_EQ(sent_first_.video, 1);
  EXPECT_EQ(sent_first_.width, kWidth);
  EXPECT_EQ(sent_first_.height, kHeight);
  EXPECT_EQ(received_first_.local, 0);
  EXPECT_EQ(received_first_.video, 1);
  EXPECT_EQ(received_first_.width, kWidth);
  EXPECT_GT(rstats.frames_decoded, 0u);
  EXPECT_GT(rstats.packets_rcvd, 0u);
  // Frame rate over the last second of the drain window is not measured;
  // the count of frames over the run is: 60 frames in about 2 s.
  const double fps = frames.size() * 1000.0 / (kFrames * (kFrameIntervalMs + 3));
  if (!c.fec_kind) {
    EXPECT_GT(fps, c.corrupt_one_payload ? 12.0 : 20.0);
  }
  if (c.loss_percent > 0) {
    EXPECT_GT(network_->forward_stats().lost, 0u);
    EXPECT_GT(rstats.nacks_sent + rstats.plis_sent, 0u);
    ASSERT_EQ(sstats.substreams.count(kSsrc), 1u);
    EXPECT_GT(sstats.substreams[kSsrc].nacks_received + sstats.substreams[kSsrc].plis_received, 0u);
  }
  if (c.fec_kind) {
    ASSERT_EQ(sstats.substreams.count(kSsrc), 1u);
    EXPECT_TRUE(sstats.substreams[kSsrc].fec_enabled);
    EXPECT_GT(sstats.substreams[kSsrc].fec_packets_sent, 0u);
    // The receiver rebuilt lost packets from the FEC stream.
    const std::string key = "\"numRecoveredPackets\":";
    const size_t at = rstats.fec_stats.find(key);
    ASSERT_NE(at, std::string::npos) << rstats.fec_stats;
    EXPECT_GT(std::stoi(rstats.fec_stats.substr(at + key.size())), 0) << rstats.fec_stats;
  }
  if (c.corrupt_one_payload) {
    EXPECT_GT(rstats.plis_sent, 0u);
    ASSERT_EQ(sstats.substreams.count(kSsrc), 1u);
    EXPECT_GT(sstats.substreams[kSsrc].plis_received, 0u);
  }
  RecordProperty("psnr", std::to_string(psnr));
  RecordProperty("frames", std::to_string(frames.size()));
}

const LoopbackCase kCases[] = {
    {"Vp8", "VP8", "", 0, false},
    {"H264Mode1", "H264", "1", 0, false},
    {"H264Mode0", "H264", "0", 0, false},
    {"Vp8Loss5", "VP8", "", 5, false},
    {"H264Mode1Loss5", "H264", "1", 5, false},
    {"Vp8Malformed", "VP8", "", 0, true},
    {"H264Malformed", "H264", "1", 0, true},
    {"Vp8FlexfecLoss10", "VP8", "", 10, false, 2},
    {"Vp8UlpfecLoss10", "VP8", "", 10, false, 1},
    {"Vp8CrsfecLoss10", "VP8", "", 10, false, 3},
    {"H264CrsfecLoss10", "H264", "1", 10, false, 3},
};

INSTANTIATE_TEST_SUITE_P(Table, VideoStreamLoopbackTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LoopbackCase>& info) {
                           return std::string(info.param.name);
                         });

// Three layers go out, each on its SSRC at its size; the receiver of the
// middle one decodes it alone.
TEST_F(VideoStreamLoopbackTest, SimulcastLayersAtTheirSizes) {
  LoopbackCase c{"Simulcast", "VP8", "", 0, false};
  c.layers = 3;
  c.receive_layer = 1;
  Create(c);
  Run(30);
  const std::vector<VideoFrame> frames = sink_.frames();
  ASSERT_GE(frames.size(), 20u);
  EXPECT_EQ(frames.back().width(), kWidth / 2);
  EXPECT_EQ(frames.back().height(), kHeight / 2);
  // Against the sent picture scaled to the layer's size.
  double best = 0;
  const int captured = capturer_->frames_captured();
  for (int k = std::max(0, captured - 8); k < captured; ++k) {
    rtc::scoped_refptr<I420Buffer> ref = I420Buffer::Create(kWidth / 2, kHeight / 2);
    ref->ScaleFrom(*cricket::TestPatternCapturer::MakeFrame(kWidth, kHeight, k));
    best = std::max(best, I420PSNR(*ref, *frames.back().video_frame_buffer()->ToI420()));
  }
  EXPECT_GT(best, 28.0);
  webrtc::VideoSendStream::Stats stats;
  worker_->Invoke<void>(RTC_FROM_HERE, [&] { stats = send_->GetStats(); });
  ASSERT_EQ(stats.substreams.size(), 3u);
  for (const auto& s : stats.substreams) {
    EXPECT_GT(s.second.packets_sent, 0u) << s.first;
    EXPECT_GT(s.second.frames_encoded, 0u) << s.first;
  }
}

class SwitchTimes : public rtc::LogSink {
 public:
  SwitchTimes() { rtc::LogMessage::AddLogToStream(this, rtc::LS_INFO); }
  ~SwitchTimes() override { rtc::LogMessage::RemoveLogToStream(this); }
  void OnLogMessage(const std::string& message) override {
    const std::string key = " [SwitchLayers] : SwitchActiveLayer : ";
    const size_t at = message.find(key);
    if (at == std::string::npos) return;
    MutexLock lock(&lock_);
    switches.push_back({rtc::TimeMillis(), std::atoi(message.c_str() + at + key.size())});
  }
  std::vector<std::pair<int64_t, int>> Get() {
    MutexLock lock(&lock_);
    return switches;
  }

 private:
  Mutex lock_;
  std::vector<std::pair<int64_t, int>> switches;
};

// 320x180 + 640x360 on the custom rules: under a limit the base layer cannot
// exceed, the monitor drops the top layer and its SSRC falls silent within
// 500 ms; with room again it comes back and the receiver of the top layer
// decodes within 500 ms of the decision. One down-switch per constant limit.
TEST_F(VideoStreamLoopbackTest, SimulcastMonitorSwitchesTheTopLayerWithinHalfASecond) {
  field_trial::InitFieldTrialsFromString("Zelk-CustomizeVideoAdaption/Enabled/");
  SwitchTimes switches;
  LoopbackCase c{"Monitor", "VP8", "", 0, false};
  c.layers = 2;
  c.receive_layer = 1;
  c.width = 640;
  c.height = 360;
  Create(c);
  std::map<uint32_t, int64_t> last_arrival;
  network_->set_mangle([&](RtpPacketReceived* p) {
    last_arrival[p->Ssrc()] = rtc::TimeMillis();
    return true;
  });
  // A constant limit, told a few times a second as the controller does.
  auto phase = [&](int64_t bps, int ms) {
    for (int t = 0; t < ms; t += 8 * (kFrameIntervalMs + 3)) {
      worker_->Invoke<void>(RTC_FROM_HERE, [&] {
        BitrateAllocationUpdate update;
        update.target_bitrate_bps = update.stable_target_bitrate_bps = bps;
        update.round_trip_time_ms = 20;
        send_->OnBitrateUpdated(update);
      });
      Run(8, /*drain=*/false);
    }
  };
  phase(1200000, 3000);
  ASSERT_TRUE(switches.Get().empty());
  const int64_t top_before = last_arrival[kSsrc + 1];
  EXPECT_GT(top_before, 0);
  phase(120000, 6000);
  std::vector<std::pair<int64_t, int>> seen = switches.Get();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].second, 1);
  const int64_t down_at = seen[0].first;
  EXPECT_LE(last_arrival[kSsrc + 1], down_at + 500);
  EXPECT_GT(last_arrival[kSsrc], down_at + 4000);  // the base layer goes on
  phase(1200000, 4000);
  seen = switches.Get();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].second, 2);
  const int64_t up_at = seen[1].first;
  int64_t first_after = -1;
  for (int64_t t : sink_.times_ms()) {
    if (t >= up_at) {
      first_after = t;
      break;
    }
  }
  ASSERT_GE(first_after, 0);
  EXPECT_LE(first_after - up_at, 500);
  field_trial::InitFieldTrialsFromString(nullptr);
}

// 320x180 + 640x360 in maintain-resolution under a CPU load the two layers
// cannot carry: with the custom rules the top layer closes (its SSRC falls
// silent, the base goes on) rather than shrink to the base layer's size or
// below, and opens again once the load goes; the stock rules only lower the
// frame rate and keep it open.
class VideoStreamCpuLoadTest : public VideoStreamLoopbackTest {
 protected:
  void RunLoad(bool custom) {
    field_trial::InitFieldTrialsFromString(custom ? "Zelk-CustomizeVideoAdaption/Enabled/" : "");
    ScriptLoad();
    LoopbackCase c{"Load", "VP8", "", 0, false};
    c.layers = 2;
    c.receive_layer = 1;
    c.width = 640;
    c.height = 360;
    Create(c);
    std::map<uint32_t, std::vector<int64_t>> arrivals;
    network_->set_mangle([&](RtpPacketReceived* p) {
      arrivals[p->Ssrc()].push_back(rtc::TimeMillis());
      return true;
    });
    // A generous limit, told about once a second as the Call does.
    auto run_second = [&] {
      worker_->Invoke<void>(RTC_FROM_HERE, [&] {
        BitrateAllocationUpdate update;
        update.target_bitrate_bps = update.stable_target_bitrate_bps = 2000000;
        update.round_trip_time_ms = 20;
        send_->OnBitrateUpdated(update);
      });
      Run(28, /*drain=*/false);
    };
    auto silent_for = [&](uint32_t ssrc, int64_t ms) {
      const std::vector<int64_t>& a = arrivals[ssrc];
      return a.empty() || rtc::TimeMillis() - a.back() > ms;
    };
    Run(60, /*drain=*/false);
    ASSERT_FALSE(silent_for(kSsrc + 1, 200));
    ASSERT_GT(sink_.frames().size(), 30u);
    load_.ms_per_640x360 = 900;
    // Up to 90 s of load: at the lowest frame rate each verdict of the
    // overuse detector takes its 30 frames.
    bool closed = false;
    for (int i = 0; i < 90 && !closed; ++i) {
      run_second();
      closed = silent_for(kSsrc + 1, 1000) && !silent_for(kSsrc, 500);
    }
    EXPECT_EQ(closed, custom);
    // The top layer never went to the base layer's size or below.
    for (const VideoFrame& f : sink_.frames()) ASSERT_GT(f.width(), 320);
    load_.ms_per_640x360 = 0;
    const size_t frames_loaded = sink_.frames().size();
    bool open = false;
    for (int i = 0; i < 30 && !open; ++i) {
      run_second();
      const std::vector<VideoFrame> frames = sink_.frames();
      open = !silent_for(kSsrc + 1, 200) && frames.size() > frames_loaded &&
             frames.back().width() == 640;
    }
    EXPECT_TRUE(open);
    network_->set_mangle(nullptr);
    field_trial::InitFieldTrialsFromString(nullptr);
  }
};

TEST_F(VideoStreamCpuLoadTest, CustomRulesCloseTheTopLayerAndReopenIt) { RunLoad(true); }
TEST_F(VideoStreamCpuLoadTest, StockRulesKeepTheTopLayerOpen) { RunLoad(false); }

TEST_F(VideoStreamLoopbackTest, SeiTextReachesTheReceiver) {
  Create({"H264", "H264", "1", 0, false});
  Run(3, /*drain=*/false);
  worker_->Invoke<void>(RTC_FROM_HERE, [this] {
    EXPECT_FALSE(send_->SendSEIMsg("bad", 0));
    EXPECT_TRUE(send_->SendSEIMsg("hello receiver", 2));
  });
  Run(6);
  // Repeat 2: three frames carry it.
  EXPECT_EQ(std::count(sei_.texts.begin(), sei_.texts.end(), "hello receiver"), 3);
}

// The receiver's stall rule: media arriving for half a second with nothing
// decodable asks for a key frame. A sender that falls silent (a relay waiting
// on its own input), padding or not, is no stall: the first frame after the
// silence decodes and no key frame is asked for. A packet lost for good is
// one: the key frame comes well before the frame buffer's own 3 s wait.
struct StallCase {
  const char* name;
  int pause_ms;          // the sender captures nothing this long mid-run
  bool pad_while_paused;  // and sends padding on its RTX SSRC meanwhile
  bool lose_for_good;    // one media packet mid-run never arrives, nor its resends
  bool want_key_frame_request;
};

class VideoReceiveStallTest : public VideoStreamLoopbackTest {
 protected:
  void RunStallCase(const StallCase& s) {
    Create({s.name, "VP8", "", 0, false});
    int media_seen = 0;
    std::optional<uint16_t> lost;
    network_->set_mangle([&](RtpPacketReceived* packet) {
      if (!s.lose_for_good || packet->payload_size() < 2) return true;
      if (packet->Ssrc() == kSsrc && ++media_seen == 60) lost = packet->SequenceNumber();
      if (!lost) return true;
      if (packet->Ssrc() == kSsrc) return packet->SequenceNumber() != *lost;
      const uint8_t* p = packet->payload();
      return packet->Ssrc() != kRtxSsrc || static_cast<uint16_t>(p[0] << 8 | p[1]) != *lost;
    });
    Run(25, /*drain=*/false);
    uint16_t padding_seq = 40000;
    for (int t = 0; t < s.pause_ms; t += 10) {
      clock_.AdvanceTime(10);
      worker_->Invoke<void>(RTC_FROM_HERE, [&] {
        network_->Pump();
        if (!s.pad_while_paused) return;
        RtpPacketReceived padding(&network_->map_, rtc::TimeMillis());
        padding.SetSsrc(kRtxSsrc);
        padding.SetPayloadType(kRtxPayloadType);
        padding.SetSequenceNumber(padding_seq++);
        padding.SetTimestamp(static_cast<uint32_t>(rtc::TimeMillis() * 90));
        ASSERT_TRUE(padding.SetPadding(200));
        receive_->OnRtpPacket(padding);
      });
    }
    const size_t before_resume = sink_.frames().size();
    Run(40);
    if (s.lose_for_good) {
      ASSERT_TRUE(lost);
    }
    webrtc::VideoReceiveStream::Stats stats;
    worker_->Invoke<void>(RTC_FROM_HERE, [&] { stats = receive_->GetStats(); });
    if (s.want_key_frame_request) {
      EXPECT_GT(stats.plis_sent + stats.firs_sent, 0u);
    } else {
      EXPECT_EQ(stats.plis_sent + stats.firs_sent, 0u);
    }
    // The stream goes on: most frames after the resume shown, the last
    // picture one of the last sent, no freeze near the frame buffer's wait.
    const std::vector<VideoFrame> frames = sink_.frames();
    EXPECT_GE(frames.size() - before_resume, 25u);
    const std::vector<int64_t> times = sink_.times_ms();
    int64_t longest_gap = 0;
    for (size_t i = 1; i < times.size(); ++i) longest_gap = std::max(longest_gap, times[i] - times[i - 1]);
    EXPECT_LT(longest_gap, s.pause_ms + 1000);
    int last_index = -1;
    ASSERT_FALSE(frames.empty());
    const int captured = capturer_->frames_captured();
    EXPECT_GT(BestPsnr(frames.back(), captured, &last_index), 28.0);
    EXPECT_GE(last_index, captured - 8);
  }
};

TEST_F(VideoReceiveStallTest, ASilentSenderIsNoStall) {
  RunStallCase({"SenderPauses", 800, false, false, false});
}

TEST_F(VideoReceiveStallTest, PaddingWhileSilentIsNoStall) {
  RunStallCase({"SenderPadsInPause", 800, true, false, false});
}

TEST_F(VideoReceiveStallTest, APacketLostForGoodBringsAKeyFrame) {
  RunStallCase({"LostForGood", 0, false, true, true});
}

}  // namespace
}  // namespace webrtc
