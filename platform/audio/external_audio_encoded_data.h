#ifndef AUDIO_EXTERNAL_AUDIO_ENCODED_DATA_H_
#define AUDIO_EXTERNAL_AUDIO_ENCODED_DATA_H_

#include <cstddef>
#include <cstdint>

namespace webrtc {

// A frame of audio the application encoded itself, sent as is.
struct ExternalEncodedAudioFrame {
  const uint8_t* data = nullptr;
  size_t size = 0;
  // In samples at the encoder's sample rate.
  uint32_t timestamp = 0;
};

class ExternalAudioEncodedDataSink {
 public:
  virtual ~ExternalAudioEncodedDataSink() = default;
  // Called on the source's thread; the data is only valid during the call.
  virtual void OnExternalAudioEncodedData(const ExternalEncodedAudioFrame& frame) = 0;
};

// A source of pre-encoded audio.
class ExternalAudioEncodedDataSource {
 public:
  virtual ~ExternalAudioEncodedDataSource() = default;
  virtual void AddSink(ExternalAudioEncodedDataSink* sink) = 0;
  // After this returns the sink is not called any more.
  virtual void RemoveSink(ExternalAudioEncodedDataSink* sink) = 0;
};

}  // namespace webrtc

#endif  // AUDIO_EXTERNAL_AUDIO_ENCODED_DATA_H_
