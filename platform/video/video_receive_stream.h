#ifndef VIDEO_VIDEO_RECEIVE_STREAM_H_
#define VIDEO_VIDEO_RECEIVE_STREAM_H_

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "api/video_codecs/video_decoder.h"
#include "call/call_stream_dependencies.h"
#include "call/rtp_packet_sink_interface.h"
#include "call/video_receive_stream.h"
#include "modules/rtp_rtcp/include/receive_statistics.h"
#include "modules/rtp_rtcp/source/rtp_rtcp_impl.h"
#include "modules/video_coding/receive/frame_buffer.h"
#include "modules/video_coding/receive/timing.h"
#include "rtc_base/synchronization/mutex.h"
#include "video/rendered_frame_tracker.h"
#include "video/rtp_video_stream_receiver.h"

namespace webrtc {
namespace internal {

// One incoming video stream of a Call: its RTP (media, RTX, FEC SSRCs)
// through the RTP receiver to complete frames, the frame buffer to decode
// order and timing, the decoder of the frame's payload type, and the
// renderer. Sends receiver reports, NACKs and key-frame requests (on a
// decode failure, or while the buffer waits for a key frame). Reads the
// SEI texts of H.264 frames for the SEI observer. Everything runs on the
// worker thread; timers are posted there.
class VideoReceiveStream : public webrtc::VideoReceiveStream,
                           public RtpPacketSinkInterface,
                           public RtcpPacketSinkInterface,
                           public RtpFrameReferenceFinder::OnCompleteFrameCallback,
                           public DecodedImageCallback {
 public:
  VideoReceiveStream(webrtc::VideoReceiveStream::Config config, const CallStreamDependencies& deps);
  ~VideoReceiveStream() override;
  VideoReceiveStream(const VideoReceiveStream&) = delete;
  VideoReceiveStream& operator=(const VideoReceiveStream&) = delete;

  // webrtc::VideoReceiveStream.
  void Start() override;
  void Stop() override;
  Stats GetStats() const override;
  // A FIR: the application asks for a fresh key frame.
  void RequestKeyFrame() override;
  void SetSeiObserver(SeiObserver* observer) override;
  void SetFirstMediaFrameObserver(FirstMediaFrameObserver* observer) override;
  void SetStatisticsObserver(StreamStatisticsObserver* observer) override;
  void UpdatePublisherQos(int bitrate_kbps, int frame_rate) override;

  // RtpPacketSinkInterface.
  void OnRtpPacket(const RtpPacketReceived& packet) override;
  // RtcpPacketSinkInterface.
  void DeliverRtcp(const uint8_t* packet, size_t length) override;

  // Where decoded frames go; null detaches.
  void SetRenderer(rtc::VideoSinkInterface<VideoFrame>* renderer);
  uint32_t remote_ssrc() const { return config_.rtp.remote_ssrc; }
  ModuleRtpRtcpImpl* rtp_rtcp() { return rtcp_.get(); }

 private:
  struct DecoderEntry {
    std::unique_ptr<VideoDecoder> decoder;
    VideoCodecType codec = kVideoCodecGeneric;
    bool initialized = false;
  };

  // RtpFrameReferenceFinder::OnCompleteFrameCallback.
  void OnCompleteFrame(std::unique_ptr<RtpFrameObject> frame) override;
  // DecodedImageCallback.
  int32_t Decoded(VideoFrame& frame) override;

  // The round-trip time NACK and the frame buffer work with, if known.
  std::optional<int64_t> CurrentRttMs() const;
  void DecodeReadyFrames();
  void ScheduleDecode(int64_t delay_ms);
  void ScheduleNack();
  void Decode(std::unique_ptr<RtpFrameObject> frame);
  DecoderEntry* DecoderFor(VideoCodecType codec);
  void ReadSei(const RtpFrameObject& frame);

  const webrtc::VideoReceiveStream::Config config_;
  const CallStreamDependencies deps_;
  const std::shared_ptr<bool> alive_;

  std::unique_ptr<ReceiveStatistics> statistics_;
  std::unique_ptr<ModuleRtpRtcpImpl> rtcp_;
  std::unique_ptr<RtpVideoStreamReceiver> rtp_receiver_;
  std::vector<std::unique_ptr<RtpStreamReceiverInterface>> registrations_;
  VCMTiming timing_;
  FrameBuffer frame_buffer_;
  std::map<VideoCodecType, DecoderEntry> decoders_;

  bool started_ = false;
  bool keyframe_required_ = true;
  bool decode_scheduled_ = false;
  std::optional<int64_t> decode_due_ms_;
  bool nack_scheduled_ = false;
  bool decoded_a_frame_ = false;
  // Arrival of the first media packet since the last decode: how long the
  // stream has held something it could not decode. A sender that sends
  // nothing for a while (a relay waiting on its own input) starts no clock.
  std::optional<int64_t> undecoded_since_ms_;
  std::deque<int64_t> decode_times_ms_;  // of the last second

  mutable Mutex lock_;
  rtc::VideoSinkInterface<VideoFrame>* renderer_ = nullptr;
  SeiObserver* sei_observer_ = nullptr;
  FirstMediaFrameObserver* first_frame_observer_ = nullptr;
  StreamStatisticsObserver* statistics_observer_ = nullptr;
  bool first_frame_reported_ = false;
  Stats stats_;
  std::deque<int64_t> frame_arrival_ms_;  // of the last second
  std::deque<int64_t> pre_decode_times_ms_;  // of the last second
  // Rotation of the frames being decoded, by RTP timestamp.
  std::deque<std::pair<uint32_t, VideoRotation>> decoding_rotations_;
  VideoRotation last_rotation_ = kVideoRotation_0;  // decode thread
  RenderedFrameTracker rendered_frames_;
  int publisher_bitrate_kbps_ = 0;
  int publisher_frame_rate_ = 0;
};

}  // namespace internal
}  // namespace webrtc

#endif  // VIDEO_VIDEO_RECEIVE_STREAM_H_
