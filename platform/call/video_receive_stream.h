#ifndef CALL_VIDEO_RECEIVE_STREAM_H_
#define CALL_VIDEO_RECEIVE_STREAM_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "api/call/transport.h"
#include "api/media_frame_observers.h"
#include "api/video/video_frame.h"
#include "api/video/video_sink_interface.h"
#include "api/video_codecs/sdp_video_format.h"
#include "api/rtp_extension.h"

namespace webrtc {

class VideoDecoderFactory;

// One incoming video stream of a Call: RTP in through the packet buffer,
// reference finder and frame buffer to the decoder and the renderer. Made
// and driven on the worker thread.
class VideoReceiveStream {
 public:
  struct Decoder {
    int payload_type = -1;
    SdpVideoFormat video_format{""};
  };

  struct Stats {
    uint32_t ssrc = 0;
    std::string decoder_implementation_name;
    int network_frame_rate = 0;
    int decode_frame_rate = 0;
    int render_frame_rate = 0;
    int width = 0;
    int height = 0;
    uint32_t frames_received = 0;
    uint32_t frames_decoded = 0;
    uint32_t frames_rendered = 0;
    uint32_t key_frames_decoded = 0;
    uint32_t frames_dropped = 0;
    uint64_t qp_sum = 0;
    int current_delay_ms = 0;
    int target_delay_ms = 0;
    int jitter_buffer_ms = 0;
    int min_playout_delay_ms = 0;
    int render_delay_ms = 10;
    int decode_ms = 0;
    int64_t payload_bytes_rcvd = 0;
    int64_t header_and_padding_bytes_rcvd = 0;
    uint32_t packets_rcvd = 0;
    int32_t packets_lost = -1;
    float fraction_lost = -1.0f;
    uint32_t jitter = 0;  // RTP timestamp units
    uint32_t nacks_sent = 0;
    uint32_t plis_sent = 0;
    uint32_t firs_sent = 0;
    // The round-trip time the stream's NACK and buffer use; -1 unknown.
    int64_t rtt_ms = -1;
    // Frames handed to the decoder in the last second.
    int pre_decode_frame_rate = 0;
    // Longest gap between two rendered frames in the last two seconds, or
    // the time since the last one when that is longer.
    int interframe_delay_max_ms = 0;
    // A freeze: a gap between rendered frames longer than
    // max(3 x average interval, average interval + 150 ms).
    uint32_t freeze_count = 0;
    uint64_t total_freezes_duration_ms = 0;
    // Time from a frame's completion to its decode, summed over the frames
    // that left the buffer, and their number.
    uint64_t jitter_buffer_delay_ms = 0;
    uint64_t jitter_buffer_emitted_count = 0;
    // Media packets rebuilt by FEC.
    uint32_t packets_recovered = 0;
    int total_bitrate_bps = 0;
    // Compact JSON of the FEC receiver's counters, empty without FEC.
    std::string fec_stats;
  };

  struct Config {
    explicit Config(Transport* rtcp_send_transport) : rtcp_send_transport(rtcp_send_transport) {}

    std::vector<Decoder> decoders;
    VideoDecoderFactory* decoder_factory = nullptr;  // not owned

    struct Rtp {
      uint32_t remote_ssrc = 0;
      uint32_t local_ssrc = 0;
      bool remb = false;
      bool transport_cc = false;
      struct Nack {
        int rtp_history_ms = 0;  // 0 is off
      } nack;
      int ulpfec_payload_type = -1;
      int red_payload_type = -1;
      uint32_t rtx_ssrc = 0;
      // RTX payload type -> the media payload type it repairs.
      std::map<int, int> rtx_associated_payload_types;
      std::vector<RtpExtension> extensions;
      // FlexFEC (kind 2) or CRs FEC (kind 3) on its own SSRC protecting
      // remote_ssrc; other kinds make no FEC receiver.
      struct Fec {
        uint32_t ssrc = 0;
        int payload_type = -1;
        int kind = 0;
      } fec;
    } rtp;

    Transport* rtcp_send_transport = nullptr;  // not owned
    rtc::VideoSinkInterface<VideoFrame>* renderer = nullptr;  // not owned
    std::string sync_group;
  };

  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual Stats GetStats() const = 0;
  virtual void RequestKeyFrame() = 0;

  // The system's additions. Observers are not owned; null detaches.
  // Each SEI text of a received H.264 frame, on the decode thread.
  virtual void SetSeiObserver(SeiObserver* observer) = 0;
  // The first decoded remote frame is reported once.
  virtual void SetFirstMediaFrameObserver(FirstMediaFrameObserver* observer) = 0;
  virtual void SetStatisticsObserver(StreamStatisticsObserver* observer) = 0;
  // What the publisher announced it sends (kept for the statistics).
  virtual void UpdatePublisherQos(int bitrate_kbps, int frame_rate) = 0;

 protected:
  virtual ~VideoReceiveStream() = default;
};

}  // namespace webrtc

#endif  // CALL_VIDEO_RECEIVE_STREAM_H_
