#ifndef COMMON_AUDIO_WAV_HEADER_H_
#define COMMON_AUDIO_WAV_HEADER_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace webrtc {

// The sample encodings our WAV files carry.
enum class WavFormat : uint16_t { kPcm = 1, kIeeeFloat = 3 };

// What the header of a WAV file says about its audio.
struct WavHeaderInfo {
  WavFormat format = WavFormat::kPcm;
  int num_channels = 0;
  int sample_rate = 0;
  int bits_per_sample = 0;
  // Where the sample data begins and how many bytes of it the header claims.
  size_t data_offset = 0;
  size_t data_size = 0;
};

// Size of the header WriteWavHeader produces.
constexpr size_t kWavHeaderSize = 44;

// Largest channel count and rate we accept from a file.
constexpr int kWavMaxChannels = 24;
constexpr int kWavMaxSampleRate = 384000;

// Reads the RIFF header from the first `size` bytes of a file whose total
// length is `file_size`. Walks the chunks to "fmt " and "data", skipping the
// others. Returns false with a reason in `error` for anything malformed or
// unsupported; a data chunk that claims more bytes than the file has is cut
// to what is there.
bool ReadWavHeader(const uint8_t* bytes, size_t size, size_t file_size, WavHeaderInfo* info,
                   std::string* error);

// Writes a canonical 44-byte header for `data_size` bytes of samples.
// False when the parameters cannot be described (sizes beyond 4 GiB and so on).
bool WriteWavHeader(WavFormat format, int num_channels, int sample_rate, int bits_per_sample,
                    size_t data_size, uint8_t header[kWavHeaderSize]);

}  // namespace webrtc

#endif  // COMMON_AUDIO_WAV_HEADER_H_
