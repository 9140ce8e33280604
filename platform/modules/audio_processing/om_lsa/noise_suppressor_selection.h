#ifndef MODULES_AUDIO_PROCESSING_OM_LSA_NOISE_SUPPRESSOR_SELECTION_H_
#define MODULES_AUDIO_PROCESSING_OM_LSA_NOISE_SUPPRESSOR_SELECTION_H_

#include <cstddef>
#include <memory>
#include <string>

#include "modules/audio_processing/om_lsa/noise_suppressor_lsa.h"

namespace webrtc {

// The noise-suppression part of the audio processing configuration.
struct NoiseSuppressionSettings {
  bool enabled = false;
  int level = 1;  // 0 .. 3, for the platform suppressor
  bool omlsa = false;
  std::string omlsa_path;  // the gain table of the OM-LSA suppressor
};

// True when the suppressors must be rebuilt for `next`.
bool NoiseSuppressionSettingsChanged(const NoiseSuppressionSettings& current,
                                     const NoiseSuppressionSettings& next);

enum class NoiseSuppressorKind { kNone, kOmLsa, kPlatform };

struct NoiseSuppressorSelection {
  NoiseSuppressorKind kind = NoiseSuppressorKind::kNone;
  std::unique_ptr<NoiseSuppressorLsa> om_lsa;  // set when kind is kOmLsa
  // The OM-LSA suppressor was asked for but could not be created (its
  // status in om_lsa_status); the platform suppressor takes over.
  bool om_lsa_failed = false;
  int om_lsa_status = 0;
};

// Which suppressor the capture path runs: none when suppression is off; the
// OM-LSA suppressor when asked for with a gain table that loads; else the
// platform suppressor. Logs the choice and reports a failed OM-LSA creation.
NoiseSuppressorSelection SelectNoiseSuppressor(const NoiseSuppressionSettings& settings,
                                               int sample_rate_hz,
                                               size_t num_channels);

}  // namespace webrtc

#endif  // MODULES_AUDIO_PROCESSING_OM_LSA_NOISE_SUPPRESSOR_SELECTION_H_
