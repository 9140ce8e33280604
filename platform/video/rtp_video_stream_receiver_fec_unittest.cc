// The receive stream's own FEC receiver (a FEC-FR SSRC protecting the
// stream's media): with the send-time header fields written after the FEC
// was made, as a real sender does, every rebuilt packet must equal the
// lost one as it was protected, byte for byte.

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "modules/rtp_rtcp/source/absolute_send_time.h"
#include "modules/rtp_rtcp/source/crs_fec_sender.h"
#include "modules/rtp_rtcp/source/crs_fec_stream_test_helper.h"
#include "modules/rtp_rtcp/source/flexfec_sender.h"
#include "modules/rtp_rtcp/source/transmission_offset.h"
#include "modules/rtp_rtcp/source/transport_sequence_number.h"
#include "modules/rtp_rtcp/source/ulpfec_generator.h"
#include "rtc_base/fake_clock.h"
#include "video/rtp_video_stream_receiver.h"

namespace webrtc {
namespace {

using Bytes = std::vector<uint8_t>;
using crs_fec_test::kFecPayloadType;
using crs_fec_test::kFecSsrc;
using crs_fec_test::kMediaSsrc;

// RED and ULPFEC travel on the media SSRC, so the payload type is what tells them from plain
// media.
constexpr int kRedPayloadType = 100;
constexpr int kUlpfecPayloadType = 101;

// Accepts and discards whatever the RTCP module sends; the test checks the receiving side only.
class NullTransport : public Transport {
 public:
  bool SendRtp(const uint8_t*, size_t, const PacketOptions&) override { return true; }
  bool SendRtcp(const uint8_t*, size_t) override { return true; }
};

// Discards frames, since the checks are on packets.
class NullFrames : public RtpFrameReferenceFinder::OnCompleteFrameCallback {
 public:
  void OnCompleteFrame(std::unique_ptr<RtpFrameObject>) override {}
};

// Keeps each rebuilt packet's full bytes by sequence number. A second rebuild of the same packet
// would overwrite the first, which the counter check at the end of the test would reveal.
class RecoveredSink : public RtpPacketSinkInterface {
 public:
  void OnRtpPacket(const RtpPacketReceived& packet) override {
    EXPECT_TRUE(packet.recovered());
    packets[packet.SequenceNumber()] = Bytes(packet.data(), packet.data() + packet.size());
  }
  std::map<uint16_t, Bytes> packets;
};

struct Case {
  const char* name;
  int fec_kind;  // 1 ULPFEC in RED on the media SSRC, 2 FlexFEC, 3 CRs FEC
  // Which send-time fields the stream negotiated.
  bool transport_seq;
  bool abs_send_time;
  bool transmission_offset;
};

// Found by GoogleTest through the parameter's namespace, so a failure prints the case name instead
// of raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class InStreamFecTest : public ::testing::TestWithParam<Case> {};

// Sends twelve frames of four packets, drops one packet from each, and compares what FEC rebuilds
// with a copy taken before the send-time fields were written.
TEST_P(InStreamFecTest, RebuildsTheLostPacketsAsProtected) {
  const Case& c = GetParam();
  rtc::ScopedFakeClock clock;
  std::vector<RtpExtension> extensions;
  if (c.transport_seq) extensions.emplace_back(TransportSequenceNumber::Uri(), 3);
  if (c.abs_send_time) extensions.emplace_back(AbsoluteSendTime::Uri(), 4);
  if (c.transmission_offset) extensions.emplace_back(TransmissionOffset::Uri(), 5);
  // Used both to build and to parse packets, which hold a pointer to it, so it must outlive them.
  const RtpHeaderExtensionMap map(extensions);

  NullTransport transport;
  // No decoders are added, so the receiver has no depacketizer: media stops in OnMediaPacket after
  // the FEC receiver has seen it.
  VideoReceiveStream::Config config(&transport);
  config.rtp.remote_ssrc = kMediaSsrc;
  config.rtp.local_ssrc = 1;
  config.rtp.extensions = extensions;
  if (c.fec_kind == 1) {
    config.rtp.red_payload_type = kRedPayloadType;
    config.rtp.ulpfec_payload_type = kUlpfecPayloadType;
  } else {
    config.rtp.fec.ssrc = kFecSsrc;
    config.rtp.fec.payload_type = kFecPayloadType;
    config.rtp.fec.kind = c.fec_kind;
  }
  std::unique_ptr<ReceiveStatistics> statistics = ReceiveStatistics::Create();
  ModuleRtpRtcpImpl::Configuration mc;
  mc.local_media_ssrc = 1;
  mc.remote_ssrc = kMediaSsrc;
  mc.receive_statistics = statistics.get();
  mc.outgoing_transport = &transport;
  ModuleRtpRtcpImpl rtcp(mc);
  // Declared before the receiver, which keeps a pointer to it; the same holds for rtcp and
  // statistics.
  NullFrames frames;
  RtpVideoStreamReceiver receiver(config, &rtcp, statistics.get(), &frames);
  RecoveredSink recovered;
  receiver.SetRecoveredPacketObserver(&recovered);

  std::unique_ptr<VideoFecGenerator> fec;
  if (c.fec_kind == 1)
    fec = std::make_unique<UlpfecGenerator>(kRedPayloadType, kUlpfecPayloadType);
  else if (c.fec_kind == 3)
    fec = std::make_unique<CRsfecSender>(kFecPayloadType, kFecSsrc, kMediaSsrc, "",
                                         std::vector<RtpExtension>(), std::nullopt);
  else
    fec = std::make_unique<FlexfecSender>(kFecPayloadType, kFecSsrc, kMediaSsrc, "",
                                          std::vector<RtpExtension>(), std::nullopt);
  FecProtectionParams params;
  params.fec_rate = 128;
  params.max_fec_frames = 1;
  params.min_media_packets = 1;
  // The same parameters serve delta and key frames, so the frame type makes no difference to the
  // protection.
  fec->SetProtectionParameters(params, params);

  // Parses the bytes afresh, as a packet off the network would be. A failed ASSERT leaves just
  // this lambda; the test is marked failed but the loop goes on.
  auto deliver = [&](const Bytes& bytes) {
    RtpPacketReceived packet(&map, rtc::TimeMillis());
    ASSERT_TRUE(packet.Parse(bytes.data(), bytes.size()));
    receiver.OnRtpPacket(packet);
  };

  std::map<uint16_t, Bytes> lost;  // as protected
  // With FEC on its own SSRC, the second frame carries 65534, 65535, 0 and 1, so the wrap falls
  // inside a protected group.
  uint16_t seq = 65530;            // wraps on the way
  uint16_t transport_seq = 100;
  for (int frame = 0; frame < 12; ++frame) {
    std::vector<Bytes> sent_media;
    for (int p = 0; p < 4; ++p) {
      // Sizes are 900, 830, 760 and 690, so rebuilding must also restore the length of the lost
      // packet.
      const size_t size = 900 - static_cast<size_t>(p) * 70;
      auto packet = crs_fec_test::MakeMediaPacket(seq++, size, p == 3, RtpPacketMediaType::kVideo,
                                                  &map);
      // Room for the fields the pacer and the egress fill in later.
      if (c.transport_seq) packet->ReserveExtension<TransportSequenceNumber>();
      if (c.abs_send_time) packet->ReserveExtension<AbsoluteSendTime>();
      if (c.transmission_offset) packet->ReserveExtension<TransmissionOffset>();
      // Follows the reservations because header extensions sit in front of the payload and must
      // have their place first.
      crs_fec_test::FillPayload(packet.get(), size);
      packet->SetTimestamp(3000u * static_cast<uint32_t>(frame));
      fec->AddPacketAndGenerateFec(*packet);
      // Copied after the FEC has taken the packet and before the fields below change it; this is
      // the form a rebuilt packet must match.
      const Bytes as_protected(packet->data(), packet->data() + packet->size());
      if (c.transport_seq) packet->SetExtension<TransportSequenceNumber>(transport_seq++);
      // Both values vary with seq, which has already moved on by one, and are non-zero. The
      // largest sum here is 0xABCDE0 + 65535 = 11324895, which fits the 24-bit field.
      if (c.abs_send_time) packet->SetExtension<AbsoluteSendTime>(0xABCDE0u + seq);
      if (c.transmission_offset) packet->SetExtension<TransmissionOffset>(1000 + seq);
      // One media packet of each frame is lost on the way.
      if (p == frame % 4)
        lost[packet->SequenceNumber()] = as_protected;
      else
        sent_media.emplace_back(packet->data(), packet->data() + packet->size());
    }
    for (const Bytes& media : sent_media) deliver(media);
    // Fetched after the frame's media was delivered, so the receiver holds the three surviving
    // packets when the FEC arrives.
    for (auto& f : fec->GetFecPackets()) {
      // RED-wrapped ULPFEC takes the media stream's next numbers.
      if (c.fec_kind == 1) f->SetSequenceNumber(seq++);
      deliver(Bytes(f->data(), f->data() + f->size()));
    }
    clock.AdvanceTime(33);
  }

  // Without this, the loop below would pass on an empty map.
  ASSERT_FALSE(recovered.packets.empty());
  for (const auto& entry : recovered.packets) {
    auto it = lost.find(entry.first);
    ASSERT_NE(it, lost.end()) << "rebuilt packet " << entry.first << " was not lost";
    EXPECT_EQ(it->second, entry.second) << "packet " << entry.first;
  }
  // The loop showed that each rebuilt packet was a lost one; equal sizes then mean that all twelve
  // came back.
  EXPECT_EQ(recovered.packets.size(), lost.size());
  // The counter rises on every rebuild while the map holds one entry per number, so a packet
  // rebuilt twice would fail here.
  EXPECT_EQ(receiver.counters().recovered_packets, recovered.packets.size());
  EXPECT_EQ(receiver.counters().malformed_packets, 0u);
}

// Each FEC kind runs with all three fields. The smaller sets check that restoring the protected
// form also works with one field or none.
const Case kCases[] = {
    {"FlexfecAllSendTimeFields", 2, true, true, true},
    {"CrsfecAllSendTimeFields", 3, true, true, true},
    {"FlexfecTransportSeqOnly", 2, true, false, false},
    {"CrsfecAbsSendTimeOnly", 3, false, true, false},
    {"FlexfecNoSendTimeFields", 2, false, false, false},
    {"UlpfecAllSendTimeFields", 1, true, true, true},
    {"UlpfecNoSendTimeFields", 1, false, false, false},
};

INSTANTIATE_TEST_SUITE_P(Table, InStreamFecTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           // Becomes part of the test name, so it must be unique and made of
                           // letters, digits or underscores.
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace webrtc
