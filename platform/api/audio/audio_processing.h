#ifndef API_AUDIO_AUDIO_PROCESSING_H_
#define API_AUDIO_AUDIO_PROCESSING_H_

// The capture-path audio processing the voice engine runs every captured
// block through; the factory carries one. The interface lives with the audio
// processing module (AudioProcessingBuilder makes one).
#include "modules/audio_processing/include/audio_processing.h"

#endif  // API_AUDIO_AUDIO_PROCESSING_H_
