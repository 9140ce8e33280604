/*
 * Runs a seeded VP8 video call between two Call objects over a pair of lossy links on a fake
 * clock, and reports how many frames were decoded in time and how well FEC rebuilt lost packets.
 * The driving thread captures a test frame, then steps the clock and pumps both links a
 * millisecond at a time. What leaves the sender is recorded by sequence number and RTP timestamp;
 * rebuilt packets are checked against the first, decoded frames against the second. Calls and
 * streams are created, read and destroyed on their own side's worker thread, and the links are
 * detached before teardown.
 */
#include "test/fec_harness/fec_harness.h"

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "api/task_queue/task_queue_factory.h"
#include "api/video_codecs/builtin_video_decoder_factory.h"
#include "api/video_codecs/builtin_video_encoder_factory.h"
#include "api/video_codecs/video_encoder_config.h"
#include "call/call.h"
#include "call/flexfec_receive_stream_impl.h"
#include "media/base/test_pattern_capturer.h"
#include "modules/rtp_rtcp/include/rtp_extension_uris.h"
#include "modules/rtp_rtcp/source/absolute_send_time.h"
#include "modules/rtp_rtcp/source/byte_io.h"
#include "modules/rtp_rtcp/source/rtp_packet_received.h"
#include "modules/rtp_rtcp/source/transport_sequence_number.h"
#include "rtc_base/fake_clock.h"
#include "rtc_base/ref_counted_object.h"
#include "rtc_base/synchronization/mutex.h"
#include "rtc_base/thread.h"
#include "rtc_base/time_utils.h"
#include "test/fec_harness/fec_harness_link.h"

namespace webrtc {
namespace {

// Media, resends and FEC each have their own SSRC, which is how the sent record tells them apart.
constexpr uint32_t kMediaSsrc = 0x1111;
constexpr uint32_t kRtxSsrc = 0x2222;
constexpr uint32_t kFecSsrc = 0x3333;
constexpr uint32_t kReceiverSsrc = 0x5555;
constexpr int kVp8PayloadType = 96;
constexpr int kRtxPayloadType = 97;
constexpr int kFecPayloadType = 49;
constexpr int kWidth = 320;
constexpr int kHeight = 180;
// About 30 frames a second: 100 frames take 3300 ms of fake time, plus the drain.
constexpr int kFrameIntervalMs = 33;
constexpr int kNackHistoryMs = 1000;
// After the last frame: time for the last repairs to arrive.
constexpr int kDrainMs = 1000;
constexpr int kTransportSeqId = 5;
constexpr int kFrameMarkingId = 6;

// Tells RTCP from RTP by the second byte. With the marker bit set, the payload types used here
// read as 224 (VP8), 225 (RTX) and 177 (FEC), and without it as 96, 97 and 49, all outside the
// RTCP range.
bool IsRtcp(const uint8_t* data, size_t size) {
  return size >= 2 && data[1] >= 192 && data[1] <= 223;
}

// Both ends and the sent record use this list, so the ids agree wherever a packet is written or
// parsed.
std::vector<RtpExtension> Extensions() {
  return {RtpExtension(kUriTransportSequenceNumber, kTransportSeqId),
          RtpExtension(kUriFrameMarking, kFrameMarkingId)};
}

// What left the sender, by the forward link's observer (the pacer's
// thread) and read by the receiver's checks (its worker thread).
class SentRecord {
 public:
  void OnSent(const uint8_t* data, size_t size) {
    // Anything shorter than the fixed 12-byte RTP header is skipped, which keeps the reads at
    // offsets 2, 4 and 8 in bounds.
    if (size < 12 || IsRtcp(data, size))
      return;
    const uint32_t ssrc = ReadBe32(data + 8);
    MutexLock lock(&lock_);
    if (ssrc == kFecSsrc) {
      ++fec_packets_;
      return;
    }
    // Resends on kRtxSsrc stop here, so they neither replace the stored bytes nor count as media
    // packets.
    if (ssrc != kMediaSsrc)
      return;
    const uint16_t seq = ReadBe16(data + 2);
    media_[seq] = AsProtected(data, size);
    send_ms_.emplace(seq, rtc::TimeMillis());
    // The packets of a frame share one RTP timestamp, and emplace ignores repeats, so this is the
    // time the frame's first packet left. The frame deadline is measured from it.
    first_send_ms_.emplace(ReadBe32(data + 4), rtc::TimeMillis());
  }
  // The packet as its FEC protected it: the transport-wide number and the
  // send time are written later, on the way to the socket, and travel only
  // with the packet itself.
  std::vector<uint8_t> AsProtected(const uint8_t* data, size_t size) const {
    // Takes no lock, as it reads nothing but its arguments and the constant extension map;
    // OnSent() calls it with the lock already held.
    RtpPacketReceived packet(&extensions_);
    if (!packet.Parse(data, size))
      return std::vector<uint8_t>(data, data + size);
    // Fields are zeroed only where present, since adding one would change the packet's size and
    // break the byte comparison.
    if (packet.HasExtension<TransportSequenceNumber>())
      packet.SetExtension<TransportSequenceNumber>(0);
    if (packet.HasExtension<AbsoluteSendTime>())
      packet.SetExtension<AbsoluteSendTime>(0);
    return packet.buffer();
  }
  // Whether `packet` is byte for byte what was sent under its number.
  bool Matches(const RtpPacketReceived& packet) const {
    MutexLock lock(&lock_);
    auto it = media_.find(packet.SequenceNumber());
    // A number that was never sent is no match. The size is compared before the bytes because
    // std::equal reads as many bytes from the packet as the stored copy has.
    return it != media_.end() && it->second.size() == packet.size() &&
           std::equal(it->second.begin(), it->second.end(), packet.data());
  }
  // When the packet with this number first left the sender, or -1.
  int64_t SendTimeMs(uint16_t seq) const {
    MutexLock lock(&lock_);
    auto it = send_ms_.find(seq);
    return it == send_ms_.end() ? -1 : it->second;
  }
  // Returns a copy made under the lock, so the caller can walk it while packets are still being
  // recorded.
  std::map<uint32_t, int64_t> first_send_ms() const {
    MutexLock lock(&lock_);
    return first_send_ms_;
  }
  uint64_t media_packets() const {
    MutexLock lock(&lock_);
    // Counts distinct sequence numbers. The keys are 16 bits and not unwrapped, so the count holds
    // for runs of up to 65536 media packets.
    return media_.size();
  }
  uint64_t fec_packets() const {
    MutexLock lock(&lock_);
    return fec_packets_;
  }

 private:
  const RtpHeaderExtensionMap extensions_{Extensions()};
  mutable Mutex lock_;
  std::map<uint16_t, std::vector<uint8_t>> media_;
  std::map<uint16_t, int64_t> send_ms_;
  std::map<uint32_t, int64_t> first_send_ms_;  // RTP timestamp -> time
  uint64_t fec_packets_ = 0;
};

// Every rebuilt packet, checked against what was sent.
class RecoveredChecker : public RtpPacketSinkInterface {
 public:
  // Keeps a plain pointer, so the sent record must outlive the checker. The counters have no lock:
  // Collect() reads them on the receiver's worker, the thread the rebuilt packets are checked on.
  explicit RecoveredChecker(const SentRecord* sent) : sent_(sent) {}
  void OnRtpPacket(const RtpPacketReceived& packet) override {
    ++recovered_;
    if (!sent_->Matches(packet))
      ++mismatches_;
    // The delay runs from the first sending of the lost packet to its rebuilding, so it includes
    // the wait for the FEC packets that cover it. A packet with no recorded sending gives -1 and
    // adds no delay.
    const int64_t sent_ms = sent_->SendTimeMs(packet.SequenceNumber());
    if (sent_ms >= 0) {
      const int64_t delay = rtc::TimeMillis() - sent_ms;
      delay_sum_ms_ += delay;
      max_delay_ms_ = std::max(max_delay_ms_, delay);
    }
  }
  int64_t average_delay_ms() const {
    // Zero when nothing was rebuilt, which avoids dividing by zero. The cast keeps the division
    // signed.
    return recovered_ == 0 ? 0 : delay_sum_ms_ / static_cast<int64_t>(recovered_);
  }
  int64_t max_delay_ms() const { return max_delay_ms_; }
  uint64_t recovered() const { return recovered_; }
  uint64_t mismatches() const { return mismatches_; }

 private:
  const SentRecord* const sent_;
  uint64_t recovered_ = 0;
  uint64_t mismatches_ = 0;
  int64_t delay_sum_ms_ = 0;
  int64_t max_delay_ms_ = 0;
};

// When each frame (by RTP timestamp) was first decoded.
class RenderRecord : public rtc::VideoSinkInterface<VideoFrame> {
 public:
  void OnFrame(const VideoFrame& frame) override {
    MutexLock lock(&lock_);
    // The timestamp is the key shared with the sent record, and emplace keeps the first time if a
    // frame is delivered again.
    rendered_ms_.emplace(frame.timestamp(), rtc::TimeMillis());
  }
  std::map<uint32_t, int64_t> rendered_ms() const {
    MutexLock lock(&lock_);
    return rendered_ms_;
  }

 private:
  mutable Mutex lock_;
  std::map<uint32_t, int64_t> rendered_ms_;
};

class HarnessRun {
 public:
  // The two links get different seeds, so their losses are drawn separately: seed 1 gives 3 and 4,
  // seed 2 gives 5 and 6. The observer is set before any stream exists, so no early packet is
  // missed.
  explicit HarnessRun(const FecHarnessConfig& config)
      : config_(config),
        task_queue_factory_(CreateDefaultTaskQueueFactory()),
        encoder_factory_(CreateBuiltinVideoEncoderFactory()),
        decoder_factory_(CreateBuiltinVideoDecoderFactory()),
        sender_worker_(rtc::Thread::Create()),
        receiver_worker_(rtc::Thread::Create()),
        forward_(LinkConfig(), config.seed * 2 + 1),
        backward_(LinkConfig(), config.seed * 2 + 2),
        recovered_(&sent_) {
    sender_worker_->SetName("fec_harness_sender", nullptr);
    receiver_worker_->SetName("fec_harness_receiver", nullptr);
    sender_worker_->Start();
    receiver_worker_->Start();
    forward_.SetSentObserver([this](const uint8_t* data, size_t size) { sent_.OnSent(data, size); });
  }

  // Works for a run that was only partly set up, hence the null checks. The links drop their
  // pointers to the Calls before these are destroyed, and the workers stop last because the Invoke
  // calls run on them.
  ~HarnessRun() {
    forward_.SetDestination(nullptr, nullptr);
    backward_.SetDestination(nullptr, nullptr);
    sender_worker_->Invoke<void>(RTC_FROM_HERE, [this] {
      if (send_stream_ != nullptr) {
        send_stream_->Stop();
        // The capturer is detached from the stream before the stream goes away; capturer_ itself
        // lives on until the members are destroyed.
        send_stream_->SetSource(nullptr, DegradationPreference::DISABLED);
        sender_call_->DestroyVideoSendStream(send_stream_);
      }
      sender_call_.reset();
    });
    receiver_worker_->Invoke<void>(RTC_FROM_HERE, [this] {
      // Streams belong to the Call that made them, so they are handed back to it before the Call
      // is reset.
      if (fec_stream_ != nullptr)
        receiver_call_->DestroyFlexfecReceiveStream(fec_stream_);
      if (receive_stream_ != nullptr) {
        receive_stream_->Stop();
        receiver_call_->DestroyVideoReceiveStream(receive_stream_);
      }
      receiver_call_.reset();
    });
    sender_worker_->Stop();
    receiver_worker_->Stop();
  }

  FecHarnessResult Run() {
    FecHarnessResult result;
    // The receiver is not attempted if the sender failed. Either failure returns a default result,
    // and the destructor cleans up whatever was built.
    if (!CreateSender() || !CreateReceiver())
      return result;
    for (int frame = 0; frame < config_.frames; ++frame) {
      // Frames are stamped with the fake clock, so their spacing is exactly kFrameIntervalMs
      // however long the encoding really takes.
      capturer_->CaptureFrame(rtc::TimeMicros());
      Advance(kFrameIntervalMs);
    }
    Advance(kDrainMs);
    return Collect();
  }

 private:
  BuiltInNetworkBehaviorConfig LinkConfig() const {
    BuiltInNetworkBehaviorConfig link;
    link.loss_percent = config_.loss_percent;
    link.queue_delay_ms = config_.one_way_delay_ms;
    return link;
  }

  // 1 ms at a time, so the pacer, the NACK timers and the decoder's waits
  // all run, and the link carries what is due.
  void Advance(int ms) {
    // A single large step would let timers and link deliveries that fall due at different times
    // run together. Small steps keep delays accurate to about a millisecond.
    for (int i = 0; i < ms; ++i) {
      clock_.AdvanceTime(1);
      forward_.Pump();
      backward_.Pump();
    }
  }

  bool CreateSender() {
    // The stream's outgoing packets enter the forward link, whose observer fills the sent record.
    VideoSendStream::Config send_config(&forward_);
    send_config.rtp.ssrcs = {kMediaSsrc};
    send_config.rtp.rtx.ssrcs = {kRtxSsrc};
    send_config.rtp.rtx.payload_type = kRtxPayloadType;
    send_config.rtp.payload_name = "VP8";
    send_config.rtp.payload_type = kVp8PayloadType;
    send_config.rtp.c_name = "fec_harness_sender";
    send_config.rtp.nack.rtp_history_ms = kNackHistoryMs;
    send_config.rtp.extensions = Extensions();
    // With kind 0 no FEC is configured and lost packets are repaired by NACK and RTX alone.
    if (config_.fec_kind != 0) {
      send_config.rtp.fec_kind = config_.fec_kind;
      send_config.rtp.flexfec.payload_type = kFecPayloadType;
      send_config.rtp.flexfec.ssrc = kFecSsrc;
      send_config.rtp.flexfec.protected_media_ssrcs = {kMediaSsrc};
    }
    // The config holds a plain pointer, so the run owns the factory and keeps it until the Call is
    // gone.
    send_config.encoder_settings.encoder_factory = encoder_factory_.get();

    VideoEncoderConfig encoder_config;
    encoder_config.codec_type = kVideoCodecVP8;
    encoder_config.video_format = SdpVideoFormat("VP8");
    encoder_config.number_of_streams = 1;
    encoder_config.simulcast_layers.resize(1);
    encoder_config.simulcast_layers[0].max_bitrate_bps = 800000;
    // The encoder's cap is 200 kbps below the Call's 1000000 set below, which leaves some room for
    // FEC and resends when the bandwidth estimate is high.
    encoder_config.max_bitrate_bps = 800000;

    capturer_ = rtc::scoped_refptr<cricket::TestPatternCapturer>(
        new rtc::RefCountedObject<cricket::TestPatternCapturer>(kWidth, kHeight));
    // Invoke waits for the lambda to finish, so capturing the local configs by reference is valid.
    // Its return value is the outcome of the setup.
    return sender_worker_->Invoke<bool>(RTC_FROM_HERE, [&] {
      Call::Config call_config;
      call_config.task_queue_factory = task_queue_factory_.get();
      call_config.bitrate_config.min_bitrate_bps = 100000;
      call_config.bitrate_config.start_bitrate_bps = 500000;
      call_config.bitrate_config.max_bitrate_bps = 1000000;
      sender_call_ = Call::Create(call_config);
      if (!sender_call_)
        return false;
      send_stream_ = sender_call_->CreateVideoSendStream(std::move(send_config), encoder_config);
      if (send_stream_ == nullptr)
        return false;
      send_stream_->SetSource(capturer_.get(), DegradationPreference::MAINTAIN_RESOLUTION);
      send_stream_->Start();
      // Feedback and NACKs from the receiver come back through this link to the sender's Call.
      backward_.SetDestination(sender_call_.get(), sender_worker_.get());
      return true;
    });
  }

  bool CreateReceiver() {
    VideoReceiveStream::Config receive_config(&backward_);
    VideoReceiveStream::Decoder decoder;
    decoder.payload_type = kVp8PayloadType;
    decoder.video_format = SdpVideoFormat("VP8");
    receive_config.decoders.push_back(decoder);
    receive_config.decoder_factory = decoder_factory_.get();
    receive_config.rtp.remote_ssrc = kMediaSsrc;
    receive_config.rtp.local_ssrc = kReceiverSsrc;
    receive_config.rtp.transport_cc = true;
    receive_config.rtp.rtx_ssrc = kRtxSsrc;
    // Lets a resend that arrives with payload type 97 be restored to the VP8 packet with type 96
    // that it carries.
    receive_config.rtp.rtx_associated_payload_types[kRtxPayloadType] = kVp8PayloadType;
    receive_config.rtp.nack.rtp_history_ms = kNackHistoryMs;
    receive_config.rtp.extensions = Extensions();
    // Decoded frames go to rendered_, which has a lock because they may be delivered on a
    // different thread from the one that reads it.
    receive_config.renderer = &rendered_;

    // Built for every kind, though it is used only when a FEC kind is set.
    FlexfecReceiveStream::Config fec_config(&backward_);
    fec_config.remote_ssrc = kFecSsrc;
    fec_config.payload_type = kFecPayloadType;
    fec_config.protected_media_ssrcs = {kMediaSsrc};
    fec_config.local_ssrc = kReceiverSsrc;
    fec_config.transport_cc = true;
    fec_config.rtp_header_extensions = Extensions();
    fec_config.media_type = FlexfecReceiveStream::kMediaTypeVideo;
    fec_config.fec_kind = config_.fec_kind;

    return receiver_worker_->Invoke<bool>(RTC_FROM_HERE, [&] {
      Call::Config call_config;
      call_config.task_queue_factory = task_queue_factory_.get();
      receiver_call_ = Call::Create(call_config);
      if (!receiver_call_)
        return false;
      receive_stream_ = receiver_call_->CreateVideoReceiveStream(std::move(receive_config));
      if (receive_stream_ == nullptr)
        return false;
      receive_stream_->Start();
      if (config_.fec_kind != 0) {
        fec_stream_ = receiver_call_->CreateFlexfecReceiveStream(fec_config);
        auto* impl = static_cast<FlexfecReceiveStreamImpl*>(fec_stream_);
        // Without this check a stream that is not receiving would leave the run going with no
        // repairs, and the figures would look like those of poor FEC.
        if (impl == nullptr || !impl->is_receiving())
          return false;
        // Every rebuilt packet is passed to the checker, which the stream holds by plain pointer
        // until the destructor destroys the stream.
        impl->SetRecoveredPacketObserver(&recovered_);
      }
      // Connected after the streams are in place, so media finds its receiver from the first
      // delivery.
      forward_.SetDestination(receiver_call_.get(), receiver_worker_.get());
      return true;
    });
  }

  // Call after a successful setup and the drain, as receive_stream_ is used without a null check.
  // A frame counts as sent once one of its media packets has left, so a captured frame that
  // produced no packets is not in the total.
  FecHarnessResult Collect() {
    FecHarnessResult result;
    const std::map<uint32_t, int64_t> sent = sent_.first_send_ms();
    const std::map<uint32_t, int64_t> rendered = rendered_.rendered_ms();
    result.frames_sent = static_cast<int>(sent.size());
    // Joins the two maps on the RTP timestamp. With a deadline of 200, a frame whose first packet
    // left at 1000 ms is whole if decoded by 1200; decoded at 1201 it counts as decoded only.
    for (const auto& [timestamp, render_ms] : rendered) {
      auto it = sent.find(timestamp);
      if (it == sent.end())
        continue;
      ++result.frames_decoded;
      if (render_ms - it->second <= config_.deadline_ms)
        ++result.frames_whole;
    }
    result.media_packets_sent = sent_.media_packets();
    result.fec_packets_sent = sent_.fec_packets();
    // Stream stats and the unlocked checker are read on the receiver's worker, after any earlier
    // work queued there.
    receiver_worker_->Invoke<void>(RTC_FROM_HERE, [&] {
      const VideoReceiveStream::Stats stats = receive_stream_->GetStats();
      result.freeze_count = stats.freeze_count;
      result.nacks_sent = stats.nacks_sent;
      if (fec_stream_ != nullptr) {
        const FlexfecReceiveStream::Stats fec = fec_stream_->GetStats();
        result.recovered_packets = fec.num_recovered_packets;
        result.fec_dropped_packets = fec.num_dropped_packets;
      }
      result.recovered_mismatches = recovered_.mismatches();
      result.recovery_delay_avg_ms = recovered_.average_delay_ms();
      result.recovery_delay_max_ms = recovered_.max_delay_ms();
    });
    result.forward_packets_lost = forward_.stats().lost;
    return result;
  }

  const FecHarnessConfig config_;
  // Declared ahead of the threads and Calls, so fake time is in force before they are created and
  // until they have been destroyed.
  rtc::ScopedFakeClock clock_;
  std::unique_ptr<TaskQueueFactory> task_queue_factory_;
  std::unique_ptr<VideoEncoderFactory> encoder_factory_;
  std::unique_ptr<VideoDecoderFactory> decoder_factory_;
  std::unique_ptr<rtc::Thread> sender_worker_;
  std::unique_ptr<rtc::Thread> receiver_worker_;
  // Must precede recovered_, which is constructed with a pointer to it.
  SentRecord sent_;
  FecHarnessLink forward_;
  FecHarnessLink backward_;
  RecoveredChecker recovered_;
  RenderRecord rendered_;
  rtc::scoped_refptr<cricket::TestPatternCapturer> capturer_;
  std::unique_ptr<Call> sender_call_;
  std::unique_ptr<Call> receiver_call_;
  VideoSendStream* send_stream_ = nullptr;
  VideoReceiveStream* receive_stream_ = nullptr;
  FlexfecReceiveStream* fec_stream_ = nullptr;
};

}  // namespace

std::string FecHarnessResult::ToString() const {
  std::ostringstream out;
  out << "frames sent " << frames_sent << " decoded " << frames_decoded << " whole " << frames_whole
      << " freezes " << freeze_count << "; media packets " << media_packets_sent << " link lost "
      << forward_packets_lost << "; fec packets " << fec_packets_sent << " recovered "
      << recovered_packets << " mismatched " << recovered_mismatches << " dropped "
      << fec_dropped_packets << " (rebuilt after " << recovery_delay_avg_ms << " ms on average, "
      << recovery_delay_max_ms << " at most); nacks " << nacks_sent;
  return out.str();
}

FecHarnessResult RunFecHarness(const FecHarnessConfig& config) {
  HarnessRun run(config);
  return run.Run();
}

}  // namespace webrtc
