#ifndef MODULES_RTP_RTCP_SOURCE_RTP_SEQUENCE_NUMBER_MAP_H_
#define MODULES_RTP_RTCP_SOURCE_RTP_SEQUENCE_NUMBER_MAP_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

namespace webrtc {

// What frame each recently sent sequence number belonged to, so that a
// NACK or a loss report can be mapped back to frames. Holds at most
// `max_entries`, dropping the oldest. Sequence numbers are expected in
// increasing order (with wrap-around); one that is not newer than the
// newest held clears the map, as after a restart of the stream.
class RtpSequenceNumberMap {
 public:
  struct Info {
    uint32_t timestamp = 0;
    bool is_first = false;  // first packet of its frame
    bool is_last = false;   // last packet of its frame
    bool operator==(const Info& o) const {
      return timestamp == o.timestamp && is_first == o.is_first && is_last == o.is_last;
    }
  };

  explicit RtpSequenceNumberMap(size_t max_entries);
  RtpSequenceNumberMap(const RtpSequenceNumberMap&) = delete;
  RtpSequenceNumberMap& operator=(const RtpSequenceNumberMap&) = delete;

  void InsertPacket(uint16_t sequence_number, Info info);
  // Every packet of a frame of `packet_count` packets from `first_sequence_number`.
  void InsertFrame(uint16_t first_sequence_number, size_t packet_count, uint32_t timestamp);
  std::optional<Info> Get(uint16_t sequence_number) const;
  size_t AssociationCountForTesting() const { return entries_.size(); }

 private:
  struct Entry {
    uint16_t sequence_number;
    Info info;
  };
  const size_t max_entries_;
  std::deque<Entry> entries_;
};

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_RTP_SEQUENCE_NUMBER_MAP_H_
