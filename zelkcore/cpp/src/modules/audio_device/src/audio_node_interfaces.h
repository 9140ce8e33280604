#ifndef MODULES_AUDIO_DEVICE_SRC_AUDIO_NODE_INTERFACES_H_
#define MODULES_AUDIO_DEVICE_SRC_AUDIO_NODE_INTERFACES_H_

#include <cstddef>
#include <cstdint>

namespace zelk {

// Receives each 10 ms block the virtual device plays; `data` is valid only
// during the call, which runs on the device's playout thread.
class NodeOutPlaySink {
 public:
  virtual void OnPlayoutData(const void* data, size_t size_bytes, size_t channels,
                             uint32_t sample_rate) = 0;

 protected:
  virtual ~NodeOutPlaySink() = default;
};

// How audio enters the virtual device: interleaved 16-bit PCM.
class AudioNodeInput {
 public:
  virtual int32_t SetMicFormat(size_t channels, uint32_t sample_rate) = 0;
  // Cut into 10 ms blocks for the engine; the size, or -1 when not recording.
  virtual int32_t Write(const void* data, size_t size_bytes, int64_t timestamp_ms) = 0;

 protected:
  virtual ~AudioNodeInput() = default;
};

// How played audio leaves it.
class AudioNodeOutput {
 public:
  virtual int32_t SetOutFormat(size_t channels, uint32_t sample_rate) = 0;
  virtual bool AddNodeOutPlaySink(NodeOutPlaySink* sink) = 0;
  virtual void RemoveNodeOutPlaySink(NodeOutPlaySink* sink) = 0;

 protected:
  virtual ~AudioNodeOutput() = default;
};

}  // namespace zelk

#endif  // MODULES_AUDIO_DEVICE_SRC_AUDIO_NODE_INTERFACES_H_
