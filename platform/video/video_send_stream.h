#ifndef VIDEO_VIDEO_SEND_STREAM_H_
#define VIDEO_VIDEO_SEND_STREAM_H_

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "api/video_codecs/video_encoder_config.h"
#include "call/bitrate_allocator.h"
#include "call/call_stream_dependencies.h"
#include "call/rtp_packet_sink_interface.h"
#include "call/video_send_stream.h"
#include "modules/video_coding/fec_controller_default.h"
#include "rtc_base/synchronization/mutex.h"
#include "video/rtp_video_sender.h"
#include "video/sei_inserter.h"
#include "video/video_stream_encoder_interface.h"

namespace webrtc {
namespace internal {

// One outgoing video stream of a Call: frames from the source through the
// video stream encoder (its own queue) to the RTP video sender, one RTP
// module per simulcast layer, paced by the Call. Takes its share of the
// bandwidth from the bitrate allocator, splits it between media and FEC
// with its FEC controller, and answers the peer's key-frame requests.
// Made, driven and destroyed on the worker thread; the encoder's output
// arrives on the encoder queue.
class VideoSendStream : public webrtc::VideoSendStream,
                        public RtcpPacketSinkInterface,
                        public BitrateAllocatorObserver {
 public:
  VideoSendStream(webrtc::VideoSendStream::Config config, const VideoEncoderConfig& encoder_config,
                  const CallStreamDependencies& deps);
  // For tests: an encoder made elsewhere (not yet configured).
  VideoSendStream(webrtc::VideoSendStream::Config config, const VideoEncoderConfig& encoder_config,
                  const CallStreamDependencies& deps,
                  std::unique_ptr<VideoStreamEncoderInterface> encoder);
  ~VideoSendStream() override;
  VideoSendStream(const VideoSendStream&) = delete;
  VideoSendStream& operator=(const VideoSendStream&) = delete;

  // webrtc::VideoSendStream.
  void Start() override;
  void Stop() override;
  void SetSource(rtc::VideoSourceInterface<VideoFrame>* source,
                 const DegradationPreference& degradation_preference) override;
  void ReconfigureVideoEncoder(const VideoEncoderConfig& config) override;
  Stats GetStats() override;
  bool SendSEIMsg(const char* text, int repeat_count) override;
  void SetVideoEncoderMirror(int mirror) override;
  void SetVideoEncoderRotation(int rotation) override;
  void EnableVideoEncoder(bool enable, int value) override;
  void SetStreamRole(bool is_screen) override;
  void SetUserEnableSvc(bool enable) override;
  void SetUserControlAdaption(bool user_control) override;
  void RequestKeyFrame() override;
  void SetFirstMediaFrameObserver(FirstMediaFrameObserver* observer) override;
  void SetStatisticsObserver(StreamStatisticsObserver* observer) override;
  void SetFecEnabled(int flag, int value) override;
  void UpdateStorage(int64_t bitrate_bps) override;

  // RtcpPacketSinkInterface.
  void DeliverRtcp(const uint8_t* packet, size_t length) override;

  // BitrateAllocatorObserver.
  uint32_t OnBitrateUpdated(const BitrateAllocationUpdate& update) override;
  uint32_t GetRetransmissionBitrateBps() const override;
  int64_t GetFramePixelCount() const override;
  void OnNetworkEstimate(const TargetTransferRate& estimate) override;

  const std::vector<uint32_t>& ssrcs() const { return config_.rtp.ssrcs; }
  RtpVideoSender* rtp_video_sender() { return rtp_.get(); }
  bool negotiated_video_enabled() const { return negotiated_video_; }

 private:
  class EncoderSink;

  void Init(const VideoEncoderConfig& encoder_config);
  // Encoder queue: the first frame went to the pacer.
  void OnFirstFrameSent();
  // Worker thread: the streams the encoder settled on.
  void OnStreamsChanged(const std::vector<VideoStream>& streams);
  // Worker thread: what the encoder's rate allocator gave each layer.
  void OnLayersAllocated(const VideoBitrateAllocation& allocation);
  void UpdateAllocation();
  // Re-applies the last allocation, from a posted task.
  void PostReapplyAllocation();

  const webrtc::VideoSendStream::Config config_;
  const CallStreamDependencies deps_;
  // Alive while the stream is: posted tasks check it first.
  const std::shared_ptr<bool> alive_;

  SeiInserter sei_;
  FecControllerDefault fec_controller_;
  std::unique_ptr<RtpVideoSender> rtp_;
  std::unique_ptr<EncoderSink> sink_;
  std::unique_ptr<VideoStreamEncoderInterface> encoder_;
  // Encoder queue: the size of the image being sent.
  int sending_width_ = 0;
  int sending_height_ = 0;

  // Worker thread.
  bool started_ = false;
  bool registered_with_allocator_ = false;
  bool negotiated_video_ = true;
  std::optional<BitrateAllocationUpdate> last_update_;
  uint32_t min_bitrate_bps_ = 30000;
  uint32_t max_bitrate_bps_ = 2500000;
  std::vector<VideoStream> streams_;
  // While upper layers are off: the rate the pacer pads up to, so the
  // estimate can grow to where the next layer fits (their own media never
  // shows the path has room for it).
  uint32_t pad_up_bitrate_bps_ = 0;
  std::atomic<uint32_t> target_bitrate_bps_{0};

  int InputFrameRate(uint32_t frames_received);

  mutable Mutex lock_;
  struct InputSample {
    int64_t time_ms;
    uint32_t frames;
  };
  std::deque<InputSample> input_samples_;
  FirstMediaFrameObserver* first_frame_observer_ = nullptr;
  StreamStatisticsObserver* statistics_observer_ = nullptr;
  int64_t announced_target_bitrate_bps_ = 0;  // under lock_
  // Packet-history tier last handed to UpdateStorage (-1: none yet).
  int storage_tier_ = -1;
  uint8_t fraction_lost_ = 0;
  int64_t rtt_ms_ = -1;
};

}  // namespace internal
}  // namespace webrtc

#endif  // VIDEO_VIDEO_SEND_STREAM_H_
