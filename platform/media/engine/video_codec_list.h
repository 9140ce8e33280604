#ifndef MEDIA_ENGINE_VIDEO_CODEC_LIST_H_
#define MEDIA_ENGINE_VIDEO_CODEC_LIST_H_

#include <optional>
#include <string>
#include <vector>

#include "api/transport/webrtc_key_value_config.h"
#include "api/video_codecs/sdp_video_format.h"
#include "api/sdp_codec.h"

namespace cricket {

// What a codec of a video m= section is (name compared without case).
enum VideoCodecKind {
  kVideoCodecMedia = 0,
  kVideoCodecRed = 1,
  kVideoCodecUlpfec = 2,
  kVideoCodecFlexfec = 3,
  kVideoCodecRtx = 4,
  kVideoCodecCrsfec = 5,
};
VideoCodecKind GetCodecType(const Codec& codec);

// FEC kinds carried from the codec list to the streams.
constexpr int kFecKindNone = -1;
constexpr int kFecKindRed = 0;
constexpr int kFecKindUlpfec = 1;
constexpr int kFecKindFlexfec = 2;
constexpr int kFecKindCrsfec = 3;

// The value of a trial, from `trials` or, when null, the process-wide text.
std::string VideoTrialValue(const webrtc::WebRtcKeyValueConfig* trials, const std::string& name);
// The text after the last ':' of "Zelk-FECVersion" when it names
// "version"; only "2.0" switches CRs FEC on.
bool IsFecVersion2(const webrtc::WebRtcKeyValueConfig* trials);

// The codecs a video m= section offers for these encoder or decoder
// formats: the media codecs, "red", "ulpfec", "flexfec-03" (unless
// "WebRTC-FlexFEC-03-Advertised" is disabled) and "crsfec" (FEC version
// 2.0), each media codec and "red" followed by its "rtx". FlexFEC, CRs FEC
// and AV1X take payload types from 35..63, the rest from 96..127 and then
// the lower range; what does not fit is left out.
std::vector<Codec> GetPayloadTypesAndDefaultCodecs(const std::vector<webrtc::SdpVideoFormat>& formats,
                                                   const webrtc::WebRtcKeyValueConfig* trials);

// A negotiated media codec with the FEC and RTX payload types that go
// with it.
struct VideoCodecSettings {
  Codec codec;
  int ulpfec_payload_type = -1;
  int red_payload_type = -1;
  int red_rtx_payload_type = -1;
  // FlexFEC or CRs FEC: one payload type shared by both.
  int flexfec_payload_type = -1;
  int rtx_payload_type = -1;
  int fec_kind = kFecKindNone;
};

// Sorts a negotiated codec list into media codecs with their protection.
// nullopt for a list we cannot use: a payload type outside 0..127, one
// used twice, an "rtx" without an "apt" or naming an unknown payload type.
std::optional<std::vector<VideoCodecSettings>> MapCodecs(const std::vector<Codec>& codecs);

// The send codecs: each remote media codec, in the remote order, that one
// of the local encoder formats matches (by name alone with `name_only`, else
// by the same-codec rule). Only the local "scalability-mode" parameter
// is carried over, and a remote key of the same name wins.
std::vector<VideoCodecSettings> SelectSendVideoCodecs(
    const std::vector<VideoCodecSettings>& remote,
    const std::vector<webrtc::SdpVideoFormat>& local_formats, bool name_only);

webrtc::SdpVideoFormat ToSdpVideoFormat(const Codec& codec);

}  // namespace cricket

#endif  // MEDIA_ENGINE_VIDEO_CODEC_LIST_H_
