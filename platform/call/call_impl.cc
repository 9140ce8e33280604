/*
 * Joins the media streams of one session to a shared send transport and to receive-side congestion
 * control. An incoming datagram is either RTP, which goes through the receive controller to its
 * stream and then to FEC, or RTCP, which is offered to the registered sinks. Outgoing congestion
 * feedback borrows the transport and SSRC of a live stream. Creating a media stream hands it
 * stored settings and registers it for RTCP and feedback; destroying it undoes the registration
 * first. There are no locks, so everything has to run on the worker thread.
 */
#include "call/call_impl.h"

#include <algorithm>
#include <utility>

#include "api/video_codecs/video_encoder_config.h"
#include "modules/rtp_rtcp/source/byte_io.h"
#include "modules/rtp_rtcp/source/rtcp_packet/common_header.h"
#include "modules/rtp_rtcp/source/rtcp_packet/compound_packet.h"
#include "modules/rtp_rtcp/source/rtcp_packet/receiver_report.h"
#include "modules/rtp_rtcp/source/rtcp_packet/remb.h"
#include "modules/rtp_rtcp/source/rtcp_packet/transport_feedback.h"
#include "rtc_base/logging.h"
#include "rtc_base/thread.h"
#include "rtc_base/time_utils.h"

// A stream kind is built only once its class is in the tree and linked.
#if defined(ZELK_HAVE_AUDIO_STREAMS) && __has_include("audio/audio_send_stream.h")
#include "audio/audio_send_stream.h"
// Defined only when the build option is set and the header exists. The entry type and the Create
// method test the same macro, so they agree on whether the stream can be built. Where it is
// missing, Create logs a warning and returns null, and the map stays empty.
#define ZELK_CALL_AUDIO_SEND 1
#endif
#if defined(ZELK_HAVE_AUDIO_STREAMS) && __has_include("audio/audio_receive_stream.h")
#include "audio/audio_receive_stream.h"
#define ZELK_CALL_AUDIO_RECEIVE 1
#endif
#if defined(ZELK_HAVE_VIDEO_STREAMS) && __has_include("video/video_send_stream.h")
#include "video/video_send_stream.h"
#define ZELK_CALL_VIDEO_SEND 1
#endif
#if defined(ZELK_HAVE_VIDEO_STREAMS) && __has_include("video/video_receive_stream.h")
#include "video/video_receive_stream.h"
#define ZELK_CALL_VIDEO_RECEIVE 1
#endif

namespace webrtc {
namespace internal {
namespace {

constexpr uint32_t kProcessMessageId = 1;
// The SSRC of the Call's own RTCP when no stream lends one.
constexpr uint32_t kDefaultFeedbackSsrc = 1;

// Looks only at the second byte, which holds the marker bit and payload type in RTP and the packet
// type in RTCP. A receiver report (201) is RTCP, while RTP payload type 96 with the marker bit
// gives 128 + 96 = 224 and stays RTP. A packet shorter than two bytes is not RTCP and is left to
// the receive controller.
bool IsRtcp(const rtc::CopyOnWriteBuffer& packet) {
  // RFC 5761 4: RTCP packet types 192..223 cannot be RTP payload types
  // with the marker bit.
  return packet.size() >= 2 && packet.cdata()[1] >= 192 && packet.cdata()[1] <= 223;
}

// Every header of the compound is sound and the packets fill it exactly.
bool IsWellFormedRtcp(const uint8_t* data, size_t size) {
  // Without this check an empty packet would skip the loop and pass, since offset and size would
  // both be 0.
  if (size < rtcp::CommonHeader::kHeaderSizeBytes)
    return false;
  size_t offset = 0;
  // With an 8-byte report followed by a 20-byte packet, offset goes 0, 8, 28 and the loop ends
  // exactly on size. Leftover bytes must parse as another header, so trailing junk fails the whole
  // datagram.
  while (offset < size) {
    rtcp::CommonHeader header;
    if (!header.Parse(data + offset, size - offset))
      return false;
    offset += header.packet_size();
  }
  return offset == size;
}

}  // namespace

// Owns the stream and remembers the sink and route it was registered with, so that Destroy can
// take out exactly those. The map key is the public stream pointer, and erasing the entry deletes
// the stream.
struct CallImpl::AudioSendEntry {
#if defined(ZELK_CALL_AUDIO_SEND)
  std::unique_ptr<internal::AudioSendStream> stream;
#endif
  RtcpPacketSinkInterface* rtcp_sink = nullptr;
  Transport* transport = nullptr;
  uint32_t ssrc = 0;
};

struct CallImpl::AudioReceiveEntry {
#if defined(ZELK_CALL_AUDIO_RECEIVE)
  std::unique_ptr<internal::AudioReceiveStream> stream;
#endif
  RtcpPacketSinkInterface* rtcp_sink = nullptr;
  Transport* transport = nullptr;
  // The local SSRC, which the receiver uses in its own RTCP, not the SSRC of the media it
  // receives.
  uint32_t ssrc = 0;
};

struct CallImpl::VideoSendEntry {
#if defined(ZELK_CALL_VIDEO_SEND)
  std::unique_ptr<internal::VideoSendStream> stream;
#endif
  RtcpPacketSinkInterface* rtcp_sink = nullptr;
  Transport* transport = nullptr;
  uint32_t ssrc = 0;
  // Tells camera video from other content; HasCameraSendStream and EnableVideoEncoder choose
  // streams by it.
  VideoEncoderConfig::ContentType content_type = VideoEncoderConfig::ContentType::kRealtimeVideo;
};

struct CallImpl::VideoReceiveEntry {
#if defined(ZELK_CALL_VIDEO_RECEIVE)
  std::unique_ptr<internal::VideoReceiveStream> stream;
#endif
  RtcpPacketSinkInterface* rtcp_sink = nullptr;
  Transport* transport = nullptr;
  uint32_t ssrc = 0;
};

// The thread that runs the constructor becomes the worker thread. The two feedback callbacks
// capture this, so the object must stay at one address. Should they fire before a stream offers a
// route, SendTransportFeedback and SendRemb drop the message.
CallImpl::CallImpl(const Call::Config& config)
    : config_(config),
      worker_thread_(rtc::Thread::Current()),
      transport_send_(config.bitrate_config, config.task_queue_factory, worker_thread_),
      receive_side_cc_(
          kDefaultFeedbackSsrc,
          [this](const rtcp::TransportFeedback& feedback) { SendTransportFeedback(feedback); },
          [this](const rtcp::Remb& remb) { SendRemb(remb); }) {
  if (worker_thread_ == nullptr)
    RTC_LOG(LS_WARNING) << "Call made off an rtc::Thread: no estimate updates, no feedback";
  receive_controller_.SetPacketObserver(&receive_side_cc_);
  ScheduleProcess();
}

CallImpl::~CallImpl() {
  if (!audio_send_streams_.empty() || !audio_receive_streams_.empty() ||
      !video_send_streams_.empty() || !video_receive_streams_.empty()) {
    RTC_LOG(LS_WARNING) << "Call destroyed with streams left; destroying them";
  }
  // Streams unregister from the controllers, so they go first.
  flexfec_receive_streams_.clear();
  video_send_streams_.clear();
  video_receive_streams_.clear();
  audio_send_streams_.clear();
  audio_receive_streams_.clear();
  receive_controller_.SetPacketObserver(nullptr);
  // The pending process message names this object as its handler, so it must not be delivered
  // after destruction.
  ClearMessages();
}

// Gives a stream plain pointers to members of this Call, so the stream must not outlive it. The
// custom encoded data is not filled in here, because each Create method picks its own part.
CallStreamDependencies CallImpl::StreamDependencies() {
  CallStreamDependencies deps;
  deps.task_queue_factory = config_.task_queue_factory;
  deps.worker_thread = worker_thread_;
  deps.transport = &transport_send_;
  deps.receive_controller = &receive_controller_;
  deps.trials = config_.trials;
  return deps;
}

// One turn of the feedback timer. Process comes first, because the next delay is computed from the
// state it leaves behind.
void CallImpl::OnMessage(rtc::Message* msg) {
  if (msg->message_id != kProcessMessageId)
    return;
  receive_side_cc_.Process();
  ScheduleProcess();
}

// Only the constructor and OnMessage call this, so at most one message is pending; a further
// caller would start a second chain of timers. Without a worker thread nothing is posted and
// Process never runs.
void CallImpl::ScheduleProcess() {
  if (worker_thread_ == nullptr)
    return;
  // At least 1 ms, so that a time of 0 or less, when work is already due, does not repost without
  // a pause and keep the thread busy.
  int64_t delay = std::max<int64_t>(1, receive_side_cc_.TimeUntilNextProcessMs());
  worker_thread_->PostDelayed(RTC_FROM_HERE, static_cast<int>(delay), this, kProcessMessageId);
}

// --- Streams -------------------------------------------------------------

webrtc::AudioSendStream* CallImpl::CreateAudioSendStream(const webrtc::AudioSendStream::Config& config) {
#if defined(ZELK_CALL_AUDIO_SEND)
  // The Create methods for media streams share this pattern: build the stream, pass on stored
  // observers and settings, register it for RTCP and feedback, then move the entry into the map.
  // The caller gets a pointer that it does not own and that stays valid until the matching Destroy
  // call.
  CallStreamDependencies deps = StreamDependencies();
  deps.custom_encoded_data = custom_encoded_data_.audio_send;
  auto entry = std::make_unique<AudioSendEntry>();
  entry->stream = std::make_unique<internal::AudioSendStream>(config, config_.audio_state, deps);
  entry->rtcp_sink = entry->stream.get();
  entry->transport = config.send_transport;
  entry->ssrc = config.rtp.ssrc;
  webrtc::AudioSendStream* stream = entry->stream.get();
  stream->SetStatisticsObserver(statistics_observer_);
  stream->SetFirstMediaFrameObserver(first_frame_observer_);
  AddRtcpSink(entry->rtcp_sink);
  // Send streams add their route at the back, so they carry feedback only while no receive stream
  // offers a route.
  AddFeedbackRoute(entry->transport, entry->ssrc);
  audio_send_streams_[stream] = std::move(entry);
  return stream;
#else
  RTC_LOG(LS_WARNING) << "No audio send streams in this build; SSRC " << config.rtp.ssrc
                      << " not made";
  return nullptr;
#endif
}

// An unknown, null or already destroyed pointer is not in the map and is ignored. The sink and the
// route are removed first, because their values are read from the entry that erase then deletes
// along with the stream.
void CallImpl::DestroyAudioSendStream(webrtc::AudioSendStream* stream) {
  auto it = audio_send_streams_.find(stream);
  if (it == audio_send_streams_.end())
    return;
  RemoveRtcpSink(it->second->rtcp_sink);
  RemoveFeedbackRoute(it->second->transport, it->second->ssrc);
  audio_send_streams_.erase(it);
}

webrtc::AudioReceiveStream* CallImpl::CreateAudioReceiveStream(const webrtc::AudioReceiveStream::Config& config) {
#if defined(ZELK_CALL_AUDIO_RECEIVE)
  CallStreamDependencies deps = StreamDependencies();
  deps.custom_encoded_data = custom_encoded_data_.audio_receive;
  auto entry = std::make_unique<AudioReceiveEntry>();
  entry->stream = std::make_unique<internal::AudioReceiveStream>(config, config_.audio_state, deps);
  entry->rtcp_sink = entry->stream.get();
  entry->transport = config.rtcp_send_transport;
  entry->ssrc = config.rtp.local_ssrc;
  webrtc::AudioReceiveStream* stream = entry->stream.get();
  stream->SetStatisticsObserver(statistics_observer_);
  stream->SetFirstMediaFrameObserver(first_frame_observer_);
  AddRtcpSink(entry->rtcp_sink);
  // Receive streams carry feedback first: their RTCP goes to the sender.
  if (entry->transport != nullptr)
    feedback_routes_.insert(feedback_routes_.begin(), {entry->transport, entry->ssrc});
  audio_receive_streams_[stream] = std::move(entry);
  return stream;
#else
  RTC_LOG(LS_WARNING) << "No audio receive streams in this build; SSRC "
                      << config.rtp.remote_ssrc << " not made";
  return nullptr;
#endif
}

void CallImpl::DestroyAudioReceiveStream(webrtc::AudioReceiveStream* stream) {
  auto it = audio_receive_streams_.find(stream);
  if (it == audio_receive_streams_.end())
    return;
  RemoveRtcpSink(it->second->rtcp_sink);
  RemoveFeedbackRoute(it->second->transport, it->second->ssrc);
  audio_receive_streams_.erase(it);
}

webrtc::VideoSendStream* CallImpl::CreateVideoSendStream(webrtc::VideoSendStream::Config config,
                                                 const VideoEncoderConfig& encoder_config) {
#if defined(ZELK_CALL_VIDEO_SEND)
  CallStreamDependencies deps = StreamDependencies();
  deps.custom_encoded_data = custom_encoded_data_.video_send;
  deps.custom_encoded_data_second = custom_encoded_data_.video_send_second;
  auto entry = std::make_unique<VideoSendEntry>();
  // The transport and the SSRC are read before config is moved into the stream below; afterwards
  // its contents can no longer be relied on.
  entry->transport = config.send_transport;
  // A stored 0 makes the feedback senders use kDefaultFeedbackSsrc.
  entry->ssrc = config.rtp.ssrcs.empty() ? 0 : config.rtp.ssrcs[0];
  entry->content_type = encoder_config.content_type;
  entry->stream =
      std::make_unique<internal::VideoSendStream>(std::move(config), encoder_config, deps);
  entry->rtcp_sink = entry->stream.get();
  webrtc::VideoSendStream* stream = entry->stream.get();
  // These values were set before the stream existed. Without them it would miss every earlier
  // setting until the next change.
  stream->SetStatisticsObserver(statistics_observer_);
  stream->SetVideoEncoderRotation(video_encoder_rotation_);
  stream->SetVideoEncoderMirror(video_encoder_mirror_);
  stream->SetFirstMediaFrameObserver(first_frame_observer_);
  stream->SetUserEnableSvc(user_enable_svc_);
  // A screen-content stream (type 1) is never closed for bandwidth.
  transport_send_.bitrate_allocator()->SetUserEnableSvc(encoder_config.stream_type);
  AddRtcpSink(entry->rtcp_sink);
  AddFeedbackRoute(entry->transport, entry->ssrc);
  video_send_streams_[stream] = std::move(entry);
  return stream;
#else
  (void)encoder_config;
  RTC_LOG(LS_WARNING) << "No video send streams in this build; "
                      << config.rtp.ssrcs.size() << " SSRCs not made";
  return nullptr;
#endif
}

void CallImpl::DestroyVideoSendStream(webrtc::VideoSendStream* stream) {
  auto it = video_send_streams_.find(stream);
  if (it == video_send_streams_.end())
    return;
  RemoveRtcpSink(it->second->rtcp_sink);
  RemoveFeedbackRoute(it->second->transport, it->second->ssrc);
  video_send_streams_.erase(it);
}

webrtc::VideoReceiveStream* CallImpl::CreateVideoReceiveStream(webrtc::VideoReceiveStream::Config config) {
#if defined(ZELK_CALL_VIDEO_RECEIVE)
  CallStreamDependencies deps = StreamDependencies();
  deps.custom_encoded_data = custom_encoded_data_.video_receive;
  auto entry = std::make_unique<VideoReceiveEntry>();
  entry->transport = config.rtcp_send_transport;
  entry->ssrc = config.rtp.local_ssrc;
  entry->stream = std::make_unique<internal::VideoReceiveStream>(std::move(config), deps);
  entry->rtcp_sink = entry->stream.get();
  webrtc::VideoReceiveStream* stream = entry->stream.get();
  stream->SetStatisticsObserver(statistics_observer_);
  stream->SetFirstMediaFrameObserver(first_frame_observer_);
  // A null observer is skipped here, whereas SetSeiObserver does pass null on, which is how
  // existing streams lose their observer.
  if (sei_observer_ != nullptr)
    stream->SetSeiObserver(sei_observer_);
  AddRtcpSink(entry->rtcp_sink);
  // In front, so the newest receive stream's route is the one in use. After send stream A and
  // receive streams B and C are made, the order is C, B, A; destroying C hands feedback to B.
  if (entry->transport != nullptr)
    feedback_routes_.insert(feedback_routes_.begin(), {entry->transport, entry->ssrc});
  video_receive_streams_[stream] = std::move(entry);
  return stream;
#else
  RTC_LOG(LS_WARNING) << "No video receive streams in this build; SSRC "
                      << config.rtp.remote_ssrc << " not made";
  return nullptr;
#endif
}

void CallImpl::DestroyVideoReceiveStream(webrtc::VideoReceiveStream* stream) {
  auto it = video_receive_streams_.find(stream);
  if (it == video_receive_streams_.end())
    return;
  RemoveRtcpSink(it->second->rtcp_sink);
  RemoveFeedbackRoute(it->second->transport, it->second->ssrc);
  video_receive_streams_.erase(it);
}

// Has no build macro, unlike the media streams, and registers no RTCP sink and no feedback route.
// Only the map ties it to the Call, so destroying it is a plain erase, which ignores an unknown
// pointer.
FlexfecReceiveStream* CallImpl::CreateFlexfecReceiveStream(const FlexfecReceiveStream::Config& config) {
  auto stream = std::make_unique<FlexfecReceiveStreamImpl>(config, &receive_controller_);
  FlexfecReceiveStream* key = stream.get();
  flexfec_receive_streams_[key] = std::move(stream);
  return key;
}

void CallImpl::DestroyFlexfecReceiveStream(FlexfecReceiveStream* stream) {
  flexfec_receive_streams_.erase(stream);
}

void CallImpl::DeliverToFlexfecStreams(const rtc::CopyOnWriteBuffer& packet, int64_t arrival_ms) {
  if (flexfec_receive_streams_.empty() || packet.size() < kRtpHeaderSize)
    return;
  // The SSRC sits in bytes 8 to 11 of the fixed RTP header, in network byte order; the size check
  // above makes sure they exist. More than one FEC stream may protect it, so the loop does not
  // stop at the first match.
  const uint32_t ssrc = ReadBe32(packet.cdata() + 8);
  for (auto& entry : flexfec_receive_streams_) {
    if (entry.second->protected_media_ssrc() == ssrc)
      entry.second->OnProtectedMediaPacket(packet, arrival_ms);
  }
}

// Ignores null and a sink already listed, so that no sink gets the same datagram twice.
void CallImpl::AddRtcpSink(RtcpPacketSinkInterface* sink) {
  if (sink != nullptr && std::find(rtcp_sinks_.begin(), rtcp_sinks_.end(), sink) == rtcp_sinks_.end())
    rtcp_sinks_.push_back(sink);
}

void CallImpl::RemoveRtcpSink(RtcpPacketSinkInterface* sink) {
  rtcp_sinks_.erase(std::remove(rtcp_sinks_.begin(), rtcp_sinks_.end(), sink), rtcp_sinks_.end());
}

void CallImpl::AddFeedbackRoute(Transport* transport, uint32_t ssrc) {
  if (transport != nullptr)
    feedback_routes_.push_back({transport, ssrc});
}

// Removes a single match, because two streams may share a transport and SSRC, for example an SSRC
// of 0, and the other one's route must remain. The return right after erase also avoids using the
// invalidated iterator.
void CallImpl::RemoveFeedbackRoute(Transport* transport, uint32_t ssrc) {
  for (auto it = feedback_routes_.begin(); it != feedback_routes_.end(); ++it) {
    if (it->transport == transport && it->ssrc == ssrc) {
      feedback_routes_.erase(it);
      return;
    }
  }
}

// --- Packets -------------------------------------------------------------

PacketReceiver::DeliveryStatus CallImpl::DeliverPacket(cricket::MediaType /*media_type*/,
                                                       rtc::CopyOnWriteBuffer packet,
                                                       int64_t packet_time_us) {
  if (IsRtcp(packet))
    return DeliverRtcp(packet);
  // A time of 0 or less is taken as not given, and the current clock is used. Otherwise
  // microseconds are cut down to milliseconds: 1234567 gives 1234.
  const int64_t arrival_ms = packet_time_us > 0 ? packet_time_us / 1000 : rtc::TimeMillis();
  switch (receive_controller_.OnRtpPacket(packet, arrival_ms)) {
    case RtpStreamReceiverController::Result::kDelivered:
      // After the media stream: FEC that protects it rebuilds from it.
      DeliverToFlexfecStreams(packet, arrival_ms);
      return DELIVERY_OK;
    case RtpStreamReceiverController::Result::kUnknownSsrc:
      return DELIVERY_UNKNOWN_SSRC;
    case RtpStreamReceiverController::Result::kMalformed:
      return DELIVERY_PACKET_ERROR;
  }
  return DELIVERY_PACKET_ERROR;
}

// The whole compound is checked before a sink sees it, so no sink acts on the first packets of a
// datagram that turns out broken further on. Each sink gets the complete datagram, not just the
// part about its stream.
PacketReceiver::DeliveryStatus CallImpl::DeliverRtcp(const rtc::CopyOnWriteBuffer& packet) {
  if (!IsWellFormedRtcp(packet.cdata(), packet.size())) {
    ++rtcp_packets_malformed_;
    return DELIVERY_PACKET_ERROR;
  }
  // A sink may destroy streams from its callback: walk a copy.
  std::vector<RtcpPacketSinkInterface*> sinks = rtcp_sinks_;
  for (RtcpPacketSinkInterface* sink : sinks) {
    // A sink called earlier in this loop may have destroyed the stream behind this one. The copy
    // still holds the old pointer, so it is called only if it is still in rtcp_sinks_.
    if (std::find(rtcp_sinks_.begin(), rtcp_sinks_.end(), sink) != rtcp_sinks_.end())
      sink->DeliverRtcp(packet.cdata(), packet.size());
  }
  return DELIVERY_OK;
}

// The front route is the one in use. The pointer leads into the vector, so it is good only until a
// route is added or removed.
const CallImpl::FeedbackRoute* CallImpl::CurrentFeedbackRoute() const {
  return feedback_routes_.empty() ? nullptr : &feedback_routes_.front();
}

// Takes a copy, because the sender SSRC depends on the current route and has to be written into
// the message. With no route the feedback is dropped, not queued.
void CallImpl::SendTransportFeedback(rtcp::TransportFeedback feedback) {
  const FeedbackRoute* route = CurrentFeedbackRoute();
  if (route == nullptr)
    return;
  const uint32_t ssrc = route->ssrc != 0 ? route->ssrc : kDefaultFeedbackSsrc;
  feedback.SetSenderSsrc(ssrc);
  SendAfterReport(ssrc, feedback);
}

void CallImpl::SendRemb(rtcp::Remb remb) {
  const FeedbackRoute* route = CurrentFeedbackRoute();
  if (route == nullptr)
    return;
  const uint32_t ssrc = route->ssrc != 0 ? route->ssrc : kDefaultFeedbackSsrc;
  remb.SetSenderSsrc(ssrc);
  SendAfterReport(ssrc, remb);
}

// Both packets go into one buffer and leave as a single datagram. feedback_routes_ must not be
// empty, which both callers check first. The transport is not null, since null ones are kept out
// of the list.
void CallImpl::SendAfterReport(uint32_t ssrc, const rtcp::RtcpPacket& packet) {
  // A compound leads with a report (RFC 3550 6.1); an empty RR is the
  // smallest.
  rtcp::ReceiverReport rr;
  rr.SetSenderSsrc(ssrc);
  std::vector<uint8_t> bytes;
  rr.Serialize(&bytes);
  packet.Serialize(&bytes);
  feedback_routes_.front().transport->SendRtcp(bytes.data(), bytes.size());
}

// --- Transport state -------------------------------------------------------

CallImpl::Stats CallImpl::GetStats() const {
  Stats stats;
  RtpTransportControllerSend::Stats send = transport_send_.GetStats();
  // The source value is 64 bits wide and Stats has int, so larger values are held at INT32_MAX; a
  // bare cast could turn them negative.
  stats.send_bandwidth_bps = static_cast<int>(std::min<int64_t>(send.target_bitrate_bps, INT32_MAX));
  stats.max_padding_bitrate_bps =
      static_cast<int>(std::min<int64_t>(send.max_padding_bitrate_bps, INT32_MAX));
  stats.pacer_delay_ms = send.pacer_delay_ms;
  stats.rtt_ms = send.rtt_ms;
  stats.recv_bandwidth_bps =
      static_cast<int>(receive_side_cc_.LatestReceiveEstimateBps().value_or(0));
  stats.rtp_packets_malformed = receive_controller_.malformed_packets();
  stats.rtp_packets_unknown_ssrc = receive_controller_.unknown_ssrc_packets();
  // RTCP does not pass through the receive controller, so its malformed count is kept in this
  // class.
  stats.rtcp_packets_malformed = rtcp_packets_malformed_;
  return stats;
}

void CallImpl::SignalChannelNetworkState(cricket::MediaType media, NetworkState state) {
  if (media == cricket::MEDIA_TYPE_AUDIO)
    audio_network_state_ = state;
  else if (media == cricket::MEDIA_TYPE_VIDEO)
    video_network_state_ = state;
  else
    return;
  UpdateNetworkAvailability();
}

void CallImpl::UpdateNetworkAvailability() {
  // Up while either kind is up: they share the transport.
  transport_send_.OnNetworkAvailability(audio_network_state_ == NetworkState::kNetworkUp ||
                                        video_network_state_ == NetworkState::kNetworkUp);
}

void CallImpl::OnTransportOverheadChanged(cricket::MediaType /*media*/,
                                          int transport_overhead_per_packet) {
  // A negative overhead would become a huge number in the cast to size_t.
  if (transport_overhead_per_packet < 0)
    return;
  transport_send_.OnTransportOverheadChanged(static_cast<size_t>(transport_overhead_per_packet));
}

void CallImpl::OnSentPacket(int64_t packet_id, int64_t send_time_ms) {
  transport_send_.OnSentPacket(packet_id, send_time_ms);
}

void CallImpl::SetBitrateConstraints(const BitrateConstraints& constraints) {
  transport_send_.SetBitrateConstraints(constraints);
}

// --- The system's added operations ------------------------------------------

bool CallImpl::SendSEIMsg(const char* msg, int repeat_count) {
  if (msg == nullptr || repeat_count <= 0)
    return false;
  // True only when a stream took it: a count the streams refuse (above
  // their limit) is not reported as sent.
  bool taken = false;
  // The call stands to the left of ||, so every stream is offered the message; with taken first,
  // the streams after the first acceptance would be skipped.
  for (auto& entry : video_send_streams_)
    taken = entry.first->SendSEIMsg(msg, repeat_count) || taken;
  return taken;
}

// Stored for streams made later and passed to those alive now. SetVideoEncoderRotation and the
// observer setters do the same.
void CallImpl::SetVideoEncoderMirror(int mirror) {
  video_encoder_mirror_ = mirror;
  for (auto& entry : video_send_streams_)
    entry.first->SetVideoEncoderMirror(mirror);
}

void CallImpl::SetVideoEncoderRotation(int rotation) {
  video_encoder_rotation_ = rotation;
  for (auto& entry : video_send_streams_)
    entry.first->SetVideoEncoderRotation(rotation);
}

void CallImpl::SetSeiObserver(SeiObserver* observer) {
  // Kept too, so a receive stream made later reports SEI as well.
  sei_observer_ = observer;
  for (auto& entry : video_receive_streams_)
    entry.first->SetSeiObserver(observer);
}

void CallImpl::SetFirstMediaFrameObserver(FirstMediaFrameObserver* observer) {
  // Stored unowned and handed to streams made later, so the observer has to stay valid until
  // another one or null is set.
  first_frame_observer_ = observer;
  for (auto& entry : video_receive_streams_)
    entry.first->SetFirstMediaFrameObserver(observer);
  for (auto& entry : audio_receive_streams_)
    entry.first->SetFirstMediaFrameObserver(observer);
  for (auto& entry : video_send_streams_)
    entry.first->SetFirstMediaFrameObserver(observer);
  for (auto& entry : audio_send_streams_)
    entry.first->SetFirstMediaFrameObserver(observer);
}

void CallImpl::RequestKeyframe() {
  for (auto& entry : video_send_streams_)
    entry.first->RequestKeyFrame();
}

void CallImpl::SetStatisticsObserver(StreamStatisticsObserver* observer) {
  statistics_observer_ = observer;
  for (auto& entry : video_send_streams_)
    entry.first->SetStatisticsObserver(observer);
  for (auto& entry : video_receive_streams_)
    entry.first->SetStatisticsObserver(observer);
  // Audio streams made later get it; those alive now must too, or their
  // levels would never be reported.
  for (auto& entry : audio_send_streams_)
    entry.first->SetStatisticsObserver(observer);
  for (auto& entry : audio_receive_streams_)
    entry.first->SetStatisticsObserver(observer);
}

bool CallImpl::HasCameraSendStream() const {
  for (const auto& entry : video_send_streams_) {
    if (entry.second->content_type == VideoEncoderConfig::ContentType::kRealtimeVideo)
      return true;
  }
  return false;
}

// Without a camera stream the value is dropped, not kept, so a camera stream made afterwards does
// not bring it back.
void CallImpl::UpdateRemoteExpectBitrate(int bitrate) {
  if (HasCameraSendStream())
    transport_send_.bitrate_allocator()->SetRemoteExpectedBitrate(bitrate);
}

void CallImpl::UpdatePublisherQos(int rtt, int loss) {
  for (auto& entry : video_receive_streams_)
    entry.first->UpdatePublisherQos(rtt, loss);
}

// Reaches only camera streams that exist now. Nothing is stored, so the call has no effect on a
// stream made later.
void CallImpl::EnableVideoEncoder(bool enable, int value) {
  for (auto& entry : video_send_streams_) {
    if (entry.second->content_type == VideoEncoderConfig::ContentType::kRealtimeVideo)
      entry.first->EnableVideoEncoder(enable, value);
  }
}

void CallImpl::SetStreamRole(bool role) {
  transport_send_.bitrate_allocator()->SetStreamRole(role);
  for (auto& entry : video_send_streams_)
    entry.first->SetStreamRole(role);
}

void CallImpl::SetUserEnableSvc(bool enable) {
  user_enable_svc_ = enable;
  for (auto& entry : video_send_streams_)
    entry.first->SetUserEnableSvc(enable);
}

// Writes the same allocator setting that CreateVideoSendStream fills from the stream type: 1 for
// user control, 0 for the system.
void CallImpl::SetUserControlAdaption(bool user_control) {
  transport_send_.bitrate_allocator()->SetUserEnableSvc(user_control ? 1 : 0);
  for (auto& entry : video_send_streams_)
    entry.first->SetUserControlAdaption(user_control);
}

// Must come before the streams that need it are created: each Create method copies its part at
// creation, and streams already alive are not told.
void CallImpl::SetCustomEncodedDataDependencies(const CustomEncodedDataDependencies& deps) {
  custom_encoded_data_ = deps;
}

// The source goes to the session's audio state, not to a stream. With no audio state, or a null
// source, nothing happens.
void CallImpl::AddAudioPlayerSource(AudioMixer::Source* source) {
  if (config_.audio_state && source != nullptr)
    config_.audio_state->AddAudioPlayerSource(source);
}

void CallImpl::RemoveAudioPlayerSource(AudioMixer::Source* source) {
  if (config_.audio_state && source != nullptr)
    config_.audio_state->RemoveAudioPlayerSource(source);
}

}  // namespace internal

// The missing factory is refused before construction, where null can still be returned to the
// caller. A missing rtc::Thread is only logged by the constructor, and the Call is still made.
std::unique_ptr<Call> Call::Create(const Config& config) {
  if (config.task_queue_factory == nullptr) {
    RTC_LOG(LS_ERROR) << "A Call needs a task queue factory";
    return nullptr;
  }
  return std::make_unique<internal::CallImpl>(config);
}

}  // namespace webrtc
