#ifndef PC_RTP_DEMUXER_H_
#define PC_RTP_DEMUXER_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "rtc_base/copy_on_write_buffer.h"

namespace cricket {

class BaseChannel;

// Finds the media section of each unprotected packet of the bundle: RTP by
// the SSRCs the remote description signalled, then by payload type (a
// payload type used by one section only; the SSRC is then learnt for that
// section). RTCP goes to one channel: they all hand it to the same Call,
// which fans it out to its streams, and doing that twice would answer every
// NACK twice. Network thread only; channels are removed before they go.
class RtpDemuxer {
 public:
  struct Stats {
    size_t rtp_routed = 0;
    size_t rtcp_routed = 0;
    size_t malformed = 0;
    size_t unknown = 0;  // no section matched
  };

  // Adds the channel or replaces its criteria.
  void SetChannel(BaseChannel* channel, const std::vector<uint32_t>& ssrcs,
                  const std::vector<int>& payload_types);
  void RemoveChannel(BaseChannel* channel);

  void OnRtpPacket(rtc::CopyOnWriteBuffer packet, int64_t packet_time_us);
  void OnRtcpPacket(rtc::CopyOnWriteBuffer packet, int64_t packet_time_us);

  const Stats& stats() const { return stats_; }
  // The channel an RTP packet with these values goes to, or null.
  BaseChannel* Find(uint32_t ssrc, int payload_type);
  size_t learnt_ssrcs() const { return learnt_.size(); }

  // Unsignalled SSRCs remembered at most; a peer sending more is still
  // routed by payload type, only not remembered.
  static constexpr size_t kMaxLearntSsrcs = 64;

 private:
  struct Entry {
    BaseChannel* channel;
    std::vector<uint32_t> ssrcs;
    std::vector<int> payload_types;
  };
  void Rebuild();

  std::vector<Entry> entries_;  // in the order they were added
  std::map<uint32_t, BaseChannel*> by_ssrc_;
  std::map<int, BaseChannel*> by_payload_type_;  // unambiguous ones only
  std::map<uint32_t, BaseChannel*> learnt_;
  Stats stats_;
};

}  // namespace cricket

#endif  // PC_RTP_DEMUXER_H_
