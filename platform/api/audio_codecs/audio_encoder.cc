#include "api/audio_codecs/audio_encoder.h"

#include "rtc_base/logging.h"

namespace webrtc {

AudioEncoder::EncodedInfo AudioEncoder::Encode(uint32_t rtp_timestamp, const int16_t* audio,
                                               size_t num_samples, std::vector<uint8_t>* encoded) {
  const size_t expected = static_cast<size_t>(SampleRateHz() / 100) * NumChannels();
  if (!audio || !encoded || num_samples != expected) {
    RTC_LOG(LS_ERROR) << "AudioEncoder::Encode: got " << num_samples << " samples, expected "
                      << expected;
    return EncodedInfo();
  }
  const size_t old_size = encoded->size();
  EncodedInfo info = EncodeImpl(rtp_timestamp, audio, encoded);
  info.encoded_bytes = encoded->size() - old_size;
  return info;
}

}  // namespace webrtc
