#include "modules/video_coding/codecs/h264/include/h264.h"

#include "modules/video_coding/codecs/h264/h264_decoder_impl.h"
#include "modules/video_coding/codecs/h264/h264_encoder_impl.h"
#include "rtc_base/checks.h"
#include "rtc_base/logging.h"
#include "system_wrappers/include/field_trial.h"

namespace webrtc {
namespace {

constexpr char kSvcModeTrial[] = "Zelk-VideoSVCMode";
constexpr char kSvcModeKey[] = "mode";
constexpr char kDefaultScalabilityMode[] = "L1T4";
const char* const kH264ScalabilityModes[] = {"L1T1", "L1T2", "L1T3", "L1T4"};

// The text after the last ':' of the trial's value in the SVC trial text,
// when that value names the key; "" otherwise.
std::string SvcTrialParam(const std::string& trial, const std::string& key) {
  const std::string value = field_trial::FindSvcFullName(trial);
  if (value.find(key) == std::string::npos) return "";
  const size_t colon = value.rfind(':');
  return colon == std::string::npos ? "" : value.substr(colon + 1);
}

}  // namespace

SdpVideoFormat CreateH264Format(H264Profile profile, H264Level level,
                                const std::string& packetization_mode) {
  const std::optional<std::string> profile_string =
      H264ProfileLevelIdToString(H264ProfileLevelId(profile, level));
  RTC_CHECK(profile_string) << "profile_string";
  SdpVideoFormat format("H264", {{"profile-level-id", *profile_string},
                                 {"level-asymmetry-allowed", "1"},
                                 {"packetization-mode", packetization_mode}});
  if (field_trial::IsSvcEnabled()) {
    std::string mode = SvcTrialParam(kSvcModeTrial, kSvcModeKey);
    if (!IsSupportedH264ScalabilityMode(mode)) mode = kDefaultScalabilityMode;
    format.parameters["scalability-mode"] = mode;
  }
  return format;
}

std::vector<SdpVideoFormat> SupportedH264Codecs() {
  return {CreateH264Format(H264Profile::kProfileBaseline, H264Level::kLevel3_1, "1"),
          CreateH264Format(H264Profile::kProfileBaseline, H264Level::kLevel3_1, "0"),
          CreateH264Format(H264Profile::kProfileConstrainedBaseline, H264Level::kLevel3_1, "1"),
          CreateH264Format(H264Profile::kProfileConstrainedBaseline, H264Level::kLevel3_1, "0")};
}

std::vector<std::string> GetH264ScalabilityModes() {
  return std::vector<std::string>(std::begin(kH264ScalabilityModes),
                                  std::end(kH264ScalabilityModes));
}

bool IsSupportedH264ScalabilityMode(const std::string& mode) {
  for (const char* supported : kH264ScalabilityModes) {
    if (mode == supported) return true;
  }
  return false;
}

std::unique_ptr<H264Encoder> H264Encoder::Create(const SdpVideoFormat& format) {
  RTC_LOG(LS_INFO) << "Creating H264EncoderImpl.";
  return std::make_unique<H264EncoderImpl>(format);
}

bool H264Encoder::IsSupported() { return true; }

std::unique_ptr<H264Decoder> H264Decoder::Create() {
  RTC_LOG(LS_INFO) << "Creating H264DecoderImpl.";
  return std::make_unique<H264DecoderImpl>();
}

bool H264Decoder::IsSupported() { return true; }

}  // namespace webrtc
