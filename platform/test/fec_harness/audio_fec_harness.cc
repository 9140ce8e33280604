/*
 * Runs a seeded audio call between two Call objects over a pair of lossy links on a fake clock and
 * reports how many packets got through in time. The driving thread feeds in a tone block, then
 * steps the clock and pumps both links a millisecond at a time. Observers on the forward link and
 * on the FEC receive stream write to one locked record, which matches sendings to arrivals by
 * sequence number at the end. Calls and streams are created, read and destroyed on their own
 * side's worker thread, and the links are detached before teardown.
 */
#include "test/fec_harness/audio_fec_harness.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "api/audio_codecs/builtin_audio_codec_factories.h"
#include "api/task_queue/task_queue_factory.h"
#include "call/audio_state.h"
#include "call/call.h"
#include "call/flexfec_receive_stream_impl.h"
#include "modules/rtp_rtcp/include/rtp_extension_uris.h"
#include "modules/rtp_rtcp/source/byte_io.h"
#include "modules/rtp_rtcp/source/rtp_packet_received.h"
#include "modules/rtp_rtcp/source/transport_sequence_number.h"
#include "rtc_base/fake_clock.h"
#include "rtc_base/synchronization/mutex.h"
#include "rtc_base/thread.h"
#include "rtc_base/time_utils.h"
#include "test/fec_harness/fec_harness_link.h"

namespace webrtc {
namespace {

constexpr uint32_t kMediaSsrc = 0xa111;
constexpr uint32_t kFecSsrc = 0xa333;
constexpr uint32_t kReceiverSsrc = 0xa555;
constexpr int kOpusPayloadType = 111;
constexpr int kFecPayloadType = 50;
constexpr int kRate = 48000;
constexpr int kFrame = kRate / 100;
constexpr int kNackHistoryMs = 1000;
// After the last capture: time for the last repairs to arrive.
constexpr int kDrainMs = 1000;
constexpr int kAudioLevelId = 1;
constexpr int kRetransmitId = 2;
constexpr int kTransportSeqId = 5;

// The second byte holds the packet type in RTCP, but the marker bit and payload type in RTP. Opus
// at 111 reads as 111 or, with the marker, 239; FEC at 50 reads as 50 or 178. Neither falls in the
// range, whereas a payload type from 64 to 95 with the marker set would be taken for RTCP.
bool IsRtcp(const uint8_t* data, size_t size) {
  return size >= 2 && data[1] >= 192 && data[1] <= 223;
}

// Sender, receiver and packet record share this list, so that an extension id means the same thing
// wherever a packet is written or parsed.
std::vector<RtpExtension> Extensions() {
  return {RtpExtension(kUriAudioLevel, kAudioLevelId),
          RtpExtension(kUriAudioRetransmit, kRetransmitId),
          RtpExtension(kUriTransportSequenceNumber, kTransportSeqId)};
}

// Media packets by sequence number: what first left the sender and when,
// and when each first reached the receiver. Written from the pacer's
// thread (sending), the driving thread (arrivals) and the receiver's
// worker (rebuilt packets).
class PacketRecord : public RtpPacketSinkInterface {
 public:
  void OnSent(const uint8_t* data, size_t size) {
    // The fixed RTP header is 12 bytes long, so this check keeps the reads of the sequence number
    // at offset 2 and the SSRC at offset 8 in bounds.
    if (size < 12 || IsRtcp(data, size)) return;
    const uint32_t ssrc = ReadBe32(data + 8);
    MutexLock lock(&lock_);
    // FEC packets are numbered in their own SSRC's sequence, so they are counted here and kept out
    // of the maps, where their numbers could collide with media.
    if (ssrc == kFecSsrc) {
      ++fec_packets_;
      return;
    }
    if (ssrc != kMediaSsrc) return;
    const uint16_t seq = ReadBe16(data + 2);
    // Resends keep the first time and the first bytes.
    if (sent_ms_.emplace(seq, rtc::TimeMillis()).second) protected_[seq] = AsProtected(data, size);
  }
  // Takes first sendings and resends alike, since both carry the media SSRC. Packets repaired by
  // FEC never crossed the link as such and come in through OnRtpPacket() instead.
  void OnArrived(const uint8_t* data, size_t size) {
    if (size < 12 || IsRtcp(data, size)) return;
    if (ReadBe32(data + 8) != kMediaSsrc) return;
    Arrived(ReadBe16(data + 2));
  }
  // A packet the FEC receive stream rebuilt.
  void OnRtpPacket(const RtpPacketReceived& packet) override {
    {
      // This inner scope ends before Arrived() is called, because Arrived() takes the same
      // non-recursive lock and would deadlock if it were still held.
      MutexLock lock(&lock_);
      ++recovered_;
      auto it = protected_.find(packet.SequenceNumber());
      // Sizes are compared first because std::equal reads as many bytes from the rebuilt packet as
      // the stored one has.
      if (it == protected_.end() || it->second.size() != packet.size() ||
          !std::equal(it->second.begin(), it->second.end(), packet.data()))
        ++mismatches_;
    }
    Arrived(packet.SequenceNumber());
  }

  // Adds to the packet counters, so the result must come in with them at zero. It walks the sent
  // packets, which leaves out arrivals with no recorded sending. With a deadline of 200, a packet
  // sent at 1000 ms and first seen at 1190 counts as arrived and whole; first seen at 1201, it
  // counts as arrived only.
  void Fill(int deadline_ms, AudioFecHarnessResult* result) const {
    MutexLock lock(&lock_);
    result->packets_sent = sent_ms_.size();
    for (const auto& [seq, sent] : sent_ms_) {
      auto it = arrived_ms_.find(seq);
      if (it == arrived_ms_.end()) continue;
      ++result->packets_arrived;
      if (it->second - sent <= deadline_ms) ++result->packets_whole;
    }
    result->fec_packets_sent = fec_packets_;
    result->recovered_packets = recovered_;
    result->recovered_mismatches = mismatches_;
  }

 private:
  void Arrived(uint16_t seq) {
    MutexLock lock(&lock_);
    // emplace keeps the earliest arrival, so a late resend of a packet already received or rebuilt
    // does not push it past the deadline.
    arrived_ms_.emplace(seq, rtc::TimeMillis());
  }
  // The packet as its FEC protected it: the transport-wide number is
  // written later, on the way to the socket.
  std::vector<uint8_t> AsProtected(const uint8_t* data, size_t size) const {
    // The extension map is needed to find the transport-wide number by its id. If parsing fails,
    // the raw bytes are kept and compared as they are.
    RtpPacketReceived packet(&extensions_);
    if (!packet.Parse(data, size)) return std::vector<uint8_t>(data, data + size);
    // Zeroed only where present, so that no extension is added and the packet keeps its size for
    // the byte comparison.
    if (packet.HasExtension<TransportSequenceNumber>())
      packet.SetExtension<TransportSequenceNumber>(0);
    return packet.buffer();
  }

  const RtpHeaderExtensionMap extensions_{Extensions()};
  mutable Mutex lock_;
  // The three maps are keyed by the bare 16-bit sequence number without unwrapping, so a run has
  // to stay below 65536 media packets for the keys to remain unique.
  std::map<uint16_t, int64_t> sent_ms_;
  std::map<uint16_t, std::vector<uint8_t>> protected_;
  std::map<uint16_t, int64_t> arrived_ms_;
  uint64_t fec_packets_ = 0;
  uint64_t recovered_ = 0;
  uint64_t mismatches_ = 0;
};

class AudioHarnessRun {
 public:
  // Each link gets its own seed, so the two directions draw separate losses and runs with
  // neighbouring seeds share none: seed 21 gives 43 and 44, seed 22 gives 45 and 46.
  explicit AudioHarnessRun(const AudioFecHarnessConfig& config)
      : config_(config),
        task_queue_factory_(CreateDefaultTaskQueueFactory()),
        sender_worker_(rtc::Thread::Create()),
        receiver_worker_(rtc::Thread::Create()),
        forward_(LinkConfig(), config.seed * 2 + 1),
        backward_(LinkConfig(), config.seed * 2 + 2) {
    sender_worker_->SetName("audio_fec_harness_sender", nullptr);
    receiver_worker_->SetName("audio_fec_harness_receiver", nullptr);
    sender_worker_->Start();
    receiver_worker_->Start();
    // The observers are set before any stream exists, so the record sees the first packet too.
    forward_.SetSentObserver([this](const uint8_t* d, size_t n) { record_.OnSent(d, n); });
    forward_.SetArrivedObserver([this](const uint8_t* d, size_t n) { record_.OnArrived(d, n); });
  }

  // Also cleans up after a setup that failed halfway, hence the null checks. The links let go of
  // the Calls first, then each side stops and destroys its streams before its Call, on the worker
  // that created them. The workers are stopped last because the Invoke calls need them running.
  ~AudioHarnessRun() {
    forward_.SetDestination(nullptr, nullptr);
    backward_.SetDestination(nullptr, nullptr);
    sender_worker_->Invoke<void>(RTC_FROM_HERE, [this] {
      if (send_stream_ != nullptr) {
        send_stream_->Stop();
        sender_call_->DestroyAudioSendStream(send_stream_);
      }
      sender_call_.reset();
    });
    receiver_worker_->Invoke<void>(RTC_FROM_HERE, [this] {
      if (fec_stream_ != nullptr) receiver_call_->DestroyFlexfecReceiveStream(fec_stream_);
      if (receive_stream_ != nullptr) {
        receive_stream_->Stop();
        receiver_call_->DestroyAudioReceiveStream(receive_stream_);
      }
      receiver_call_.reset();
    });
    sender_worker_->Stop();
    receiver_worker_->Stop();
  }

  AudioFecHarnessResult Run() {
    // A failed setup gives a default result with zero packets sent, which a caller can tell from a
    // real run.
    if (!CreateSender() || !CreateReceiver()) return AudioFecHarnessResult();
    // Each block is 10 ms, so a second takes 100 of them; 10 seconds make 1000 blocks.
    const int frames = config_.seconds * 100;
    for (int i = 0; i < frames; ++i) {
      Capture(i);
      Advance(10);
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

  // A 10 ms block of a 440 Hz tone into the sender's audio state, as the
  // device's capture thread would.
  void Capture(int frame) {
    std::vector<int16_t> block(kFrame);
    for (int i = 0; i < kFrame; ++i) {
      // Time is counted from the start of the run rather than of the block, so the sine continues
      // smoothly across blocks: block 1 starts at sample 480, which is 0.01 s.
      const double t = static_cast<double>(frame * kFrame + i) / kRate;
      block[i] = static_cast<int16_t>(8000 * std::sin(2 * 3.14159265358979 * 440 * t));
    }
    uint32_t mic = 0;
    // The arguments after the data are 480 samples, 2 bytes each, one channel, at 48000 Hz.
    send_state_->audio_transport()->RecordedDataIsAvailable(block.data(), kFrame, 2, 1, kRate, 0,
                                                            0, 0, false, mic);
  }

  // 1 ms at a time so the pacer, RTCP and NACK timers all run; playout
  // every 10 ms.
  void Advance(int ms) {
    for (int i = 0; i < ms; ++i) {
      clock_.AdvanceTime(1);
      forward_.Pump();
      backward_.Pump();
      // The counter is a member so that the 10 ms rhythm carries over from one call to the next.
      // Playout goes on during the drain as well.
      if (++elapsed_ms_ % 10 == 0) {
        std::vector<int16_t> out(kFrame);
        size_t written = 0;
        int64_t elapsed = 0, ntp = 0;
        // The decoded audio is thrown away. The pull itself matters, as it stands in for the
        // playout device and drives the jitter buffer, from which the concealment count comes.
        receive_state_->audio_transport()->NeedMorePlayData(kFrame, 2, 1, kRate, out.data(),
                                                            written, &elapsed, &ntp);
      }
    }
  }

  bool CreateSender() {
    send_state_ = AudioState::Create(AudioState::Config());
    const SdpAudioFormat format("opus", kRate, 2, {{"minptime", "10"}});
    // Everything the send stream emits goes into the forward link.
    AudioSendStream::Config send_config(&forward_);
    send_config.rtp.ssrc = kMediaSsrc;
    send_config.rtp.c_name = "audio_fec_harness_sender";
    send_config.rtp.extensions = Extensions();
    send_config.rtp.nack.rtp_history_ms = kNackHistoryMs;
    send_config.send_codec_spec = AudioSendStream::Config::SendCodecSpec(kOpusPayloadType, format);
    send_config.send_codec_spec->nack_enabled = true;
    send_config.send_codec_spec->transport_cc_enabled = true;
    send_config.encoder_factory = CreateBuiltinAudioEncoderFactory();
    // For kind 0 the FEC fields keep their defaults, which leaves NACK as the one repair method.
    if (config_.fec_kind != 0) {
      send_config.rtp.fec_ssrc = kFecSsrc;
      send_config.rtp.fec_kind = config_.fec_kind;
      send_config.send_codec_spec->fec_payload_type = kFecPayloadType;
    }
    // Invoke blocks until the lambda has returned, so it can capture the local configs by
    // reference.
    return sender_worker_->Invoke<bool>(RTC_FROM_HERE, [&] {
      Call::Config call_config;
      call_config.task_queue_factory = task_queue_factory_.get();
      call_config.audio_state = send_state_;
      call_config.bitrate_config.min_bitrate_bps = 30000;
      call_config.bitrate_config.start_bitrate_bps = 300000;
      call_config.bitrate_config.max_bitrate_bps = 1000000;
      sender_call_ = Call::Create(call_config);
      if (!sender_call_) return false;
      send_stream_ = sender_call_->CreateAudioSendStream(send_config);
      if (send_stream_ == nullptr) return false;
      send_stream_->Start();
      // RTCP from the receiver, such as NACKs and transport feedback, reaches the sender's Call
      // this way.
      backward_.SetDestination(sender_call_.get(), sender_worker_.get());
      return true;
    });
  }

  bool CreateReceiver() {
    receive_state_ = AudioState::Create(AudioState::Config());
    AudioReceiveStream::Config receive_config;
    receive_config.rtp.remote_ssrc = kMediaSsrc;
    receive_config.rtp.local_ssrc = kReceiverSsrc;
    receive_config.rtp.transport_cc = true;
    receive_config.rtp.nack.rtp_history_ms = kNackHistoryMs;
    receive_config.rtp.extensions = Extensions();
    receive_config.rtcp_send_transport = &backward_;
    receive_config.decoder_map = {{kOpusPayloadType, SdpAudioFormat("opus", kRate, 2)}};
    receive_config.decoder_factory = CreateBuiltinAudioDecoderFactory();

    // Filled in for every kind, but used below only when a FEC kind is set.
    FlexfecReceiveStream::Config fec_config(&backward_);
    fec_config.remote_ssrc = kFecSsrc;
    fec_config.payload_type = kFecPayloadType;
    fec_config.protected_media_ssrcs = {kMediaSsrc};
    fec_config.local_ssrc = kMediaSsrc;
    fec_config.rtcp_mode = FlexfecReceiveStream::Config::RtcpMode::kOff;
    fec_config.transport_cc = true;
    fec_config.rtp_header_extensions = Extensions();
    fec_config.media_type = FlexfecReceiveStream::kMediaTypeAudio;
    fec_config.fec_kind = config_.fec_kind;

    return receiver_worker_->Invoke<bool>(RTC_FROM_HERE, [&] {
      Call::Config call_config;
      call_config.task_queue_factory = task_queue_factory_.get();
      call_config.audio_state = receive_state_;
      receiver_call_ = Call::Create(call_config);
      if (!receiver_call_) return false;
      receive_stream_ = receiver_call_->CreateAudioReceiveStream(receive_config);
      if (receive_stream_ == nullptr) return false;
      receive_stream_->Start();
      if (config_.fec_kind != 0) {
        fec_stream_ = receiver_call_->CreateFlexfecReceiveStream(fec_config);
        auto* impl = static_cast<FlexfecReceiveStreamImpl*>(fec_stream_);
        // A stream that exists but is not receiving would rebuild nothing, so setup fails here
        // instead of giving a run with no repairs.
        if (impl == nullptr || !impl->is_receiving()) return false;
        // The stream is handed a plain pointer; the destructor destroys the stream while record_
        // is still alive.
        impl->SetRecoveredPacketObserver(&record_);
      }
      // Connected last, when the streams that take the packets exist.
      forward_.SetDestination(receiver_call_.get(), receiver_worker_.get());
      return true;
    });
  }

  // Needs a successful setup, since receive_stream_ is used without a null check. Stats are read
  // on the receiver's worker, where the stream was created.
  AudioFecHarnessResult Collect() {
    AudioFecHarnessResult result;
    record_.Fill(config_.deadline_ms, &result);
    receiver_worker_->Invoke<void>(RTC_FROM_HERE, [&] {
      const AudioReceiveStream::Stats stats = receive_stream_->GetStats();
      result.nacks_sent = stats.nacks_sent;
      result.retransmitted_packets = stats.retransmitted_packets_rcvd;
      result.concealed_samples = stats.concealed_samples;
      if (fec_stream_ != nullptr) result.fec_dropped_packets = fec_stream_->GetStats().num_dropped_packets;
    });
    result.forward_packets_lost = forward_.stats().lost;
    return result;
  }

  const AudioFecHarnessConfig config_;
  // Members are built in this order and destroyed in reverse, so the fake clock is in place before
  // the threads and Calls exist and is removed after they are gone.
  rtc::ScopedFakeClock clock_;
  std::unique_ptr<TaskQueueFactory> task_queue_factory_;
  std::unique_ptr<rtc::Thread> sender_worker_;
  std::unique_ptr<rtc::Thread> receiver_worker_;
  PacketRecord record_;
  FecHarnessLink forward_;
  FecHarnessLink backward_;
  rtc::scoped_refptr<AudioState> send_state_;
  rtc::scoped_refptr<AudioState> receive_state_;
  std::unique_ptr<Call> sender_call_;
  std::unique_ptr<Call> receiver_call_;
  AudioSendStream* send_stream_ = nullptr;
  AudioReceiveStream* receive_stream_ = nullptr;
  FlexfecReceiveStream* fec_stream_ = nullptr;
  int64_t elapsed_ms_ = 0;
};

}  // namespace

std::string AudioFecHarnessResult::ToString() const {
  std::ostringstream out;
  out << "packets sent " << packets_sent << " arrived " << packets_arrived << " whole "
      << packets_whole << "; link lost " << forward_packets_lost << "; fec packets "
      << fec_packets_sent << " recovered " << recovered_packets << " mismatched "
      << recovered_mismatches << " dropped " << fec_dropped_packets << "; nacks " << nacks_sent
      << " resends " << retransmitted_packets << "; concealed samples " << concealed_samples;
  return out.str();
}

// The result holds plain values, so it stays valid after run is torn down on return.
AudioFecHarnessResult RunAudioFecHarness(const AudioFecHarnessConfig& config) {
  AudioHarnessRun run(config);
  return run.Run();
}

}  // namespace webrtc
