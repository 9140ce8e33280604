// Feeds arbitrary packets to the FEC receive streams of a Call, one of each
// kind, through the Call's receiver: the first byte of each chunk picks the
// SSRC (media, CRs FEC, FlexFEC) and the next two the sequence number, the
// rest is the payload behind a fixed RTP header with the transport-wide
// number. Nothing may crash, and whatever is rebuilt reaches the media sink
// as a packet of the media SSRC.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <tuple>
#include <vector>

#include "api/task_queue/task_queue_factory.h"
#include "call/call_impl.h"
#include "modules/rtp_rtcp/include/rtp_extension_uris.h"
#include "modules/rtp_rtcp/source/byte_io.h"
#include "modules/rtp_rtcp/source/rtp_packet_received.h"
#include "rtc_base/logging.h"

namespace {

constexpr uint32_t kMediaSsrc = 0x11111111;
constexpr uint32_t kCrsfecSsrc = 0x22222222;
constexpr uint32_t kFlexfecSsrc = 0x33333333;
constexpr uint32_t kOtherMediaSsrc = 0x44444444;
constexpr int kFecPayloadType = 49;
constexpr int kTransportSeqId = 1;
constexpr size_t kMaxChunk = 1400;

// Turns a misrouted packet into a crash the fuzzer can see: each sink accepts one SSRC, so a
// packet rebuilt for one media stream but delivered to the other traps.
class Sink : public webrtc::RtpPacketSinkInterface {
 public:
  explicit Sink(uint32_t ssrc) : ssrc_(ssrc) {}
  void OnRtpPacket(const webrtc::RtpPacketReceived& packet) override {
    if (packet.size() < 12 || packet.Ssrc() != ssrc_)
      __builtin_trap();
  }

 private:
  const uint32_t ssrc_;
};

struct Fixture {
  Fixture() : factory(webrtc::CreateDefaultTaskQueueFactory()) {
    rtc::LogMessage::LogToDebug(rtc::LS_NONE);
    webrtc::Call::Config config;
    config.task_queue_factory = factory.get();
    call = std::make_unique<webrtc::internal::CallImpl>(config);
    const std::vector<webrtc::RtpExtension> extensions = {
        webrtc::RtpExtension(webrtc::kUriTransportSequenceNumber, kTransportSeqId)};
    webrtc::CallStreamDependencies deps = call->StreamDependencies();
    media = deps.receive_controller->CreateReceiver(kMediaSsrc, &media_sink,
                                                    webrtc::RtpHeaderExtensionMap(extensions));
    other = deps.receive_controller->CreateReceiver(kOtherMediaSsrc, &other_sink,
                                                    webrtc::RtpHeaderExtensionMap(extensions));
    // Each FEC stream protects a media SSRC of its own: CRs FEC covers 0x11111111 and FlexFEC
    // 0x44444444.
    for (auto [fec_ssrc, kind, protected_ssrc] :
         {std::tuple{kCrsfecSsrc, webrtc::FlexfecReceiveStream::kFecKindCrsfec, kMediaSsrc},
          std::tuple{kFlexfecSsrc, webrtc::FlexfecReceiveStream::kFecKindFlexfec,
                     kOtherMediaSsrc}}) {
      webrtc::FlexfecReceiveStream::Config fec(nullptr);
      fec.remote_ssrc = fec_ssrc;
      fec.payload_type = kFecPayloadType;
      fec.protected_media_ssrcs = {protected_ssrc};
      fec.fec_kind = kind;
      fec.rtp_header_extensions = extensions;
      call->CreateFlexfecReceiveStream(fec);
    }
  }
  // Members are destroyed in reverse order, so the two registrations would go before the sinks
  // they point to and before the Call, and the Call before its factory. Keep this order when
  // adding members.
  std::unique_ptr<webrtc::TaskQueueFactory> factory;
  std::unique_ptr<webrtc::internal::CallImpl> call;
  Sink media_sink{kMediaSsrc};
  Sink other_sink{kOtherMediaSsrc};
  std::unique_ptr<webrtc::RtpStreamReceiverInterface> media;
  std::unique_ptr<webrtc::RtpStreamReceiverInterface> other;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Made once and kept for the whole process, so the streams carry their state from one input to
  // the next.
  static Fixture* fixture = new Fixture();
  static const uint32_t kSsrcs[] = {kMediaSsrc, kCrsfecSsrc, kFlexfecSsrc, kOtherMediaSsrc};
  static uint16_t transport_seq = 0;
  size_t offset = 0;
  // A chunk starts with four bytes: selector, two for the sequence number, and a length. A tail
  // shorter than that is ignored.
  while (offset + 4 <= size) {
    const uint8_t selector = data[offset];
    const uint16_t seq = webrtc::ReadBe16(data + offset + 1);
    // The length byte counts in steps of 8: 10 gives 80 bytes, while 255 would give 2040 and is
    // cut to 1400. The next limit is what is left of the input, which may be 0.
    const size_t length = std::min<size_t>(data[offset + 3] * 8u, kMaxChunk);
    offset += 4;
    const size_t payload = std::min(length, size - offset);
    // 12-byte header, one-byte extension block holding the transport number.
    std::vector<uint8_t> packet(20 + payload);
    // RTP version 2 with the extension bit set, no padding and no CSRCs.
    packet[0] = 0x90;
    const uint32_t ssrc = kSsrcs[selector & 3];
    const bool fec = ssrc == kCrsfecSsrc || ssrc == kFlexfecSsrc;
    // The selector's top bit becomes the marker bit and its low two bits pick the SSRC. Selector
    // 0x81 picks the CRs FEC SSRC and gives 0x80 | 49 = 0xB1 here.
    packet[1] = static_cast<uint8_t>((selector & 0x80) | (fec ? kFecPayloadType : 96));
    webrtc::WriteBe16(&packet[2], seq);
    webrtc::WriteBe32(&packet[4], 90u * seq);
    webrtc::WriteBe32(&packet[8], ssrc);
    // 0xBEDE announces one-byte extension headers, and the 1 after it a block of one 32-bit word.
    // The element byte is (1 << 4) | 1 = 0x11: id 1 with two data bytes, as the low half holds the
    // length minus one. Byte 19 stays 0 as padding.
    webrtc::WriteBe16(&packet[12], 0xBEDE);
    webrtc::WriteBe16(&packet[14], 1);
    packet[16] = static_cast<uint8_t>((kTransportSeqId << 4) | 1);
    // Counts on across chunks and inputs and wraps from 65535 to 0.
    webrtc::WriteBe16(&packet[17], transport_seq++);
    std::copy(data + offset, data + offset + payload, packet.begin() + 20);
    offset += payload;
    fixture->call->Receiver()->DeliverPacket(cricket::MEDIA_TYPE_VIDEO,
                                             rtc::CopyOnWriteBuffer(packet.data(), packet.size()),
                                             -1);
  }
  return 0;
}
