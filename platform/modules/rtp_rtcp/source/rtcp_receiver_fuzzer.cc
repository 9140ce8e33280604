// Feeds arbitrary bytes to the RTCP receiver, and the same bytes read as
// (sequence number, timestamp, arrival step) triples to the receive
// statistics; neither may crash, and the statistics must stay coherent.

#include <cstddef>
#include <cstdint>

#include "modules/rtp_rtcp/include/receive_statistics.h"
#include "modules/rtp_rtcp/source/rtcp_receiver.h"
#include "modules/rtp_rtcp/source/rtp_packet_received.h"

namespace {

class AnyObserver : public webrtc::RtcpReceiverObserver {};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace webrtc;
  AnyObserver observer;
  RtcpReceiver receiver({{0x01020304, 0}, &observer});
  receiver.IncomingPacket(data, size);

  auto stats = ReceiveStatistics::Create();
  int64_t arrival_ms = 1;
  for (size_t i = 0; i + 5 <= size; i += 5) {
    RtpPacketReceived packet(nullptr, 0);
    packet.SetSsrc(data[i] & 1);
    packet.SetSequenceNumber(static_cast<uint16_t>(data[i + 1] << 8 | data[i + 2]));
    packet.SetTimestamp(static_cast<uint32_t>(data[i + 3]) * 3000);
    arrival_ms += data[i + 4];
    packet.set_arrival_time_ms(arrival_ms);
    stats->OnRtpPacket(packet, 90000, (data[i] & 2) != 0);
  }
  for (const rtcp::ReportBlock& block : stats->RtcpReportBlocks(31)) {
    const StreamStatistician* stream = stats->GetStatistician(block.source_ssrc());
    if (!stream || block.cumulative_lost() < 0 ||
        stream->GetStats().cumulative_lost < 0)
      __builtin_trap();
  }
  return 0;
}
