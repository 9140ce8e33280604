#include "sdk/zcore_webrtc/mrl_sdp_rewriter.h"

#include "rtc_base/logging.h"
#include "sdk/sdk_base/mrl_common.h"
#include "sdk/zcore_webrtc/mrl_sdp_utils.h"
#include "system_wrappers/field_trial.h"

namespace zelk {
namespace {

using webrtc::field_trial::IsDisabled;
using webrtc::field_trial::IsEnabled;

constexpr char kUserControl[] = "Zelk-UserControlVideoAdaption";

// The values the rewriting reads from the stream's media config.
struct AudioValues {
  std::string codec;
  int kbps = 50;
  int stereo = 0;
  int playback_khz = 48;
  bool nack = false;
};

AudioValues ReadAudio(const MrlSdpRewriteContext& ctx) {
  AudioValues v;
  if (const MrlMediaConfig* c = ctx.media_config.get()) {
    v.codec = c->audio_codec;
    v.kbps = c->audio_bps;
    v.stereo = c->stereo;
    v.playback_khz = c->audio_sample_rate;
    v.nack = c->audio_nack;
  }
  return v;
}

}  // namespace

void ProcessLocalSdp(const MrlSdpRewriteContext& ctx, std::string* sdp, bool is_offer) {
  ZLOG(LS_VERBOSE) << ctx.connection_id << ",(" << (is_offer ? "offer" : "answer")
                   << ") original sdp: " << SdpForLog(*sdp);
  const MrlMediaConfig* config = ctx.media_config.get();
  const AudioValues audio = ReadAudio(ctx);
  const std::string stereo = std::to_string(audio.stereo);

  if (ctx.audio_enabled) {
    if (audio.nack) AddCodecNack(sdp, audio.codec, true);
    if (is_offer) {
      PreferCodec(sdp, audio.codec, true);
      if (ctx.is_local) {
        AddExtensionLine(sdp, MakeBandwidthLine(audio.kbps), true);
        SetCodecParam(sdp, audio.codec, true, "maxaveragebitrate",
                      std::to_string(audio.kbps * 1000));
        SetCodecParam(sdp, audio.codec, true, "maxplaybackrate",
                      std::to_string(audio.playback_khz * 1000));
        if (IsOpusCodec(audio.codec)) SetCodecParam(sdp, audio.codec, true, "usedtx", "1");
      }
      SetCodecParam(sdp, audio.codec, true, "stereo", stereo);
      SetCodecParam(sdp, audio.codec, true, "sprop-stereo", stereo);
      ZLOG_REPORT(LS_INFO, rtc::kLogModuleLocal, rtc::kLogTypeWebrtc)
          << "connect_id: " << ctx.connection_id << ", bitRate:" << audio.kbps
          << ", stereo:" << audio.stereo;
    }
  }

  const bool user_enabled = IsEnabled(kUserControl);
  const bool user_disabled = IsDisabled(kUserControl);
  const bool tcc = IsEnabled("Zelk-BweTcc") && !user_disabled;
  const bool adaption = IsEnabled("Zelk-CustomizeVideoAdaption") && !user_disabled;
  const bool can_be_closed = !IsDisabled("Zelk-VideoCanbeClosed");

  if (ctx.video_enabled && is_offer) {
    const std::string codec = config ? config->video_codec : std::string();
    PreferCodec(sdp, codec, false);
    if (ctx.is_local) {
      AddExtensionLine(sdp, MakeBandwidthLine(config ? config->video_bps : 0), false);
    }
    AddVideoExtensionLine(sdp, MakeAdaptionLine(adaption));
    AddVideoExtensionLine(sdp, MakeVideoCanBeClosedLine(can_be_closed));
  }

  const std::string list = GetCandidateIpBlacklist();
  if (!list.empty()) AddUdpBlackList(sdp, list);
  AddEndExtensionLine(sdp, MakeVersionLine(tcc));
  const bool fec_redundancy = IsEnabled("Zelk-FECRedundancy");
  AddEndExtensionLine(sdp, MakeFecRedundancyLine(fec_redundancy));
  const bool video_nego = IsEnabled("Zelk-VideoNego");
  AddSessionLine(sdp, MakeVideoNegoLine(video_nego));

  const int user_svc = config ? config->user_video_svc : -1;
  const bool svc = webrtc::field_trial::IsSvcEnabled();
  if (svc && (user_svc == 0 || (ctx.stream_role == 1 && user_svc == -1))) DeleteSvcMode(sdp);

  ZLOG_REPORT(LS_INFO, rtc::kLogModuleLocal, rtc::kLogTypeWebrtc)
      << "connect_id: " << ctx.connection_id << ", new sdp add adaption:" << adaption
      << ", tcc:" << tcc << ", field_trial vt adaption:" << IsEnabled("Zelk-CustomizeVideoAdaption")
      << ", vt tcc:" << IsEnabled("Zelk-BweTcc") << ", user adaption enable:" << user_enabled
      << ", user adaption disable:" << user_disabled
      << ", vt video can be closed: " << can_be_closed
      << ", vt audio adaption: " << IsEnabled("Zelk-AudioAdaption")
      << ", vt fec version: " << GetFieldTrialValue("Zelk-FECVersion", "version")
      << ", fec redundancy:" << fec_redundancy << ", video nego enable:" << video_nego
      << ", svc enable:" << (svc && user_svc != 0) << ", vt svc:" << IsEnabled("Zelk-SVC")
      << ", vt svc mode:" << GetFieldTrialValue("Zelk-VideoSVCMode", "mode")
      << ", user svc enable:" << user_svc << ", kscreen:" << ctx.stream_role
      << ", x264 enable:" << IsEnabled("Zelk-X264") << ", ip_blacklist: " << list;
  ZLOG(LS_VERBOSE) << "new sdp: " << SdpForLog(*sdp);
}

void ProcessRemoteSdp(const MrlSdpRewriteContext& ctx, std::string* sdp, bool is_offerer) {
  ZLOG(LS_VERBOSE) << ctx.connection_id << ",(" << (is_offerer ? "offer" : "answer")
                   << ") original sdp: " << SdpForLog(*sdp);
  if (ctx.audio_enabled && is_offerer) {
    const AudioValues audio = ReadAudio(ctx);
    const std::string& codec = audio.codec;
    if (ctx.is_local) {
      if (!HasBandwidthLine(*sdp, true)) {
        AddExtensionLine(sdp, MakeBandwidthLine(audio.kbps), true);
      }
      if (!HasFmtpParam(*sdp, codec, "maxaveragebitrate")) {
        SetCodecParam(sdp, codec, true, "maxaveragebitrate", std::to_string(audio.kbps * 1000));
      }
      if (!HasFmtpParam(*sdp, codec, "maxplaybackrate")) {
        SetCodecParam(sdp, codec, true, "maxplaybackrate",
                      std::to_string(audio.playback_khz * 1000));
      }
      if (IsOpusCodec(codec) && !HasFmtpParam(*sdp, codec, "usedtx")) {
        SetCodecParam(sdp, codec, true, "usedtx", "1");
      }
    }
    const std::string stereo = std::to_string(audio.stereo);
    if (!HasFmtpParam(*sdp, codec, "stereo")) SetCodecParam(sdp, codec, true, "stereo", stereo);
    if (!HasFmtpParam(*sdp, codec, "sprop-stereo")) {
      SetCodecParam(sdp, codec, true, "sprop-stereo", stereo);
    }
  }
  ZLOG(LS_VERBOSE) << "new sdp: " << SdpForLog(*sdp);
}

}  // namespace zelk
