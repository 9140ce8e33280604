#ifndef MODULES_AUDIO_PROCESSING_IMPL_AEC_DUMP_H_
#define MODULES_AUDIO_PROCESSING_IMPL_AEC_DUMP_H_

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "rtc_base/synchronization/mutex.h"

namespace webrtc {

class AudioBuffer;

// Records what the audio processing module saw and produced, for offline
// study of echo and gain problems. The file is "ZAECDUMP", a little-endian
// uint32 version (1), then records of a uint8 type, a uint32 payload length
// and the payload: the configuration text (kConfig), or for audio
// (kCaptureInput, kCaptureOutput, kRender) int32 rate, uint32 channels,
// uint32 frames, int32 stream delay ms and the interleaved 16-bit samples.
//
// Writing stops for good, with the file closed, once the next record would
// pass the size limit or a write fails. Safe to call from the capture and
// render threads.
class AecDump {
 public:
  enum RecordType : uint8_t { kConfig = 1, kCaptureInput = 2, kCaptureOutput = 3, kRender = 4 };
  static constexpr char kMagic[] = "ZAECDUMP";
  static constexpr uint32_t kVersion = 1;

  // Null when the file cannot be created. `max_log_size_bytes` -1: no limit.
  static std::unique_ptr<AecDump> Create(const std::string& file_name,
                                         int64_t max_log_size_bytes);
  ~AecDump();

  void WriteConfig(const std::string& config_text);
  void WriteAudio(RecordType type, const AudioBuffer& audio, int stream_delay_ms);

  bool active();
  int64_t bytes_written();

 private:
  AecDump(FILE* file, int64_t max_log_size_bytes);
  void WriteRecord(RecordType type, const std::vector<uint8_t>& payload);
  bool WriteLocked(const void* data, size_t size);

  Mutex mutex_;
  FILE* file_;
  const int64_t max_bytes_;
  int64_t written_ = 0;
};

// One record read back from a dump file.
struct AecDumpRecord {
  AecDump::RecordType type = AecDump::kConfig;
  std::string config_text;
  int sample_rate_hz = 0;
  uint32_t num_channels = 0;
  uint32_t num_frames = 0;
  int stream_delay_ms = 0;
  std::vector<int16_t> samples;
};

// Reads a dump's bytes. False, with `records` holding what came before, on a
// bad header, an unknown type or a record that does not fit its length.
bool ParseAecDump(const std::vector<uint8_t>& bytes, std::vector<AecDumpRecord>* records);

}  // namespace webrtc

#endif  // MODULES_AUDIO_PROCESSING_IMPL_AEC_DUMP_H_
