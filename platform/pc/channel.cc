/*
 * Applies negotiated session content to a media channel and moves its packets between the worker
 * and network threads. Local content sets what we receive and which streams we send; remote
 * content sets what we send and which streams we receive. Both end in UpdateMediaState, which
 * derives the send and playout switches from the stored directions and flags and calls the voice
 * or video subclass only when one changes. Packets cross threads as posted tasks, which check a
 * weak pointer before they touch the channel or transport.
 */
#include "pc/channel.h"

#include <strings.h>

#include <algorithm>

#include "rtc_base/logging.h"
#include "rtc_base/time_utils.h"

namespace cricket {

namespace {

using webrtc::RtpTransceiverDirectionHasRecv;
using webrtc::RtpTransceiverDirectionHasSend;

// Streams are identified by their first SSRC alone. The result points into `streams`, so it is
// valid only while that vector is unchanged; null means no match.
const StreamParams* FindStream(const std::vector<StreamParams>& streams, uint32_t first_ssrc) {
  for (const StreamParams& sp : streams) {
    if (sp.first_ssrc() == first_ssrc) return &sp;
  }
  return nullptr;
}

// The part common to audio and video, send and receive; fields particular to one Params type keep
// their defaults. Bandwidth goes from kilobits to bits per second: 500 becomes 500000, 0 stays 0,
// and any negative value becomes -1.
template <class Params>
void FillParameters(const MediaContentDescription& content, const std::string& mid,
                    Params* params) {
  params->codecs = content.codecs;
  params->extensions = content.extensions;
  params->mid = mid;
  params->rtcp_reduced_size = content.rtcp_reduced_size;
  params->max_bandwidth_bps = content.bandwidth_as >= 0 ? content.bandwidth_as * 1000 : -1;
}

}  // namespace

// Names are compared without regard to case, and 0 means that neither codec is listed.
// SetRemoteContent stamps the result on each remote stream.
int FecKindOfCodecs(const std::vector<Codec>& codecs) {
  // With both present, the one later in the list wins.
  int kind = 0;
  for (const Codec& c : codecs) {
    if (strcasecmp(c.name.c_str(), "flexfec-03") == 0) kind = kFecKindFlexfec;
    if (strcasecmp(c.name.c_str(), "crsfec") == 0) kind = kFecKindCrsfec;
  }
  return kind;
}

BaseChannel::BaseChannel(rtc::Thread* worker_thread, rtc::Thread* network_thread,
                         std::unique_ptr<MediaChannel> media_channel, const std::string& mid,
                         std::weak_ptr<webrtc::SrtpTransport> srtp)
    : worker_thread_(worker_thread),
      network_thread_(network_thread),
      media_channel_(std::move(media_channel)),
      mid_(mid),
      srtp_(std::move(srtp)) {
  // From here on the media channel can send through SendPacket and SendRtcp, so the members those
  // use are initialised before this call.
  media_channel_->SetInterface(this);
}

BaseChannel::~BaseChannel() {
  // Worker tasks still in the queue find this expired and return. The destructor runs on the
  // worker thread too, so no such task can be halfway through.
  alive_.reset();
  // The media channel is a member and is destroyed only after this body, so it must lose its
  // pointer to us first.
  media_channel_->SetInterface(nullptr);
}

// Our own description lists the codecs we accept, hence receive parameters, but the streams we
// send. The flags and direction are stored only after both steps succeed, so a refusal does not
// switch media on or off.
bool BaseChannel::SetLocalContent(const MediaContentDescription& content, webrtc::SdpType,
                                  std::string* error) {
  if (!ApplyRecvParameters(content, error)) return false;
  if (!UpdateLocalStreams(content.streams, error)) return false;
  has_local_ = true;
  enabled_ = true;
  local_direction_ = content.direction;
  UpdateMediaState();
  return true;
}

// The mirror image: the peer's codecs limit what we send, and its streams are what we receive.
bool BaseChannel::SetRemoteContent(const MediaContentDescription& content, webrtc::SdpType,
                                   std::string* error) {
  if (!ApplySendParameters(content, error)) return false;
  // A copy, because the FEC kind has to be written into each stream before AddRecvStream sees it.
  std::vector<StreamParams> streams = content.streams;
  const int fec_kind = FecKindOfCodecs(content.codecs);
  for (StreamParams& sp : streams) sp.fec_kind = fec_kind;
  if (!UpdateRemoteStreams(streams, error)) return false;
  has_remote_ = true;
  enabled_ = true;
  remote_direction_ = content.direction;
  // The payload types are replaced, not merged, so a codec dropped in a renegotiation no longer
  // counts as this channel's.
  remote_payload_types_.clear();
  for (const Codec& c : content.codecs) remote_payload_types_.push_back(c.id);
  UpdateMediaState();
  return true;
}

// Streams, directions and the content flags stay as they are, so the next content set can resume
// from them.
void BaseChannel::Disable() {
  enabled_ = false;
  UpdateMediaState();
}

// Brings the media channel's send streams in line with the new list. With 10 and 20 present and 20
// and 30 wanted, 10 is removed, 20 is left running and 30 is added.
bool BaseChannel::UpdateLocalStreams(const std::vector<StreamParams>& streams,
                                     std::string* error) {
  for (const StreamParams& old : local_streams_) {
    if (!FindStream(streams, old.first_ssrc())) media_channel_->RemoveSendStream(old.first_ssrc());
  }
  std::vector<StreamParams> kept;
  for (const StreamParams& sp : streams) {
    // A stream without SSRCs has no key to find it by, so it is neither added nor remembered.
    if (!sp.has_ssrcs()) continue;
    if (!FindStream(local_streams_, sp.first_ssrc()) && !media_channel_->AddSendStream(sp)) {
      if (error) *error = "Failed to add send stream " + std::to_string(sp.first_ssrc()) +
                          " to section " + mid_;
      local_streams_ = kept;
      return false;
    }
    kept.push_back(sp);
  }
  local_streams_ = kept;
  return true;
}

// Same procedure as for local streams, on the receive side; a stream already known is not added
// again, so its decoding is not interrupted.
bool BaseChannel::UpdateRemoteStreams(const std::vector<StreamParams>& streams,
                                      std::string* error) {
  for (const StreamParams& old : remote_streams_) {
    if (!FindStream(streams, old.first_ssrc())) media_channel_->RemoveRecvStream(old.first_ssrc());
  }
  std::vector<StreamParams> kept;
  for (const StreamParams& sp : streams) {
    if (!sp.has_ssrcs()) continue;
    if (!FindStream(remote_streams_, sp.first_ssrc()) && !media_channel_->AddRecvStream(sp)) {
      if (error) *error = "Failed to add receive stream " + std::to_string(sp.first_ssrc()) +
                          " to section " + mid_;
      remote_streams_ = kept;
      return false;
    }
    kept.push_back(sp);
  }
  remote_streams_ = kept;
  return true;
}

// Receiving needs only local content, as media may come before the answer. Each direction is from
// its own side's view: with local sendrecv and remote sendonly we receive, but do not send,
// because the peer does not.
void BaseChannel::UpdateMediaState() {
  bool receiving = enabled_ && has_local_ && RtpTransceiverDirectionHasRecv(local_direction_);
  // Sending waits for the answer (the peer must want what we send) and for
  // keys: packets before them would only be dropped.
  bool sending = enabled_ && has_local_ && has_remote_ && ready_to_send_ &&
                 RtpTransceiverDirectionHasSend(local_direction_) &&
                 RtpTransceiverDirectionHasRecv(remote_direction_);
  // Acting on changes alone makes it harmless to call this after every content or transport
  // update.
  if (receiving != receiving_) {
    receiving_ = receiving;
    ApplyPlayout(receiving);
  }
  if (sending != sending_) {
    sending_ = sending;
    ApplySend(sending);
  }
}

// Returns every SSRC of each stream, not just the first: streams {1, 2} and {3} give {1, 2, 3}.
std::vector<uint32_t> BaseChannel::remote_ssrcs() const {
  std::vector<uint32_t> out;
  for (const StreamParams& sp : remote_streams_) {
    out.insert(out.end(), sp.ssrcs.begin(), sp.ssrcs.end());
  }
  return out;
}

std::vector<int> BaseChannel::remote_payload_types() const { return remote_payload_types_; }

void BaseChannel::OnRtpPacket(rtc::CopyOnWriteBuffer packet, int64_t packet_time_us) {
  std::weak_ptr<int> alive = alive_;
  worker_thread_->PostTask(RTC_FROM_HERE, [this, alive, packet, packet_time_us]() {
    // Tested inside the task, on the thread that destroys the channel, so the answer holds until
    // the task ends.
    if (!alive.lock()) return;
    media_channel_->OnPacketReceived(packet, packet_time_us);
  });
}

void BaseChannel::OnRtcpPacket(rtc::CopyOnWriteBuffer packet, int64_t packet_time_us) {
  std::weak_ptr<int> alive = alive_;
  worker_thread_->PostTask(RTC_FROM_HERE, [this, alive, packet, packet_time_us]() {
    if (!alive.lock()) return;
    media_channel_->OnRtcpReceived(packet, packet_time_us);
  });
}

void BaseChannel::OnReadyToSend(bool ready) {
  if (ready == ready_to_send_) return;
  ready_to_send_ = ready;
  // The media channel hears of the transport's state before UpdateMediaState can switch sending
  // on.
  media_channel_->OnReadyToSend(ready);
  UpdateMediaState();
}

// True means the packet was queued, not that it left. A later failure on the network thread shows
// only as a sent callback that never comes.
bool BaseChannel::SendPacket(rtc::CopyOnWriteBuffer* packet, const webrtc::PacketOptions& options) {
  if (!packet || srtp_.expired()) return false;
  std::weak_ptr<webrtc::SrtpTransport> srtp = srtp_;
  rtc::CopyOnWriteBuffer copy = *packet;
  int64_t packet_id = options.packet_id;
  // A negative id marks a packet nobody tracks; the empty callback then ends the network task
  // right after the send.
  SentPacketCallback sent = packet_id >= 0 ? sent_callback_ : nullptr;
  rtc::Thread* worker = worker_thread_;
  std::weak_ptr<int> alive = alive_;
  // The task captures no `this`, so it may run after the channel is gone; the transport is held by
  // a strong reference only while sending.
  network_thread_->PostTask(RTC_FROM_HERE, [srtp, copy, packet_id, sent, worker, alive]() {
    std::shared_ptr<webrtc::SrtpTransport> t = srtp.lock();
    if (!t || !t->SendRtpPacket(copy) || !sent) return;
    // Read on the network thread straight after the send, so time spent waiting in the worker's
    // queue is not counted.
    int64_t now_ms = rtc::TimeMillis();
    worker->PostTask(RTC_FROM_HERE, [sent, alive, packet_id, now_ms]() {
      if (alive.lock()) sent(packet_id, now_ms);
    });
  });
  return true;
}

// RTCP carries no packet id, so nothing is reported back after the send.
bool BaseChannel::SendRtcp(rtc::CopyOnWriteBuffer* packet) {
  if (!packet || srtp_.expired()) return false;
  std::weak_ptr<webrtc::SrtpTransport> srtp = srtp_;
  rtc::CopyOnWriteBuffer copy = *packet;
  network_thread_->PostTask(RTC_FROM_HERE, [srtp, copy]() {
    if (std::shared_ptr<webrtc::SrtpTransport> t = srtp.lock()) t->SendRtcpPacket(copy);
  });
  return true;
}

// The base stores the pointer as a plain MediaChannel; taking a VoiceMediaChannel here is what
// makes the static_cast in voice_media_channel() valid.
VoiceChannel::VoiceChannel(rtc::Thread* worker_thread, rtc::Thread* network_thread,
                           std::unique_ptr<VoiceMediaChannel> media_channel,
                           const std::string& mid, std::weak_ptr<webrtc::SrtpTransport> srtp)
    : BaseChannel(worker_thread, network_thread, std::move(media_channel), mid, std::move(srtp)) {}

bool VoiceChannel::ApplySendParameters(const MediaContentDescription& remote,
                                       std::string* error) {
  AudioSendParameters params;
  FillParameters(remote, mid(), &params);
  if (voice_media_channel()->SetSendParameters(params)) return true;
  if (error) *error = "Failed to set remote audio description send parameters for m-section " + mid();
  return false;
}

bool VoiceChannel::ApplyRecvParameters(const MediaContentDescription& local, std::string* error) {
  AudioRecvParameters params;
  FillParameters(local, mid(), &params);
  if (voice_media_channel()->SetRecvParameters(params)) return true;
  if (error) *error = "Failed to set local audio description recv parameters for m-section " + mid();
  return false;
}

void VoiceChannel::ApplySend(bool send) { voice_media_channel()->SetSend(send); }

void VoiceChannel::ApplyPlayout(bool playout) { voice_media_channel()->SetPlayout(playout); }

VideoChannel::VideoChannel(rtc::Thread* worker_thread, rtc::Thread* network_thread,
                           std::unique_ptr<VideoMediaChannel> media_channel,
                           const std::string& mid, std::weak_ptr<webrtc::SrtpTransport> srtp)
    : BaseChannel(worker_thread, network_thread, std::move(media_channel), mid, std::move(srtp)) {}

bool VideoChannel::ApplySendParameters(const MediaContentDescription& remote,
                                       std::string* error) {
  VideoSendParameters params;
  FillParameters(remote, mid(), &params);
  if (video_media_channel()->SetSendParameters(params)) return true;
  if (error) *error = "Failed to set remote video description send parameters for m-section " + mid();
  return false;
}

bool VideoChannel::ApplyRecvParameters(const MediaContentDescription& local, std::string* error) {
  VideoRecvParameters params;
  FillParameters(local, mid(), &params);
  if (video_media_channel()->SetRecvParameters(params)) return true;
  if (error) *error = "Failed to set local video description recv parameters for m-section " + mid();
  return false;
}

// ApplySend has no result to return, so a refusal is logged and goes no further.
void VideoChannel::ApplySend(bool send) {
  if (!video_media_channel()->SetSend(send)) {
    RTC_LOG(LS_WARNING) << "Video section " << mid() << " refused SetSend(" << send << ")";
  }
}

// Video has no playout switch: receive streams decode while they exist.
void VideoChannel::ApplyPlayout(bool) {}

}  // namespace cricket
