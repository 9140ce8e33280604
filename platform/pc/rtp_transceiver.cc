/*
 * Keeps the sending and receiving halves of a media transceiver and pushes the sender's current
 * track into a media channel. SetTrack, SetMediaChannel and the enable callback share one pattern:
 * read or change state under the mutex, release it, then run ApplyTrack on the worker thread. The
 * receiver and transceiver are mutex-guarded holders of what other code sets on them. The number
 * of encodings, their SSRCs and their rids are fixed at construction, so the first encoding's SSRC
 * names the send stream throughout.
 */
#include "pc/rtp_transceiver.h"

#include "media/base/media_channel.h"
#include "pc/local_audio_source.h"
#include "rtc_base/helpers.h"
#include "rtc_base/thread.h"

namespace webrtc {

RtpSender::RtpSender(cricket::MediaType type, rtc::scoped_refptr<MediaStreamTrackInterface> track,
                     const std::vector<std::string>& stream_ids,
                     const std::vector<RtpEncodingParameters>& encodings)
    : type_(type),
      id_(track ? track->id() : rtc::CreateRandomUuid()),
      track_(track),
      stream_ids_(stream_ids),
      encodings_(encodings) {
  // At least one encoding must exist, since other methods read encodings_[0] without checking. Ids
  // are filled in only where the caller gave none: three encodings without rids get "0", "1" and
  // "2", while a lone one keeps its empty rid.
  if (encodings_.empty()) encodings_.emplace_back();
  for (size_t i = 0; i < encodings_.size(); ++i) {
    if (!encodings_[i].ssrc) encodings_[i].ssrc = rtc::CreateRandomNonZeroId();
    if (encodings_.size() > 1 && encodings_[i].rid.empty()) encodings_[i].rid = std::to_string(i);
    // Pushed once per pass, so index i in these lists belongs to encodings_[i]. For audio the RTX
    // list stays empty.
    if (type_ == cricket::MEDIA_TYPE_VIDEO) rtx_ssrcs_.push_back(rtc::CreateRandomNonZeroId());
    fec_ssrcs_.push_back(rtc::CreateRandomNonZeroId());
  }
  if (track_) track_->AddEnableObserver(this);
}

RtpSender::~RtpSender() {
  // The track is reference-counted and may outlive this sender, so the raw observer pointer has to
  // be withdrawn here.
  if (track_) track_->RemoveEnableObserver(this);
}

void RtpSender::OnTrackEnableChanged(MediaStreamTrackInterface* changed) {
  if (type_ != cricket::MEDIA_TYPE_AUDIO) return;
  rtc::Thread* worker;
  cricket::MediaChannel* channel;
  uint32_t ssrc;
  rtc::scoped_refptr<MediaStreamTrackInterface> track;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // A notification from a track that SetTrack has already replaced must not reapply anything.
    // The reference copied next keeps the current track alive once the lock is released.
    if (track_.get() != changed) return;
    track = track_;
    worker = worker_;
    channel = channel_;
    ssrc = encodings_[0].ssrc.value_or(0);
  }
  if (worker && channel) {
    // Invoke blocks until the worker has run the lambda, which is what lets it capture locals by
    // reference. The mutex is already released, so the worker may call this sender's getters
    // without deadlock.
    worker->Invoke<void>(RTC_FROM_HERE, [&] { ApplyTrack(channel, track, ssrc); });
  }
}

bool RtpSender::SetTrack(MediaStreamTrackInterface* track) {
  if (track) {
    // A mismatch with the sender's media type is refused before any state changes. Null skips the
    // check and clears the track.
    bool audio = track->kind() == MediaStreamTrackInterface::kAudioKind;
    if (audio != (type_ == cricket::MEDIA_TYPE_AUDIO)) return false;
  }
  rtc::Thread* worker;
  cricket::MediaChannel* channel;
  uint32_t ssrc;
  rtc::scoped_refptr<MediaStreamTrackInterface> keep(track);
  rtc::scoped_refptr<MediaStreamTrackInterface> old;
  {
    std::lock_guard<std::mutex> lock(mu_);
    old = track_;
    track_ = track;
    worker = worker_;
    channel = channel_;
    ssrc = encodings_[0].ssrc.value_or(0);
  }
  // Setting the same track again keeps its single registration but still reapplies it to the
  // channel. `old` holds a reference, so the replaced track exists until the worker has switched
  // away from it.
  if (old != keep) {
    if (old) old->RemoveEnableObserver(this);
    if (keep) keep->AddEnableObserver(this);
  }
  if (worker && channel) {
    worker->Invoke<void>(RTC_FROM_HERE, [&] { ApplyTrack(channel, keep, ssrc); });
  }
  return true;
}

void RtpSender::SetMediaChannel(rtc::Thread* worker, cricket::MediaChannel* channel) {
  rtc::scoped_refptr<MediaStreamTrackInterface> track;
  uint32_t ssrc;
  rtc::Thread* old_worker;
  cricket::MediaChannel* old_channel;
  {
    std::lock_guard<std::mutex> lock(mu_);
    old_worker = worker_;
    old_channel = channel_;
    // The worker is kept only alongside a channel. After a detach both are null, and later track
    // changes are stored without being applied.
    worker_ = channel ? worker : nullptr;
    channel_ = channel;
    track = track_;
    ssrc = encodings_[0].ssrc.value_or(0);
  }
  // The old channel lets go of the source before it may go away.
  if (old_channel && old_channel != channel) {
    old_worker->Invoke<void>(RTC_FROM_HERE, [&] { ApplyTrack(old_channel, nullptr, ssrc); });
  }
  // A track set while no channel was attached reaches the channel here. Passing the same channel
  // again skips the detach and reapplies the track.
  if (channel) {
    worker->Invoke<void>(RTC_FROM_HERE, [&] { ApplyTrack(channel, track, ssrc); });
  }
}

void RtpSender::ApplyTrack(cricket::MediaChannel* channel,
                           rtc::scoped_refptr<MediaStreamTrackInterface> track, uint32_t ssrc) {
  if (channel->media_type() == cricket::MEDIA_TYPE_VIDEO) {
    auto* video = static_cast<cricket::VideoMediaChannel*>(channel);
    // The encoder is the track's sink, not its source's: a disabled track
    // hands it black frames (or the mute image).
    VideoTrackInterface* video_track = nullptr;
    cricket::VideoOptions options;
    if (track && track->kind() == MediaStreamTrackInterface::kVideoKind) {
      video_track = static_cast<VideoTrackInterface*>(track.get());
      if (VideoTrackSourceInterface* source = video_track->GetSource()) {
        options.is_screencast = source->is_screencast();
      } else {
        video_track = nullptr;
      }
    }
    // A null track, one of another kind and a video track without a source all end up here as null
    // options and a null sink.
    video->SetVideoSend(ssrc, video_track ? &options : nullptr, video_track);
  } else if (channel->media_type() == cricket::MEDIA_TYPE_AUDIO) {
    auto* voice = static_cast<cricket::VoiceMediaChannel*>(channel);
    // A local source carries the capture options the application chose.
    const cricket::AudioOptions* options = nullptr;
    if (track && track->kind() == MediaStreamTrackInterface::kAudioKind) {
      // The cast gives null for a missing source or one of another class, and the channel then
      // gets null options.
      auto* local = dynamic_cast<LocalAudioSource*>(
          static_cast<AudioTrackInterface*>(track.get())->GetSource());
      if (local) options = &local->options();
    }
    // A missing track and a disabled one look the same to the channel: the enable argument is
    // false.
    voice->SetAudioSend(ssrc, track && track->enabled(), options);
  }
}

rtc::scoped_refptr<MediaStreamTrackInterface> RtpSender::track() const {
  std::lock_guard<std::mutex> lock(mu_);
  return track_;
}

uint32_t RtpSender::ssrc() const {
  std::lock_guard<std::mutex> lock(mu_);
  return encodings_[0].ssrc.value_or(0);
}

std::vector<std::string> RtpSender::stream_ids() const {
  std::lock_guard<std::mutex> lock(mu_);
  return stream_ids_;
}

void RtpSender::set_stream_ids(const std::vector<std::string>& ids) {
  std::lock_guard<std::mutex> lock(mu_);
  stream_ids_ = ids;
}

RtpParameters RtpSender::GetParameters() const {
  std::lock_guard<std::mutex> lock(mu_);
  RtpParameters p;
  p.transaction_id = rtc::CreateRandomUuid();
  p.mid = mid_;
  p.encodings = encodings_;
  p.degradation_preference = degradation_;
  return p;
}

// All encodings are checked before anything is stored, so a refused call leaves the sender as it
// was.
RTCError RtpSender::SetParameters(const RtpParameters& parameters) {
  std::lock_guard<std::mutex> lock(mu_);
  if (parameters.encodings.size() != encodings_.size()) {
    return RTCError(RTCErrorType::INVALID_MODIFICATION, "The number of encodings cannot change");
  }
  for (size_t i = 0; i < encodings_.size(); ++i) {
    const RtpEncodingParameters& e = parameters.encodings[i];
    // An SSRC may be left out but not altered, while the rid has to match exactly.
    if ((e.ssrc && e.ssrc != encodings_[i].ssrc) || e.rid != encodings_[i].rid) {
      return RTCError(RTCErrorType::INVALID_MODIFICATION, "SSRCs and rids cannot change");
    }
    // Absent limits pass. A bitrate of 0 is accepted and -1 is not; a scale of 1.0 is the smallest
    // allowed, so 0.5 fails.
    if ((e.max_bitrate_bps && *e.max_bitrate_bps < 0) ||
        (e.scale_resolution_down_by && *e.scale_resolution_down_by < 1.0)) {
      return RTCError(RTCErrorType::INVALID_RANGE, "Encoding value out of range");
    }
  }
  std::vector<RtpEncodingParameters> next = parameters.encodings;
  // The caller may have omitted SSRCs, so the stored ones are put back; ssrc() would otherwise
  // fall to 0.
  for (size_t i = 0; i < next.size(); ++i) next[i].ssrc = encodings_[i].ssrc;
  encodings_ = next;
  degradation_ = parameters.degradation_preference;
  return RTCError::OK();
}

void RtpSender::set_mid(const std::string& mid) {
  std::lock_guard<std::mutex> lock(mu_);
  mid_ = mid;
}

std::vector<uint32_t> RtpSender::rtx_ssrcs() const {
  std::lock_guard<std::mutex> lock(mu_);
  return rtx_ssrcs_;
}

std::vector<uint32_t> RtpSender::fec_ssrcs() const {
  std::lock_guard<std::mutex> lock(mu_);
  return fec_ssrcs_;
}

std::vector<RtpEncodingParameters> RtpSender::encodings() const {
  std::lock_guard<std::mutex> lock(mu_);
  return encodings_;
}

rtc::scoped_refptr<MediaStreamTrackInterface> RtpReceiver::track() const {
  std::lock_guard<std::mutex> lock(mu_);
  return track_;
}

std::vector<rtc::scoped_refptr<MediaStreamInterface>> RtpReceiver::streams() const {
  std::lock_guard<std::mutex> lock(mu_);
  return streams_;
}

void RtpReceiver::SetTrack(rtc::scoped_refptr<MediaStreamTrackInterface> track,
                           const std::vector<rtc::scoped_refptr<MediaStreamInterface>>& streams) {
  std::lock_guard<std::mutex> lock(mu_);
  track_ = track;
  streams_ = streams;
}

RtpTransceiver::RtpTransceiver(rtc::scoped_refptr<RtpSender> sender,
                               rtc::scoped_refptr<RtpReceiver> receiver,
                               RtpTransceiverDirection direction)
    : sender_(sender), receiver_(receiver), direction_(direction) {}

std::optional<std::string> RtpTransceiver::mid() const {
  std::lock_guard<std::mutex> lock(mu_);
  return mid_;
}

void RtpTransceiver::set_mid(const std::string& mid) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    mid_ = mid;
  }
  // Called after the transceiver's own lock is released, so the two mutexes are never held
  // together and need no lock order.
  sender_->set_mid(mid);
}

RtpTransceiverDirection RtpTransceiver::direction() const {
  std::lock_guard<std::mutex> lock(mu_);
  return direction_;
}

void RtpTransceiver::SetDirection(RtpTransceiverDirection direction) {
  std::lock_guard<std::mutex> lock(mu_);
  // Records the wanted direction only; current_direction_ is separate and stays empty until
  // set_current_direction is called.
  direction_ = direction;
}

std::optional<RtpTransceiverDirection> RtpTransceiver::current_direction() const {
  std::lock_guard<std::mutex> lock(mu_);
  return current_direction_;
}

void RtpTransceiver::set_current_direction(RtpTransceiverDirection d) {
  std::lock_guard<std::mutex> lock(mu_);
  current_direction_ = d;
}

}  // namespace webrtc
