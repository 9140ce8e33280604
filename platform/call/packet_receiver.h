#ifndef CALL_PACKET_RECEIVER_H_
#define CALL_PACKET_RECEIVER_H_

#include <cstdint>

#include "api/media_types.h"
#include "rtc_base/copy_on_write_buffer.h"

namespace webrtc {

// The entry of decrypted RTP and RTCP into a Call.
class PacketReceiver {
 public:
  enum DeliveryStatus {
    DELIVERY_OK,
    DELIVERY_UNKNOWN_SSRC,
    DELIVERY_PACKET_ERROR,
  };

  // packet_time_us is the arrival time on rtc::TimeMicros, or -1.
  virtual DeliveryStatus DeliverPacket(cricket::MediaType media_type, rtc::CopyOnWriteBuffer packet,
                                       int64_t packet_time_us) = 0;

 protected:
  virtual ~PacketReceiver() = default;
};

}  // namespace webrtc

#endif  // CALL_PACKET_RECEIVER_H_
