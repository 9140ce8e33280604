#ifndef VIDEO_RTP_VIDEO_STREAM_RECEIVER_H_
#define VIDEO_RTP_VIDEO_STREAM_RECEIVER_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "call/rtp_packet_sink_interface.h"
#include "call/video_receive_stream.h"
#include "modules/rtp_rtcp/include/receive_statistics.h"
#include "modules/rtp_rtcp/include/recovered_packet_receiver.h"
#include "modules/rtp_rtcp/include/rtp_header_extension_map.h"
#include "modules/rtp_rtcp/source/crs_fec_receiver.h"
#include "modules/rtp_rtcp/source/flexfec_receiver.h"
#include "modules/rtp_rtcp/source/rtp_packet_received.h"
#include "modules/rtp_rtcp/source/rtp_rtcp_impl.h"
#include "modules/rtp_rtcp/source/ulpfec_receiver.h"
#include "modules/rtp_rtcp/source/video_rtp_depacketizer.h"
#include "modules/video_coding/receive/nack_module.h"
#include "modules/video_coding/receive/packet_buffer.h"
#include "modules/video_coding/receive/rtp_frame_reference_finder.h"

namespace webrtc {

// The RTP half of a video receive stream: takes the packets of its media,
// RTX and FEC SSRCs, unwraps RTX and RED, lets the FEC receiver rebuild
// lost packets, depacketises by payload type, assembles frames in the
// packet buffer and gives them their references before handing them on.
// Asks for missing packets (NACK) and for key frames (PLI) through the
// stream's RTCP module. Malformed payloads are dropped and counted; when
// they keep coming a key frame is requested. Single-threaded (the worker).
class RtpVideoStreamReceiver : public RecoveredPacketReceiver,
                               public NackSender,
                               public KeyFrameRequestSender {
 public:
  // Two PLIs at least this far apart.
  static constexpr int64_t kMinKeyFrameRequestIntervalMs = 200;

  struct Counters {
    uint32_t packets_received = 0;
    uint32_t malformed_packets = 0;
    uint32_t recovered_packets = 0;
    uint32_t rtx_packets = 0;
    uint32_t nacks_sent = 0;
    uint32_t plis_sent = 0;
    uint32_t firs_sent = 0;
    uint32_t frames_assembled = 0;
  };

  RtpVideoStreamReceiver(const VideoReceiveStream::Config& config, ModuleRtpRtcpImpl* rtcp,
                         ReceiveStatistics* statistics,
                         RtpFrameReferenceFinder::OnCompleteFrameCallback* complete_frames);
  ~RtpVideoStreamReceiver() override;

  // Any packet of the stream's SSRCs.
  void OnRtpPacket(const RtpPacketReceived& packet);

  // A frame up to `last_seq_num` was decoded: older state can go.
  void FrameDecoded(uint16_t last_seq_num);
  // NACK timer (every NackModule::kProcessIntervalMs).
  void ProcessNack() { nack_.Process(); }
  void UpdateRtt(int64_t rtt_ms, int loss_percent);

  // KeyFrameRequestSender: a PLI, at most one per interval.
  void RequestKeyFrame() override;
  void SendFir();

  const RtpHeaderExtensionMap& extensions() const { return extensions_; }
  const Counters& counters() const { return counters_; }
  // The FEC receiver's counters; nullopt without FEC.
  std::optional<FecPacketCounter> fec_counter() const;
  // Tools and tests: sees every packet FEC rebuilt before it goes on. Not
  // owned; null detaches.
  void SetRecoveredPacketObserver(RtpPacketSinkInterface* observer) { recovered_observer_ = observer; }

 private:
  // RecoveredPacketReceiver: media from RED or rebuilt by FEC.
  void OnRecoveredPacket(const uint8_t* packet, size_t length) override;
  // NackSender.
  void SendNack(const std::vector<uint16_t>& sequence_numbers, bool buffering_allowed) override;

  void OnMediaPacket(const RtpPacketReceived& packet, bool is_retransmission);
  VideoRtpDepacketizer* DepacketizerFor(uint8_t payload_type);
  void HandleInsertResult(PacketBuffer::InsertResult result);

  const VideoReceiveStream::Config::Rtp rtp_config_;
  const RtpHeaderExtensionMap extensions_;
  ModuleRtpRtcpImpl* const rtcp_;
  ReceiveStatistics* const statistics_;

  std::map<uint8_t, uint8_t> rtx_associated_;
  std::map<uint8_t, std::unique_ptr<VideoRtpDepacketizer>> depacketizers_;
  std::unique_ptr<UlpfecReceiver> ulpfec_;
  std::unique_ptr<FlexfecReceiver> flexfec_;
  std::unique_ptr<CRsfecReceiver> crsfec_;

  NackModule nack_;
  PacketBuffer packet_buffer_;
  RtpFrameReferenceFinder reference_finder_;

  Counters counters_;
  std::optional<int64_t> last_key_frame_request_ms_;
  struct UnwrappingPacket {
    uint16_t seq;
    int64_t arrival_time_ms;
  };
  // Set while a packet of ours is inside the ULPFEC receiver.
  std::optional<UnwrappingPacket> unwrapping_;
  // Malformed payloads since the last good one.
  int malformed_in_a_row_ = 0;
  RtpPacketSinkInterface* recovered_observer_ = nullptr;
};

}  // namespace webrtc

#endif  // VIDEO_RTP_VIDEO_STREAM_RECEIVER_H_
