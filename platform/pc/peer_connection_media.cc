// The audio and video side of PeerConnection: transceivers, senders, the
// remote tracks and streams a description brings, and the legacy stats.

#include "pc/media_stream.h"
#include "pc/peer_connection.h"
#include "pc/transport_stats.h"
#include "rtc_base/helpers.h"
#include "rtc_base/ref_counted_object.h"
#include "rtc_base/time_utils.h"

namespace webrtc {

// Counts up until it finds a mid that neither the data section nor a transceiver has. With
// next_mid_ at 0, "0" on a transceiver and "1" on the data section, it returns "2" and leaves the
// counter at 3, so a number once tried is not tried again.
std::string PeerConnection::NextMid() {
  // Mids already used by the remote side are skipped.
  while (true) {
    std::string mid = std::to_string(next_mid_++);
    bool used = mid == data_mid_;
    for (const auto& t : transceivers_) used |= t->mid() == mid;
    if (!used) return mid;
  }
}

// Pairs a sender with a receiver that has a random id and no track yet. The transceiver has no mid
// at this point; ApplyRemoteMedia sets one when it matches a section of a remote offer.
rtc::scoped_refptr<RtpTransceiver> PeerConnection::NewTransceiver(
    cricket::MediaType type, rtc::scoped_refptr<MediaStreamTrackInterface> track,
    const RtpTransceiverInit& init) {
  rtc::scoped_refptr<RtpSender> sender(
      new rtc::RefCountedObject<RtpSender>(type, track, init.stream_ids, init.send_encodings));
  rtc::scoped_refptr<RtpReceiver> receiver(
      new rtc::RefCountedObject<RtpReceiver>(type, rtc::CreateRandomUuid()));
  rtc::scoped_refptr<RtpTransceiver> t(
      new rtc::RefCountedObject<RtpTransceiver>(sender, receiver, init.direction));
  // Stored before the observer is told, so an observer that reacts by listing the transceivers
  // already finds this one.
  transceivers_.push_back(t);
  if (observer_) observer_->OnRenegotiationNeeded();
  return t;
}

// Turns a transceiver's current state into the plain values that describe one media section; an
// unset mid becomes an empty string.
MediaSectionRequest PeerConnection::RequestFor(const RtpTransceiver& t) const {
  MediaSectionRequest r;
  r.type = t.media_type();
  r.mid = t.mid().value_or("");
  r.direction = t.direction();
  RtpSender* sender = t.internal_sender();
  rtc::scoped_refptr<MediaStreamTrackInterface> track = sender->track();
  if (track) r.track_id = track->id();
  r.stream_ids = sender->stream_ids();
  for (const auto& e : sender->encodings()) {
    // One ssrc and one rid per encoding, in the same order, with 0 for an ssrc not chosen yet.
    r.ssrcs.push_back(e.ssrc.value_or(0));
    r.rids.push_back(e.rid);
  }
  // Rids only tell simulcast layers apart, so a single encoding is described without one: one
  // named "h" gives no rids, while "h" and "l" give both.
  if (r.rids.size() < 2) r.rids.clear();
  r.rtx_ssrcs = sender->rtx_ssrcs();
  r.fec_ssrcs = sender->fec_ssrcs();
  r.cname = cname_;
  return r;
}

// Audio tracks go first, then video, and the first refusal ends the call with false. Tracks added
// before it keep their senders.
bool PeerConnection::AddStream(MediaStreamInterface* stream) {
  if (closed_ || !stream) return false;
  for (const auto& track : stream->GetAudioTracks()) {
    if (!AddTrack(track, {stream->id()}).ok()) return false;
  }
  for (const auto& track : stream->GetVideoTracks()) {
    if (!AddTrack(track, {stream->id()}).ok()) return false;
  }
  return true;
}

RTCErrorOr<rtc::scoped_refptr<RtpSenderInterface>> PeerConnection::AddTrack(
    rtc::scoped_refptr<MediaStreamTrackInterface> track,
    const std::vector<std::string>& stream_ids) {
  if (closed_) return RTCError(RTCErrorType::INVALID_STATE, "Connection is closed");
  if (!track) return RTCError(RTCErrorType::INVALID_PARAMETER, "No track");
  // Tracks are compared by id, not by pointer, so two objects with the same id count as one track.
  for (const auto& t : transceivers_) {
    rtc::scoped_refptr<MediaStreamTrackInterface> existing = t->sender()->track();
    if (existing && existing->id() == track->id()) {
      return RTCError(RTCErrorType::INVALID_PARAMETER, "Track already has a sender");
    }
  }
  cricket::MediaType type = track->kind() == MediaStreamTrackInterface::kAudioKind
                                ? cricket::MEDIA_TYPE_AUDIO
                                : cricket::MEDIA_TYPE_VIDEO;
  // A receive-only transceiver of the kind (from a remote offer) is reused.
  for (const auto& t : transceivers_) {
    // All three conditions matter: the kind must match, no track may be there to be replaced, and
    // the direction must be receive-only. Such a transceiver becomes send-receive, so the reply
    // can use the section the remote side already offered.
    if (t->media_type() == type && !t->sender()->track() &&
        t->direction() == RtpTransceiverDirection::kRecvOnly) {
      t->internal_sender()->SetTrack(track.get());
      t->internal_sender()->set_stream_ids(stream_ids);
      t->SetDirection(RtpTransceiverDirection::kSendRecv);
      return rtc::scoped_refptr<RtpSenderInterface>(t->sender());
    }
  }
  RtpTransceiverInit init;
  init.stream_ids = stream_ids;
  return rtc::scoped_refptr<RtpSenderInterface>(NewTransceiver(type, track, init)->sender());
}

// Unlike AddTrack, this neither looks for a transceiver to reuse nor refuses a track that already
// has a sender; it makes a new transceiver each time.
RTCErrorOr<rtc::scoped_refptr<RtpTransceiverInterface>> PeerConnection::AddTransceiver(
    rtc::scoped_refptr<MediaStreamTrackInterface> track, const RtpTransceiverInit& init) {
  if (!track) return RTCError(RTCErrorType::INVALID_PARAMETER, "No track");
  cricket::MediaType type = track->kind() == MediaStreamTrackInterface::kAudioKind
                                ? cricket::MEDIA_TYPE_AUDIO
                                : cricket::MEDIA_TYPE_VIDEO;
  if (closed_) return RTCError(RTCErrorType::INVALID_STATE, "Connection is closed");
  // More than one encoding means simulcast, which is offered for video alone.
  if (type == cricket::MEDIA_TYPE_AUDIO && init.send_encodings.size() > 1) {
    return RTCError(RTCErrorType::UNSUPPORTED_PARAMETER, "Audio has one encoding");
  }
  return rtc::scoped_refptr<RtpTransceiverInterface>(NewTransceiver(type, track, init));
}

// Makes a transceiver whose sender has no track yet; other kinds, such as data, are refused.
RTCErrorOr<rtc::scoped_refptr<RtpTransceiverInterface>> PeerConnection::AddTransceiver(
    cricket::MediaType media_type, const RtpTransceiverInit& init) {
  if (closed_) return RTCError(RTCErrorType::INVALID_STATE, "Connection is closed");
  if (media_type != cricket::MEDIA_TYPE_AUDIO && media_type != cricket::MEDIA_TYPE_VIDEO) {
    return RTCError(RTCErrorType::INVALID_PARAMETER, "Audio or video only");
  }
  return rtc::scoped_refptr<RtpTransceiverInterface>(NewTransceiver(media_type, nullptr, init));
}

std::vector<rtc::scoped_refptr<RtpSenderInterface>> PeerConnection::GetSenders() const {
  std::vector<rtc::scoped_refptr<RtpSenderInterface>> out;
  for (const auto& t : transceivers_) out.push_back(t->sender());
  return out;
}

std::vector<rtc::scoped_refptr<RtpTransceiverInterface>> PeerConnection::GetTransceivers() const {
  std::vector<rtc::scoped_refptr<RtpTransceiverInterface>> out;
  for (const auto& t : transceivers_) out.emplace_back(t.get());
  return out;
}

// Matches each audio or video section to a transceiver, records the outcome and creates the track
// the remote side sends. Only an offer may bind or create transceivers; a section of an answer
// that matches no known mid is skipped.
void PeerConnection::ApplyRemoteMedia(const cricket::SessionDescription& desc, bool is_offer) {
  for (const auto& m : desc.contents()) {
    if (!m.is_rtp()) continue;
    rtc::scoped_refptr<RtpTransceiver> t;
    for (const auto& x : transceivers_) {
      if (x->mid() == m.mid) t = x;
    }
    // A section is matched by mid first. If that fails, the first transceiver of its kind without
    // a mid takes it, and only then is a receive-only one made. Port 0 marks a rejected section,
    // which gets no transceiver.
    if (!t && is_offer && m.port != 0) {
      for (const auto& x : transceivers_) {
        if (!t && !x->mid() && x->media_type() == m.type) t = x;
      }
      if (!t) {
        RtpTransceiverInit init;
        init.direction = RtpTransceiverDirection::kRecvOnly;
        t = NewTransceiver(m.type, nullptr, init);
      }
      // Setting the mid also takes this transceiver out of the search for later sections, so two
      // new audio sections cannot share one.
      t->set_mid(m.mid);
    }
    if (!t) continue;
    if (m.port == 0) {
      t->set_current_direction(RtpTransceiverDirection::kInactive);
      continue;
    }
    // The description speaks from the remote side, so its send-only is our receive-only. An offer
    // leaves the current direction alone, because nothing is agreed until the answer.
    if (!is_offer) t->set_current_direction(RtpTransceiverDirectionReversed(m.direction));
    // A receiver that already has a track is left as it is, so applying a renewed description
    // neither replaces the track nor repeats OnTrack.
    if (!RtpTransceiverDirectionHasSend(m.direction) || t->receiver()->track()) continue;
    // The remote side sends here: a remote track, in its streams (a default
    // one when the description names none).
    std::string track_id = m.has_msid ? m.msid_track_id : "";
    std::vector<std::string> stream_ids;
    // In an msid a stream id of "-" means no stream, so a section with "-" and track "t1" ends up
    // as "t1" in the stream "default".
    if (m.has_msid && m.msid_stream_id != "-") stream_ids.push_back(m.msid_stream_id);
    if (!m.has_msid && !m.streams.empty()) {
      track_id = m.streams[0].id;
      stream_ids = m.streams[0].stream_ids;
    }
    if (track_id.empty()) track_id = rtc::CreateRandomUuid();
    if (stream_ids.empty()) stream_ids.push_back("default");
    rtc::scoped_refptr<MediaStreamTrackInterface> track;
    if (m.type == cricket::MEDIA_TYPE_AUDIO) {
      rtc::scoped_refptr<AudioSourceInterface> source(new rtc::RefCountedObject<RemoteAudioSource>());
      track = CreateAudioTrack(track_id, source.get());
    } else {
      // The video channel delivers the decoded frames to this source.
      rtc::scoped_refptr<RemoteVideoTrackSource> source(
          new rtc::RefCountedObject<RemoteVideoTrackSource>());
      // Keyed by mid, so the source can be found from the media section it belongs to.
      remote_video_sources_[m.mid] = source;
      track = CreateVideoTrack(track_id, source.get());
    }
    std::vector<rtc::scoped_refptr<MediaStreamInterface>> streams;
    std::vector<rtc::scoped_refptr<MediaStreamInterface>> added;
    for (const std::string& id : stream_ids) {
      // Indexing creates an empty entry for a new id, filled just below. Audio and video sections
      // naming the same id share one stream, and only the section that created it reports it as
      // added.
      auto& stream = remote_streams_[id];
      if (!stream) {
        stream = CreateMediaStream(id);
        added.push_back(stream);
      }
      if (m.type == cricket::MEDIA_TYPE_AUDIO) {
        stream->AddTrack(static_cast<AudioTrackInterface*>(track.get()));
      } else {
        stream->AddTrack(static_cast<VideoTrackInterface*>(track.get()));
      }
      streams.push_back(stream);
    }
    // The receiver is complete before the observer hears of it, so OnTrack can already read its
    // track and streams. OnAddStream follows, for new streams only.
    t->internal_receiver()->SetTrack(track, streams);
    if (!observer_) continue;
    observer_->OnTrack(rtc::scoped_refptr<RtpTransceiverInterface>(t.get()));
    for (const auto& s : added) observer_->OnAddStream(s);
  }
}

// Gathers reports on the worker, then on the network thread, and delivers them later from the
// signaling thread. True means that the request was accepted, not that OnComplete has run. The
// track and level arguments have no effect.
bool PeerConnection::GetStats(StatsObserver* observer, MediaStreamTrackInterface*,
                              StatsOutputLevel) {
  if (closed_ || !observer) return false;
  // The transport's share; the media side adds its reports.
  using Reports = std::vector<std::unique_ptr<StatsReport>>;
  // Media state is read on the worker thread and transport state on the network thread, so one
  // list is passed through two blocking calls.
  auto media = worker_thread_->Invoke<std::shared_ptr<Reports>>(RTC_FROM_HERE, [this] {
    auto out = std::make_shared<Reports>();
    AppendMediaStats(rtc::TimeUTCMillis(), out.get());
    return out;
  });
  auto reports = network_thread_->Invoke<std::shared_ptr<Reports>>(RTC_FROM_HERE, [&] {
    auto out = std::move(media);
    // Before there is a transport the observer still gets the media reports.
    cricket::P2PTransportChannel* ice = transport_ ? transport_->ice_transport() : nullptr;
    if (ice) {
      AppendTransportStats(*ice, transport_->dtls_transport(), rtc::TimeUTCMillis(), out.get());
    }
    return out;
  });
  // The task runs after this call returns, so it holds its own reference to the observer and
  // shares the list. The view holds raw pointers into that list, valid only while the task keeps
  // it.
  rtc::scoped_refptr<StatsObserver> keep(observer);
  signaling_thread_->PostTask(RTC_FROM_HERE, [keep, reports]() {
    StatsReports view;
    for (const auto& r : *reports) view.push_back(r.get());
    keep->OnComplete(view);
  });
  return true;
}

}  // namespace webrtc
