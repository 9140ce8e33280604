#ifndef SDK_ZCORE_WEBRTC_MRL_SDP_REWRITER_H_
#define SDK_ZCORE_WEBRTC_MRL_SDP_REWRITER_H_

#include <string>

#include "api/scoped_refptr.h"
#include "sdk/zcore_webrtc/bean/mrl_media_config.h"

namespace zelk {

// What the peer connection knows of itself when it rewrites its SDP.
struct MrlSdpRewriteContext {
  std::string connection_id;
  bool is_local = false;
  bool audio_enabled = false;
  bool video_enabled = false;
  int stream_role = 0;
  rtc::scoped_refptr<MrlMediaConfig> media_config;  // null: defaults
};

// Rewrites a local offer or answer before it is applied and sent: codec
// preference, bandwidth lines, Opus parameters, audio NACK and the
// attributes that tell the media server which features this client runs.
void ProcessLocalSdp(const MrlSdpRewriteContext& ctx, std::string* sdp, bool is_offer);
// Fills in what the server's answer leaves out (audio only, and only when
// we made the offer).
void ProcessRemoteSdp(const MrlSdpRewriteContext& ctx, std::string* sdp, bool is_offerer);

}  // namespace zelk

#endif  // SDK_ZCORE_WEBRTC_MRL_SDP_REWRITER_H_
