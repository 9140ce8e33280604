/*
 * Builds local SDP offers and answers from transceiver requests, transport data and optional
 * engine capabilities, and finds or checks sections in a session description. Both builders go
 * through RtpSection and DataSection, which use FillTransport to put the same ICE credentials and
 * DTLS fingerprint on each section they make. An offer takes its codecs from CodecsFor and aligns
 * header extension ids across sections. An answer instead walks the offer's sections in order,
 * narrowing codecs, extensions and direction to what both sides accept while keeping the offer's
 * payload types and ids. No state is kept between calls, and the caller owns the returned
 * description.
 */
#include "pc/media_session.h"

#include <map>
#include <set>

#include <strings.h>

#include "modules/rtp_rtcp/include/rtp_extension_uris.h"
#include "pc/default_codecs.h"

namespace webrtc {

namespace {

void FillTransport(const LocalTransportInfo& local, cricket::ConnectionRole role,
                   cricket::MediaContentDescription* m) {
  m->transport.ice_ufrag = local.ice.ufrag;
  m->transport.ice_pwd = local.ice.pwd;
  m->transport.transport_options = {cricket::ICE_OPTION_TRICKLE};
  // Each section owns its own fingerprint object, so none of them depends on `local` staying
  // alive.
  m->transport.identity_fingerprint = std::make_unique<rtc::SSLFingerprint>(local.fingerprint);
  m->transport.connection_role = role;
}

cricket::MediaContentDescription DataSection(const LocalTransportInfo& local,
                                             const std::string& mid,
                                             cricket::ConnectionRole role) {
  cricket::MediaContentDescription m;
  m.type = cricket::MEDIA_TYPE_DATA;
  m.media_name = "application";
  // The port must not be 0 here: the Find functions below and the answer code read port 0 as a
  // rejected section.
  m.port = 9;
  m.protocol = cricket::kMediaProtocolUdpDtlsSctp;
  m.formats = {cricket::kDataChannelFormat};
  m.connection = "IN IP4 0.0.0.0";
  m.mid = mid;
  m.sctp_port = local.sctp_port;
  // A size of 0 means no limit was given, and the field then keeps the value the description was
  // constructed with.
  if (local.max_message_size > 0) m.max_message_size = local.max_message_size;
  FillTransport(local, role, &m);
  return m;
}

}  // namespace

// Returns the first data section that is not rejected, or null when there is none. The pointer
// refers into `desc`, so it must not outlive it. The overload below has to apply the same test.
const cricket::MediaContentDescription* FindDataSection(const cricket::SessionDescription& desc) {
  for (const auto& m : desc.contents()) {
    if (m.type == cricket::MEDIA_TYPE_DATA && m.port != 0) return &m;
  }
  return nullptr;
}

cricket::MediaContentDescription* FindDataSection(cricket::SessionDescription* desc) {
  for (auto& m : desc->contents()) {
    if (m.type == cricket::MEDIA_TYPE_DATA && m.port != 0) return &m;
  }
  return nullptr;
}

// Returns the first live section of a supported type, RTP or data, or null. Sections with port 0
// are skipped because the rejected ones built in CreateAnswerDescription carry no ICE credentials
// or fingerprint.
const cricket::MediaContentDescription* FindTransportSection(
    const cricket::SessionDescription& desc) {
  for (const auto& m : desc.contents()) {
    if (m.type != cricket::MEDIA_TYPE_UNSUPPORTED && m.port != 0) return &m;
  }
  return nullptr;
}

cricket::MediaContentDescription* FindTransportSection(cricket::SessionDescription* desc) {
  for (auto& m : desc->contents()) {
    if (m.type != cricket::MEDIA_TYPE_UNSUPPORTED && m.port != 0) return &m;
  }
  return nullptr;
}

// Matches the whole name without regard to case, so "FlexFEC-03" counts but "flexfec" does not.
bool IsFecCodecName(const std::string& name) {
  return strcasecmp(name.c_str(), "flexfec-03") == 0 || strcasecmp(name.c_str(), "crsfec") == 0;
}

namespace {

bool HasFecCodec(const std::vector<cricket::Codec>& codecs) {
  for (const auto& c : codecs) {
    if (IsFecCodecName(c.name)) return true;
  }
  return false;
}

// The codecs of a section in `direction`, from the engines when they have
// any: what we send for a send-only section, what we decode otherwise.
std::vector<cricket::Codec> CodecsFor(const MediaCapabilities* caps, bool video,
                                      RtpTransceiverDirection direction) {
  if (caps) {
    bool send_only = direction == RtpTransceiverDirection::kSendOnly;
    const std::vector<cricket::Codec>& send = video ? caps->video_send_codecs : caps->audio_send_codecs;
    const std::vector<cricket::Codec>& recv = video ? caps->video_recv_codecs : caps->audio_recv_codecs;
    const std::vector<cricket::Codec>& first = send_only ? send : recv;
    // The preferred list wins only if it has entries, then the opposite list is tried, and the
    // built-in defaults come last. For example, a send-only video section with no send codecs but
    // two receive codecs gets those two.
    if (!first.empty()) return first;
    if (!(send_only ? recv : send).empty()) return send_only ? recv : send;
  }
  return video ? DefaultVideoCodecs() : DefaultAudioCodecs();
}

std::vector<RtpExtension> ExtensionsFor(const MediaCapabilities* caps, bool video) {
  if (caps) {
    const std::vector<RtpExtension>& e = video ? caps->video_extensions : caps->audio_extensions;
    if (!e.empty()) return e;
  }
  return DefaultExtensions(video);
}

// One id names one extension across a bundle: an extension keeps the id an
// earlier section gave its URI, and an id another URI already holds is
// replaced by the lowest free one.
void AssignBundleIds(std::vector<RtpExtension>* extensions, std::map<std::string, int>* ids) {
  std::set<int> used;
  for (const auto& entry : *ids) used.insert(entry.second);
  for (RtpExtension& e : *extensions) {
    auto it = ids->find(e.uri);
    if (it != ids->end()) {
      e.id = it->second;
      continue;
    }
    if (used.count(e.id) != 0) {
      int id = 1;
      while (used.count(id) != 0 && id < 255) ++id;
      e.id = id;
    }
    (*ids)[e.uri] = e.id;
    // Recording the id at once also keeps later extensions of this same section off it.
    used.insert(e.id);
  }
}

// Answers also take the system's own extensions when the offer has them.
bool IsAcceptedExtension(const MediaCapabilities* caps, bool video, const std::string& uri) {
  for (const RtpExtension& k : ExtensionsFor(caps, video)) {
    if (k.uri == uri) return true;
  }
  return uri == (video ? kUriFrameMarking : kUriAudioRetransmit);
}

// The RTP section of one transceiver, with `codecs` and our transport.
cricket::MediaContentDescription RtpSection(const LocalTransportInfo& local,
                                            const MediaSectionRequest& req,
                                            const std::vector<cricket::Codec>& codecs,
                                            const std::vector<RtpExtension>& extensions,
                                            cricket::ConnectionRole role) {
  bool video = req.type == cricket::MEDIA_TYPE_VIDEO;
  cricket::MediaContentDescription m;
  m.type = req.type;
  m.media_name = video ? "video" : "audio";
  m.port = 9;
  m.protocol = cricket::kMediaProtocolSavpf;
  m.connection = "IN IP4 0.0.0.0";
  m.rtcp = "9 IN IP4 0.0.0.0";
  m.mid = req.mid;
  m.direction = req.direction;
  m.rtcp_mux = true;
  m.rtcp_reduced_size = video;
  m.codecs = codecs;
  m.extensions = extensions;
  FillTransport(local, role, &m);
  // A track id alone is enough for the msid lines below, even in a direction that does not send.
  // Streams, rids and SSRCs need both a track and a sending direction.
  bool sending = RtpTransceiverDirectionHasSend(req.direction) && !req.track_id.empty();
  if (!req.track_id.empty()) {
    m.has_msid = true;
    m.msid_stream_id = req.stream_ids.empty() ? "-" : req.stream_ids[0];
    m.msid_track_id = req.track_id;
  }
  if (!sending) return m;
  // A single rid is not simulcast and takes the SSRC path below.
  if (req.rids.size() > 1) {
    // Simulcast by rid (RFC 8853): no SSRCs are signalled for the layers.
    std::vector<std::vector<cricket::SimulcastLayer>> layers;
    for (const std::string& rid : req.rids) {
      m.rids.emplace_back(rid, cricket::RidDirection::kSend);
      // Each rid goes into an inner list of its own, which makes it a separate layer; rids sharing
      // one inner list would be alternatives for the same layer.
      layers.push_back({cricket::SimulcastLayer(rid, false)});
    }
    m.simulcast.send_layers = layers;
    return m;
  }
  cricket::StreamParams sp;
  sp.id = req.track_id;
  sp.cname = req.cname;
  sp.stream_ids = req.stream_ids;
  // Only the first SSRC of each kind is used, with the primary one leading. Each repair SSRC is
  // tied to it by a two-entry group, primary first: primary 100 with RTX 200 gives the FID group
  // {100, 200}. With no primary SSRC the stream is still added, but carries no SSRCs.
  if (!req.ssrcs.empty()) {
    sp.ssrcs.push_back(req.ssrcs[0]);
    if (video && !req.rtx_ssrcs.empty()) {
      sp.ssrcs.push_back(req.rtx_ssrcs[0]);
      sp.ssrc_groups.emplace_back(cricket::kFidSsrcGroupSemantics,
                                  std::vector<uint32_t>{req.ssrcs[0], req.rtx_ssrcs[0]});
    }
    // FEC on its own SSRC, only when a FEC format was kept.
    if (!req.fec_ssrcs.empty() && req.fec_ssrcs[0] != 0 && HasFecCodec(codecs)) {
      sp.ssrcs.push_back(req.fec_ssrcs[0]);
      sp.ssrc_groups.emplace_back(cricket::kFecFrSsrcGroupSemantics,
                                  std::vector<uint32_t>{req.ssrcs[0], req.fec_ssrcs[0]});
    }
  }
  m.streams.push_back(sp);
  return m;
}

// Offered codecs we know (name and clock rate), with the offer's payload
// types; RTX only for a primary codec that stays.
std::vector<cricket::Codec> NegotiateCodecs(const std::vector<cricket::Codec>& offered,
                                            const std::vector<cricket::Codec>& ours) {
  auto known = [&](const cricket::Codec& c) {
    for (const auto& o : ours) {
      if (strcasecmp(o.name.c_str(), c.name.c_str()) == 0 && o.clockrate == c.clockrate) {
        return true;
      }
    }
    return false;
  };
  std::vector<cricket::Codec> out;
  for (const auto& c : offered) {
    if (strcasecmp(c.name.c_str(), "rtx") == 0) continue;
    if (known(c)) out.push_back(c);
  }
  // A second pass is needed because an offer may list an RTX format ahead of the codec it repairs.
  // RTX without an apt parameter cannot be tied to a codec and is dropped.
  for (const auto& c : offered) {
    if (strcasecmp(c.name.c_str(), "rtx") != 0) continue;
    std::string apt;
    if (!c.GetParam("apt", &apt)) continue;
    for (const auto& kept : out) {
      if (std::to_string(kept.id) == apt) {
        out.push_back(c);
        // The break must directly follow push_back, which can reallocate `out` and invalidate the
        // loop over it.
        break;
      }
    }
  }
  return out;
}

}  // namespace

std::unique_ptr<cricket::SessionDescription> CreateOfferDescription(
    const LocalTransportInfo& local, const std::vector<MediaSectionRequest>& media,
    bool with_data, const std::string& data_mid, const std::string& session_id,
    const std::string& session_version, const MediaCapabilities* caps) {
  auto desc = std::make_unique<cricket::SessionDescription>();
  desc->session_id = session_id;
  desc->session_version = session_version;
  desc->has_msid_semantic = true;
  desc->msid_semantic = "WMS";
  cricket::ContentGroup bundle(cricket::GROUP_TYPE_BUNDLE);
  // Lives outside the loop so that all sections share one mapping from URI to id.
  std::map<std::string, int> extension_ids;
  for (const MediaSectionRequest& req : media) {
    bool video = req.type == cricket::MEDIA_TYPE_VIDEO;
    std::vector<RtpExtension> extensions = ExtensionsFor(caps, video);
    AssignBundleIds(&extensions, &extension_ids);
    desc->AddContent(RtpSection(local, req, CodecsFor(caps, video, req.direction), extensions,
                                cricket::CONNECTIONROLE_ACTPASS));
    bundle.content_names.push_back(req.mid);
  }
  if (with_data) {
    desc->AddContent(DataSection(local, data_mid, cricket::CONNECTIONROLE_ACTPASS));
    bundle.content_names.push_back(data_mid);
  }
  if (!bundle.content_names.empty()) desc->AddGroup(bundle);
  return desc;
}

// The length limits are inclusive: a ufrag of 4 characters passes and one of 3 fails. Missing
// credentials are empty strings, so the same test catches them.
RTCError ValidateRemoteTransport(const cricket::MediaContentDescription& section) {
  const cricket::TransportDescription& t = section.transport;
  if (t.ice_ufrag.size() < 4 || t.ice_ufrag.size() > 256 || t.ice_pwd.size() < 22 ||
      t.ice_pwd.size() > 256) {
    return RTCError(RTCErrorType::INVALID_PARAMETER,
                    "Missing or invalid ICE credentials in section " + section.mid);
  }
  if (!t.identity_fingerprint) {
    return RTCError(RTCErrorType::INVALID_PARAMETER,
                    "Called with SDP without DTLS fingerprint in section " + section.mid);
  }
  return RTCError::OK();
}

RTCErrorOr<std::unique_ptr<cricket::SessionDescription>> CreateAnswerDescription(
    const cricket::SessionDescription& offer, const LocalTransportInfo& local,
    const std::vector<MediaSectionRequest>& media, const std::string& session_id,
    const std::string& session_version, const MediaCapabilities* caps) {
  auto desc = std::make_unique<cricket::SessionDescription>();
  desc->session_id = session_id;
  desc->session_version = session_version;
  desc->has_msid_semantic = true;
  desc->msid_semantic = "WMS";
  bool data_taken = false;
  std::vector<std::string> accepted;
  // Every pass either adds exactly one section or returns an error, so the answer has as many
  // sections as the offer, in the same order. Anything not accepted must therefore still reach the
  // rejection code at the end of the loop.
  for (const auto& m : offer.contents()) {
    // The two ends need opposite DTLS roles. Only an offer of active makes us passive; actpass,
    // passive or no role makes us active.
    cricket::ConnectionRole role = m.transport.connection_role == cricket::CONNECTIONROLE_ACTIVE
                                       ? cricket::CONNECTIONROLE_PASSIVE
                                       : cricket::CONNECTIONROLE_ACTIVE;
    if (m.type == cricket::MEDIA_TYPE_DATA && m.port != 0 && !data_taken) {
      RTCError err = ValidateRemoteTransport(m);
      // Bad transport data in a section we would accept fails the whole answer, while rejected
      // sections are not checked.
      if (!err.ok()) return err;
      cricket::MediaContentDescription answer = DataSection(local, m.mid, role);
      // Replaces the defaults set by DataSection, since the answer has to repeat the protocol and
      // formats that were offered.
      answer.protocol = m.protocol;
      answer.formats = m.formats;
      desc->AddContent(answer);
      accepted.push_back(m.mid);
      data_taken = true;
      continue;
    }
    const MediaSectionRequest* req = nullptr;
    for (const auto& r : media) {
      if (r.mid == m.mid && r.type == m.type) req = &r;
    }
    if (m.is_rtp() && m.port != 0 && req) {
      bool video = m.type == cricket::MEDIA_TYPE_VIDEO;
      std::vector<cricket::Codec> ours = CodecsFor(caps, video, req->direction);
      // A codec either list of the engine has is one we can take.
      for (const auto& c : CodecsFor(caps, video, RtpTransceiverDirection::kSendOnly)) {
        // Duplicates in `ours` do no harm: NegotiateCodecs only asks whether a match exists and
        // copies its entries from the offer.
        ours.push_back(c);
      }
      std::vector<cricket::Codec> codecs = NegotiateCodecs(m.codecs, ours);
      // With no codec in common, control falls through to the rejection below.
      if (!codecs.empty()) {
        RTCError err = ValidateRemoteTransport(m);
        if (!err.ok()) return err;
        MediaSectionRequest answer_req = *req;
        // What we may do is bounded by what the offer allows.
        RtpTransceiverDirection offered = RtpTransceiverDirectionReversed(m.direction);
        bool send = RtpTransceiverDirectionHasSend(req->direction) &&
                    RtpTransceiverDirectionHasSend(offered);
        bool recv = RtpTransceiverDirectionHasRecv(req->direction) &&
                    RtpTransceiverDirectionHasRecv(offered);
        answer_req.direction = send && recv ? RtpTransceiverDirection::kSendRecv
                               : send       ? RtpTransceiverDirection::kSendOnly
                               : recv       ? RtpTransceiverDirection::kRecvOnly
                                            : RtpTransceiverDirection::kInactive;
        answer_req.rids.clear();  // answering simulcast is not supported here
        std::vector<RtpExtension> extensions;
        for (const RtpExtension& e : m.extensions) {
          // Only the URI is compared, and the offered entry is copied whole, so it keeps the id
          // the offer gave it.
          if (IsAcceptedExtension(caps, video, e.uri)) extensions.push_back(e);
        }
        cricket::MediaContentDescription answer =
            RtpSection(local, answer_req, codecs, extensions, role);
        // RtpSection sets this from the media type alone, so the offer's value has to be put in
        // afterwards.
        answer.rtcp_reduced_size = m.rtcp_reduced_size;
        desc->AddContent(answer);
        accepted.push_back(m.mid);
        continue;
      }
    }
    // Rejected: port 0 with the offered formats, as RFC 3264 6 asks.
    cricket::MediaContentDescription rejected;
    rejected.type = m.type;
    rejected.media_name = m.media_name;
    rejected.port = 0;
    rejected.protocol = m.protocol;
    rejected.mid = m.mid;
    rejected.formats = m.formats;
    rejected.codecs = m.codecs;
    for (auto& c : rejected.codecs) {
      c.feedback.clear();
      c.has_fmtp = false;
      c.fmtp.clear();
    }
    rejected.direction = RtpTransceiverDirection::kInactive;
    rejected.connection = "IN IP4 0.0.0.0";
    desc->AddContent(rejected);
  }
  const cricket::ContentGroup* offered_bundle = offer.GetGroupByName(cricket::GROUP_TYPE_BUNDLE);
  if (offered_bundle && !accepted.empty()) {
    cricket::ContentGroup bundle(cricket::GROUP_TYPE_BUNDLE);
    for (const std::string& mid : accepted) {
      // The answered group may only hold mids the offer had bundled. If the offer bundles 0, 1 and
      // 2 and section 1 is rejected, the answer bundles 0 and 2.
      if (offered_bundle->HasContentName(mid)) bundle.content_names.push_back(mid);
    }
    if (!bundle.content_names.empty()) desc->AddGroup(bundle);
  }
  return desc;
}

}  // namespace webrtc
