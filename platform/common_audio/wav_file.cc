#include "common_audio/wav_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace webrtc {
namespace {

// Bytes of the file start searched for the chunks before the samples.
constexpr size_t kMaxHeaderBytes = 1 << 20;
// Samples converted per read from a float file.
constexpr size_t kFloatChunk = 1024;
// The data chunk size is 32 bits.
constexpr size_t kMaxDataBytes = std::numeric_limits<uint32_t>::max() - kWavHeaderSize;

int16_t FloatToS16(float v) {
  // Float WAV samples are in [-1, 1].
  const float scaled = v * 32768.0f;
  if (!(scaled == scaled)) return 0;  // NaN
  if (scaled >= 32767.0f) return 32767;
  if (scaled <= -32768.0f) return -32768;
  return static_cast<int16_t>(std::lrintf(scaled));
}

void SetError(std::string* error, const std::string& why) {
  if (error) *error = why;
}

}  // namespace

std::unique_ptr<WavReader> WavReader::Open(const std::string& path, std::string* error) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    SetError(error, "cannot open " + path + ": " + std::strerror(errno));
    return nullptr;
  }
  if (std::fseek(file, 0, SEEK_END) != 0) {
    std::fclose(file);
    SetError(error, "cannot seek in " + path);
    return nullptr;
  }
  const long end = std::ftell(file);
  std::rewind(file);
  if (end < 0) {
    std::fclose(file);
    SetError(error, "cannot size " + path);
    return nullptr;
  }
  const size_t file_size = static_cast<size_t>(end);
  std::vector<uint8_t> head(std::min(file_size, kMaxHeaderBytes));
  if (!head.empty() && std::fread(head.data(), 1, head.size(), file) != head.size()) {
    std::fclose(file);
    SetError(error, "cannot read " + path);
    return nullptr;
  }
  WavHeaderInfo info;
  std::string why;
  if (!ReadWavHeader(head.data(), head.size(), file_size, &info, &why)) {
    std::fclose(file);
    SetError(error, path + ": " + why);
    return nullptr;
  }
  if (std::fseek(file, static_cast<long>(info.data_offset), SEEK_SET) != 0) {
    std::fclose(file);
    SetError(error, "cannot seek in " + path);
    return nullptr;
  }
  return std::unique_ptr<WavReader>(new WavReader(file, info));
}

WavReader::WavReader(FILE* file, const WavHeaderInfo& info)
    : file_(file), info_(info), total_samples_(info.data_size / (info.bits_per_sample / 8)) {}

WavReader::~WavReader() { std::fclose(file_); }

size_t WavReader::ReadSamples(size_t num_samples, int16_t* samples) {
  size_t wanted = std::min(num_samples, remaining_samples());
  wanted -= wanted % static_cast<size_t>(info_.num_channels);
  size_t got = 0;
  if (info_.format == WavFormat::kPcm) {
    got = std::fread(samples, sizeof(int16_t), wanted, file_);
    // WAV is little endian, as is every machine we build for.
  } else {
    float buffer[kFloatChunk];
    while (got < wanted) {
      const size_t n = std::min(kFloatChunk, wanted - got);
      const size_t r = std::fread(buffer, sizeof(float), n, file_);
      for (size_t i = 0; i < r; ++i) samples[got + i] = FloatToS16(buffer[i]);
      got += r;
      if (r < n) break;
    }
  }
  got -= got % static_cast<size_t>(info_.num_channels);
  samples_read_ += got;
  return got;
}

bool WavReader::Rewind() {
  if (std::fseek(file_, static_cast<long>(info_.data_offset), SEEK_SET) != 0) return false;
  samples_read_ = 0;
  return true;
}

std::unique_ptr<WavWriter> WavWriter::Open(const std::string& path, int sample_rate,
                                           int num_channels, std::string* error) {
  uint8_t probe[kWavHeaderSize];
  if (!WriteWavHeader(WavFormat::kPcm, num_channels, sample_rate, 16, 0, probe)) {
    SetError(error, "unsupported WAV format");
    return nullptr;
  }
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    SetError(error, "cannot create " + path + ": " + std::strerror(errno));
    return nullptr;
  }
  std::unique_ptr<WavWriter> writer(new WavWriter(file, sample_rate, num_channels));
  if (!writer->WriteHeader()) {
    SetError(error, "cannot write " + path);
    return nullptr;
  }
  return writer;
}

WavWriter::WavWriter(FILE* file, int sample_rate, int num_channels)
    : file_(file), sample_rate_(sample_rate), num_channels_(num_channels) {}

WavWriter::~WavWriter() { Close(); }

bool WavWriter::WriteHeader() {
  uint8_t header[kWavHeaderSize];
  if (!WriteWavHeader(WavFormat::kPcm, num_channels_, sample_rate_, 16,
                      samples_written_ * sizeof(int16_t), header)) {
    return false;
  }
  return std::fseek(file_, 0, SEEK_SET) == 0 &&
         std::fwrite(header, 1, kWavHeaderSize, file_) == kWavHeaderSize;
}

bool WavWriter::WriteSamples(const int16_t* samples, size_t num_samples) {
  if (!file_) return false;
  if (num_samples > kMaxDataBytes / sizeof(int16_t) - samples_written_) return false;
  const size_t written = std::fwrite(samples, sizeof(int16_t), num_samples, file_);
  samples_written_ += written;
  return written == num_samples;
}

bool WavWriter::Close() {
  if (!file_) return true;
  bool ok = WriteHeader();
  ok = std::fclose(file_) == 0 && ok;
  file_ = nullptr;
  return ok;
}

}  // namespace webrtc
