#ifndef PC_DCEP_MESSAGE_H_
#define PC_DCEP_MESSAGE_H_

#include <cstdint>
#include <optional>
#include <string>

namespace webrtc {

// Payload protocol identifiers of data channels (RFC 8831 8).
enum DataChannelPpid : uint32_t {
  kPpidDcep = 50,
  kPpidText = 51,
  kPpidBinary = 53,
  kPpidTextEmpty = 56,
  kPpidBinaryEmpty = 57,
};

// DATA_CHANNEL_OPEN (RFC 8832 5.1).
struct DcepOpenMessage {
  bool ordered = true;
  std::optional<int> max_retransmits;
  std::optional<int> max_retransmit_time;
  uint16_t priority = 256;
  std::string label;
  std::string protocol;
};

std::string WriteDcepOpen(const DcepOpenMessage& open);
// False (and `out` untouched) for anything that is not a well-formed OPEN.
bool ParseDcepOpen(const std::string& bytes, DcepOpenMessage* out);

// DATA_CHANNEL_ACK is the single byte 0x02.
std::string WriteDcepAck();
bool IsDcepAck(const std::string& bytes);
bool IsDcepOpen(const std::string& bytes);

}  // namespace webrtc

#endif  // PC_DCEP_MESSAGE_H_
