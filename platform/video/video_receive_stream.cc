/*
 * Receives one video stream, from RTP packets to rendered frames. A packet goes through the RTP
 * receiver, which hands whole frames back through OnCompleteFrame into the frame buffer;
 * DecodeReadyFrames then takes out what is due, and the decoder returns pictures through Decoded
 * to the renderer. Two delayed tasks on the worker thread keep this going between packets: one for
 * frames that are not due yet, one repeating for NACKs, RTT and stall checks. lock_ guards the
 * statistics, the observers and the renderer, and is released before observers or the renderer are
 * called.
 */
#include "video/video_receive_stream.h"

#include <strings.h>

#include <algorithm>
#include <string>
#include <utility>

#include "api/video_codecs/video_codec.h"
#include "api/video_codecs/video_decoder_factory.h"
#include "modules/video_coding/include/video_error_codes.h"
#include "rtc_base/logging.h"
#include "rtc_base/thread.h"
#include "rtc_base/time_utils.h"
#include "video/h264_sei_reader.h"

namespace webrtc {
namespace internal {
namespace {

// Frames handed out per pass, so one pass never runs unbounded.
constexpr int kMaxFramesPerDecodePass = 32;
// With a window of one second, the number of times inside it is already the rate per second.
constexpr int64_t kRateWindowMs = 1000;
// Packets keep coming but nothing could be decoded for this long: the
// frames in the buffer depend on something that will not come (a corrupt
// or lost packet beyond repair), so ask for a key frame.
constexpr int64_t kStallKeyFrameRequestMs = 500;

// Compares without regard to case. Any other name becomes the generic codec, so DecoderFor does
// not find it when it looks for VP8 or H.264.
VideoCodecType CodecOfName(const std::string& name) {
  if (strcasecmp(name.c_str(), "VP8") == 0) return kVideoCodecVP8;
  if (strcasecmp(name.c_str(), "H264") == 0) return kVideoCodecH264;
  return kVideoCodecGeneric;
}

// Times are appended in order, so the oldest is at the front and trimming can stop at the first
// one that is recent enough. An entry exactly 1000 ms old stays; at 1001 ms it goes.
void TrimWindow(std::deque<int64_t>* times, int64_t now_ms) {
  while (!times->empty() && now_ms - times->front() > kRateWindowMs) times->pop_front();
}

}  // namespace

VideoReceiveStream::VideoReceiveStream(webrtc::VideoReceiveStream::Config config,
                                       const CallStreamDependencies& deps)
    : config_(std::move(config)),
      deps_(deps),
      alive_(std::make_shared<bool>(true)),
      statistics_(ReceiveStatistics::Create()),
      frame_buffer_(&timing_) {
  ModuleRtpRtcpImpl::Configuration mc;
  mc.audio = false;
  mc.local_media_ssrc = config_.rtp.local_ssrc;
  mc.remote_ssrc = config_.rtp.remote_ssrc;
  mc.receive_statistics = statistics_.get();
  mc.outgoing_transport = config_.rtcp_send_transport;
  mc.process_thread = deps_.worker_thread;
  // Must exist before the RTP receiver, which is given its raw pointer.
  rtcp_ = std::make_unique<ModuleRtpRtcpImpl>(mc);
  rtp_receiver_ = std::make_unique<RtpVideoStreamReceiver>(config_, rtcp_.get(), statistics_.get(), this);
  // FEC counts as in use for fec.kind 2 or 3, or when a ULPFEC payload type is set (0 or above);
  // otherwise the buffer is told that NACK alone protects the stream.
  frame_buffer_.SetProtectionMode(config_.rtp.fec.kind == 2 || config_.rtp.fec.kind == 3 ||
                                          config_.rtp.ulpfec_payload_type >= 0
                                      ? kProtectionNackFEC
                                      : kProtectionNack);
  renderer_ = config_.renderer;
  stats_.ssrc = config_.rtp.remote_ssrc;
  // Registration comes last, since packets can be routed to this object from then on and need the
  // receiver built above.
  if (deps_.receive_controller != nullptr) {
    const RtpHeaderExtensionMap& map = rtp_receiver_->extensions();
    // An SSRC of 0 means not configured and is skipped. A refused registration is only logged; the
    // stream carries on with the SSRCs it did get.
    for (uint32_t ssrc : {config_.rtp.remote_ssrc, config_.rtp.rtx_ssrc, config_.rtp.fec.ssrc}) {
      if (ssrc == 0) continue;
      auto registration = deps_.receive_controller->CreateReceiver(ssrc, this, map);
      if (registration)
        registrations_.push_back(std::move(registration));
      else
        RTC_LOG(LS_WARNING) << "SSRC " << ssrc << " already has a receive stream";
    }
  }
}

VideoReceiveStream::~VideoReceiveStream() {
  // Runs first because its final report still reads the receiver, the RTCP module and the
  // statistics.
  Stop();
  *alive_ = false;
  // Ends packet routing before the decoders are released.
  registrations_.clear();
  for (auto& entry : decoders_) {
    if (entry.second.decoder) entry.second.decoder->Release();
  }
}

void VideoReceiveStream::Start() {
  if (started_) return;
  started_ = true;
  ScheduleNack();
}

void VideoReceiveStream::Stop() {
  if (!started_) return;
  started_ = false;
  // The pointer is copied and the lock dropped before GetStats, which takes the same lock itself.
  // The report goes out once for each Start that is followed by a Stop.
  StreamStatisticsObserver* observer;
  {
    MutexLock lock(&lock_);
    observer = statistics_observer_;
  }
  if (observer) {
    const Stats stats = GetStats();
    observer->OnReceiverHistogramsUpdated(
        "FramesDecoded " + std::to_string(stats.frames_decoded) + "\nFramesDropped " +
        std::to_string(stats.frames_dropped) + "\nPacketsLost " +
        std::to_string(stats.packets_lost) + "\nNacksSent " + std::to_string(stats.nacks_sent) +
        "\nPlisSent " + std::to_string(stats.plis_sent) + "\n");
  }
}

// Null is allowed: Decoded then still counts the frame but passes it to no renderer.
void VideoReceiveStream::SetRenderer(rtc::VideoSinkInterface<VideoFrame>* renderer) {
  MutexLock lock(&lock_);
  renderer_ = renderer;
}

// Counts the bytes, notes when the wait for a decodable frame began, and then feeds the receiver.
// Only the first packet with payload since the last decode sets that time, so a steady flow of
// undecodable packets cannot keep pushing the stall limit away.
void VideoReceiveStream::OnRtpPacket(const RtpPacketReceived& packet) {
  {
    MutexLock lock(&lock_);
    stats_.payload_bytes_rcvd += static_cast<int64_t>(packet.payload_size());
    stats_.header_and_padding_bytes_rcvd +=
        static_cast<int64_t>(packet.headers_size() + packet.padding_size());
  }
  // Padding carries nothing to decode.
  if (packet.payload_size() > 0 && !undecoded_since_ms_) undecoded_since_ms_ = rtc::TimeMillis();
  rtp_receiver_->OnRtpPacket(packet);
  DecodeReadyFrames();
}

void VideoReceiveStream::DeliverRtcp(const uint8_t* packet, size_t length) {
  rtcp_->IncomingRtcpPacket(packet, length);
}

// Only stores the frame. Decoding waits until the RTP receiver has returned, when OnRtpPacket
// calls DecodeReadyFrames.
void VideoReceiveStream::OnCompleteFrame(std::unique_ptr<RtpFrameObject> frame) {
  const int64_t now = rtc::TimeMillis();
  {
    MutexLock lock(&lock_);
    ++stats_.frames_received;
    frame_arrival_ms_.push_back(now);
    TrimWindow(&frame_arrival_ms_, now);
  }
  frame_buffer_.InsertFrame(std::move(frame), now);
}

void VideoReceiveStream::ScheduleDecode(int64_t delay_ms) {
  if (deps_.worker_thread == nullptr) return;
  const int64_t due = rtc::TimeMillis() + delay_ms;
  // A pending pass that is due no later covers this request. With one due in 50 ms, a request for
  // 80 ms does nothing, while one for 20 ms posts a second task; the later task still fires and
  // merely runs an extra pass.
  if (decode_scheduled_ && decode_due_ms_ && *decode_due_ms_ <= due) return;
  decode_scheduled_ = true;
  decode_due_ms_ = due;
  // The task may run after the stream is destroyed. The weak pointer expires with alive_, and the
  // task then returns before touching any member.
  std::weak_ptr<bool> alive = alive_;
  deps_.worker_thread->PostDelayedTask(
      RTC_FROM_HERE,
      [this, alive] {
        if (!alive.lock()) return;
        decode_scheduled_ = false;
        decode_due_ms_.reset();
        DecodeReadyFrames();
      },
      static_cast<uint32_t>(std::max<int64_t>(delay_ms, 1)));
}

// Runs itself again after every tick while the stream is started. nack_scheduled_ keeps it to one
// chain: a Stop and Start between two ticks finds the old task still pending and lets it continue.
void VideoReceiveStream::ScheduleNack() {
  if (deps_.worker_thread == nullptr || nack_scheduled_) return;
  nack_scheduled_ = true;
  std::weak_ptr<bool> alive = alive_;
  deps_.worker_thread->PostDelayedTask(
      RTC_FROM_HERE,
      [this, alive] {
        if (!alive.lock()) return;
        // Cleared before the started_ check, so a chain that ends here can be begun again by a
        // later Start.
        nack_scheduled_ = false;
        if (!started_) return;
        if (const std::optional<int64_t> rtt = CurrentRttMs()) {
          // The loss of the last report interval: what the link does now,
          // not since the stream began.
          int loss_percent = 0;
          if (const StreamStatistician* s = statistics_->GetStatistician(config_.rtp.remote_ssrc))
            loss_percent = s->LastReportLossPercent().value_or(0);
          rtp_receiver_->UpdateRtt(*rtt, loss_percent);
          frame_buffer_.UpdateRtt(*rtt);
        }
        rtp_receiver_->ProcessNack();
        // Also runs the stall check when no more packets arrive to trigger it.
        DecodeReadyFrames();
        ScheduleNack();
      },
      static_cast<uint32_t>(NackModule::kProcessIntervalMs));
}

std::optional<int64_t> VideoReceiveStream::CurrentRttMs() const {
  // This stream's module sends only receiver reports, so it learns an RTT
  // only if the peer sends it something to answer; the Call's send side
  // has one whenever this Call also sends and the peer reports on it.
  if (std::optional<int64_t> own = rtcp_->Rtt()) return own;
  if (deps_.transport != nullptr) return deps_.transport->GetRttMs();
  return std::nullopt;
}

// Decodes until the buffer has nothing due, then sets a timer if the buffer names a waiting time.
// A negative wait_ms sets none; the next packet or NACK tick tries again.
void VideoReceiveStream::DecodeReadyFrames() {
  for (int i = 0; i < kMaxFramesPerDecodePass; ++i) {
    FrameBuffer::NextFrameResult next = frame_buffer_.NextFrame(rtc::TimeMillis(), keyframe_required_);
    if (next.request_keyframe) rtp_receiver_->RequestKeyFrame();
    if (!next.frame) {
      const int64_t now = rtc::TimeMillis();
      // Applies only after a first frame was decoded. A wait of exactly 500 ms is still tolerated;
      // 501 ms asks for a key frame.
      if (decoded_a_frame_ && undecoded_since_ms_ &&
          now - *undecoded_since_ms_ > kStallKeyFrameRequestMs) {
        RTC_LOG(LS_WARNING) << "Nothing decodable for " << now - *undecoded_since_ms_
                            << " ms, asking for a key frame";
        keyframe_required_ = true;
        // The next media packet starts the next wait, so the requests stay
        // spaced and a sender gone silent meanwhile is not asked again.
        undecoded_since_ms_.reset();
        rtp_receiver_->RequestKeyFrame();
      }
      if (next.wait_ms >= 0) ScheduleDecode(next.wait_ms);
      return;
    }
    Decode(std::move(next.frame));
  }
  // The pass used up its 32 frames. The rest follow in a new task, which lets other work on the
  // thread run in between.
  ScheduleDecode(1);
}

// Creates a decoder when the first frame of its codec arrives and reuses it from then on. Of
// several configured formats with that codec, the first one the factory can make wins. If
// InitDecode fails, the decoder is kept uninitialized and the next frame tries again.
VideoReceiveStream::DecoderEntry* VideoReceiveStream::DecoderFor(VideoCodecType codec) {
  DecoderEntry& entry = decoders_[codec];
  if (entry.decoder && entry.initialized) return &entry;
  if (!entry.decoder) {
    if (config_.decoder_factory == nullptr) return nullptr;
    for (const Decoder& d : config_.decoders) {
      if (CodecOfName(d.video_format.name) != codec) continue;
      entry.decoder = config_.decoder_factory->CreateVideoDecoder(d.video_format);
      if (entry.decoder) break;
    }
    if (!entry.decoder) return nullptr;
    entry.codec = codec;
    entry.decoder->RegisterDecodeCompleteCallback(this);
  }
  VideoCodec settings;
  settings.codecType = codec;
  if (entry.decoder->InitDecode(&settings, 1) != WEBRTC_VIDEO_CODEC_OK) return nullptr;
  entry.initialized = true;
  {
    MutexLock lock(&lock_);
    stats_.decoder_implementation_name = entry.decoder->ImplementationName();
  }
  return &entry;
}

// Called before decoding, so the texts are reported even if the frame then fails to decode. The
// observer is copied under the lock and called without it, so it may call back into this stream. A
// text that is not valid is skipped; those after it are still delivered.
void VideoReceiveStream::ReadSei(const RtpFrameObject& frame) {
  SeiObserver* observer;
  {
    MutexLock lock(&lock_);
    observer = sei_observer_;
  }
  if (observer == nullptr) return;
  for (const std::string& text : H264SeiReader::ReadTexts(frame.payload.data(), frame.payload.size())) {
    if (!H264SeiReader::IsValidUtf8Text(text)) {
      RTC_LOG(LS_WARNING) << "Invalid SEI content. " << "Android only support Modified UTF-8 characters";
      continue;
    }
    RTC_LOG(LS_INFO) << "parse sei content: " << text;
    observer->OnRecvSEIMsg(text.c_str(), static_cast<int>(text.size()));
  }
}

void VideoReceiveStream::Decode(std::unique_ptr<RtpFrameObject> frame) {
  DecoderEntry* entry = DecoderFor(frame->codec);
  if (entry == nullptr) {
    RTC_LOG(LS_WARNING) << "No decoder for video codec " << static_cast<int>(frame->codec);
    // The receiver is told about the frame even though it was dropped. undecoded_since_ms_ keeps
    // running, so the stall check still sees that nothing was decoded.
    rtp_receiver_->FrameDecoded(frame->last_seq_num);
    return;
  }
  if (frame->codec == kVideoCodecH264) ReadSei(*frame);
  {
    const int64_t now = rtc::TimeMillis();
    MutexLock lock(&lock_);
    pre_decode_times_ms_.push_back(now);
    TrimWindow(&pre_decode_times_ms_, now);
    // The sum is unsigned, so a missing or later arrival time is left out instead of wrapping
    // around. A last packet at 1000 ms and a decode at 1040 ms add 40 to the delay and 1 to the
    // count, which together give the average.
    if (frame->last_packet_received_ms > 0 && now >= frame->last_packet_received_ms) {
      stats_.jitter_buffer_delay_ms += static_cast<uint64_t>(now - frame->last_packet_received_ms);
      ++stats_.jitter_buffer_emitted_count;
    }
  }
  EncodedImage image;
  image.SetEncodedData(EncodedImageBuffer::Create(frame->payload.data(), frame->payload.size()));
  image.SetTimestamp(frame->timestamp);
  image._frameType = frame->frame_type;
  image._encodedWidth = static_cast<uint32_t>(frame->width);
  image._encodedHeight = static_cast<uint32_t>(frame->height);
  // The orientation comes with key frames and changes; it holds until then.
  if (frame->rotation) last_rotation_ = *frame->rotation;
  image.rotation_ = last_rotation_;
  {
    // Not every decoder keeps the rotation: it is put back on the output.
    MutexLock lock(&lock_);
    // Stored before the decoder is called, as Decoded may run during that call and looks the
    // rotation up by timestamp. The list keeps the latest eight entries.
    decoding_rotations_.push_back({frame->timestamp, last_rotation_});
    while (decoding_rotations_.size() > 8) decoding_rotations_.pop_front();
  }
  const int64_t start = rtc::TimeMillis();
  const int32_t result = entry->decoder->Decode(image, false, frame->render_time_ms);
  timing_.StopDecodeTimer(static_cast<int>(rtc::TimeMillis() - start));
  // Reported for failed frames too, and the stall wait ends either way; a failure asks for its key
  // frame directly below.
  rtp_receiver_->FrameDecoded(frame->last_seq_num);
  decoded_a_frame_ = true;
  undecoded_since_ms_.reset();
  if (result != WEBRTC_VIDEO_CODEC_OK) {
    RTC_LOG(LS_WARNING) << "Decoding frame " << frame->timestamp << " failed (" << result
                        << "), asking for a key frame";
    keyframe_required_ = true;
    {
      MutexLock lock(&lock_);
      ++stats_.frames_dropped;
    }
    rtp_receiver_->RequestKeyFrame();
    return;
  }
  // Failures returned above, so only a key frame that really decoded lifts the requirement.
  if (frame->is_keyframe()) keyframe_required_ = false;
  MutexLock lock(&lock_);
  ++stats_.frames_decoded;
  if (frame->is_keyframe()) ++stats_.key_frames_decoded;
  decode_times_ms_.push_back(rtc::TimeMillis());
  TrimWindow(&decode_times_ms_, rtc::TimeMillis());
}

// Takes what it needs under the lock, then calls out without it, the first-frame observer before
// the renderer. A frame whose timestamp is no longer in the list keeps the rotation the decoder
// gave it.
int32_t VideoReceiveStream::Decoded(VideoFrame& frame) {
  rtc::VideoSinkInterface<VideoFrame>* renderer;
  FirstMediaFrameObserver* first = nullptr;
  {
    MutexLock lock(&lock_);
    renderer = renderer_;
    ++stats_.frames_rendered;
    rendered_frames_.OnFrameRendered(rtc::TimeMillis());
    stats_.width = frame.width();
    stats_.height = frame.height();
    for (const auto& entry : decoding_rotations_) {
      if (entry.first == frame.timestamp()) frame.set_rotation(entry.second);
    }
    // The flag is set only when an observer exists, so one registered late still gets the next
    // frame as its first, once.
    if (!first_frame_reported_ && first_frame_observer_ != nullptr) {
      first_frame_reported_ = true;
      first = first_frame_observer_;
    }
  }
  if (first) first->OnFirstVideoFrame(rtc::TimeMillis(), frame);
  if (renderer) renderer->OnFrame(frame);
  return 0;
}

webrtc::VideoReceiveStream::Stats VideoReceiveStream::GetStats() const {
  Stats stats;
  {
    MutexLock lock(&lock_);
    stats = stats_;
    const int64_t now = rtc::TimeMillis();
    auto rate = [now](const std::deque<int64_t>& times) {
      int n = 0;
      // Ages are checked again here because the lists are trimmed only when something is added.
      // After two silent seconds the old times are still stored, yet the rate comes out as 0.
      for (int64_t t : times) n += now - t <= kRateWindowMs;
      return n;
    };
    stats.decode_frame_rate = rate(decode_times_ms_);
    stats.render_frame_rate = stats.decode_frame_rate;
    stats.network_frame_rate = rate(frame_arrival_ms_);
    stats.pre_decode_frame_rate = rate(pre_decode_times_ms_);
    stats.interframe_delay_max_ms = static_cast<int>(rendered_frames_.InterframeDelayMaxMs(now));
    stats.freeze_count = rendered_frames_.freeze_count();
    stats.total_freezes_duration_ms = rendered_frames_.total_freezes_duration_ms();
  }
  const RtpVideoStreamReceiver::Counters& c = rtp_receiver_->counters();
  stats.nacks_sent = c.nacks_sent;
  stats.plis_sent = c.plis_sent;
  stats.firs_sent = c.firs_sent;
  stats.packets_recovered = c.recovered_packets;
  // -1 stands for an RTT that is not known yet.
  stats.rtt_ms = CurrentRttMs().value_or(-1);
  stats.current_delay_ms = timing_.current_delay_ms();
  stats.target_delay_ms = timing_.TargetDelayMs();
  stats.jitter_buffer_ms = timing_.jitter_delay_ms();
  stats.decode_ms = timing_.decode_time_ms();
  stats.min_playout_delay_ms = timing_.min_playout_delay();
  if (const StreamStatistician* s = statistics_->GetStatistician(config_.rtp.remote_ssrc)) {
    const RtpReceiveStats st = s->GetStats();
    stats.packets_rcvd = static_cast<uint32_t>(st.packets_received);
    stats.packets_lost = static_cast<int32_t>(st.cumulative_lost);
    stats.jitter = st.jitter;
    stats.total_bitrate_bps = static_cast<int>(s->BitrateBps().value_or(0));
  }
  if (std::optional<FecPacketCounter> fec = rtp_receiver_->fec_counter()) {
    // The total includes the FEC packets, so media is the difference: 110 packets with 10 of FEC
    // give 100. Should the FEC count exceed the total, all three numbers are reported as 0 rather
    // than as a wrapped difference.
    size_t fec_packets = fec->num_fec_packets, recovered = fec->num_recovered_packets;
    size_t media = fec->num_packets >= fec_packets ? fec->num_packets - fec_packets : 0;
    if (fec_packets > fec->num_packets) media = fec_packets = recovered = 0;
    stats.fec_stats = "{\"ssrc\":" + std::to_string(config_.rtp.remote_ssrc) +
                      ",\"enable\":true,\"numPackets\":" + std::to_string(media) +
                      ",\"numFecPackets\":" + std::to_string(fec_packets) +
                      ",\"numRecoveredPackets\":" + std::to_string(recovered) + "}";
  }
  return stats;
}

// A request from outside goes out as a FIR, while the stream's own recovery goes through the
// receiver's RequestKeyFrame.
void VideoReceiveStream::RequestKeyFrame() { rtp_receiver_->SendFir(); }

// The pointer is not owned and must stay valid while it is set; null turns the SEI parsing off.
void VideoReceiveStream::SetSeiObserver(SeiObserver* observer) {
  MutexLock lock(&lock_);
  sei_observer_ = observer;
}

void VideoReceiveStream::SetFirstMediaFrameObserver(FirstMediaFrameObserver* observer) {
  MutexLock lock(&lock_);
  first_frame_observer_ = observer;
}

void VideoReceiveStream::SetStatisticsObserver(StreamStatisticsObserver* observer) {
  MutexLock lock(&lock_);
  statistics_observer_ = observer;
}

void VideoReceiveStream::UpdatePublisherQos(int bitrate_kbps, int frame_rate) {
  MutexLock lock(&lock_);
  publisher_bitrate_kbps_ = bitrate_kbps;
  publisher_frame_rate_ = frame_rate;
}

}  // namespace internal
}  // namespace webrtc
