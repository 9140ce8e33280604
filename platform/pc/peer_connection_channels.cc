// The media half of PeerConnection: its Call, the SRTP transport on the
// bundled DTLS transport, one channel per audio or video section, and the
// media statistics.

#include "pc/media_stats.h"
#include "pc/peer_connection.h"
#include "rtc_base/logging.h"

namespace webrtc {

namespace {

// IPv4 and UDP headers under every packet; SRTP adds its tag on top.
constexpr int kIpUdpOverhead = 20 + 8;
// With the 28 bytes above, this makes the 44 bytes per packet that OnSrtpReadyToSend reports to
// the Call.
constexpr int kSrtpTagOverhead = 16;

}  // namespace

// Works in two blocking hops: the SRTP callbacks are set on the network thread, then the
// capabilities and the Call on the worker thread. Since Invoke waits for its lambda, caps_, call_
// and media_available_ are settled when this returns.
void PeerConnection::InitMedia() {
  srtp_ = std::make_shared<SrtpTransport>(network_thread_);
  network_thread_->Invoke<void>(RTC_FROM_HERE, [this] {
    // The SRTP transport goes before us (destructor): its sinks may use us.
    srtp_->SetRtpSink([this](rtc::CopyOnWriteBuffer packet, int64_t time_us) {
      demuxer_.OnRtpPacket(std::move(packet), time_us);
    });
    srtp_->SetRtcpSink([this](rtc::CopyOnWriteBuffer packet, int64_t time_us) {
      demuxer_.OnRtcpPacket(std::move(packet), time_us);
    });
    srtp_->SetReadyToSendCallback([this](bool ready) { OnSrtpReadyToSend(ready); });
  });
  cricket::MediaEngineInterface* engine = media_deps_.media_engine;
  // Without an engine there are no capabilities and no Call, but srtp_ already exists, so the
  // statistics and link simulator methods below can still use it.
  if (!engine) return;
  worker_thread_->Invoke<void>(RTC_FROM_HERE, [this, engine] {
    cricket::VoiceEngineInterface* voice = engine->voice();
    cricket::VideoEngineInterface* video = engine->video();
    if (voice) {
      caps_.audio_send_codecs = voice->send_codecs();
      caps_.audio_recv_codecs = voice->recv_codecs();
      caps_.audio_extensions = voice->GetRtpHeaderExtensions();
    }
    if (video) {
      caps_.video_send_codecs = video->send_codecs();
      caps_.video_recv_codecs = video->recv_codecs();
      caps_.video_extensions = video->GetRtpHeaderExtensions();
    }
    // One kind is enough. The flag is set before the Call is tried, so codecs can be negotiated
    // even where no Call can be made.
    have_caps_ = voice || video;
    if (!have_caps_ || !media_deps_.call_factory) return;
    Call::Config config;
    config.audio_state = voice ? voice->GetAudioState() : nullptr;
    config.task_queue_factory = media_deps_.task_queue_factory;
    config.trials = media_deps_.trials;
    call_ = media_deps_.call_factory->CreateCall(config);
    // This flag is what UpdateChannels checks first; while it is false, no section gets a channel.
    media_available_ = call_ != nullptr;
    // The engine's added operations reach the streams through the Call.
    if (call_) SetAddedTarget(call_.get());
  });
  if (!media_available_) RTC_LOG(LS_WARNING) << "No Call: audio and video are negotiated only";
}

// The users of the channels let go before the channels are destroyed: first the senders, then the
// demuxer, both of which hold plain pointers, and last the owning map. Another order would leave a
// pointer to a destroyed channel.
void PeerConnection::TearDownMedia() {
  for (const auto& t : transceivers_) t->internal_sender()->SetMediaChannel(nullptr, nullptr);
  network_thread_->Invoke<void>(RTC_FROM_HERE, [this] {
    // An empty demuxer takes the place of the old one on the thread that delivers packets, so no
    // packet can be halfway through the old one.
    demuxer_ = cricket::RtpDemuxer();
    // The DTLS transport may go before the SRTP transport does.
    if (srtp_) srtp_->SetDtlsTransport(nullptr);
  });
  worker_thread_->Invoke<void>(RTC_FROM_HERE, [this] { channels_.clear(); });
}

// A transceiver that has no mid yet matches nothing, because an unset optional is unequal to any
// string.
RtpTransceiver* PeerConnection::FindTransceiver(const std::string& mid) const {
  for (const auto& t : transceivers_) {
    if (t->mid() == mid) return t.get();
  }
  return nullptr;
}

// Returns the section as it stands, except for a sending rid simulcast section without streams,
// which gets one stream built from the sender. With layers on SSRCs 1, 2, 3 and RTX on 11, 12, 13,
// ssrcs becomes 1, 2, 3, 11, 12, 13, with one SIM group {1, 2, 3} and the FID pairs {1, 11}, {2,
// 12}, {3, 13}.
cricket::MediaContentDescription PeerConnection::LocalContentFor(
    const cricket::MediaContentDescription& m, const RtpTransceiver& t) const {
  cricket::MediaContentDescription content = m;
  RtpSender* sender = t.internal_sender();
  rtc::scoped_refptr<MediaStreamTrackInterface> track = sender->track();
  // The track is needed for the stream's id, so a sender without one leaves the section unchanged
  // too.
  if (!content.streams.empty() || m.rids.empty() || !track ||
      !RtpTransceiverDirectionHasSend(m.direction)) {
    return content;
  }
  // Simulcast by rid signals no SSRCs; the layers send on the sender's.
  cricket::StreamParams sp;
  sp.id = track->id();
  sp.cname = cname_;
  sp.stream_ids = sender->stream_ids();
  std::vector<RtpEncodingParameters> encodings = sender->encodings();
  std::vector<uint32_t> rtx = sender->rtx_ssrcs();
  cricket::SsrcGroup sim(cricket::kSimSsrcGroupSemantics, {});
  for (const RtpEncodingParameters& e : encodings) {
    // An encoding without an SSRC still takes a slot, as 0, so that ssrcs, the SIM group and rids
    // keep the same index for the same layer.
    sp.ssrcs.push_back(e.ssrc.value_or(0));
    sim.ssrcs.push_back(e.ssrc.value_or(0));
    sp.rids.push_back(e.rid);
  }
  sp.ssrc_groups.push_back(sim);
  // The RTX SSRCs follow all the primary ones, which keeps the first layer's SSRC at the front.
  // The loop ends with the shorter list, so a layer with no RTX SSRC gets no FID group.
  for (size_t i = 0; i < encodings.size() && i < rtx.size(); ++i) {
    sp.ssrcs.push_back(rtx[i]);
    sp.ssrc_groups.emplace_back(cricket::kFidSsrcGroupSemantics,
                                std::vector<uint32_t>{encodings[i].ssrc.value_or(0), rtx[i]});
  }
  content.streams.push_back(sp);
  return content;
}

// Must run on the worker thread, as it does from UpdateChannels. The channel is owned by channels_
// and the returned pointer is only borrowed; null means no engine, Call or mid, or a kind the
// engine does not carry.
cricket::BaseChannel* PeerConnection::CreateChannel(const RtpTransceiver& t) {
  cricket::MediaEngineInterface* engine = media_deps_.media_engine;
  if (!engine || !call_ || !t.mid()) return nullptr;
  const std::string mid = *t.mid();
  cricket::MediaConfig config;
  std::unique_ptr<cricket::BaseChannel> channel;
  if (t.media_type() == cricket::MEDIA_TYPE_AUDIO && engine->voice()) {
    cricket::VoiceMediaChannel* mc =
        engine->voice()->CreateMediaChannel(call_.get(), config, cricket::AudioOptions());
    if (mc) {
      channel = std::make_unique<cricket::VoiceChannel>(
          worker_thread_, network_thread_, std::unique_ptr<cricket::VoiceMediaChannel>(mc), mid,
          srtp_);
    }
  } else if (t.media_type() == cricket::MEDIA_TYPE_VIDEO && engine->video()) {
    cricket::VideoMediaChannel* mc =
        engine->video()->CreateMediaChannel(call_.get(), config, cricket::VideoOptions());
    if (mc) {
      channel = std::make_unique<cricket::VideoChannel>(
          worker_thread_, network_thread_, std::unique_ptr<cricket::VideoMediaChannel>(mc), mid,
          srtp_);
    }
  }
  if (!channel) {
    RTC_LOG(LS_WARNING) << "No media channel for section " << mid;
    return nullptr;
  }
  // Transport-wide feedback needs the time each packet left.
  channel->SetSentPacketCallback([this](int64_t packet_id, int64_t send_time_ms) {
    if (call_) call_->OnSentPacket(packet_id, send_time_ms);
  });
  // A channel made after SRTP became ready has missed the broadcast in OnSrtpReadyToSend, so it is
  // given the last known state here.
  channel->OnReadyToSend(ready_to_send_w_);
  cricket::BaseChannel* raw = channel.get();
  channels_[mid] = std::move(channel);
  return raw;
}

// Follows the order of TearDownMedia for a single section: sender, demuxer, then the channel
// itself. Calling it for a section that never had a channel is harmless.
void PeerConnection::RemoveChannel(const std::string& mid) {
  if (RtpTransceiver* t = FindTransceiver(mid)) {
    t->internal_sender()->SetMediaChannel(nullptr, nullptr);
  }
  // The map is read only on the worker thread, so the pointer is fetched there and carried to the
  // network thread for the demuxer.
  cricket::BaseChannel* channel = worker_thread_->Invoke<cricket::BaseChannel*>(
      RTC_FROM_HERE, [&]() -> cricket::BaseChannel* {
        auto it = channels_.find(mid);
        return it == channels_.end() ? nullptr : it->second.get();
      });
  if (!channel) return;
  network_thread_->Invoke<void>(RTC_FROM_HERE, [&] { demuxer_.RemoveChannel(channel); });
  worker_thread_->Invoke<void>(RTC_FROM_HERE, [&] { channels_.erase(mid); });
}

// Brings each RTP section's channel in line with a description, creating it on first use. The
// first section that fails ends the loop with its error, and the sections before it keep what they
// were given.
RTCError PeerConnection::UpdateChannels(const cricket::SessionDescription& desc, bool local,
                                        SdpType type) {
  if (!media_available_) return RTCError::OK();
  for (const cricket::MediaContentDescription& m : desc.contents()) {
    if (!m.is_rtp()) continue;
    RtpTransceiver* t = FindTransceiver(m.mid);
    if (!t || t->media_type() != m.type) continue;
    // Port 0 is how SDP marks a rejected section.
    if (m.port == 0) {
      RemoveChannel(m.mid);
      continue;
    }
    cricket::MediaContentDescription content = local ? LocalContentFor(m, *t) : m;
    std::string error;
    cricket::BaseChannel* channel = nullptr;
    std::vector<uint32_t> ssrcs;
    std::vector<int> payload_types;
    bool ok = worker_thread_->Invoke<bool>(RTC_FROM_HERE, [&] {
      auto it = channels_.find(m.mid);
      channel = it != channels_.end() ? it->second.get() : CreateChannel(*t);
      if (!channel) return true;  // this build carries no media of the kind
      bool applied = local ? channel->SetLocalContent(content, type, &error)
                           : channel->SetRemoteContent(content, type, &error);
      // Copied out on the worker thread, so the network thread can fill the demuxer without
      // reading the channel's state.
      ssrcs = channel->remote_ssrcs();
      payload_types = channel->remote_payload_types();
      auto source = remote_video_sources_.find(m.mid);
      if (applied && !local && source != remote_video_sources_.end() &&
          channel->media_type() == cricket::MEDIA_TYPE_VIDEO) {
        auto* video = static_cast<cricket::VideoChannel*>(channel)->video_media_channel();
        // A signalled stream gets its sink; an unsignalled one the default.
        if (!channel->remote_streams().empty()) {
          // This is repeated for every applied remote description, so a stream that comes back
          // with another SSRC gets the sink again.
          video->SetSink(channel->remote_streams()[0].first_ssrc(), source->second->sink());
        } else {
          video->SetDefaultSink(source->second->sink());
        }
      }
      return applied;
    });
    if (!ok) return RTCError(RTCErrorType::INVALID_PARAMETER, error);
    // A section without a channel is not an error: the lambda returned true for it, and there is
    // nothing to route or feed.
    if (!channel) continue;
    network_thread_->Invoke<void>(RTC_FROM_HERE,
                                  [&] { demuxer_.SetChannel(channel, ssrcs, payload_types); });
    // Done after the local content is applied, because that content carries the streams this side
    // sends on.
    if (local) t->internal_sender()->SetMediaChannel(worker_thread_, channel->media_channel());
  }
  return RTCError::OK();
}

// Posts instead of invoking, so the caller does not wait for the worker thread.
void PeerConnection::OnSrtpReadyToSend(bool ready) {
  std::weak_ptr<int> alive = worker_alive_weak_;
  worker_thread_->PostTask(RTC_FROM_HERE, [this, alive, ready] {
    // Tested before any member is touched: a task that is still queued when the token has expired
    // must not use the connection.
    if (!alive.lock()) return;
    ready_to_send_w_ = ready;
    for (auto& [mid, channel] : channels_) channel->OnReadyToSend(ready);
    if (!call_) return;
    NetworkState state = ready ? NetworkState::kNetworkUp : NetworkState::kNetworkDown;
    for (cricket::MediaType kind : {cricket::MEDIA_TYPE_AUDIO, cricket::MEDIA_TYPE_VIDEO}) {
      call_->SignalChannelNetworkState(kind, state);
      if (ready) call_->OnTransportOverheadChanged(kind, kIpUdpOverhead + kSrtpTagOverhead);
    }
  });
}

// Reads channels_ and call_ without changing threads, so it must be called on the worker thread. A
// channel whose GetStats fails is left out.
void PeerConnection::AppendMediaStats(int64_t timestamp_ms,
                                      std::vector<std::unique_ptr<StatsReport>>* reports) {
  std::vector<cricket::VideoMediaInfo> video_infos;
  for (auto& [mid, channel] : channels_) {
    if (channel->media_type() == cricket::MEDIA_TYPE_AUDIO) {
      cricket::VoiceMediaInfo info;
      if (static_cast<cricket::VoiceChannel*>(channel.get())->voice_media_channel()->GetStats(&info)) {
        AppendVoiceStats(info, timestamp_ms, reports);
      }
    } else if (channel->media_type() == cricket::MEDIA_TYPE_VIDEO) {
      cricket::VideoMediaInfo info;
      if (static_cast<cricket::VideoChannel*>(channel.get())->video_media_channel()->GetStats(&info)) {
        AppendVideoStats(info, call_ ? call_->GetStats().send_bandwidth_bps : 0, timestamp_ms,
                         reports);
        // Moved only after AppendVideoStats has read it; the collected infos feed the single
        // bandwidth report made after the loop.
        video_infos.push_back(std::move(info));
      }
    }
  }
  if (call_) AppendBandwidthStats(call_->GetStats(), video_infos, timestamp_ms, reports);
}

void PeerConnection::InsertLinkSimulator(const BuiltInNetworkBehaviorConfig& config,
                                         uint64_t seed) {
  network_thread_->Invoke<void>(RTC_FROM_HERE,
                                [&] { srtp_->InsertLinkSimulator(config, seed); });
}

void PeerConnection::InsertLinkSimulatorUnderIce(const BuiltInNetworkBehaviorConfig& config,
                                                 uint64_t seed) {
  network_thread_->Invoke<void>(
      RTC_FROM_HERE, [&] { transport_->InsertLinkSimulatorUnderIce(config, seed); });
}

// Without a simulator the pointer is null and default statistics come back.
SrtpTransport::LinkStats PeerConnection::link_under_ice_stats(bool outgoing) const {
  return network_thread_->Invoke<SrtpTransport::LinkStats>(RTC_FROM_HERE, [&] {
    SrtpTransport::LinkStats out;
    if (const SimulatedPacketPipe::Stats* s = transport_->link_under_ice_stats(outgoing)) {
      out.sent = s->sent;
      out.delivered = s->delivered;
      // Both kinds of loss are joined: 3 packets lost on the link and 2 dropped from its queue
      // read as 5.
      out.lost = s->lost + s->queue_dropped;
    }
    return out;
  });
}

std::map<uint32_t, SimulatedTwoWayLink::SsrcStats> PeerConnection::link_under_ice_ssrc_stats(
    bool outgoing) const {
  return network_thread_->Invoke<std::map<uint32_t, SimulatedTwoWayLink::SsrcStats>>(
      RTC_FROM_HERE, [&] { return transport_->link_under_ice_ssrc_stats(outgoing); });
}

SrtpTransport::Stats PeerConnection::srtp_stats() const {
  return network_thread_->Invoke<SrtpTransport::Stats>(RTC_FROM_HERE,
                                                       [&] { return srtp_->stats(); });
}

SrtpTransport::LinkStats PeerConnection::link_stats(bool outgoing) const {
  return network_thread_->Invoke<SrtpTransport::LinkStats>(
      RTC_FROM_HERE, [&] { return srtp_->link_stats(outgoing); });
}

// The pointer is borrowed from channels_ and is good only until the section is removed or the
// media is torn down. An unknown mid gives null.
cricket::MediaChannel* PeerConnection::media_channel_for_testing(const std::string& mid) const {
  return worker_thread_->Invoke<cricket::MediaChannel*>(
      RTC_FROM_HERE, [&]() -> cricket::MediaChannel* {
        auto it = channels_.find(mid);
        return it == channels_.end() ? nullptr : it->second->media_channel();
      });
}

}  // namespace webrtc
