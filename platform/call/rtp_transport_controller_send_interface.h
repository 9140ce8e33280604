#ifndef CALL_RTP_TRANSPORT_CONTROLLER_SEND_INTERFACE_H_
#define CALL_RTP_TRANSPORT_CONTROLLER_SEND_INTERFACE_H_

#include <cstddef>
#include <cstdint>
#include <optional>

#include "api/call/transport.h"
#include "modules/rtp_rtcp/include/send_packet_observer.h"
#include "modules/rtp_rtcp/source/rtcp_receiver.h"

namespace webrtc {

class BitrateAllocator;
class PacketRouter;
class RtpPacketSender;

// What a send stream gets from its Call: the shared send path of the one
// transport all streams ride (router, pacer), the allocator that gives the
// stream its share, and where to hand RTCP feedback that is about the
// transport rather than the stream (transport feedback, REMB, report
// blocks and RTT feed the congestion controller).
//
// A send stream registers its RTPSender and RtpSenderEgress with
// packet_router() for the lifetime of the stream, queues packets on
// packet_sender(), installs transport_feedback_observer() as (or forwards
// to it from) the observer of its RtcpReceiver, and reports each packet
// with a transport-wide number to send_packet_observer() as it leaves
// (ModuleRtpRtcpImpl does all four when given them in its Configuration).
class RtpTransportControllerSendInterface {
 public:
  virtual ~RtpTransportControllerSendInterface() = default;

  // Thread-safe; lives as long as the Call.
  virtual PacketRouter* packet_router() = 0;
  // The pacer; thread-safe.
  virtual RtpPacketSender* packet_sender() = 0;
  // Worker thread only.
  virtual BitrateAllocator* bitrate_allocator() = 0;
  // Takes OnTransportFeedback, OnRemb and OnReportBlocks; ignores NACK and
  // key-frame requests (those belong to the stream). Thread-safe.
  virtual RtcpReceiverObserver* transport_feedback_observer() = 0;
  // Sizes and send times of packets with a transport-wide number, for the
  // congestion controller. Thread-safe.
  virtual SendPacketObserver* send_packet_observer() = 0;

  // The socket reports that the packet with this transport-wide number
  // left at `send_time_ms`. The estimate uses the time send_packet_observer()
  // was given (the transport sends at once), so this may be ignored.
  virtual void OnSentPacket(int64_t packet_id, int64_t send_time_ms) = 0;
  virtual void OnNetworkAvailability(bool network_available) = 0;
  virtual void OnTransportOverheadChanged(size_t transport_overhead_bytes_per_packet) = 0;
  // Current send-side estimate, bits per second.
  virtual int64_t GetTargetBitrateBps() const = 0;
  // The round-trip time the peer's reports on our send streams gave, if
  // any. A receive stream's own RTP module sends only receiver reports and
  // so never learns one; it can take this instead.
  virtual std::optional<int64_t> GetRttMs() const = 0;
};

}  // namespace webrtc

#endif  // CALL_RTP_TRANSPORT_CONTROLLER_SEND_INTERFACE_H_
