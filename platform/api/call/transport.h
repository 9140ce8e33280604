#ifndef API_CALL_TRANSPORT_H_
#define API_CALL_TRANSPORT_H_

#include <cstddef>
#include <cstdint>

namespace webrtc {

// What a stream tells the wire about one outgoing RTP datagram, so the
// transport can report when it actually left (for transport feedback).
struct PacketOptions {
  // The transport-wide sequence number, or -1 when the packet has none.
  int64_t packet_id = -1;
  bool included_in_feedback = false;
  bool included_in_allocation = false;
  bool is_retransmit = false;
};

// The wire below the streams of a Call: SRTP and the bundled transport in
// a peer connection, a simulated link or a plain socket in tests.
// Called from the pacer (RTP) and the streams' RTCP timers, so it must be
// thread-safe.
class Transport {
 public:
  virtual bool SendRtp(const uint8_t* packet, size_t length, const PacketOptions& options) = 0;
  virtual bool SendRtcp(const uint8_t* packet, size_t length) = 0;

 protected:
  virtual ~Transport() = default;
};

}  // namespace webrtc

#endif  // API_CALL_TRANSPORT_H_
