#ifndef MODULES_RTP_RTCP_SOURCE_FRAME_MARKING_EXTENSION_H_
#define MODULES_RTP_RTCP_SOURCE_FRAME_MARKING_EXTENSION_H_

#include <cstddef>
#include <cstdint>

#include "modules/rtp_rtcp/include/rtp_extension_uris.h"
#include "modules/rtp_rtcp/include/rtp_rtcp_defines.h"

namespace webrtc {

// Frame boundaries and temporal-layer information of a video packet.
struct FrameMarking {
  static constexpr uint8_t kNoId = 255;
  static constexpr uint8_t kMaxTemporalId = 7;

  bool start_of_frame = false;
  bool end_of_frame = false;
  bool independent_frame = false;
  bool discardable_frame = false;
  bool base_layer_sync = false;
  uint8_t temporal_id = kNoId;
  uint8_t layer_id = kNoId;
  uint8_t tl0_pic_idx = 0;
  // Carried as it is; only the four-byte form has it.
  uint8_t extra = 0;

  bool operator==(const FrameMarking& o) const;
};

// Frame marking, in one of three lengths:
//    0 1 2 3 4 5 6 7
//   +-+-+-+-+-+-+-+-+
//   |S|E|I|D|0 0 0 0|                                 1 byte: no layers
//   +-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+
//   |S|E|I|D|B| TID |      LID      |   TL0PICIDX   |  3 bytes
//   +-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+
//   followed by one extra byte in the 4-byte form.
// The 1-byte form is written when both ids are kNoId, the 4-byte form when
// the extra byte is not 0.
class FrameMarkingExtension {
 public:
  using value_type = FrameMarking;
  static constexpr RTPExtensionType kId = kRtpExtensionFrameMarking;
  static constexpr const char* Uri() { return kUriFrameMarking; }

  // Lengths other than 1, 3 and 4 do not parse.
  static bool Parse(const uint8_t* data, size_t size, FrameMarking* marking);
  static size_t ValueSize(const FrameMarking& marking);
  // Refuses a temporal id above kMaxTemporalId other than kNoId.
  static bool Write(uint8_t* data, size_t size, const FrameMarking& marking);
};

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_FRAME_MARKING_EXTENSION_H_
