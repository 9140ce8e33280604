#ifndef PC_MEDIA_CONTENT_DESCRIPTION_H_
#define PC_MEDIA_CONTENT_DESCRIPTION_H_

#include <string>
#include <vector>

#include "api/media_types.h"
#include "api/rtp_transceiver_direction.h"
#include "p2p/base/candidate.h"
#include "p2p/base/transport_description.h"
#include "pc/rid_description.h"
#include "api/rtp_extension.h"
#include "api/sdp_codec.h"
#include "pc/simulcast_description.h"
#include "api/stream_params.h"

namespace cricket {

extern const char kMediaProtocolSavpf[];      // "UDP/TLS/RTP/SAVPF"
extern const char kMediaProtocolUdpDtlsSctp[];  // "UDP/DTLS/SCTP"
extern const char kDataChannelFormat[];       // "webrtc-datachannel"

constexpr int kDefaultSctpPort = 5000;
constexpr int kDefaultMaxMessageSize = 64 * 1024;

// One m= section with everything the parser understands of it. Lines it
// does not understand stay in `unknown_lines`, in order, so that they are
// written back.
struct MediaContentDescription {
  MediaType type = MEDIA_TYPE_UNSUPPORTED;
  std::string media_name;  // the first m= field as written
  std::string mid;
  int port = 9;
  std::string protocol;
  // The m= format list of a section that is not RTP ("webrtc-datachannel").
  std::vector<std::string> formats;
  std::string connection;  // c= text; empty means "IN IP4 0.0.0.0"
  int bandwidth_as = -1;   // b=AS in kbps, -1 when absent
  std::string rtcp;        // a=rtcp text, empty when absent

  webrtc::RtpTransceiverDirection direction = webrtc::RtpTransceiverDirection::kSendRecv;
  bool rtcp_mux = false;
  bool rtcp_reduced_size = false;
  bool extmap_allow_mixed = false;

  TransportDescription transport;
  std::vector<Candidate> candidates;
  bool end_of_candidates = false;

  std::vector<Codec> codecs;  // m= line order
  std::vector<webrtc::RtpExtension> extensions;
  std::vector<StreamParams> streams;
  // a=msid at section level (Unified Plan): stream id ("-" for none) and track id.
  std::string msid_stream_id;
  std::string msid_track_id;
  bool has_msid = false;
  // Plan B writes msid per SSRC instead.
  bool ssrc_level_msid = false;

  std::vector<RidDescription> rids;
  SimulcastDescription simulcast;

  int sctp_port = -1;          // a=sctp-port
  int max_message_size = -1;   // a=max-message-size

  std::vector<std::string> unknown_lines;

  bool is_rtp() const { return type == MEDIA_TYPE_AUDIO || type == MEDIA_TYPE_VIDEO; }
  const Codec* FindCodec(int payload_type) const;
  Codec* FindCodec(int payload_type);
  const Codec* FindCodecByName(const std::string& name) const;
};

}  // namespace cricket

#endif  // PC_MEDIA_CONTENT_DESCRIPTION_H_
