#ifndef VIDEO_FEC_GENERATOR_CHOICE_H_
#define VIDEO_FEC_GENERATOR_CHOICE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "call/video_send_stream.h"
#include "modules/rtp_rtcp/source/video_fec_generator.h"

namespace webrtc {

// The FEC generator of one media SSRC of a send stream, or null:
// - FEC kind 3 (CRs FEC) with a FEC payload type and a FEC SSRC that
//   protects `media_ssrc`: a CRsfecSender on the FEC SSRC;
// - otherwise, with a FlexFEC payload type and SSRC protecting it: a
//   FlexfecSender;
// - otherwise, with both RED and ULPFEC payload types: a UlpfecGenerator
//   sending its FEC inside RED on the media SSRC.
// A FEC SSRC protects one media SSRC only: the first it lists.
std::unique_ptr<VideoFecGenerator> MaybeCreateFecGenerator(const VideoSendStream::Config::Rtp& rtp,
                                                           uint32_t media_ssrc,
                                                           const std::string& rid);

}  // namespace webrtc

#endif  // VIDEO_FEC_GENERATOR_CHOICE_H_
