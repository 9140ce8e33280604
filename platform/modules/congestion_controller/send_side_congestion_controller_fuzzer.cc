// Arbitrary RTCP bytes taken as transport feedback, and arbitrary loss
// reports, fed to a controller that has sent packets: whatever the peer
// sends, the estimate stays within its limits and nothing crashes.

#include <cstddef>
#include <cstdint>

#include "modules/congestion_controller/send_side_congestion_controller.h"
#include "modules/rtp_rtcp/source/rtcp_packet/common_header.h"
#include "modules/rtp_rtcp/source/rtcp_packet/transport_feedback.h"
#include "rtc_base/checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  webrtc::CongestionControllerConfig config;
  webrtc::SendSideCongestionController controller(config);
  int64_t now_ms = 0;
  uint16_t seq = 0;
  size_t offset = 0;
  while (offset + 2 <= size) {
    // One control byte: send a burst, report loss, or take feedback.
    const uint8_t op = data[offset++];
    const uint8_t arg = data[offset++];
    now_ms += op & 0x3F;
    switch (op >> 6) {
      case 0:
        for (int i = 0; i < (arg & 0x1F) + 1; ++i)
          controller.OnSentPacket(seq++, 100 + arg * 4, now_ms);
        break;
      case 1:
        controller.OnReceiverReport(arg, arg & 0x7F, now_ms);
        controller.OnRttUpdate(arg * 3, now_ms);
        break;
      case 2:
        controller.OnRemb(static_cast<int64_t>(arg) * 10000, now_ms);
        break;
      default: {
        webrtc::rtcp::CommonHeader header;
        if (!header.Parse(data + offset, size - offset))
          return 0;
        webrtc::rtcp::TransportFeedback fb;
        if (header.type() == webrtc::rtcp::TransportFeedback::kRtpfbType &&
            header.fmt() == webrtc::rtcp::TransportFeedback::kFeedbackMessageType &&
            fb.Parse(header)) {
          controller.OnTransportFeedback(fb, now_ms);
        }
        offset += header.packet_size();
        break;
      }
    }
    if (std::optional<webrtc::TargetTransferRate> t = controller.OnProcessInterval(now_ms)) {
      RTC_CHECK_GE(t->target_rate_bps, config.min_bitrate_bps);
      RTC_CHECK_LE(t->target_rate_bps, config.max_bitrate_bps);
    }
  }
  return 0;
}
