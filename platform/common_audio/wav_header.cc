#include "common_audio/wav_header.h"

#include <cstring>
#include <limits>

namespace webrtc {
namespace {

// RIFF header: "RIFF" size "WAVE", then chunks of id (4) and size (4, little
// endian), each padded to an even length.
constexpr size_t kRiffHeaderSize = 12;
constexpr size_t kChunkHeaderSize = 8;
constexpr size_t kFmtMinSize = 16;
// WAVE_FORMAT_EXTENSIBLE: the real format is the first two bytes of the
// sub-format GUID at offset 24 of the fmt chunk.
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr size_t kFmtExtensibleSize = 40;

uint16_t ReadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t ReadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void WriteLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void WriteLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool Fail(std::string* error, const char* why) {
  if (error) *error = why;
  return false;
}

}  // namespace

bool ReadWavHeader(const uint8_t* bytes, size_t size, size_t file_size, WavHeaderInfo* info,
                   std::string* error) {
  if (size < kRiffHeaderSize) return Fail(error, "file too short for a RIFF header");
  if (std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0) {
    return Fail(error, "not a RIFF/WAVE file");
  }
  bool have_fmt = false;
  WavHeaderInfo out;
  size_t pos = kRiffHeaderSize;
  while (true) {
    if (size - pos < kChunkHeaderSize) {
      return Fail(error, have_fmt ? "no data chunk" : "no fmt chunk");
    }
    const uint8_t* chunk = bytes + pos;
    const uint32_t chunk_size = ReadLe32(chunk + 4);
    const size_t body = pos + kChunkHeaderSize;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (chunk_size < kFmtMinSize) return Fail(error, "fmt chunk too short");
      if (size - body < kFmtMinSize) return Fail(error, "fmt chunk truncated");
      const uint8_t* fmt = bytes + body;
      uint16_t format = ReadLe16(fmt);
      if (format == kFormatExtensible) {
        if (chunk_size < kFmtExtensibleSize || size - body < kFmtExtensibleSize) {
          return Fail(error, "extensible fmt chunk truncated");
        }
        format = ReadLe16(fmt + 24);
      }
      out.num_channels = ReadLe16(fmt + 2);
      const uint32_t rate = ReadLe32(fmt + 4);
      const uint16_t block_align = ReadLe16(fmt + 12);
      out.bits_per_sample = ReadLe16(fmt + 14);
      if (format == static_cast<uint16_t>(WavFormat::kPcm) && out.bits_per_sample == 16) {
        out.format = WavFormat::kPcm;
      } else if (format == static_cast<uint16_t>(WavFormat::kIeeeFloat) &&
                 out.bits_per_sample == 32) {
        out.format = WavFormat::kIeeeFloat;
      } else {
        return Fail(error, "unsupported sample format (need 16-bit PCM or 32-bit float)");
      }
      if (out.num_channels < 1 || out.num_channels > kWavMaxChannels) {
        return Fail(error, "unsupported channel count");
      }
      if (rate < 1 || rate > static_cast<uint32_t>(kWavMaxSampleRate)) {
        return Fail(error, "unsupported sample rate");
      }
      out.sample_rate = static_cast<int>(rate);
      if (block_align != out.num_channels * out.bits_per_sample / 8) {
        return Fail(error, "block alignment does not match the format");
      }
      have_fmt = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!have_fmt) return Fail(error, "data chunk before fmt chunk");
      out.data_offset = body;
      const size_t available = file_size > body ? file_size - body : 0;
      // Streaming writers leave the size at 0 or at the maximum; take the
      // rest of the file then, and never more than the file holds.
      out.data_size = (chunk_size == 0 || chunk_size > available) ? available : chunk_size;
      const size_t frame = static_cast<size_t>(out.num_channels) * out.bits_per_sample / 8;
      out.data_size -= out.data_size % frame;
      *info = out;
      return true;
    }
    const size_t advance = kChunkHeaderSize + chunk_size + (chunk_size & 1);
    if (advance > size - pos) return Fail(error, "chunk runs past the header bytes");
    pos += advance;
  }
}

bool WriteWavHeader(WavFormat format, int num_channels, int sample_rate, int bits_per_sample,
                    size_t data_size, uint8_t header[kWavHeaderSize]) {
  if (num_channels < 1 || num_channels > kWavMaxChannels || sample_rate < 1 ||
      sample_rate > kWavMaxSampleRate) {
    return false;
  }
  if ((format == WavFormat::kPcm && bits_per_sample != 16) ||
      (format == WavFormat::kIeeeFloat && bits_per_sample != 32)) {
    return false;
  }
  if (data_size > std::numeric_limits<uint32_t>::max() - (kWavHeaderSize - 8)) return false;
  const uint16_t block_align = static_cast<uint16_t>(num_channels * bits_per_sample / 8);
  std::memcpy(header, "RIFF", 4);
  WriteLe32(header + 4, static_cast<uint32_t>(data_size + kWavHeaderSize - 8));
  std::memcpy(header + 8, "WAVE", 4);
  std::memcpy(header + 12, "fmt ", 4);
  WriteLe32(header + 16, 16);
  WriteLe16(header + 20, static_cast<uint16_t>(format));
  WriteLe16(header + 22, static_cast<uint16_t>(num_channels));
  WriteLe32(header + 24, static_cast<uint32_t>(sample_rate));
  WriteLe32(header + 28, static_cast<uint32_t>(sample_rate) * block_align);
  WriteLe16(header + 32, block_align);
  WriteLe16(header + 34, static_cast<uint16_t>(bits_per_sample));
  std::memcpy(header + 36, "data", 4);
  WriteLe32(header + 40, static_cast<uint32_t>(data_size));
  return true;
}

}  // namespace webrtc
