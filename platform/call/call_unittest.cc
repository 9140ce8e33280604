/*
 * Checks what a Call reports, estimates and allocates against what simulated links really did to
 * its packets. In the two-Call tests a synthetic sender's media goes through the pacer of Call A
 * and the forward link to the demultiplexer of Call B, and reports, NACKs and feedback return over
 * the backward link. A fake clock moves in small steps, and links, streams and Calls are worked on
 * the worker thread through blocking invokes. Other tests hand malformed datagrams straight to the
 * receiver, check values the Call keeps, and drive real video send streams with pushed frames,
 * skipping where none can be made.
 */
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "api/task_queue/task_queue_factory.h"
#include "api/video_codecs/builtin_video_encoder_factory.h"
#include "api/video_codecs/video_encoder_config.h"
#include "call/call_impl.h"
#include "call/test/call_link.h"
#include "call/test/switch_recorders.h"
#include "system_wrappers/include/field_trial.h"
#include "rtc_base/named_observer_registry.h"
#include "api/video/i420_buffer.h"
#include "api/media_frame_observers.h"
#include "gtest/gtest.h"
#include "modules/pacing/packet_router.h"
#include "modules/rtp_rtcp/include/rtp_extension_uris.h"
#include "modules/rtp_rtcp/source/byte_io.h"
#include "modules/rtp_rtcp/source/rtp_header_extensions.h"
#include "modules/rtp_rtcp/source/rtp_packet_received.h"
#include "modules/rtp_rtcp/source/rtp_rtcp_impl.h"
#include "modules/rtp_rtcp/source/rtx_packet.h"
#include "modules/video_coding/receive/nack_module.h"
#include "rtc_base/fake_clock.h"
#include "rtc_base/synchronization/mutex.h"
#include "rtc_base/thread.h"
#include "rtc_base/time_utils.h"
#include "test/network/simulated_packet_pipe.h"

namespace webrtc {
namespace {

constexpr uint32_t kMediaSsrc = 0x1000;
constexpr uint32_t kRtxSsrc = 0x1001;
constexpr uint32_t kReceiverSsrc = 0x2000;
constexpr uint8_t kPayloadType = 96;
constexpr uint8_t kRtxPayloadType = 97;
// The sender writes extensions under these ids and the receiver reads them under the same ids, so
// both sides must use these constants. The receiver registers both even when transport_cc is off;
// the packets then simply lack the second.
constexpr int kAbsSendTimeId = 3;
constexpr int kTransportSeqId = 5;
// Size of the whole RTP packet, headers included. The sender gives the payload what the headers
// leave, so that the bytes taken from its budget are the bytes in the packet.
constexpr size_t kMediaPacketSize = 1000;
constexpr int kClockRate = 90000;

// The forward or backward wire. Remembers what happened to each media
// packet, for comparison with what the reports say.
class Link : public test::CallLink {
 public:
  using CallLink::CallLink;

  struct Arrival {
    uint16_t seq;
    uint32_t timestamp;
    int64_t arrival_ms;
  };
  // Worker thread.
  const std::vector<Arrival>& media_arrivals() const { return media_arrivals_; }
  // Asks for the media SSRC alone, so resends on the RTX SSRC do not enter the loss sum.
  size_t media_sent() const { return rtp_sent(kMediaSsrc); }

 private:
  void OnRtpArrival(uint32_t ssrc, const std::vector<uint8_t>& packet,
                    int64_t arrival_us) override {
    if (ssrc == kMediaSsrc) {
      // In the fixed RTP header the sequence number is at bytes 2 and 3 and the timestamp at bytes
      // 4 to 7. Arrival is cut down to whole milliseconds, 40999 us becoming 40. Duplicates are
      // kept, since jitter is computed over each arrival in order.
      media_arrivals_.push_back(
          {ReadBe16(packet.data() + 2), ReadBe32(packet.data() + 4), arrival_us / 1000});
    }
  }

  std::vector<Arrival> media_arrivals_;
};

struct StreamOptions {
  bool transport_cc = true;
  bool rtx = true;
  // Fixed rate, or 0 to send what the allocator gives.
  int fixed_rate_bps = 0;
};

// A send stream made of the RTP module and a synthetic payload at the
// rate the Call's allocator gives it, paced by the Call.
class SyntheticSendStream : public BitrateAllocatorObserver,
                            public RtcpPacketSinkInterface,
                            public rtc::MessageHandler {
 public:
  // Must run on the worker thread, because the frame timer is posted to the current thread. The
  // module is made before the hooks are added, since DeliverRtcp uses it without a check, and the
  // first tick is posted last, when everything it touches exists.
  SyntheticSendStream(internal::CallImpl* call, Transport* transport, const StreamOptions& options)
      : call_(call), options_(options) {
    CallStreamDependencies deps = call->StreamDependencies();
    ModuleRtpRtcpImpl::Configuration config;
    config.local_media_ssrc = kMediaSsrc;
    config.remote_ssrc = kReceiverSsrc;
    // Without an RTX SSRC and payload type, resends go out on the media SSRC, which the MediaSsrc
    // recovery case relies on.
    if (options.rtx) {
      config.rtx_send_ssrc = kRtxSsrc;
      config.rtx_payload_types[kPayloadType] = kRtxPayloadType;
    }
    config.cname = "sender";
    config.rtp_clock_rate_hz = kClockRate;
    config.outgoing_transport = transport;
    config.paced_sender = deps.transport->packet_sender();
    config.packet_router = deps.transport->packet_router();
    // As the real streams do: the sent packets reach the controller
    // through its feedback observer.
    config.transport_feedback_observer = deps.transport->transport_feedback_observer();
    config.packet_history_size = 2000;
    config.process_thread = deps.worker_thread;
    config.extensions.push_back(RtpExtension(kUriAbsSendTime, kAbsSendTimeId));
    if (options.transport_cc)
      config.extensions.push_back(RtpExtension(kUriTransportSequenceNumber, kTransportSeqId));
    module_ = std::make_unique<ModuleRtpRtcpImpl>(config);
    module_->SetSendingStatus(true);
    call_->AddRtcpSink(this);
    call_->AddFeedbackRoute(transport, kMediaSsrc);
    MediaStreamAllocationConfig allocation;
    // These bounds matter to the estimate tests: the stream is expected to be given exactly the
    // Call's target, which can hold only while that target lies between 30 kbps and 2.5 Mbps. The
    // outer limits of the estimate cases are the same two numbers.
    allocation.min_bitrate_bps = 30000;
    allocation.max_bitrate_bps = 2500000;
    allocation.media_kind = MediaKind::kVideo;
    allocation.ssrcs = {kMediaSsrc};
    deps.transport->bitrate_allocator()->AddObserver(this, allocation);
    rtc::Thread::Current()->PostDelayed(RTC_FROM_HERE, kFrameIntervalMs, this);
  }
  // The pending tick, the allocator's observer entry and the RTCP hook go while module_ still
  // exists, so none of them can reach a half-destroyed stream. The Call has to be alive here, so
  // streams must be destroyed before it.
  ~SyntheticSendStream() override {
    ClearMessages();
    call_->StreamDependencies().transport->bitrate_allocator()->RemoveObserver(this);
    call_->RemoveRtcpSink(this);
  }

  // Ends new media only. The module stays up and goes on answering NACKs and sending reports,
  // which lets a test stop the stream and then run the clock on until the link has drained.
  void Stop() { stopped_ = true; }
  ModuleRtpRtcpImpl* module() { return module_.get(); }
  int64_t allocated_bps() const { return allocated_bps_; }

  // Just stores the rate; the next tick picks it up. The 0 returned says that none of the rate is
  // spent on protection.
  uint32_t OnBitrateUpdated(const BitrateAllocationUpdate& update) override {
    allocated_bps_ = update.target_bitrate_bps;
    return 0;
  }
  void DeliverRtcp(const uint8_t* packet, size_t length) override {
    module_->IncomingRtcpPacket(packet, length);
  }

 private:
  static constexpr int kFrameIntervalMs = 20;

  void OnMessage(rtc::Message*) override {
    // Posted before the early return, so the timer keeps its pace even after Stop().
    rtc::Thread::Current()->PostDelayed(RTC_FROM_HERE, kFrameIntervalMs, this);
    if (stopped_)
      return;
    const int64_t rate = options_.fixed_rate_bps > 0 ? options_.fixed_rate_bps : allocated_bps_;
    // Bits per second times milliseconds over 8000 gives bytes. At 400 kbps a tick adds 1000
    // bytes, one packet each time. At 300 kbps it adds 750, and the remainder carries over: ticks
    // send 0, 1, 1 and 1 packets, then the budget is back at 0. While the allocator gives 0,
    // nothing is sent.
    budget_bytes_ += rate * kFrameIntervalMs / 8000.0;
    const int64_t now_ms = rtc::TimeMillis();
    std::vector<std::unique_ptr<RtpPacketToSend>> packets;
    while (budget_bytes_ >= kMediaPacketSize) {
      budget_bytes_ -= kMediaPacketSize;
      auto packet = module_->RtpSender()->AllocatePacket();
      packet->SetPayloadType(kPayloadType);
      // Packets made in one tick share this timestamp and so form one frame, with the marker on
      // the last. A 20 ms tick moves it by 1800 units of the 90 kHz clock; the cast lets it wrap
      // at 32 bits as RTP timestamps do.
      packet->SetTimestamp(module_->RtpSender()->RtpTimestamp(
          static_cast<uint32_t>(now_ms * (kClockRate / 1000))));
      packet->set_capture_time_ms(now_ms);
      // Lets the packet be sent again when a NACK asks for it; the recovery tests depend on this.
      packet->set_allow_retransmission(true);
      uint8_t* payload = packet->AllocatePayload(kMediaPacketSize - packet->headers_size());
      payload[0] = static_cast<uint8_t>(frames_);
      packets.push_back(std::move(packet));
    }
    if (!packets.empty()) {
      packets.back()->SetMarker(true);
      module_->SendToNetwork(std::move(packets));
    }
    ++frames_;
  }

  internal::CallImpl* const call_;
  const StreamOptions options_;
  std::unique_ptr<ModuleRtpRtcpImpl> module_;
  int64_t allocated_bps_ = 0;
  double budget_bytes_ = 0;
  int frames_ = 0;
  bool stopped_ = false;
};

// A receive stream: statistics and reports by the RTP module, losses
// asked for again by the NACK module, RTX unwrapped.
class SyntheticReceiveStream : public RtpPacketSinkInterface,
                               public RtcpPacketSinkInterface,
                               public NackSender,
                               public KeyFrameRequestSender,
                               public rtc::MessageHandler {
 public:
  // Media and RTX SSRCs are both registered with this one sink, and OnRtpPacket tells them apart.
  // With nack false there is no NACK module and no timer is posted, which is why OnMessage may use
  // nack_ unchecked. Must run on the worker thread, like the sender's constructor.
  SyntheticReceiveStream(internal::CallImpl* call, Transport* transport, bool nack)
      : call_(call), statistics_(ReceiveStatistics::Create()) {
    CallStreamDependencies deps = call->StreamDependencies();
    ModuleRtpRtcpImpl::Configuration config;
    config.local_media_ssrc = kReceiverSsrc;
    config.remote_ssrc = kMediaSsrc;
    config.cname = "receiver";
    config.outgoing_transport = transport;
    config.receive_statistics = statistics_.get();
    config.process_thread = deps.worker_thread;
    module_ = std::make_unique<ModuleRtpRtcpImpl>(config);
    RtpHeaderExtensionMap extensions;
    extensions.RegisterByUri(kAbsSendTimeId, kUriAbsSendTime);
    extensions.RegisterByUri(kTransportSeqId, kUriTransportSequenceNumber);
    media_receiver_ = deps.receive_controller->CreateReceiver(kMediaSsrc, this, extensions);
    rtx_receiver_ = deps.receive_controller->CreateReceiver(kRtxSsrc, this, extensions);
    call_->AddRtcpSink(this);
    call_->AddFeedbackRoute(transport, kReceiverSsrc);
    if (nack) {
      nack_ = std::make_unique<NackModule>(this, this, 0);
      rtc::Thread::Current()->PostDelayed(RTC_FROM_HERE, NackModule::kProcessIntervalMs, this);
    }
  }
  ~SyntheticReceiveStream() override {
    ClearMessages();
    call_->RemoveRtcpSink(this);
  }

  void OnRtpPacket(const RtpPacketReceived& packet) override {
    if (packet.Ssrc() == kRtxSsrc) {
      RtpPacketReceived media;
      // Unwrapping gives back the original packet with the media SSRC, sequence number and payload
      // type. An RTX packet it refuses is dropped here and reaches neither the statistics nor the
      // NACK module.
      if (!UnwrapRtxPacket(packet, {{kRtxPayloadType, kPayloadType}}, kMediaSsrc, &media))
        return;
      // Carried over by hand, so that the statistics see when the RTX packet came off the wire.
      media.set_arrival_time_ms(packet.arrival_time_ms());
      OnMedia(media, true);
      return;
    }
    OnMedia(packet, false);
  }
  void DeliverRtcp(const uint8_t* packet, size_t length) override {
    module_->IncomingRtcpPacket(packet, length);
  }
  void SendNack(const std::vector<uint16_t>& seqs, bool) override { module_->SendNack(seqs); }
  void RequestKeyFrame() override { module_->RequestKeyFrame(); }

  ModuleRtpRtcpImpl* module() { return module_.get(); }
  const StreamStatistician* statistician() const {
    return statistics_->GetStatistician(kMediaSsrc);
  }
  const std::set<int64_t>& received() const { return received_; }
  size_t recovered() const { return recovered_; }

 private:
  // Both paths end here. The recovered flag is true just for packets unwrapped from RTX; a resend
  // on the media SSRC comes in as false, since nothing in the packet marks it as one.
  void OnMedia(const RtpPacketReceived& packet, bool recovered) {
    statistics_->OnRtpPacket(packet, kClockRate, recovered);
    // Unwrapping turns the 16-bit number into a 64-bit one, so 0 after 65535 becomes 65536 and the
    // set stays in sending order. A duplicate adds nothing, so the size of the set is the number
    // of distinct packets.
    received_.insert(unwrapper_.Unwrap(packet.SequenceNumber()));
    if (recovered)
      ++recovered_;
    // The synthetic payload has no frame types, so each packet is passed as part of a key frame.
    if (nack_)
      nack_->OnReceivedPacket(packet.SequenceNumber(), /*is_keyframe=*/true, recovered);
  }
  void OnMessage(rtc::Message*) override {
    nack_->Process();
    rtc::Thread::Current()->PostDelayed(RTC_FROM_HERE, NackModule::kProcessIntervalMs, this);
  }

  internal::CallImpl* const call_;
  // Declared before module_, which holds a raw pointer to it, so it is destroyed after the module.
  // The two registrations come later still and go before the module their packets lead to.
  std::unique_ptr<ReceiveStatistics> statistics_;
  std::unique_ptr<ModuleRtpRtcpImpl> module_;
  std::unique_ptr<RtpStreamReceiverInterface> media_receiver_;
  std::unique_ptr<RtpStreamReceiverInterface> rtx_receiver_;
  std::unique_ptr<NackModule> nack_;
  SeqNumUnwrapper<16> unwrapper_;
  std::set<int64_t> received_;
  size_t recovered_ = 0;
};

// A capacity of 0 means an unlimited link, and the queue limit is then 0, also unlimited. A
// limited link holds at most 60 packets: at 1000 bytes each and 600 kbps that is 480000 bits, or
// 800 ms of queue, enough for a delay-based estimate to see it grow before packets are dropped.
BuiltInNetworkBehaviorConfig LinkConfig(int delay_ms, int loss_percent, int capacity_kbps = 0,
                                        int jitter_ms = 0) {
  BuiltInNetworkBehaviorConfig config;
  config.queue_delay_ms = delay_ms;
  config.loss_percent = loss_percent;
  config.link_capacity_kbps = capacity_kbps;
  config.delay_standard_deviation_ms = jitter_ms;
  config.queue_length_packets = capacity_kbps > 0 ? 60 : 0;
  return config;
}

// Two Calls on one worker thread, A sending to B, each direction through
// its own simulated link.
class TwoCallsTest : public ::testing::Test {
 protected:
  TwoCallsTest() : worker_(rtc::Thread::Create()), factory_(CreateDefaultTaskQueueFactory()) {
    worker_->Start();
  }
  // Runs on the worker because streams and Calls belong to it. Streams go first, as their
  // destructors unhook them from their Calls. The links are left to the members' own destruction,
  // since streams and Calls still point to them until then.
  ~TwoCallsTest() override {
    worker_->Invoke<void>(RTC_FROM_HERE, [&] {
      receive_.reset();
      send_.reset();
      call_a_.reset();
      call_b_.reset();
    });
    worker_->Stop();
  }

  void Make(const BuiltInNetworkBehaviorConfig& forward, const StreamOptions& options, bool nack,
            const BitrateConstraints& constraints = BitrateConstraints()) {
    forward_ = std::make_unique<Link>(forward, 11);
    // The way back shares the delay but has no loss, jitter or rate limit, so reports, NACKs and
    // feedback get through and a test's result depends on the forward link alone.
    backward_ = std::make_unique<Link>(LinkConfig(forward.queue_delay_ms, 0), 12);
    worker_->Invoke<void>(RTC_FROM_HERE, [&] {
      Call::Config config;
      config.task_queue_factory = factory_.get();
      config.bitrate_config = constraints;
      call_a_ = std::make_unique<internal::CallImpl>(config);
      call_b_ = std::make_unique<internal::CallImpl>(config);
      // Destinations are set before the streams exist, so even the first packet or report has a
      // receiver.
      forward_->SetDestination(call_b_.get());
      backward_->SetDestination(call_a_.get());
      send_ = std::make_unique<SyntheticSendStream>(call_a_.get(), forward_.get(), options);
      receive_ = std::make_unique<SyntheticReceiveStream>(call_b_.get(), backward_.get(), nack);
    });
  }

  // Each step moves the clock, then hands over what is due in both directions, waiting for the
  // worker to finish. The step is thus also the grain of arrival times: a packet due at 41 ms may
  // be delivered at 45. A time that is no multiple of the step is rounded up, so 12 ms in steps of
  // 5 runs 15.
  void Run(int ms, int step_ms = 5) {
    for (int t = 0; t < ms; t += step_ms) {
      clock_.AdvanceTime(step_ms);
      worker_->Invoke<void>(RTC_FROM_HERE, [&] {
        forward_->Deliver();
        backward_->Deliver();
      });
    }
  }

  template <typename T, typename F>
  T OnWorker(F&& f) {
    // Blocks until the functor has run, so callers may capture locals by reference.
    return worker_->Invoke<T>(RTC_FROM_HERE, std::forward<F>(f));
  }

  // Declared first, so it is in place before the worker thread is made and outlives everything
  // that reads the time.
  rtc::ScopedFakeClock clock_;
  std::unique_ptr<rtc::Thread> worker_;
  std::unique_ptr<TaskQueueFactory> factory_;
  std::unique_ptr<Link> forward_;
  std::unique_ptr<Link> backward_;
  std::unique_ptr<internal::CallImpl> call_a_;
  std::unique_ptr<internal::CallImpl> call_b_;
  std::unique_ptr<SyntheticSendStream> send_;
  std::unique_ptr<SyntheticReceiveStream> receive_;
};

struct RecoveryCase {
  const char* name;
  bool rtx;
  int loss_percent;
};

class CallRecoveryTest : public TwoCallsTest, public ::testing::WithParamInterface<RecoveryCase> {};

TEST_P(CallRecoveryTest, NackRecoversLosses) {
  StreamOptions options;
  options.rtx = GetParam().rtx;
  options.fixed_rate_bps = 400000;
  Make(LinkConfig(30, GetParam().loss_percent), options, /*nack=*/true);
  // At 400 kbps one packet leaves per 20 ms tick, about 250 in five seconds, so even 5 percent
  // loss gives the NACK module a dozen or so to ask for. The two seconds after Stop() leave time
  // for repeated requests when a resend is itself lost.
  Run(5000);
  OnWorker<void>([&] { send_->Stop(); });
  Run(2000);

  OnWorker<void>([&] {
    const std::set<int64_t>& received = receive_->received();
    ASSERT_FALSE(received.empty());
    // The span from the first to the last number received, both included: 10 to 259 gives 250. If
    // as many distinct packets arrived, there is no gap left. Losses before the first or after the
    // last arrival lie outside the span and do not fail the test. The check above guards the
    // dereferences, since an empty set has no first element.
    const int64_t expected = *received.rbegin() - *received.begin() + 1;
    EXPECT_EQ(static_cast<int64_t>(received.size()), expected);
    ModuleRtpRtcpImpl::Stats stats = send_->module()->GetStats();
    EXPECT_GT(stats.nack_packets_received, 0u);
    EXPECT_GT(stats.retransmitted.packets, 0u);
    // Resends on the media SSRC look like any other packet at the receiver.
    if (GetParam().rtx)
      EXPECT_GT(receive_->recovered(), 0u);
    else
      EXPECT_EQ(receive_->recovered(), 0u);
  });
}

INSTANTIATE_TEST_SUITE_P(Modes, CallRecoveryTest,
                         ::testing::Values(RecoveryCase{"Rtx", true, 5},
                                           RecoveryCase{"MediaSsrc", false, 5},
                                           RecoveryCase{"RtxHeavyLoss", true, 15}),
                         [](const ::testing::TestParamInfo<RecoveryCase>& info) {
                           return std::string(info.param.name);
                         });

// RFC 3550 A.8 over what actually arrived, in arrival order.
double GroundTruthJitter(const std::vector<Link::Arrival>& arrivals) {
  double jitter = 0;
  for (size_t i = 1; i < arrivals.size(); ++i) {
    // D is the gap in arrival minus the gap in timestamps, both in 90 kHz units. Packets sent 20
    // ms apart that arrive 23 ms apart give 2070 - 1800 = 270, which moves a jitter of 0 to 270 /
    // 16 = 16.875. The signed cast keeps the timestamp gap right across a 32-bit wrap and for
    // packets out of order.
    int64_t d = (arrivals[i].arrival_ms - arrivals[i - 1].arrival_ms) * (kClockRate / 1000) -
                static_cast<int32_t>(arrivals[i].timestamp - arrivals[i - 1].timestamp);
    jitter += (std::abs(static_cast<double>(d)) - jitter) / 16.0;
  }
  return jitter;
}

TEST_F(TwoCallsTest, ReportsMatchTheLink) {
  StreamOptions options;
  options.fixed_rate_bps = 300000;
  // NACK stays off, so a lost packet stays lost and the receiver's loss count can be compared with
  // the link's. The 3 ms deviation gives the jitter something to measure.
  Make(LinkConfig(40, 5, 0, 3), options, /*nack=*/false);
  Run(8000);
  OnWorker<void>([&] { send_->Stop(); });
  // Media has stopped, so these seconds let the last packets arrive and a report written after
  // them travel back. Otherwise the sender's last block could lag behind the receiver's own
  // statistics.
  Run(3000);

  OnWorker<void>([&] {
    // Ground truth: sequence numbers that never arrived.
    std::set<uint16_t> arrived;
    for (const Link::Arrival& a : forward_->media_arrivals())
      arrived.insert(a.seq);
    // The eight seconds at 300 kbps make about 300 packets, far fewer than 65536, so raw 16-bit
    // numbers cannot collide in the set.
    ASSERT_GT(arrived.size(), 100u);
    const int64_t sent = static_cast<int64_t>(forward_->media_sent());
    const int64_t lost_truth = sent - static_cast<int64_t>(arrived.size());
    ASSERT_GT(lost_truth, 0);

    // What the receiver measured, and what its last report told the sender.
    RtpReceiveStats stats = receive_->statistician()->GetStats();
    std::optional<ReceivedReportBlock> block = send_->module()->GetStats().last_report_block;
    ASSERT_TRUE(block.has_value());
    // A loss after the last packet that arrived cannot be known.
    EXPECT_LE(stats.cumulative_lost, lost_truth);
    // Leaves room for two losses at the very end. With 300 sent and 285 arrived the truth is 15,
    // and 13 to 15 is accepted.
    EXPECT_GE(stats.cumulative_lost, lost_truth - 2);
    EXPECT_EQ(block->block.cumulative_lost(), stats.cumulative_lost);

    const double jitter_truth = GroundTruthJitter(forward_->media_arrivals());
    EXPECT_GT(jitter_truth, 0);
    // The module keeps its own running value in whole units and at its own grain of time, so an
    // exact match is not asked for. A truth of 200 allows 150 to 250.
    EXPECT_NEAR(static_cast<double>(block->block.jitter()), jitter_truth, jitter_truth * 0.2 + 10);

    // RTT: both directions take 40 ms plus jitter. The receiving Call has
    // no send stream to learn it from.
    ASSERT_TRUE(block->rtt_ms.has_value());
    EXPECT_GE(*block->rtt_ms, 75);
    EXPECT_LE(*block->rtt_ms, 110);
    std::optional<int64_t> transport_rtt = call_a_->transport_controller()->GetRttMs();
    ASSERT_TRUE(transport_rtt.has_value());
    EXPECT_GE(*transport_rtt, 75);
    EXPECT_LE(*transport_rtt, 110);
    EXPECT_EQ(call_a_->GetStats().rtt_ms, *transport_rtt);
    EXPECT_FALSE(call_b_->transport_controller()->GetRttMs().has_value());
  });
}

// The two limits bound the Call's send estimate after 30 seconds. With transport_cc the sender
// estimates from per-packet feedback; without it the extension is left out and the receiver's
// estimate comes back as REMB, so each mode has its own counters to check.
struct EstimateCase {
  const char* name;
  bool transport_cc;
  int capacity_kbps;
  int loss_percent;
  int64_t min_bps;
  int64_t max_bps;
};

class CallEstimateTest : public TwoCallsTest, public ::testing::WithParamInterface<EstimateCase> {};

TEST_P(CallEstimateTest, EstimateFollowsTheLink) {
  const EstimateCase& c = GetParam();
  StreamOptions options;
  options.transport_cc = c.transport_cc;
  // With neither RTX nor NACK the link carries new media alone, so resends do not disturb the
  // estimate.
  options.rtx = false;
  Make(LinkConfig(20, c.loss_percent, c.capacity_kbps), options, /*nack=*/false);
  Run(30000, 10);
  OnWorker<void>([&] {
    const int64_t target = call_a_->GetStats().send_bandwidth_bps;
    EXPECT_GE(target, c.min_bps);
    EXPECT_LE(target, c.max_bps);
    // One stream shares with nobody, so it should be given the whole target.
    EXPECT_EQ(send_->allocated_bps(), target);
    if (c.transport_cc) {
      RtpTransportControllerSend::Stats stats = call_a_->transport_controller()->GetStats();
      EXPECT_GT(stats.feedback_packets, 100u);
      // Feedback was matched with what was sent: the acknowledged rate is
      // known and no more than the link carries.
      ASSERT_TRUE(stats.acknowledged_bitrate_bps.has_value());
      // A loose floor, half of the least target accepted: 125 kbps for the rate-limited case. The
      // ceiling below is the link's rate plus a tenth, 660 kbps for 600, because the rate is
      // measured over short windows and may briefly read high.
      EXPECT_GT(*stats.acknowledged_bitrate_bps, c.min_bps / 2);
      if (c.capacity_kbps > 0) {
        EXPECT_LE(*stats.acknowledged_bitrate_bps, c.capacity_kbps * 1000 * 11 / 10);
      }
      ASSERT_TRUE(stats.delay_based_bitrate_bps.has_value());
      EXPECT_GT(call_b_->receive_side_controller()->feedback_packets_sent(), 100u);
    } else {
      EXPECT_GT(call_b_->GetStats().recv_bandwidth_bps, 0);
      EXPECT_GT(call_a_->transport_controller()->GetStats().remb_packets, 0u);
    }
  });
}

INSTANTIATE_TEST_SUITE_P(
    Links, CallEstimateTest,
    ::testing::Values(
        // Converges under the rate limit and stays near it.
        EstimateCase{"RateLimitTransportCc", true, 600, 0, 250000, 720000},
        EstimateCase{"RateLimitRemb", false, 600, 0, 150000, 800000},
        // Climbs well above the start on a clean open link.
        EstimateCase{"OpenLink", true, 0, 0, 600000, 2500000},
        // Backs off below the start (300 kbps) on heavy loss.
        EstimateCase{"HeavyLoss", true, 0, 20, 30000, 250000}),
    [](const ::testing::TestParamInfo<EstimateCase>& info) { return std::string(info.param.name); });

TEST_F(TwoCallsTest, BitrateConstraintsBoundTheEstimate) {
  StreamOptions options;
  BitrateConstraints constraints;
  // Deliberately above the maximum, so the first check can tell whether the start rate itself is
  // held to the ceiling.
  constraints.start_bitrate_bps = 1000000;
  constraints.max_bitrate_bps = 400000;
  Make(LinkConfig(20, 0), options, false, constraints);
  // The start is clamped to the ceiling.
  Run(100);
  EXPECT_LE(OnWorker<int>([&] { return call_a_->GetStats().send_bandwidth_bps; }), 400000);
  Run(10000, 10);
  EXPECT_LE(OnWorker<int>([&] { return call_a_->GetStats().send_bandwidth_bps; }), 400000);
  // Lowered during the call: the estimate follows at once.
  OnWorker<void>([&] {
    BitrateConstraints lower;
    lower.max_bitrate_bps = 150000;
    call_a_->SetBitrateConstraints(lower);
  });
  // Short on purpose: the new ceiling has to cut the estimate directly, without waiting for it to
  // drift down. The stream's own allocation is checked as well, since it must follow the estimate.
  Run(100);
  EXPECT_LE(OnWorker<int>([&] { return call_a_->GetStats().send_bandwidth_bps; }), 150000);
  EXPECT_LE(OnWorker<int64_t>([&] { return send_->allocated_bps(); }), 150000);
  // A floor above the ceiling is not a contradiction the Call keeps.
  OnWorker<void>([&] {
    BitrateConstraints odd;
    odd.min_bitrate_bps = 500000;
    odd.max_bitrate_bps = 100000;
    call_a_->SetBitrateConstraints(odd);
  });
  Run(100);
  // The floor wins over the ceiling. An exact match can be asked for because no room is left
  // between the two bounds.
  EXPECT_EQ(OnWorker<int>([&] { return call_a_->GetStats().send_bandwidth_bps; }), 500000);
}

TEST_F(TwoCallsTest, NetworkDownStopsTheStreams) {
  StreamOptions options;
  Make(LinkConfig(10, 0), options, false);
  Run(200);
  EXPECT_GT(OnWorker<int64_t>([&] { return send_->allocated_bps(); }), 0);
  OnWorker<void>([&] {
    call_a_->SignalChannelNetworkState(cricket::MEDIA_TYPE_AUDIO, NetworkState::kNetworkDown);
    call_a_->SignalChannelNetworkState(cricket::MEDIA_TYPE_VIDEO, NetworkState::kNetworkDown);
  });
  Run(200);
  EXPECT_EQ(OnWorker<int64_t>([&] { return send_->allocated_bps(); }), 0);
  OnWorker<void>([&] {
    // Audio stays down. One medium being up is enough for the stream to get its rate back.
    call_a_->SignalChannelNetworkState(cricket::MEDIA_TYPE_VIDEO, NetworkState::kNetworkUp);
  });
  Run(200);
  EXPECT_GT(OnWorker<int64_t>([&] { return send_->allocated_bps(); }), 0);
}

// --- Bad input at the Call's receiver ---------------------------------------

struct BadDatagram {
  const char* name;
  std::vector<uint8_t> bytes;
  PacketReceiver::DeliveryStatus status;
  // Points to the counter that has to grow by one, so one test body serves malformed RTP, unknown
  // SSRCs and malformed RTCP alike.
  uint64_t Call::Stats::*counter;
};

class CallReceiverBadInputTest : public TwoCallsTest,
                                 public ::testing::WithParamInterface<BadDatagram> {};

TEST_P(CallReceiverBadInputTest, IsDroppedAndCounted) {
  StreamOptions options;
  Make(LinkConfig(10, 0), options, false);
  const BadDatagram& bad = GetParam();
  // Handed straight to the receiver, past the link, so the status can be read. Before, delivery
  // and after share one invoke, so no other datagram can move the counter in between.
  OnWorker<void>([&] {
    Call::Stats before = call_b_->GetStats();
    EXPECT_EQ(call_b_->Receiver()->DeliverPacket(
                  cricket::MEDIA_TYPE_VIDEO,
                  rtc::CopyOnWriteBuffer(bad.bytes.data(), bad.bytes.size()), -1),
              bad.status);
    Call::Stats after = call_b_->GetStats();
    EXPECT_EQ(after.*bad.counter, before.*bad.counter + 1);
  });
  // Media still flows afterwards.
  Run(500);
  EXPECT_GT(OnWorker<size_t>([&] { return receive_->received().size(); }), 0u);
}

// A bare 12-byte RTP header with its SSRC written at byte 8. The first byte is left to the caller
// because it holds the version, the extension bit and the CSRC count: 0x80 is a plain version 2
// header, and 0x8F claims 15 CSRCs, 60 bytes that do not follow.
std::vector<uint8_t> RtpHeader(uint8_t first_byte, uint32_t ssrc) {
  std::vector<uint8_t> bytes = {first_byte, kPayloadType, 0, 1, 0, 0, 0, 9, 0, 0, 0, 0};
  WriteBe32(bytes.data() + 8, ssrc);
  return bytes;
}

std::vector<uint8_t> With(std::vector<uint8_t> bytes, std::vector<uint8_t> tail) {
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

// The length cases claim more than they hold. An extension length of 9 words needs 36 bytes where
// 4 follow. An RTCP length of 7 means (7 + 1) * 4 = 32 bytes where there are 8. In the trailing
// case the length of 1 accounts for 8 of 10 bytes, and the 2 left over are too short for another
// RTCP header.
INSTANTIATE_TEST_SUITE_P(
    Cases, CallReceiverBadInputTest,
    ::testing::Values(
        BadDatagram{"RtpTooShort", {0x80, 96, 0, 1, 0}, PacketReceiver::DELIVERY_PACKET_ERROR,
                    &Call::Stats::rtp_packets_malformed},
        BadDatagram{"RtpBadVersion", RtpHeader(0x40, kMediaSsrc),
                    PacketReceiver::DELIVERY_PACKET_ERROR, &Call::Stats::rtp_packets_malformed},
        BadDatagram{"RtpCsrcPastEnd", RtpHeader(0x8F, kMediaSsrc),
                    PacketReceiver::DELIVERY_PACKET_ERROR, &Call::Stats::rtp_packets_malformed},
        BadDatagram{"RtpExtensionPastEnd",
                    With(RtpHeader(0x90, kMediaSsrc), {0xBE, 0xDE, 0x00, 0x09, 0x50, 0, 0, 0}),
                    PacketReceiver::DELIVERY_PACKET_ERROR, &Call::Stats::rtp_packets_malformed},
        BadDatagram{"RtpUnknownSsrc", With(RtpHeader(0x80, 0xDEAD), {1, 2, 3}),
                    PacketReceiver::DELIVERY_UNKNOWN_SSRC, &Call::Stats::rtp_packets_unknown_ssrc},
        BadDatagram{"RtcpTruncated", {0x80, 201, 0x00}, PacketReceiver::DELIVERY_PACKET_ERROR,
                    &Call::Stats::rtcp_packets_malformed},
        BadDatagram{"RtcpLengthPastEnd", {0x80, 201, 0x00, 0x07, 0, 0, 0, 1},
                    PacketReceiver::DELIVERY_PACKET_ERROR, &Call::Stats::rtcp_packets_malformed},
        BadDatagram{"RtcpBadVersion", {0x40, 201, 0x00, 0x01, 0, 0, 0, 1},
                    PacketReceiver::DELIVERY_PACKET_ERROR, &Call::Stats::rtcp_packets_malformed},
        BadDatagram{"RtcpTrailingBytes", {0x80, 201, 0x00, 0x01, 0, 0, 0, 1, 0x80, 0xC9},
                    PacketReceiver::DELIVERY_PACKET_ERROR, &Call::Stats::rtcp_packets_malformed}),
    [](const ::testing::TestParamInfo<BadDatagram>& info) { return std::string(info.param.name); });

// --- Values the Call keeps ----------------------------------------------------

TEST(CallAddedOperationsTest, KeepsValuesForStreamsMadeLater) {
  std::unique_ptr<rtc::Thread> worker = rtc::Thread::Create();
  worker->Start();
  std::unique_ptr<TaskQueueFactory> factory = CreateDefaultTaskQueueFactory();
  // The Call is a local of this functor, so it is made, used and destroyed on the worker thread,
  // as it has to be.
  worker->Invoke<void>(RTC_FROM_HERE, [&] {
    Call::Config config;
    config.task_queue_factory = factory.get();
    internal::CallImpl call(config);
    // Nothing to send on: nothing reported as sent.
    EXPECT_FALSE(call.SendSEIMsg("hello", 3));
    EXPECT_FALSE(call.SendSEIMsg("hello", 0));
    EXPECT_FALSE(call.SendSEIMsg(nullptr, 3));
    BitrateAllocator* allocator = call.transport_controller()->bitrate_allocator();
    // The flag reaches the allocator inverted: when the user controls adaptation, the allocator
    // may not close video by itself.
    call.SetUserControlAdaption(false);
    EXPECT_TRUE(allocator->video_can_be_closed());
    call.SetUserControlAdaption(true);
    EXPECT_FALSE(allocator->video_can_be_closed());
    call.SetVideoEncoderRotation(90);
    call.SetVideoEncoderMirror(1);
    call.SetUserEnableSvc(true);
    EXPECT_EQ(call.video_encoder_rotation(), 90);
    EXPECT_EQ(call.video_encoder_mirror(), 1);
    EXPECT_TRUE(call.user_enable_svc());
    // Without a camera stream the remote expectation is not taken.
    call.UpdateRemoteExpectBitrate(500000);
    EXPECT_EQ(call.transport_controller()->bitrate_allocator()->remote_expected_bitrate_bps(), 0);
    call.SetStreamRole(true);
    EXPECT_TRUE(call.transport_controller()->bitrate_allocator()->stream_role());
    CustomEncodedDataDependencies deps;
    call.SetCustomEncodedDataDependencies(deps);
    EXPECT_EQ(call.custom_encoded_data().video_send, nullptr);
  });
  worker->Stop();
}

// Reports each packet as sent and drops it, so streams behave as on a working network without
// needing a peer.
class NullTransport : public Transport {
 public:
  bool SendRtp(const uint8_t*, size_t, const PacketOptions&) override { return true; }
  bool SendRtcp(const uint8_t*, size_t) override { return true; }
};

// With the real video send streams (when this build has them): which
// streams the added operations reach, and what they report.
TEST(CallAddedOperationsTest, ReachTheVideoSendStreams) {
  std::unique_ptr<rtc::Thread> worker = rtc::Thread::Create();
  worker->Start();
  std::unique_ptr<TaskQueueFactory> factory = CreateDefaultTaskQueueFactory();
  std::unique_ptr<VideoEncoderFactory> encoders = CreateBuiltinVideoEncoderFactory();
  NullTransport transport;
  // Says whether a stream could be made. The skip has to happen in the test body, since leaving
  // this functor early does not end the test.
  bool have_streams = worker->Invoke<bool>(RTC_FROM_HERE, [&] {
    Call::Config config;
    config.task_queue_factory = factory.get();
    internal::CallImpl call(config);
    auto make = [&](uint32_t ssrc, VideoEncoderConfig::ContentType type, int stream_type = 0) {
      VideoSendStream::Config send(&transport);
      send.rtp.ssrcs = {ssrc};
      send.rtp.payload_name = "VP8";
      send.rtp.payload_type = 96;
      send.encoder_settings.encoder_factory = encoders.get();
      VideoEncoderConfig encoder;
      encoder.codec_type = kVideoCodecVP8;
      encoder.video_format = SdpVideoFormat("VP8");
      encoder.number_of_streams = 1;
      encoder.simulcast_layers.resize(1);
      encoder.max_bitrate_bps = 800000;
      encoder.content_type = type;
      encoder.stream_type = stream_type;
      return call.CreateVideoSendStream(std::move(send), encoder);
    };
    BitrateAllocator* allocator = call.transport_controller()->bitrate_allocator();
    EXPECT_TRUE(allocator->video_can_be_closed());
    VideoSendStream* screen = make(0x100, VideoEncoderConfig::ContentType::kScreen, 1);
    if (screen == nullptr)
      return false;
    // The screen stream's type reached the allocator: no closing from now on.
    EXPECT_FALSE(allocator->video_can_be_closed());
    // A screen alone does not take the remote expectation.
    call.UpdateRemoteExpectBitrate(500000);
    EXPECT_EQ(allocator->remote_expected_bitrate_bps(), 0);
    EXPECT_TRUE(call.SendSEIMsg("hello", 3));
    // Beyond what a stream takes: refused, not reported as sent.
    EXPECT_FALSE(call.SendSEIMsg("hello", kMaxSeiRepeatCount + 1));
    EXPECT_FALSE(call.SendSEIMsg("hello", 0));
    VideoSendStream* camera = make(0x200, VideoEncoderConfig::ContentType::kRealtimeVideo);
    EXPECT_NE(camera, nullptr);
    // The same call was ignored a few lines up; now that a camera stream exists beside the screen,
    // the value is taken.
    call.UpdateRemoteExpectBitrate(500000);
    EXPECT_EQ(allocator->remote_expected_bitrate_bps(), 500000);
    call.EnableVideoEncoder(false, 1);
    call.RequestKeyframe();
    // The test gives both streams back before the Call goes out of scope at the end of the
    // functor, and the SEI check below needs them gone first.
    call.DestroyVideoSendStream(screen);
    call.DestroyVideoSendStream(camera);
    // Gone: nothing takes SEI any more.
    EXPECT_FALSE(call.SendSEIMsg("hello", 3));
    return true;
  });
  worker->Stop();
  if (!have_streams)
    GTEST_SKIP() << "this build has no video send streams";
}

// A camera of fixed size whose frames the test pushes.
class PushSource : public rtc::VideoSourceInterface<VideoFrame> {
 public:
  // One black buffer serves for each frame, so frames differ in their timestamp alone.
  PushSource(int width, int height) : buffer_(I420Buffer::Create(width, height)) {
    I420Buffer::SetBlack(buffer_.get());
  }
  void AddOrUpdateSink(rtc::VideoSinkInterface<VideoFrame>* sink,
                       const rtc::VideoSinkWants&) override {
    MutexLock lock(&mutex_);
    sink_ = sink;
  }
  void RemoveSink(rtc::VideoSinkInterface<VideoFrame>* sink) override {
    MutexLock lock(&mutex_);
    // A sink that is no longer the current one is ignored, so a late removal cannot detach its
    // successor.
    if (sink_ == sink) sink_ = nullptr;
  }
  void Push() {
    // The lock is held through OnFrame, so once RemoveSink has returned, no frame can still be on
    // its way to that sink. In exchange, a sink must not add or remove itself from within OnFrame,
    // as the mutex is not recursive. A push with no sink attached is lost.
    MutexLock lock(&mutex_);
    if (sink_)
      sink_->OnFrame(VideoFrame::Builder()
                         .set_video_frame_buffer(buffer_)
                         .set_timestamp_us(rtc::TimeMicros())
                         .build());
  }

 private:
  Mutex mutex_;
  rtc::scoped_refptr<I420Buffer> buffer_;
  rtc::VideoSinkInterface<VideoFrame>* sink_ = nullptr;
};

// One send stream of a Call on the custom adaptation rules, on the fake clock;
// the test pushes the frames and sets the estimate the allocator sees.
class CustomRulesSendStreamTest : public ::testing::Test {
 protected:
  CustomRulesSendStreamTest() {
    // Set before any Call or stream of the fixture is made, since they may read it when
    // constructed. Trials are global to the process, so the destructor clears them for the tests
    // that follow.
    field_trial::InitFieldTrialsFromString("Zelk-CustomizeVideoAdaption/Enabled/");
    clock_.AdvanceTime(1000);
    worker_ = rtc::Thread::Create();
    worker_->Start();
    factory_ = CreateDefaultTaskQueueFactory();
    encoders_ = CreateBuiltinVideoEncoderFactory();
  }
  ~CustomRulesSendStreamTest() override {
    worker_->Invoke<void>(RTC_FROM_HERE, [&] {
      if (stream_ != nullptr) {
        // Detaches the source before the stream is destroyed, so source_ keeps no pointer to a
        // sink that is gone. The stream then goes before its Call.
        stream_->SetSource(nullptr, DegradationPreference::DISABLED);
        call_->DestroyVideoSendStream(stream_);
      }
      call_.reset();
    });
    worker_->Stop();
    field_trial::InitFieldTrialsFromString(nullptr);
  }

  // The switches told for `ssrc`, kept until the stream is gone.
  test::RecordingVideoSwitch& WatchSwitch(uint32_t ssrc) {
    video_switch_ = std::make_unique<test::RecordingVideoSwitch>(ssrc);
    return *video_switch_;
  }

  // VP8 camera layers on `ssrcs` (rids "l0", "l1", ... with more than one) fed
  // width x height frames; false when this build has no video send streams.
  bool StartStream(std::vector<uint32_t> ssrcs, int width, int height,
                   int max_bitrate_bps = -1) {
    // Kept as a member because the stream holds a raw pointer to it until the destructor detaches
    // it.
    source_ = std::make_unique<PushSource>(width, height);
    worker_->Invoke<void>(RTC_FROM_HERE, [&] {
      Call::Config config;
      config.task_queue_factory = factory_.get();
      call_ = std::make_unique<internal::CallImpl>(config);
      VideoSendStream::Config send(&transport_);
      send.rtp.ssrcs = ssrcs;
      send.rtp.payload_name = "VP8";
      send.rtp.payload_type = 96;
      send.encoder_settings.encoder_factory = encoders_.get();
      VideoEncoderConfig encoder;
      encoder.codec_type = kVideoCodecVP8;
      encoder.video_format = SdpVideoFormat("VP8");
      // One layer for each SSRC. The rids are pushed in the same order to the stream's config and
      // to the layers, so entry i names the same layer in both.
      encoder.number_of_streams = ssrcs.size();
      encoder.simulcast_layers.resize(ssrcs.size());
      if (ssrcs.size() > 1) {
        for (size_t i = 0; i < ssrcs.size(); ++i) {
          send.rtp.rids.push_back("l" + std::to_string(i));
          encoder.simulcast_layers[i].rid = send.rtp.rids.back();
        }
      }
      // The default of -1 leaves the encoder config's own maximum in place.
      if (max_bitrate_bps > 0) encoder.max_bitrate_bps = max_bitrate_bps;
      encoder.stream_type = VideoEncoderConfig::kStreamTypeCamera;
      stream_ = call_->CreateVideoSendStream(std::move(send), encoder);
      if (stream_ == nullptr) return;
      stream_->SetSource(source_.get(), DegradationPreference::MAINTAIN_RESOLUTION);
      stream_->Start();
    });
    return stream_ != nullptr;
  }

  // `ms` of frames every 100 ms under an estimate of `bps`.
  void Run(int64_t bps, int ms) {
    // The estimate goes straight into the allocator, past the controller and without any link.
    // Run(40000, 5000) makes 50 steps, each with one frame and one estimate, or 10 frames per
    // second. The frame is pushed from the test's thread and the estimate is given on the worker;
    // the invoke blocks, so the step's estimate has landed before the clock moves again.
    BitrateAllocator* allocator = call_->transport_controller()->bitrate_allocator();
    for (int t = 0; t < ms; t += 100) {
      clock_.AdvanceTime(100);
      source_->Push();
      worker_->Invoke<void>(RTC_FROM_HERE, [&] {
        TargetTransferRate msg;
        msg.at_time_ms = rtc::TimeMillis();
        // Target and stable rate are set alike, so the result does not depend on which of the two
        // the allocator reads.
        msg.target_rate_bps = msg.stable_target_rate_bps = bps;
        msg.round_trip_time_ms = 30;
        allocator->OnNetworkEstimateChanged(msg);
      });
    }
  }

  uint32_t FramesEncoded() {
    return worker_->Invoke<uint32_t>(RTC_FROM_HERE,
                                     [&] { return stream_->GetStats().frames_encoded; });
  }

  // What the stream posted to the worker lands first.
  int Padding() {
    return worker_->Invoke<int>(RTC_FROM_HERE,
                                [&] { return call_->GetStats().max_padding_bitrate_bps; });
  }

 private:
  rtc::ScopedFakeClock clock_;
  std::unique_ptr<rtc::Thread> worker_;
  std::unique_ptr<TaskQueueFactory> factory_;
  std::unique_ptr<VideoEncoderFactory> encoders_;
  NullTransport transport_;
  std::unique_ptr<PushSource> source_;
  std::unique_ptr<test::RecordingVideoSwitch> video_switch_;
  std::unique_ptr<internal::CallImpl> call_;
  VideoSendStream* stream_ = nullptr;
};

// A 480x270 camera stream of a Call under a 40 kbps estimate: the
// allocator closes it once (its switches told false for bandwidth, the
// encoder paused) and opens it again once the 5 s average reaches 75 kbps.
TEST_F(CustomRulesSendStreamTest, SmallVideoClosesUnderFortyKbpsAndReopens) {
  test::RecordingVideoSwitch& video_switch = WatchSwitch(0x300);
  if (!StartStream({0x300}, 480, 270, 800000))
    GTEST_SKIP() << "this build has no video send streams";
  Run(300000, 1000);  // the encoder learns the frame size
  EXPECT_TRUE(video_switch.calls().empty());
  EXPECT_GT(FramesEncoded(), 0u);
  Run(40000, 5000);
  EXPECT_EQ(video_switch.calls(), (std::vector<std::pair<bool, int>>{{false, 1}}));
  const uint32_t paused_at = FramesEncoded();
  Run(40000, 2000);
  EXPECT_LE(FramesEncoded(), paused_at + 1);  // one may have been in flight
  // 120 kbps: the 5 s average passes 75 kbps part-way through.
  Run(120000, 6000);
  EXPECT_EQ(video_switch.calls(), (std::vector<std::pair<bool, int>>{{false, 1}, {true, 1}}));
  const uint32_t reopened = FramesEncoded();
  Run(120000, 1000);
  EXPECT_GT(FramesEncoded(), reopened);
}

// 320x180 + 640x360 on the custom rules: while the monitor keeps the top
// layer off, the Call's pacer may pad up to the base layer's share plus what
// the top layer needs (the base layer's own media would never show the
// path has room for it); with both layers on again, no padding.
TEST_F(CustomRulesSendStreamTest, PadsUpWhileTheTopLayerIsOff) {
  if (!StartStream({0x400, 0x401}, 640, 360))
    GTEST_SKIP() << "this build has no video send streams";
  // Enough for both layers, which gives the state without padding to compare with.
  Run(1200000, 3000);
  EXPECT_EQ(Padding(), 0);
  // Under 120 kbps the monitor drops the top layer.
  Run(120000, 4000);
  // The base layer's share and at least what a 640x360 layer needs.
  const int off = Padding();
  // The lower limit is the whole 120 kbps estimate, taken as the base layer's share, plus 150 kbps
  // as the least a 640x360 layer may need: 270000. The upper one stops a padding rate out of
  // proportion to one such layer.
  EXPECT_GE(off, 120000 + 150000);
  EXPECT_LT(off, 120000 + 2500000);
  Run(1200000, 4000);
  EXPECT_EQ(Padding(), 0);
}

TEST(CallCreateTest, NeedsATaskQueueFactory) {
  // Left at its defaults, so task_queue_factory is unset. Create answers with null instead of
  // making a Call, and its callers have to check for that; the tests above that build CallImpl
  // directly set the factory themselves.
  Call::Config config;
  EXPECT_EQ(Call::Create(config), nullptr);
}

}  // namespace
}  // namespace webrtc
