#ifndef MODULES_RTP_RTCP_SOURCE_FORWARD_ERROR_CORRECTION_HEADER_H_
#define MODULES_RTP_RTCP_SOURCE_FORWARD_ERROR_CORRECTION_HEADER_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace webrtc {

// The fields an XOR FEC header carries, independent of its wire layout
// (RFC 5109 ULPFEC or the flexible FEC scheme).
struct FecHeader {
  uint32_t protected_ssrc = 0;  // carried by FlexFEC only
  uint16_t seq_num_base = 0;
  // Offsets from seq_num_base of the protected packets, ascending.
  std::vector<uint16_t> protected_offsets;
  // XOR of the P, X and CC bits (low 6 bits of byte 0) of the protected
  // packets, of their byte 1 (M and PT), timestamps and lengths after the
  // fixed 12-byte header.
  uint8_t recovery_byte0 = 0;
  uint8_t recovery_byte1 = 0;
  uint32_t timestamp_recovery = 0;
  uint16_t length_recovery = 0;
  // Bytes of XOR payload after the header.
  size_t protection_length = 0;
  // Filled by the reader.
  size_t header_size = 0;
};

enum class FecParseError {
  kNone,
  kTooShort,         // shorter than the smallest header
  kTruncatedMask,    // the mask runs past the end
  kUnsupported,      // a reserved or unsupported bit or count
  kEmptyMask,        // protects nothing
  kPayloadTooShort,  // fewer XOR bytes than the header promises
};
const char* FecParseErrorName(FecParseError error);

// One FEC wire format: its limits, its writer and its reader.
class FecHeaderFormat {
 public:
  virtual ~FecHeaderFormat() = default;
  // The widest sequence-number span one FEC packet can cover.
  virtual size_t MaxPacketSpan() const = 0;
  // The largest header, for packet overhead.
  virtual size_t MaxHeaderSize() const = 0;
  // The header size for a block spanning `span` (1..MaxPacketSpan) numbers.
  virtual size_t HeaderSize(size_t span) const = 0;
  // Writes HeaderSize(span) bytes; every offset is below `span`.
  virtual void Write(const FecHeader& header, size_t span, uint8_t* out) const = 0;
  // Reads the header of the FEC payload `data`; checks every length.
  virtual FecParseError Read(const uint8_t* data, size_t size, FecHeader* header) const = 0;
};

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_FORWARD_ERROR_CORRECTION_HEADER_H_
