#ifndef VIDEO_VIDEO_STREAM_ENCODER_INTERFACE_H_
#define VIDEO_VIDEO_STREAM_ENCODER_INTERFACE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "api/adaptation/resource.h"
#include "api/degradation_preference.h"
#include "api/scoped_refptr.h"
#include "api/video/encoded_image.h"
#include "api/video/video_bitrate_allocation.h"
#include "api/video/video_frame.h"
#include "api/video/video_sink_interface.h"
#include "api/video/video_source_interface.h"
#include "api/video_codecs/video_encoder.h"
#include "api/video_codecs/video_encoder_config.h"

namespace webrtc {

// A frame the application encoded itself, handed to the encoder as is.
struct ExternalEncodedVideoFrame {
  const uint8_t* data = nullptr;
  size_t size = 0;
  bool key_frame = false;
  int64_t capture_time_ms = 0;
};

class ExternalVideoEncodedDataSink {
 public:
  virtual ~ExternalVideoEncodedDataSink() = default;
  // Called on the source's thread; the data is only valid during the call.
  virtual void OnExternalVideoEncodedData(const ExternalEncodedVideoFrame& frame) = 0;
};

// A source of pre-encoded video.
class ExternalVideoEncodedDataSource {
 public:
  virtual ~ExternalVideoEncodedDataSource() = default;
  virtual void AddSink(ExternalVideoEncodedDataSink* sink) = 0;
  // After this returns the sink is not called any more.
  virtual void RemoveSink(ExternalVideoEncodedDataSink* sink) = 0;
};

// Encodes the frames of one send stream (all its simulcast layers) on its
// own task queue: frames come from SetSource, encoded images go to the
// sink. Every operation may be called from any thread; none blocks on the
// encoder except Stop.
class VideoStreamEncoderInterface : public rtc::VideoSinkInterface<VideoFrame> {
 public:
  // Receives the encoder's output (on the encoder queue).
  class EncoderSink : public EncodedImageCallback {
   public:
    // The encoder was (re)initialised with these streams.
    virtual void OnEncoderConfigurationChanged(std::vector<VideoStream> streams, bool is_svc,
                                               VideoEncoderConfig::ContentType content_type,
                                               int min_transmit_bitrate_bps) = 0;
    // The per-layer split of the current target changed.
    virtual void OnBitrateAllocationUpdated(const VideoBitrateAllocation& /*allocation*/) {}
    // Adaptation changed the restrictions; `text` describes the new state.
    virtual void OnAdaptationChanged(const std::string& /*text*/) {}
  };

  // Counters of the encoder, for the send stream's statistics.
  struct Stats {
    uint32_t frames_received = 0;
    uint32_t frames_encoded = 0;
    uint32_t key_frames_encoded = 0;
    // Dropped before the encoder: by the adapter, by a paused or missing
    // encoder, or because the queue was busy.
    uint32_t frames_dropped_by_source = 0;
    uint32_t frames_dropped_by_rate = 0;
    uint32_t frames_dropped_by_encoder = 0;
    uint32_t frames_dropped_encoder_paused = 0;
    int avg_encode_time_ms = 0;
    int encode_usage_percent = 0;
    uint64_t total_encode_time_ms = 0;
    uint64_t qp_sum = 0;
    // Pre-encoded frames handed in, and how many the encoder could not
    // take (none is sent by a software encoder).
    uint32_t external_frames_received = 0;
    uint32_t external_frames_dropped = 0;
    int input_width = 0;
    int input_height = 0;
    uint32_t target_bitrate_bps = 0;
    std::string encoder_implementation_name;
    bool bw_limited_resolution = false;
    bool cpu_limited_resolution = false;
    bool cpu_limited_framerate = false;
    bool quality_limited_framerate = false;
    int number_of_cpu_adapt_changes = 0;
    int number_of_quality_adapt_changes = 0;
  };

  // Extra resources (besides the built-in CPU and quality ones) that can
  // make the stream adapt.
  virtual void AddAdaptationResource(rtc::scoped_refptr<Resource> resource) = 0;
  virtual std::vector<rtc::scoped_refptr<Resource>> GetAdaptationResources() = 0;

  // Replaces the source (null detaches it). The encoder tells the source
  // what it wants (pixel and frame-rate limits) through its sink wants.
  virtual void SetSource(rtc::VideoSourceInterface<VideoFrame>* source,
                         const DegradationPreference& degradation_preference) = 0;
  virtual void SetSink(EncoderSink* sink, bool rotation_applied) = 0;

  virtual void SetStartBitrate(int start_bitrate_bps) = 0;
  // The next frame of every layer is a key frame.
  virtual void SendKeyFrame() = 0;
  // A target of 0 pauses the encoder (frames are dropped).
  virtual void OnBitrateUpdated(uint32_t target_bitrate_bps, uint32_t stable_target_bitrate_bps,
                                uint32_t link_allocation_bps, uint8_t fraction_lost,
                                int64_t round_trip_time_ms, double cwnd_reduce_ratio) = 0;
  // Takes effect with the next frame; the encoder is recreated when the
  // codec changes and reinitialised when the streams change.
  virtual void ConfigureEncoder(VideoEncoderConfig config, size_t max_data_payload_length) = 0;
  // Detaches the source and the sink and releases the encoder. Blocks until
  // the encoder queue has finished; nothing reaches the sink afterwards.
  virtual void Stop() = 0;

  // The system's steering operations.
  // Mirror of the sent picture: 0 none, 1 horizontal, 2 vertical, 3 turned.
  virtual void SetVideoEncoderMirror(int mirror) = 0;
  // Extra rotation in degrees (0, 90, 180, 270) applied before encoding.
  virtual void SetVideoEncoderRotation(int rotation) = 0;
  // Turns the upper simulcast layers (value 1: the multi-layer switch) or
  // the encoder on and off.
  virtual void EnableVideoEncoder(bool enable, int value) = 0;
  // True for a screen-content stream.
  virtual void SetStreamRole(bool is_screen) = 0;
  virtual void SetUserEnableSvc(bool enable) = 0;
  // User-controlled adaptation replaces the system's adaptation rules.
  virtual void SetUserControlAdaption(bool user_control) = 0;
  // The send stream's media SSRCs: the simulcast switches the rate
  // allocator tells of layer switches.
  virtual void SetSwitchIds(const std::vector<uint32_t>& ssrcs) { (void)ssrcs; }
  // Width x height of the last input frame whose size changed; -1 before.
  virtual int GetFramePixelCount() const = 0;
  virtual Stats GetStats() const = 0;

  ~VideoStreamEncoderInterface() override = default;
};

}  // namespace webrtc

#endif  // VIDEO_VIDEO_STREAM_ENCODER_INTERFACE_H_
