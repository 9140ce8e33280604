#ifndef MEDIA_ENGINE_AUDIO_PROCESSING_OPTIONS_H_
#define MEDIA_ENGINE_AUDIO_PROCESSING_OPTIONS_H_

#include "api/audio/audio_processing.h"
#include "media/base/audio_options.h"

namespace cricket {

// The audio processing configuration that `options` asks for, starting
// from `config` (the module's current one): each option that is set takes
// effect, an empty one leaves its setting alone. The echo canceller is
// always the full one (never the mobile branch), and transient suppression
// is always on.
webrtc::AudioProcessing::Config AudioOptionsToApmConfig(const AudioOptions& options,
                                                        webrtc::AudioProcessing::Config config);

}  // namespace cricket

#endif  // MEDIA_ENGINE_AUDIO_PROCESSING_OPTIONS_H_
