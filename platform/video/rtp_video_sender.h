#ifndef VIDEO_RTP_VIDEO_SENDER_H_
#define VIDEO_RTP_VIDEO_SENDER_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "api/video/encoded_image.h"
#include "api/video_codecs/video_encoder.h"
#include "call/rtp_transport_controller_send_interface.h"
#include "call/video_send_stream.h"
#include "modules/rtp_rtcp/source/rtp_rtcp_impl.h"
#include "modules/rtp_rtcp/source/rtp_sender_video.h"
#include "modules/rtp_rtcp/source/video_fec_generator.h"
#include "modules/video_coding/fec_controller.h"
#include "rtc_base/synchronization/mutex.h"

namespace rtc {
class Thread;
}

namespace webrtc {

// The RTP side of a video send stream: one RTP/RTCP module per simulcast
// layer (its SSRC, RTX and FEC generator) with a video packetiser on top.
// Encoded images go out on the layer of their simulcast index, with the
// VP8 picture ids and frame marking kept per layer. Answers NACKs through
// the modules and reports key-frame requests and loss reports to its
// owner. Made and destroyed on the worker thread; OnEncodedImage may come
// from the encoder queue.
class RtpVideoSender : public VCMProtectionCallback {
 public:
  struct Observer {
    // A PLI or FIR about one of our SSRCs.
    std::function<void(uint32_t ssrc)> on_key_frame_request;
    // Report blocks of the peer about us, with the RTT they gave (-1 none).
    std::function<void(uint8_t fraction_lost, int64_t rtt_ms)> on_loss_report;
  };

  RtpVideoSender(const VideoSendStream::Config& config, RtpTransportControllerSendInterface* transport,
                 rtc::Thread* worker_thread, Observer observer);
  ~RtpVideoSender() override;
  RtpVideoSender(const RtpVideoSender&) = delete;
  RtpVideoSender& operator=(const RtpVideoSender&) = delete;

  void SetActive(bool active);
  bool IsActive() const;

  // Packetises and queues one image; ERROR_SEND_FAILED when its layer does
  // not exist, is not sending, or the frame cannot be packetised.
  EncodedImageCallback::Result OnEncodedImage(const EncodedImage& image,
                                              const CodecSpecificInfo* codec_specific);

  void DeliverRtcp(const uint8_t* packet, size_t length);

  // The FEC switch of every layer's generator.
  void SetFecEnabled(int flag, int value);
  // Packets kept for NACK by bitrate: 800 up to 1 Mbps, 1600 up to 2 Mbps,
  // else 2400. Returns the number chosen.
  size_t UpdateStorage(int64_t bitrate_bps);
  static size_t StorageForBitrate(int64_t bitrate_bps);
  void SetFirstFrameObserver(std::function<void()> observer);

  bool HasFec() const;
  uint32_t GetRetransmissionBitrateBps() const;
  std::map<uint32_t, VideoSendStream::StreamStats> GetStats() const;

  // VCMProtectionCallback: the FEC controller's parameters for every layer.
  int ProtectionRequest(const FecProtectionParams* delta_params,
                        const FecProtectionParams* key_params, uint32_t* sent_video_rate_bps,
                        uint32_t* sent_nack_rate_bps, uint32_t* sent_fec_rate_bps) override;

  // Layer `index` (tests).
  ModuleRtpRtcpImpl* rtp_module(size_t index);

 private:
  class LayerObserver;
  struct Layer;

  void OnLayerKeyFrameRequest(uint32_t ssrc);
  void OnLayerReportBlocks(const std::vector<rtcp::ReportBlock>& blocks, int64_t rtt_ms);
  RTPVideoHeader BuildHeader(Layer* layer, const EncodedImage& image,
                             const CodecSpecificInfo* codec_specific);

  const VideoSendStream::Config config_;
  const Observer observer_;
  std::vector<std::unique_ptr<Layer>> layers_;

  mutable Mutex lock_;
  bool active_ = false;
};

}  // namespace webrtc

#endif  // VIDEO_RTP_VIDEO_SENDER_H_
