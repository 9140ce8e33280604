#ifndef MODULES_RTP_RTCP_SOURCE_RTP_SENDER_VIDEO_H_
#define MODULES_RTP_RTCP_SOURCE_RTP_SENDER_VIDEO_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "api/video/video_codec_type.h"
#include "api/video/video_content_type.h"
#include "api/video/video_frame_type.h"
#include "api/video/video_rotation.h"
#include "modules/rtp_rtcp/source/frame_marking_extension.h"
#include "modules/rtp_rtcp/source/playout_delay_limits.h"
#include "modules/rtp_rtcp/source/rtp_sender.h"
#include "modules/rtp_rtcp/source/video_timing_extension.h"
#include "modules/video_coding/codecs/vp8/include/vp8_globals.h"
#include "modules/video_coding/include/video_codec_interface.h"
#include "rtc_base/synchronization/mutex.h"

namespace webrtc {

// What the send stream knows about one encoded frame besides its bytes.
struct RTPVideoHeader {
  VideoFrameType frame_type = VideoFrameType::kVideoFrameDelta;
  VideoCodecType codec = kVideoCodecGeneric;
  int width = 0;
  int height = 0;
  VideoRotation rotation = kVideoRotation_0;
  VideoContentType content_type = VideoContentType::UNSPECIFIED;
  std::optional<PlayoutDelay> playout_delay;
  // Sent only when its flags are valid (not 0xff).
  VideoSendTiming video_timing{0xff};
  // Temporal layer of the frame; written as frame marking when negotiated.
  std::optional<FrameMarking> frame_marking;
  RTPVideoHeaderVP8 vp8;
  H264PacketizationMode h264_packetization_mode = H264PacketizationMode::NonInterleaved;
};

// The video half of one outgoing RTP stream: cuts an encoded frame into
// payloads with the codec's packetiser (H.264 mode 0 or 1, VP8), wraps
// them in packets of the stream's RTPSender with the negotiated video
// header extensions (frame marking on every packet, the playout delay on
// the first, orientation, content type and timing on the last), sets the
// marker on the last and hands the frame to the pacer in one go. NACKs are
// answered by the RTPSender; this class installs the rule deciding which
// temporal layers are worth a retransmission. Thread-safe.
class RTPSenderVideo {
 public:
  struct Config {
    RTPSender* rtp_sender = nullptr;  // not owned, required
    // Media packets are offered to the RTPSender's FEC generator.
    bool fec_protect = false;
    // Temporal layers of the SVC mode: 3, or 4 for an "L1T4" mode. Unset
    // reads the "Zelk-VideoSVCMode" trial.
    std::optional<int> temporal_layers;
  };

  // Earlier NACK requests a stored packet needs before it is sent again,
  // by the temporal id in its frame marking; -1: never sent again. Applies
  // to streams with frame marking negotiated; others are served at once.
  static int RequiredEarlierRequests(bool has_frame_marking, uint8_t temporal_id,
                                     int temporal_layers);
  // 3, or 4 when the "Zelk-VideoSVCMode" mode names "L1T4".
  static int TemporalLayersFromTrial();

  explicit RTPSenderVideo(const Config& config);
  ~RTPSenderVideo();
  RTPSenderVideo(const RTPSenderVideo&) = delete;
  RTPSenderVideo& operator=(const RTPSenderVideo&) = delete;

  // Packetises and queues one frame. `rtp_timestamp` is the media time
  // (90 kHz); the stream's offset is added here. False, and nothing
  // sent, when the payload cannot be packetised (empty, an H.264 NAL unit
  // too big for mode 0, an unsupported codec) or there is no pacer.
  bool SendVideo(int payload_type, VideoCodecType codec, uint32_t rtp_timestamp,
                 int64_t capture_time_ms, const uint8_t* payload, size_t size,
                 const RTPVideoHeader& header);

  // Called once, when the first packet of the first frame goes to the pacer.
  void SetFirstFrameObserver(std::function<void()> observer);

  int temporal_layers() const { return temporal_layers_; }
  uint32_t frames_sent() const;
  uint32_t packets_sent() const;

 private:
  bool Filter(const RtpPacketToSend& original, int times_requested) const;

  RTPSender* const rtp_sender_;
  const bool fec_protect_;
  const int temporal_layers_;

  mutable Mutex lock_;
  std::function<void()> first_frame_observer_;
  bool first_frame_sent_ = false;
  uint32_t frames_sent_ = 0;
  uint32_t packets_sent_ = 0;
  std::optional<VideoRotation> last_rotation_;
};

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_RTP_SENDER_VIDEO_H_
