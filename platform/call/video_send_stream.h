#ifndef CALL_VIDEO_SEND_STREAM_H_
#define CALL_VIDEO_SEND_STREAM_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "api/call/transport.h"
#include "api/degradation_preference.h"
#include "api/media_frame_observers.h"
#include "api/video/video_frame.h"
#include "api/video/video_source_interface.h"
#include "api/rtp_extension.h"

namespace webrtc {

class VideoEncoderConfig;
class VideoEncoderFactory;

// One outgoing video stream of a Call (all its simulcast layers): frames
// from a source through the video stream encoder, packetised and paced.
// Made and driven on the worker thread.
class VideoSendStream {
 public:
  struct StreamStats {
    enum class StreamType { kMedia, kRtx, kFlexfec };
    StreamType type = StreamType::kMedia;
    uint32_t referenced_media_ssrc = 0;  // for RTX and FEC
    int width = 0;
    int height = 0;
    int total_bitrate_bps = 0;
    int retransmit_bitrate_bps = 0;
    int64_t payload_bytes_sent = 0;
    int64_t header_and_padding_bytes_sent = 0;
    uint32_t packets_sent = 0;
    uint32_t retransmitted_packets_sent = 0;
    uint32_t fec_packets_sent = 0;
    int32_t packets_lost = -1;
    float fraction_lost = -1.0f;
    int64_t rtt_ms = -1;
    uint32_t nacks_received = 0;
    uint32_t plis_received = 0;
    uint32_t firs_received = 0;
    int avg_delay_ms = 0;
    int max_delay_ms = 0;
    uint32_t frames_encoded = 0;
    // Frames sent in the last second.
    int sent_frame_rate = 0;
    // Key frames handed to the packetiser.
    uint32_t key_frames_sent = 0;
    // Frames of at least 2.5 times the layer's average encoded size (the
    // bursts that strain the pacer and the receiver's jitter buffer).
    uint32_t huge_frames_sent = 0;
    int fec_bitrate_bps = 0;
    bool fec_enabled = false;
  };

  struct Stats {
    std::string encoder_implementation_name;
    int input_frame_rate = 0;
    int encode_frame_rate = 0;
    int avg_encode_time_ms = 0;
    int encode_usage_percent = 0;
    uint32_t frames_encoded = 0;
    uint32_t frames_dropped_by_encoder = 0;
    // Sums over the media substreams.
    uint32_t key_frames_sent = 0;
    uint32_t huge_frames_sent = 0;
    int fec_bitrate_bps = 0;
    uint64_t total_encode_time_ms = 0;
    uint64_t qp_sum = 0;
    int target_media_bitrate_bps = 0;
    int media_bitrate_bps = 0;
    // The call's whole estimate, as announced before each allocation.
    int64_t announced_target_bitrate_bps = 0;
    bool suspended = false;
    bool bw_limited_resolution = false;
    bool cpu_limited_resolution = false;
    bool bw_limited_framerate = false;
    bool cpu_limited_framerate = false;
    int number_of_cpu_adapt_changes = 0;
    int number_of_quality_adapt_changes = 0;
    std::map<uint32_t, StreamStats> substreams;
    // Compact JSON array of the per-substream FEC counters.
    std::string fec_stats;
  };

  struct Config {
    explicit Config(Transport* send_transport) : send_transport(send_transport) {}

    struct Rtp {
      std::vector<uint32_t> ssrcs;  // one per simulcast layer
      std::vector<std::string> rids;
      std::string mid;
      std::string c_name;
      size_t max_packet_size = 1200;
      std::vector<RtpExtension> extensions;
      std::string payload_name;
      int payload_type = -1;
      // packetization-mode of H.264 (0 or 1).
      int h264_packetization_mode = 1;
      struct Nack {
        int rtp_history_ms = 0;  // 0 is off
      } nack;
      struct Ulpfec {
        int ulpfec_payload_type = -1;
        int red_payload_type = -1;
        int red_rtx_payload_type = -1;
      } ulpfec;
      struct Flexfec {
        int payload_type = -1;
        uint32_t ssrc = 0;
        std::vector<uint32_t> protected_media_ssrcs;
      } flexfec;
      // 2 FlexFEC, 3 CRs FEC, other values none.
      int fec_kind = 0;
      struct Rtx {
        std::vector<uint32_t> ssrcs;
        int payload_type = -1;
      } rtx;
    } rtp;

    struct EncoderSettings {
      VideoEncoderFactory* encoder_factory = nullptr;  // not owned
    } encoder_settings;

    Transport* send_transport = nullptr;  // not owned
    bool suspend_below_min_bitrate = false;
  };

  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual void SetSource(rtc::VideoSourceInterface<VideoFrame>* source,
                         const DegradationPreference& degradation_preference) = 0;
  virtual void ReconfigureVideoEncoder(const VideoEncoderConfig& config) = 0;
  virtual Stats GetStats() = 0;

  // The system's steering operations; each returns at once and reaches
  // the video stream encoder on its queue.
  // Puts `text` (copied, at most 999 bytes) in front of the next H.264
  // frames of every layer, repeat_count + 1 times each. False for a null
  // text or a count outside 1..30.
  virtual bool SendSEIMsg(const char* text, int repeat_count) = 0;
  virtual void SetVideoEncoderMirror(int mirror) = 0;
  virtual void SetVideoEncoderRotation(int rotation) = 0;
  virtual void EnableVideoEncoder(bool enable, int value) = 0;
  virtual void SetStreamRole(bool is_screen) = 0;
  virtual void SetUserEnableSvc(bool enable) = 0;
  virtual void SetUserControlAdaption(bool user_control) = 0;
  virtual void RequestKeyFrame() = 0;
  // Not owned; null detaches. The first local frame sent is reported once.
  virtual void SetFirstMediaFrameObserver(FirstMediaFrameObserver* observer) = 0;
  virtual void SetStatisticsObserver(StreamStatisticsObserver* observer) = 0;
  // The FEC switch of every layer's generator (flag, value: bit 0 on/off).
  virtual void SetFecEnabled(int flag, int value) = 0;
  // Sizes the packet histories for this send bitrate.
  virtual void UpdateStorage(int64_t bitrate_bps) = 0;

 protected:
  virtual ~VideoSendStream() = default;
};

}  // namespace webrtc

#endif  // CALL_VIDEO_SEND_STREAM_H_
