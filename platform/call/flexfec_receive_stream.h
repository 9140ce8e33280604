#ifndef CALL_FLEXFEC_RECEIVE_STREAM_H_
#define CALL_FLEXFEC_RECEIVE_STREAM_H_

#include <cstdint>
#include <string>
#include <vector>

#include "api/call/transport.h"
#include "api/rtp_extension.h"

namespace webrtc {

// The FEC of one incoming media stream on its own SSRC: FlexFEC or CRs FEC
// packets protecting one media SSRC of an audio or a video receive stream
// of the same Call. Media packets it rebuilds go back into the Call's
// receive path as if they had come from the network. Made and driven on
// the worker thread.
class FlexfecReceiveStream {
 public:
  // What kind of FEC the SSRC carries; any other value makes no receiver.
  static constexpr int kFecKindFlexfec = 2;
  static constexpr int kFecKindCrsfec = 3;
  // The media the protected SSRC carries.
  static constexpr int kMediaTypeAudio = 1;
  static constexpr int kMediaTypeVideo = 2;

  // The three counters of the FEC receiver.
  struct Stats {
    // Every packet the receiver took in, FEC packets included.
    uint64_t num_packets = 0;
    uint64_t num_fec_packets = 0;
    uint64_t num_recovered_packets = 0;
    // Malformed, repeated or foreign packets it dropped.
    uint64_t num_dropped_packets = 0;

    // Compact JSON for the statistics of the protected stream (keys in
    // order). "numPackets" counts media packets only; counters that do
    // not add up (more FEC than packets) are all reported as 0.
    // Video: {"enable","numFecPackets","numPackets","numRecoveredPackets","ssrc"}.
    std::string ToVideoJson(uint32_t ssrc, bool enabled) const;
    // Voice: the same without "ssrc", plus "numFecRecoveredRate" (0.0),
    // "numFecPacketsInterval" and "numFecRecoveredInterval" (0).
    std::string ToVoiceJson(bool enabled) const;
  };

  struct Config {
    enum class RtcpMode { kOff, kCompound, kReducedSize };

    explicit Config(Transport* rtcp_send_transport) : rtcp_send_transport(rtcp_send_transport) {}

    // A payload type, a FEC SSRC and exactly one protected SSRC, and a kind
    // this build knows; otherwise the stream is made but useless.
    bool IsCompleteAndEnabled() const;

    // The FEC SSRC.
    uint32_t remote_ssrc = 0;
    int payload_type = -1;
    // Exactly one is supported.
    std::vector<uint32_t> protected_media_ssrcs;
    uint32_t local_ssrc = 0;
    RtcpMode rtcp_mode = RtcpMode::kCompound;
    bool transport_cc = false;
    std::vector<RtpExtension> rtp_header_extensions;
    int media_type = kMediaTypeVideo;
    int fec_kind = 0;
    Transport* rtcp_send_transport = nullptr;  // not owned
  };

  virtual Stats GetStats() const = 0;
  virtual const Config& GetConfig() const = 0;

 protected:
  virtual ~FlexfecReceiveStream() = default;
};

}  // namespace webrtc

#endif  // CALL_FLEXFEC_RECEIVE_STREAM_H_
