#ifndef SDK_ZCORE_WEBRTC_MRL_SIMULCAST_ENCODINGS_H_
#define SDK_ZCORE_WEBRTC_MRL_SIMULCAST_ENCODINGS_H_

#include <string>
#include <vector>

#include "api/rtp_parameters.h"
#include "sdk/zcore_webrtc/bean/mrl_media_config.h"

namespace zelk {

// The rid names of the send encodings; layer j gets kSimulcastRids[j].
extern const char* const kSimulcastRids[2];
constexpr size_t kSimulcastRidCount = 2;

// The layers a config really sends: at most one per rid name when rids are
// used, and a simulcast count within 1..the number of layers. Each cut is
// logged as a warning. `simulcast` gets the settled count.
std::vector<MrlVideoInfo> UsableLayers(const MrlMediaConfig& config, bool with_rids,
                                       int* simulcast);

// The scale of a layer below the top: width of layer (simulcast - 1) over
// `base_width`. Unset when either width is not positive.
bool LayerScale(const std::vector<MrlVideoInfo>& layers, int simulcast, int base_width,
                double* scale);

// One send encoding per usable layer (Unified Plan: with rids), with frame
// rate, temporal layers, raw size, scale (all but the last) and bitrate cap.
// Appends the log text of each encoding to `text` when given.
std::vector<webrtc::RtpEncodingParameters> BuildSimulcastEncodings(const MrlMediaConfig& config,
                                                                   std::string* text);

// Rewrites the first encodings of existing sender parameters in place (the
// Plan B form, also used for updates): only encodings that exist are written.
void UpdateSenderEncodings(const MrlMediaConfig& config,
                           std::vector<webrtc::RtpEncodingParameters>* encodings,
                           std::string* text);

}  // namespace zelk

#endif  // SDK_ZCORE_WEBRTC_MRL_SIMULCAST_ENCODINGS_H_
