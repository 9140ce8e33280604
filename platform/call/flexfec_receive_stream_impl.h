#ifndef CALL_FLEXFEC_RECEIVE_STREAM_IMPL_H_
#define CALL_FLEXFEC_RECEIVE_STREAM_IMPL_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "call/flexfec_receive_stream.h"
#include "call/rtp_packet_sink_interface.h"
#include "call/rtp_stream_receiver_controller.h"
#include "modules/rtp_rtcp/include/recovered_packet_receiver.h"
#include "modules/rtp_rtcp/include/rtp_header_extension_map.h"
#include "modules/rtp_rtcp/source/crs_fec_receiver.h"
#include "modules/rtp_rtcp/source/flexfec_receiver.h"
#include "modules/rtp_rtcp/source/rtp_packet_received.h"
#include "rtc_base/copy_on_write_buffer.h"

namespace webrtc {

// The Call's FEC receive stream. It takes the packets of its FEC SSRC from
// the Call's demultiplexer, under a registration of its own, and is shown
// every packet of the protected SSRC by the Call; a FlexfecReceiver (kind
// 2) or a CRsfecReceiver (kind 3) rebuilds lost media packets, which are
// parsed, marked recovered and handed to the protected SSRC's sink through
// the same demultiplexer. The FEC receiver sees media with the
// transport-wide number and the send times zeroed, as the sender protected
// it, so rebuilt packets carry them zeroed too. Worker thread only.
class FlexfecReceiveStreamImpl : public FlexfecReceiveStream,
                                 public RtpPacketSinkInterface,
                                 public RecoveredPacketReceiver {
 public:
  // `receive_controller` must outlive the stream.
  FlexfecReceiveStreamImpl(const Config& config, RtpStreamReceiverController* receive_controller);
  ~FlexfecReceiveStreamImpl() override;
  FlexfecReceiveStreamImpl(const FlexfecReceiveStreamImpl&) = delete;
  FlexfecReceiveStreamImpl& operator=(const FlexfecReceiveStreamImpl&) = delete;

  // FlexfecReceiveStream.
  Stats GetStats() const override;
  const Config& GetConfig() const override { return config_; }

  // RtpPacketSinkInterface: a packet of the FEC SSRC or of the protected
  // SSRC, already parsed.
  void OnRtpPacket(const RtpPacketReceived& packet) override;
  // A datagram of the protected SSRC as the Call received it, parsed here
  // with the stream's extensions. Unparsable ones are ignored: the media
  // stream's own parse has already counted them.
  void OnProtectedMediaPacket(const rtc::CopyOnWriteBuffer& packet, int64_t arrival_time_ms);

  // 0 when the configuration was unusable.
  uint32_t protected_media_ssrc() const { return protected_media_ssrc_; }
  // A receiver was made and the FEC SSRC was free to register.
  bool is_receiving() const { return registration_ != nullptr; }
  // Tools and tests: sees every rebuilt packet before it goes on. Not
  // owned; null detaches.
  void SetRecoveredPacketObserver(RtpPacketSinkInterface* observer) { recovered_observer_ = observer; }

 private:
  void Feed(const RtpPacketReceived& packet);
  // RecoveredPacketReceiver: a rebuilt media packet from the FEC receiver.
  void OnRecoveredPacket(const uint8_t* packet, size_t length) override;

  const Config config_;
  RtpStreamReceiverController* const receive_controller_;
  const RtpHeaderExtensionMap extensions_;
  const uint32_t protected_media_ssrc_;
  std::unique_ptr<FlexfecReceiver> flexfec_;
  std::unique_ptr<CRsfecReceiver> crsfec_;
  std::unique_ptr<RtpStreamReceiverInterface> registration_;
  RtpPacketSinkInterface* recovered_observer_ = nullptr;
  // Dropped here, before or after the FEC receiver: FEC packets of another
  // payload type, rebuilt bytes that are not a packet of the stream.
  uint64_t dropped_packets_ = 0;
};

}  // namespace webrtc

#endif  // CALL_FLEXFEC_RECEIVE_STREAM_IMPL_H_
