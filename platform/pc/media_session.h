#ifndef PC_MEDIA_SESSION_H_
#define PC_MEDIA_SESSION_H_

#include <memory>
#include <string>
#include <vector>

#include "api/rtc_error.h"
#include "p2p/base/ice_types.h"
#include "p2p/base/ssl_fingerprint.h"
#include "pc/session_description.h"

namespace webrtc {

// What this side puts into every section it accepts.
struct LocalTransportInfo {
  cricket::IceParameters ice;
  rtc::SSLFingerprint fingerprint;
  int sctp_port = cricket::kDefaultSctpPort;
  int max_message_size = 0;  // a=max-message-size we accept
};

// One audio or video transceiver as a description shows it.
struct MediaSectionRequest {
  cricket::MediaType type = cricket::MEDIA_TYPE_AUDIO;
  std::string mid;
  RtpTransceiverDirection direction = RtpTransceiverDirection::kSendRecv;
  // msid: empty track id means none.
  std::string track_id;
  std::vector<std::string> stream_ids;
  // Per encoding; several encodings with rids make a simulcast section.
  std::vector<uint32_t> ssrcs;
  std::vector<uint32_t> rtx_ssrcs;
  // FEC SSRCs, one per encoding: signalled in FEC-FR groups when the
  // section's codecs carry a FEC format ("flexfec-03", "crsfec").
  std::vector<uint32_t> fec_ssrcs;
  std::vector<std::string> rids;
  std::string cname;
};

// What the media engines can do: the codecs and header extensions our
// offers list and our answers accept. Empty lists fall back to the
// built-in ones of default_codecs.h.
struct MediaCapabilities {
  std::vector<cricket::Codec> audio_send_codecs;
  std::vector<cricket::Codec> audio_recv_codecs;
  std::vector<cricket::Codec> video_send_codecs;
  std::vector<cricket::Codec> video_recv_codecs;
  std::vector<RtpExtension> audio_extensions;
  std::vector<RtpExtension> video_extensions;
};

// An offer with the media sections in order, then one m=application
// section (mid `data_mid`) when `with_data`, all bundled, carrying no
// candidates; setup is actpass.
std::unique_ptr<cricket::SessionDescription> CreateOfferDescription(
    const LocalTransportInfo& local, const std::vector<MediaSectionRequest>& media,
    bool with_data, const std::string& data_mid, const std::string& session_id,
    const std::string& session_version, const MediaCapabilities* caps = nullptr);

// The answer to `offer`: the first data section is accepted (its setup the
// counterpart of the offer's); each RTP section with a request of the same
// mid is accepted with the codecs both sides know, in the offer's order and
// payload types; everything else is rejected with port 0. Errors when an
// accepted section lacks ICE credentials or a fingerprint.
RTCErrorOr<std::unique_ptr<cricket::SessionDescription>> CreateAnswerDescription(
    const cricket::SessionDescription& offer, const LocalTransportInfo& local,
    const std::vector<MediaSectionRequest>& media, const std::string& session_id,
    const std::string& session_version, const MediaCapabilities* caps = nullptr);

// True for a codec that carries FEC on its own SSRC.
bool IsFecCodecName(const std::string& name);

// The first accepted data section (port != 0); nullptr when there is none.
const cricket::MediaContentDescription* FindDataSection(const cricket::SessionDescription& desc);
cricket::MediaContentDescription* FindDataSection(cricket::SessionDescription* desc);
// The section whose transport the bundle uses: the first accepted audio,
// video or data section.
const cricket::MediaContentDescription* FindTransportSection(
    const cricket::SessionDescription& desc);
cricket::MediaContentDescription* FindTransportSection(cricket::SessionDescription* desc);

// Checks what a remote description must carry for us to use it.
RTCError ValidateRemoteTransport(const cricket::MediaContentDescription& section);

}  // namespace webrtc

#endif  // PC_MEDIA_SESSION_H_
