#include "media/engine/video_codec_list.h"

#include <strings.h>

#include <map>
#include <set>

#include "rtc_base/logging.h"
#include "system_wrappers/include/field_trial.h"

namespace cricket {
namespace {

constexpr int kClockRate = 90000;
constexpr int kFirstUpperPayloadType = 96;
constexpr int kLastUpperPayloadType = 127;
constexpr int kFirstLowerPayloadType = 35;
constexpr int kLastLowerPayloadType = 63;
constexpr char kRepairWindow[] = "10000000";

bool NameIs(const std::string& name, const char* want) {
  return strcasecmp(name.c_str(), want) == 0;
}

Codec MakeCodec(const std::string& name) {
  Codec c;
  c.name = name;
  c.clockrate = kClockRate;
  return c;
}

// Hands out dynamic payload types: the upper range first, then the lower.
class PayloadTypeSource {
 public:
  std::optional<int> Next(bool lower_range_only) {
    if (!lower_range_only && upper_ <= kLastUpperPayloadType)
      return upper_++;
    if (lower_ <= kLastLowerPayloadType)
      return lower_++;
    return std::nullopt;
  }

 private:
  int upper_ = kFirstUpperPayloadType;
  int lower_ = kFirstLowerPayloadType;
};

bool TakesLowerRange(const std::string& name) {
  return NameIs(name, "flexfec-03") || NameIs(name, "crsfec") || NameIs(name, "AV1X");
}

void AddMediaFeedback(Codec* codec) {
  codec->feedback = {"goog-remb", "transport-cc", "ccm fir", "nack", "nack pli"};
}

}  // namespace

VideoCodecKind GetCodecType(const Codec& codec) {
  if (NameIs(codec.name, "red")) return kVideoCodecRed;
  if (NameIs(codec.name, "ulpfec")) return kVideoCodecUlpfec;
  if (NameIs(codec.name, "flexfec-03")) return kVideoCodecFlexfec;
  if (NameIs(codec.name, "rtx")) return kVideoCodecRtx;
  if (NameIs(codec.name, "crsfec")) return kVideoCodecCrsfec;
  return kVideoCodecMedia;
}

std::string VideoTrialValue(const webrtc::WebRtcKeyValueConfig* trials, const std::string& name) {
  return trials ? trials->Lookup(name) : webrtc::field_trial::FindFullName(name);
}

bool IsFecVersion2(const webrtc::WebRtcKeyValueConfig* trials) {
  const std::string value = VideoTrialValue(trials, "Zelk-FECVersion");
  if (value.find("version") == std::string::npos)
    return false;
  const size_t colon = value.rfind(':');
  return value.substr(colon == std::string::npos ? 0 : colon + 1) == "2.0";
}

std::vector<Codec> GetPayloadTypesAndDefaultCodecs(const std::vector<webrtc::SdpVideoFormat>& formats,
                                                   const webrtc::WebRtcKeyValueConfig* trials) {
  std::vector<Codec> wanted;
  for (const webrtc::SdpVideoFormat& format : formats) {
    Codec codec = MakeCodec(format.name);
    for (const auto& kv : format.parameters) codec.SetParam(kv.first, kv.second);
    AddMediaFeedback(&codec);
    wanted.push_back(codec);
  }
  wanted.push_back(MakeCodec("red"));
  wanted.push_back(MakeCodec("ulpfec"));
  if (VideoTrialValue(trials, "WebRTC-FlexFEC-03-Advertised").rfind("Disabled", 0) != 0) {
    Codec flexfec = MakeCodec("flexfec-03");
    flexfec.SetParam("repair-window", kRepairWindow);
    flexfec.feedback = {"goog-remb", "transport-cc"};
    wanted.push_back(flexfec);
  }
  if (IsFecVersion2(trials))
    wanted.push_back(MakeCodec("crsfec"));

  std::vector<Codec> out;
  PayloadTypeSource source;
  for (Codec& codec : wanted) {
    std::optional<int> pt = source.Next(TakesLowerRange(codec.name));
    if (!pt) {
      RTC_LOG(LS_ERROR) << "Out of dynamic payload types [35,63] after fallback from [96, 127], "
                           "skipping the rest.";
      break;
    }
    codec.id = *pt;
    out.push_back(codec);
    const VideoCodecKind kind = GetCodecType(codec);
    if (kind != kVideoCodecMedia && kind != kVideoCodecRed)
      continue;
    std::optional<int> rtx_pt = source.Next(false);
    if (!rtx_pt) {
      RTC_LOG(LS_ERROR) << "Out of dynamic payload types [35,63] after fallback from [96, 127], "
                           "skipping the rest.";
      break;
    }
    Codec rtx = MakeCodec("rtx");
    rtx.id = *rtx_pt;
    rtx.SetParam("apt", std::to_string(codec.id));
    out.push_back(rtx);
  }
  return out;
}

std::optional<std::vector<VideoCodecSettings>> MapCodecs(const std::vector<Codec>& codecs) {
  std::set<int> seen;
  std::map<int, int> rtx_of;  // media PT -> RTX PT
  std::vector<VideoCodecSettings> media;
  int ulpfec_pt = -1, red_pt = -1, flexfec_pt = -1;
  int fec_kind = kFecKindNone;
  for (const Codec& codec : codecs) {
    if (codec.id < 0 || codec.id > 127) {
      RTC_LOG(LS_ERROR) << "Payload type " << codec.id << " of " << codec.name << " is invalid";
      return std::nullopt;
    }
    if (!seen.insert(codec.id).second) {
      RTC_LOG(LS_ERROR) << "Payload type " << codec.id << " is used twice";
      return std::nullopt;
    }
    switch (GetCodecType(codec)) {
      case kVideoCodecRed:
        if (red_pt < 0) {
          red_pt = codec.id;
          fec_kind = kFecKindRed;
        }
        break;
      case kVideoCodecUlpfec:
        if (ulpfec_pt < 0) {
          ulpfec_pt = codec.id;
          fec_kind = kFecKindUlpfec;
        }
        break;
      case kVideoCodecFlexfec:
      case kVideoCodecCrsfec:
        if (flexfec_pt >= 0) {
          RTC_LOG(LS_WARNING) << "Duplicate FLEXFEC codec: ignoring PT=" << codec.id
                              << " in favor of PT=" << flexfec_pt << " which was specified first.";
          break;
        }
        flexfec_pt = codec.id;
        fec_kind = GetCodecType(codec) == kVideoCodecFlexfec ? kFecKindFlexfec : kFecKindCrsfec;
        break;
      case kVideoCodecRtx: {
        std::string apt;
        int associated = -1;
        if (!codec.GetParam("apt", &apt) || apt.empty() ||
            apt.find_first_not_of("0123456789") != std::string::npos || apt.size() > 3 ||
            (associated = std::stoi(apt)) > 127) {
          RTC_LOG(LS_ERROR) << "RTX codec " << codec.id << " has no valid apt";
          return std::nullopt;
        }
        rtx_of[associated] = codec.id;
        break;
      }
      case kVideoCodecMedia: {
        VideoCodecSettings settings;
        settings.codec = codec;
        media.push_back(settings);
        break;
      }
    }
  }
  for (const auto& entry : rtx_of) {
    if (!seen.count(entry.first)) {
      RTC_LOG(LS_ERROR) << "RTX codec " << entry.second << " names unknown payload type "
                        << entry.first;
      return std::nullopt;
    }
  }
  if (media.empty()) {
    RTC_LOG(LS_WARNING) << "No media codec among " << codecs.size() << " video codecs";
    return std::nullopt;
  }
  for (VideoCodecSettings& settings : media) {
    settings.ulpfec_payload_type = ulpfec_pt;
    settings.red_payload_type = red_pt;
    settings.flexfec_payload_type = flexfec_pt;
    settings.fec_kind = fec_kind;
    auto rtx = rtx_of.find(settings.codec.id);
    if (rtx != rtx_of.end()) settings.rtx_payload_type = rtx->second;
    if (red_pt >= 0) {
      auto red_rtx = rtx_of.find(red_pt);
      if (red_rtx != rtx_of.end()) settings.red_rtx_payload_type = red_rtx->second;
    }
  }
  return media;
}

webrtc::SdpVideoFormat ToSdpVideoFormat(const Codec& codec) {
  webrtc::SdpVideoFormat format(codec.name);
  for (const auto& kv : codec.Params()) {
    if (!kv.first.empty()) format.parameters[kv.first] = kv.second;
  }
  return format;
}

std::vector<VideoCodecSettings> SelectSendVideoCodecs(
    const std::vector<VideoCodecSettings>& remote,
    const std::vector<webrtc::SdpVideoFormat>& local_formats, bool name_only) {
  std::vector<webrtc::SdpVideoFormat> left = local_formats;
  std::vector<VideoCodecSettings> out;
  for (const VideoCodecSettings& settings : remote) {
    const webrtc::SdpVideoFormat remote_format = ToSdpVideoFormat(settings.codec);
    for (auto it = left.begin(); it != left.end(); ++it) {
      const bool match = name_only ? NameIs(it->name, remote_format.name.c_str())
                                   : it->IsSameCodec(remote_format);
      if (!match)
        continue;
      VideoCodecSettings chosen = settings;
      auto mode = it->parameters.find("scalability-mode");
      if (mode != it->parameters.end() && !chosen.codec.GetParam("scalability-mode", nullptr))
        chosen.codec.SetParam("scalability-mode", mode->second);
      out.push_back(chosen);
      left.erase(it);
      break;
    }
  }
  return out;
}

}  // namespace cricket
