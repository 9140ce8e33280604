#include "modules/audio_processing/impl/aec_dump.h"

#include <cstring>
#include <utility>

#include "modules/audio_processing/impl/audio_buffer.h"
#include "modules/audio_processing/include/audio_processing.h"
#include "rtc_base/logging.h"

namespace webrtc {

namespace {

constexpr size_t kMagicSize = 8;
constexpr size_t kAudioHeaderSize = 16;
constexpr size_t kRecordHeaderSize = 5;

void PutU32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

constexpr char AecDump::kMagic[];

std::unique_ptr<AecDump> AecDump::Create(const std::string& file_name,
                                         int64_t max_log_size_bytes) {
  if (file_name.empty())
    return nullptr;
  FILE* file = std::fopen(file_name.c_str(), "wb");
  if (file == nullptr) {
    RTC_LOG(LS_ERROR) << "AecDump: cannot create " << file_name;
    return nullptr;
  }
  std::unique_ptr<AecDump> dump(new AecDump(file, max_log_size_bytes));
  std::vector<uint8_t> header(kMagic, kMagic + kMagicSize);
  PutU32(&header, kVersion);
  {
    MutexLock lock(&dump->mutex_);
    if (!dump->WriteLocked(header.data(), header.size()))
      return nullptr;
  }
  return dump;
}

AecDump::AecDump(FILE* file, int64_t max_log_size_bytes)
    : file_(file), max_bytes_(max_log_size_bytes) {}

AecDump::~AecDump() {
  if (file_ != nullptr)
    std::fclose(file_);
}

bool AecDump::active() {
  MutexLock lock(&mutex_);
  return file_ != nullptr;
}

int64_t AecDump::bytes_written() {
  MutexLock lock(&mutex_);
  return written_;
}

bool AecDump::WriteLocked(const void* data, size_t size) {
  if (file_ == nullptr)
    return false;
  if (max_bytes_ >= 0 && written_ + static_cast<int64_t>(size) > max_bytes_) {
    RTC_LOG(LS_INFO) << "AecDump: size limit reached, " << written_ << " bytes written";
    std::fclose(file_);
    file_ = nullptr;
    return false;
  }
  if (std::fwrite(data, 1, size, file_) != size) {
    RTC_LOG(LS_ERROR) << "AecDump: write failed, recording stopped";
    std::fclose(file_);
    file_ = nullptr;
    return false;
  }
  written_ += static_cast<int64_t>(size);
  return true;
}

void AecDump::WriteRecord(RecordType type, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> record;
  record.reserve(kRecordHeaderSize + payload.size());
  record.push_back(type);
  PutU32(&record, static_cast<uint32_t>(payload.size()));
  record.insert(record.end(), payload.begin(), payload.end());
  MutexLock lock(&mutex_);
  WriteLocked(record.data(), record.size());
}

void AecDump::WriteConfig(const std::string& config_text) {
  WriteRecord(kConfig, std::vector<uint8_t>(config_text.begin(), config_text.end()));
}

void AecDump::WriteAudio(RecordType type, const AudioBuffer& audio, int stream_delay_ms) {
  const StreamConfig config(audio.sample_rate_hz(), audio.num_channels());
  std::vector<int16_t> samples(config.num_samples());
  audio.CopyTo(config, samples.data());
  std::vector<uint8_t> payload;
  payload.reserve(kAudioHeaderSize + samples.size() * 2);
  PutU32(&payload, static_cast<uint32_t>(audio.sample_rate_hz()));
  PutU32(&payload, static_cast<uint32_t>(audio.num_channels()));
  PutU32(&payload, static_cast<uint32_t>(audio.num_frames()));
  PutU32(&payload, static_cast<uint32_t>(stream_delay_ms));
  for (int16_t s : samples) {
    const uint16_t u = static_cast<uint16_t>(s);
    payload.push_back(static_cast<uint8_t>(u));
    payload.push_back(static_cast<uint8_t>(u >> 8));
  }
  WriteRecord(type, payload);
}

bool ParseAecDump(const std::vector<uint8_t>& bytes, std::vector<AecDumpRecord>* records) {
  records->clear();
  if (bytes.size() < kMagicSize + 4 || std::memcmp(bytes.data(), AecDump::kMagic, kMagicSize) != 0 ||
      GetU32(bytes.data() + kMagicSize) != AecDump::kVersion)
    return false;
  size_t pos = kMagicSize + 4;
  while (pos < bytes.size()) {
    if (bytes.size() - pos < kRecordHeaderSize)
      return false;
    const uint8_t type = bytes[pos];
    const uint32_t length = GetU32(&bytes[pos + 1]);
    pos += kRecordHeaderSize;
    if (bytes.size() - pos < length)
      return false;
    const uint8_t* p = bytes.data() + pos;
    AecDumpRecord record;
    if (type == AecDump::kConfig) {
      record.type = AecDump::kConfig;
      record.config_text.assign(reinterpret_cast<const char*>(p), length);
    } else if (type == AecDump::kCaptureInput || type == AecDump::kCaptureOutput ||
               type == AecDump::kRender) {
      if (length < kAudioHeaderSize)
        return false;
      record.type = static_cast<AecDump::RecordType>(type);
      record.sample_rate_hz = static_cast<int>(GetU32(p));
      record.num_channels = GetU32(p + 4);
      record.num_frames = GetU32(p + 8);
      record.stream_delay_ms = static_cast<int32_t>(GetU32(p + 12));
      const uint64_t count = static_cast<uint64_t>(record.num_channels) * record.num_frames;
      if (count * 2 != length - kAudioHeaderSize)
        return false;
      record.samples.resize(static_cast<size_t>(count));
      for (size_t i = 0; i < record.samples.size(); ++i)
        record.samples[i] = static_cast<int16_t>(static_cast<uint16_t>(
            p[kAudioHeaderSize + 2 * i] | (p[kAudioHeaderSize + 2 * i + 1] << 8)));
    } else {
      return false;
    }
    records->push_back(std::move(record));
    pos += length;
  }
  return true;
}

}  // namespace webrtc
