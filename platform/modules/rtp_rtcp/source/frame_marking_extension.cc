#include "modules/rtp_rtcp/source/frame_marking_extension.h"

#include "rtc_base/logging.h"

namespace webrtc {
namespace {

constexpr uint8_t kStartBit = 0x80;
constexpr uint8_t kEndBit = 0x40;
constexpr uint8_t kIndependentBit = 0x20;
constexpr uint8_t kDiscardableBit = 0x10;
constexpr uint8_t kBaseLayerSyncBit = 0x08;
constexpr uint8_t kTemporalIdMask = 0x07;

bool HasLayers(const FrameMarking& marking) {
  return !(marking.temporal_id == FrameMarking::kNoId && marking.layer_id == FrameMarking::kNoId);
}

}  // namespace

bool FrameMarking::operator==(const FrameMarking& o) const {
  return start_of_frame == o.start_of_frame && end_of_frame == o.end_of_frame &&
         independent_frame == o.independent_frame && discardable_frame == o.discardable_frame &&
         base_layer_sync == o.base_layer_sync && temporal_id == o.temporal_id &&
         layer_id == o.layer_id && tl0_pic_idx == o.tl0_pic_idx && extra == o.extra;
}

bool FrameMarkingExtension::Parse(const uint8_t* data, size_t size, FrameMarking* marking) {
  if (size != 1 && size != 3 && size != 4)
    return false;
  FrameMarking m;
  m.start_of_frame = (data[0] & kStartBit) != 0;
  m.end_of_frame = (data[0] & kEndBit) != 0;
  m.independent_frame = (data[0] & kIndependentBit) != 0;
  m.discardable_frame = (data[0] & kDiscardableBit) != 0;
  if (size >= 3) {
    m.base_layer_sync = (data[0] & kBaseLayerSyncBit) != 0;
    m.temporal_id = data[0] & kTemporalIdMask;
    m.layer_id = data[1];
    m.tl0_pic_idx = data[2];
  }
  if (size == 4)
    m.extra = data[3];
  *marking = m;
  return true;
}

size_t FrameMarkingExtension::ValueSize(const FrameMarking& marking) {
  if (!HasLayers(marking))
    return 1;
  return marking.extra != 0 ? 4 : 3;
}

bool FrameMarkingExtension::Write(uint8_t* data, size_t size, const FrameMarking& marking) {
  if (HasLayers(marking) && marking.temporal_id > FrameMarking::kMaxTemporalId &&
      marking.temporal_id != FrameMarking::kNoId) {
    RTC_LOG(LS_WARNING) << "Frame marking with temporal id " << int{marking.temporal_id}
                        << " not written";
    return false;
  }
  if (size != ValueSize(marking))
    return false;
  uint8_t first = (marking.start_of_frame ? kStartBit : 0) | (marking.end_of_frame ? kEndBit : 0) |
                  (marking.independent_frame ? kIndependentBit : 0) |
                  (marking.discardable_frame ? kDiscardableBit : 0);
  if (size == 1) {
    data[0] = first;
    return true;
  }
  // A layer id without a temporal id keeps the low bits of kNoId (7): the
  // field has no "absent" value.
  data[0] = first | (marking.base_layer_sync ? kBaseLayerSyncBit : 0) |
            (marking.temporal_id & kTemporalIdMask);
  data[1] = marking.layer_id;
  data[2] = marking.tl0_pic_idx;
  if (size == 4)
    data[3] = marking.extra;
  return true;
}

}  // namespace webrtc
