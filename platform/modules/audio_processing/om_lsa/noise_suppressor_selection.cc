#include "modules/audio_processing/om_lsa/noise_suppressor_selection.h"

#include "rtc_base/logging.h"

namespace webrtc {

bool NoiseSuppressionSettingsChanged(const NoiseSuppressionSettings& current,
                                     const NoiseSuppressionSettings& next) {
  return current.enabled != next.enabled || current.level != next.level ||
         current.omlsa != next.omlsa || current.omlsa_path != next.omlsa_path;
}

NoiseSuppressorSelection SelectNoiseSuppressor(const NoiseSuppressionSettings& settings,
                                               int sample_rate_hz,
                                               size_t num_channels) {
  RTC_LOG(LS_INFO) << "mirel:omlsa enable " << settings.omlsa << " : " << settings.omlsa_path
                   << " config_.noise_suppression.enabled :" << settings.enabled;
  NoiseSuppressorSelection selection;
  if (!settings.enabled)
    return selection;
  if (settings.omlsa && !settings.omlsa_path.empty()) {
    auto om_lsa =
        std::make_unique<NoiseSuppressorLsa>(sample_rate_hz, num_channels, settings.omlsa_path);
    if (om_lsa->IsOk()) {
      selection.kind = NoiseSuppressorKind::kOmLsa;
      selection.om_lsa = std::move(om_lsa);
      return selection;
    }
    selection.om_lsa_failed = true;
    selection.om_lsa_status = om_lsa->status();
    ::rtc::LogMessageVoidify() &
        ::rtc::LogMessage(__FILE__, __LINE__, ::rtc::LS_WARNING, ::rtc::kLogModuleApm,
                          ::rtc::kLogTypeWebrtc, true)
                .stream()
            << "mirel:omlsa enable maybe path error: " << settings.omlsa << " : path  "
            << settings.omlsa_path;
  }
  selection.kind = NoiseSuppressorKind::kPlatform;
  return selection;
}

}  // namespace webrtc
