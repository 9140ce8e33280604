// The FEC receive stream inside a real Call: media and FEC packets made by
// the real FlexFEC and CRs FEC senders go in through the Call's packet
// receiver with losses, and what the stream rebuilds reaches the sink of
// the protected SSRC with the bytes that were sent.

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <ostream>
#include <string>
#include <vector>

#include "api/task_queue/task_queue_factory.h"
#include "call/call_impl.h"
#include "call/flexfec_receive_stream_impl.h"
#include "gtest/gtest.h"
#include "modules/rtp_rtcp/include/rtp_extension_uris.h"
#include "modules/rtp_rtcp/source/byte_io.h"
#include "modules/rtp_rtcp/source/crs_fec_sender.h"
#include "modules/rtp_rtcp/source/crs_fec_stream_test_helper.h"
#include "modules/rtp_rtcp/source/flexfec_sender.h"
#include "modules/rtp_rtcp/source/rtp_packet_received.h"
#include "modules/rtp_rtcp/source/transport_sequence_number.h"
#include "rtc_base/thread.h"

namespace webrtc {
namespace {

using crs_fec_test::kFecPayloadType;
using crs_fec_test::kFecSsrc;
using crs_fec_test::kMediaSsrc;
using crs_fec_test::MakeFullMediaPacket;

using Bytes = std::vector<uint8_t>;

constexpr int kTransportSeqId = 5;

// What the protected SSRC's stream would see: every packet, and apart the
// ones that were rebuilt.
class RecordingSink : public RtpPacketSinkInterface {
 public:
  // Keyed by sequence number, so a repeated packet replaces the earlier one and the size of a map
  // is the number of distinct packets. The bytes are copied and stay readable after the packet is
  // gone.
  void OnRtpPacket(const RtpPacketReceived& packet) override {
    Bytes bytes(packet.data(), packet.data() + packet.size());
    if (packet.recovered())
      recovered[packet.SequenceNumber()] = bytes;
    else
      received[packet.SequenceNumber()] = bytes;
  }
  std::map<uint16_t, Bytes> received;
  std::map<uint16_t, Bytes> recovered;
};

// `media` and `protected_media` run in parallel: the same index is the same packet, after and
// before its transport-wide number was written. An index in `order` points into `fec` when the
// flag is true and into `media` otherwise.
struct SentStream {
  std::vector<Bytes> media;  // in sequence order
  std::vector<Bytes> protected_media;
  std::vector<Bytes> fec;    // in the order made
  std::vector<std::pair<bool, size_t>> order;  // (is_fec, index) as sent
};

// `frames` frames of `packets_per_frame` packets through the real sender of
// `fec_kind`, protected at `fec_rate`/256.
// With `send_time_after_fec`, packets carry a transport-wide number that,
// as in the real sender, is written after the FEC generator saw them;
// `media` then holds the packets as sent and `protected_media` as protected.
SentStream MakeStream(int fec_kind, int frames, int packets_per_frame, size_t packet_size,
                      int fec_rate, bool send_time_after_fec = false) {
  RtpHeaderExtensionMap extensions;
  extensions.Register<TransportSequenceNumber>(kTransportSeqId);
  // Both senders are driven through the same interface, so the loop below does not depend on the
  // kind. Any kind other than CRs FEC gives FlexFEC here.
  std::unique_ptr<VideoFecGenerator> sender;
  if (fec_kind == FlexfecReceiveStream::kFecKindCrsfec) {
    sender = std::make_unique<CRsfecSender>(kFecPayloadType, kFecSsrc, kMediaSsrc, "",
                                            std::vector<RtpExtension>(), std::nullopt);
  } else {
    sender = std::make_unique<FlexfecSender>(kFecPayloadType, kFecSsrc, kMediaSsrc, "",
                                             std::vector<RtpExtension>(), std::nullopt);
  }
  // The same parameters serve for delta and key frames. A rate of 80 asks for 80/256, about 31%
  // FEC on top of the media.
  FecProtectionParams params;
  params.fec_rate = fec_rate;
  params.max_fec_frames = 4;
  params.min_media_packets = 10;
  sender->SetProtectionParameters(params, params);
  SentStream out;
  // 36 packets fit before the wrap, 65500 to 65535, and the 37th has number 0. The 180 and 200
  // packet streams of the loss table cross it; the 10 packet streams end at 65509.
  uint16_t seq = 65500;  // the stream wraps on the way
  uint16_t transport_seq = 1;
  for (int f = 0; f < frames; ++f) {
    for (int p = 0; p < packets_per_frame; ++p) {
      // The last packet of a frame carries the marker. With one packet per frame, as in the audio
      // cases, that is each packet.
      const bool marker = p == packets_per_frame - 1;
      // Sizes cycle, for example 1100, 1060, 1020, so a rebuilt packet must get back its own
      // length and not just that of its neighbours.
      const size_t size = packet_size - static_cast<size_t>(p % 3) * 40;
      std::unique_ptr<RtpPacketToSend> packet = crs_fec_test::MakeMediaPacket(
          seq++, size, marker, RtpPacketMediaType::kVideo,
          send_time_after_fec ? &extensions : nullptr);
      // The space must be there before the payload is filled and the FEC is made. Adding it later
      // would move the payload, and the protected bytes would no longer line up with the sent
      // ones.
      if (send_time_after_fec)
        packet->ReserveExtension<TransportSequenceNumber>();
      crs_fec_test::FillPayload(packet.get(), size);
      packet->SetTimestamp(3000u * static_cast<uint32_t>(f));
      sender->AddPacketAndGenerateFec(*packet);
      // Copied after the FEC generator has seen the packet and before the number is set, so this
      // is the form a receiver can rebuild. Without `send_time_after_fec` both copies are equal.
      out.protected_media.emplace_back(packet->data(), packet->data() + packet->size());
      if (send_time_after_fec)
        packet->SetExtension<TransportSequenceNumber>(transport_seq++);
      // The size is read before the packet is appended and is therefore its index. Swapping this
      // line with the next would make each entry point one too far.
      out.order.emplace_back(false, out.media.size());
      out.media.emplace_back(packet->data(), packet->data() + packet->size());
      // FEC is placed right after the media packet whose adding produced it, so a replay of
      // `order` keeps the sending order. Often there is nothing to take here.
      for (auto& fec : sender->GetFecPackets()) {
        out.order.emplace_back(true, out.fec.size());
        out.fec.emplace_back(fec->data(), fec->data() + fec->size());
      }
    }
  }
  return out;
}

// A complete configuration that passes IsCompleteAndEnabled for both kinds; the configuration
// tests start from it and spoil one thing. The transport is null, and the protected SSRC is the
// one the fixture's sink is registered for.
FlexfecReceiveStream::Config FecConfig(int fec_kind, int media_type) {
  FlexfecReceiveStream::Config config(nullptr);
  config.remote_ssrc = kFecSsrc;
  config.payload_type = kFecPayloadType;
  config.protected_media_ssrcs = {kMediaSsrc};
  config.local_ssrc = 0x7777;
  config.fec_kind = fec_kind;
  config.media_type = media_type;
  config.transport_cc = true;
  config.rtp_header_extensions = {RtpExtension(kUriTransportSequenceNumber, kTransportSeqId)};
  return config;
}

// One Call on its worker thread, with a recording sink on the media SSRC.
class FecStreamInCallTest : public ::testing::Test {
 protected:
  FecStreamInCallTest() : worker_(rtc::Thread::Create()), factory_(CreateDefaultTaskQueueFactory()) {
    worker_->Start();
    // The Call is made on the worker because it is used there later. Invoke waits for the lambda,
    // so call_ and the sink's registration are ready when the constructor returns.
    worker_->Invoke<void>(RTC_FROM_HERE, [this] {
      Call::Config config;
      config.task_queue_factory = factory_.get();
      call_ = Call::Create(config);
      auto* impl = static_cast<internal::CallImpl*>(call_.get());
      media_registration_ = impl->StreamDependencies().receive_controller->CreateReceiver(
          kMediaSsrc, &sink_, RtpHeaderExtensionMap());
    });
  }
  ~FecStreamInCallTest() override {
    // Undoes the setup on the same thread and in this order: the stream goes back to the Call that
    // made it, the sink is unregistered while the Call's controller still exists, then the Call
    // goes. The thread is stopped last, since the steps before it run there.
    worker_->Invoke<void>(RTC_FROM_HERE, [this] {
      // A test that destroys the stream itself must set stream_ to null, or it would be destroyed
      // a second time here.
      if (stream_ != nullptr)
        call_->DestroyFlexfecReceiveStream(stream_);
      media_registration_.reset();
      call_.reset();
    });
    worker_->Stop();
  }

  template <typename F>
  auto OnWorker(F&& f) {
    // Runs `f` on the worker thread, waits for it and returns its result. The wait is what lets
    // callers capture locals by reference, and lets them read sink_ from the test thread
    // afterwards.
    return worker_->Invoke<decltype(f())>(RTC_FROM_HERE, std::forward<F>(f));
  }

  void CreateStream(const FlexfecReceiveStream::Config& config) {
    OnWorker([&] { stream_ = call_->CreateFlexfecReceiveStream(config); });
  }

  // Hands over one packet as if it had come from the network and returns how the Call took it.
  // Audio cases go in as video too: their media type is set in the stream's configuration and
  // nowhere else.
  PacketReceiver::DeliveryStatus Deliver(const Bytes& packet) {
    return OnWorker([&] {
      return call_->Receiver()->DeliverPacket(cricket::MEDIA_TYPE_VIDEO,
                                              rtc::CopyOnWriteBuffer(packet.data(), packet.size()),
                                              -1);
    });
  }

  // Needs a live stream: stream_ is used without a null check.
  FlexfecReceiveStream::Stats Stats() {
    return OnWorker([&] { return stream_->GetStats(); });
  }

  std::unique_ptr<rtc::Thread> worker_;
  std::unique_ptr<TaskQueueFactory> factory_;
  std::unique_ptr<Call> call_;
  RecordingSink sink_;
  std::unique_ptr<RtpStreamReceiverInterface> media_registration_;
  FlexfecReceiveStream* stream_ = nullptr;
};

// One run with random loss. `loss_percent` applies to media and FEC packets alike, and `seed`
// fixes which ones are lost.
struct LossCase {
  const char* name;
  int fec_kind;
  int media_type;
  int frames;
  int packets_per_frame;
  size_t packet_size;
  int fec_rate;
  int loss_percent;
  uint32_t seed;
  bool send_time_after_fec = false;
};

// Found by GoogleTest when it prints a parameter, so a failure shows the case's name and not the
// raw bytes of the struct.
void PrintTo(const LossCase& c, std::ostream* os) { *os << c.name; }

class FecStreamLossTest : public FecStreamInCallTest,
                          public ::testing::WithParamInterface<LossCase> {};

TEST_P(FecStreamLossTest, RebuildsLostMediaWithTheSentBytes) {
  const LossCase& c = GetParam();
  const SentStream sent = MakeStream(c.fec_kind, c.frames, c.packets_per_frame, c.packet_size,
                                     c.fec_rate, c.send_time_after_fec);
  // Without any FEC the rest could not show a recovery, so the test ends here.
  ASSERT_FALSE(sent.fec.empty());
  CreateStream(FecConfig(c.fec_kind, c.media_type));
  ASSERT_TRUE(OnWorker([&] {
    return static_cast<FlexfecReceiveStreamImpl*>(stream_)->is_receiving();
  }));

  std::mt19937 random(c.seed);
  std::map<uint16_t, Bytes> lost;
  size_t fec_delivered = 0;
  for (const auto& item : sent.order) {
    const Bytes& packet = item.first ? sent.fec[item.second] : sent.media[item.second];
    // One draw per packet; at 10 percent the remainders 0 to 9 are losses. The generator's numbers
    // are fixed by the C++ standard and no distribution class is used, so a seed loses the same
    // packets on each platform.
    if (static_cast<int>(random() % 100) < c.loss_percent) {
      // A lost media packet is remembered in its protected form, as that is what the FEC can give
      // back. The key is the sequence number, bytes 2 and 3 of the RTP header. Lost FEC packets
      // are skipped without a record.
      if (!item.first)
        lost[ReadBe16(packet.data() + 2)] = sent.protected_media[item.second];
      continue;
    }
    EXPECT_EQ(Deliver(packet), PacketReceiver::DELIVERY_OK);
    fec_delivered += item.first ? 1 : 0;
  }
  // Guards against a seed that loses no media, with which the checks below would have nothing to
  // compare.
  ASSERT_FALSE(lost.empty());

  // Something was rebuilt, only what was lost, each exactly as sent.
  EXPECT_FALSE(sink_.recovered.empty());
  // Goes from the rebuilt packets to the lost ones and not the other way round: a loss may stay
  // unrepaired when too much of its block is missing, and that is no failure here.
  for (const auto& entry : sink_.recovered) {
    auto it = lost.find(entry.first);
    ASSERT_NE(it, lost.end()) << "rebuilt packet " << entry.first << " was not lost";
    EXPECT_EQ(entry.second, it->second) << "packet " << entry.first;
  }
  // The FEC never reaches the media sink.
  for (const auto& entry : sink_.received)
    EXPECT_EQ(ReadBe32(entry.second.data() + 8), kMediaSsrc);

  const FlexfecReceiveStream::Stats stats = Stats();
  // Rebuilt packets are not part of num_packets: with 50 FEC and 160 media packets delivered it
  // must be 210, however many were rebuilt. The recovered counter must match the distinct packets
  // at the sink, so a packet counted twice would show as a difference.
  EXPECT_EQ(stats.num_fec_packets, fec_delivered);
  EXPECT_EQ(stats.num_packets, fec_delivered + sink_.received.size());
  EXPECT_EQ(stats.num_recovered_packets, sink_.recovered.size());
  EXPECT_EQ(stats.num_dropped_packets, 0u);
  RecordProperty("lost", std::to_string(lost.size()));
  RecordProperty("recovered", std::to_string(sink_.recovered.size()));
}

// The numbers are frames, packets per frame, packet size, FEC rate, loss percent and seed. The
// first row thus sends 30 * 6 = 180 packets of up to 1100 bytes at 80/256 and loses about 10
// percent. A changed seed or rate changes which packets are lost, and the test needs at least one
// loss and one recovery.
const LossCase kLossCases[] = {
    {"CrsVideo10", FlexfecReceiveStream::kFecKindCrsfec, FlexfecReceiveStream::kMediaTypeVideo,
     30, 6, 1100, 80, 10, 1},
    {"CrsVideo20", FlexfecReceiveStream::kFecKindCrsfec, FlexfecReceiveStream::kMediaTypeVideo,
     30, 6, 1100, 128, 20, 2},
    {"CrsAudio10", FlexfecReceiveStream::kFecKindCrsfec, FlexfecReceiveStream::kMediaTypeAudio,
     200, 1, 160, 80, 10, 3},
    {"FlexVideo10", FlexfecReceiveStream::kFecKindFlexfec, FlexfecReceiveStream::kMediaTypeVideo,
     30, 6, 1100, 80, 10, 4},
    {"FlexVideo20", FlexfecReceiveStream::kFecKindFlexfec, FlexfecReceiveStream::kMediaTypeVideo,
     30, 6, 1100, 128, 20, 5},
    {"FlexAudio10", FlexfecReceiveStream::kFecKindFlexfec, FlexfecReceiveStream::kMediaTypeAudio,
     200, 1, 160, 80, 10, 6},
    // The transport-wide number is written after protection: rebuilt
    // packets are exact except that they carry it as protected (zero).
    {"CrsSendTimeAfterFec", FlexfecReceiveStream::kFecKindCrsfec,
     FlexfecReceiveStream::kMediaTypeVideo, 30, 6, 1100, 128, 20, 7, true},
    {"FlexSendTimeAfterFec", FlexfecReceiveStream::kFecKindFlexfec,
     FlexfecReceiveStream::kMediaTypeVideo, 30, 6, 1100, 128, 20, 8, true},
};

INSTANTIATE_TEST_SUITE_P(Table, FecStreamLossTest, ::testing::ValuesIn(kLossCases),
                         [](const ::testing::TestParamInfo<LossCase>& info) {
                           // The name becomes part of the test's name, so it must be unique in the
                           // table and made of letters, digits and underscores.
                           return std::string(info.param.name);
                         });

// A FEC packet as sent, with its RTP payload changed by `mangle`.
Bytes Mangled(const Bytes& fec, const std::function<void(Bytes* payload)>& mangle) {
  // Parsed just to learn where the RTP header ends, extensions included. The header is kept as it
  // is, so the result is still routed by its SSRC; `mangle` may change the payload's length as
  // well as its bytes.
  RtpPacketReceived packet;
  EXPECT_TRUE(packet.Parse(fec.data(), fec.size()));
  Bytes header(fec.begin(), fec.begin() + packet.headers_size());
  Bytes payload(fec.begin() + packet.headers_size(), fec.end());
  mangle(&payload);
  header.insert(header.end(), payload.begin(), payload.end());
  return header;
}

// `make` fills an empty packet from a genuine FEC packet. The result needs at least four bytes,
// because the test rewrites its sequence number.
struct BadFecCase {
  const char* name;
  int fec_kind;
  std::function<void(Bytes* packet, const Bytes& original)> make;
};

void PrintTo(const BadFecCase& c, std::ostream* os) { *os << c.name; }

class FecStreamBadInputTest : public FecStreamInCallTest,
                              public ::testing::WithParamInterface<BadFecCase> {};

// A malformed FEC packet is dropped and counted; the good FEC of the same
// block still rebuilds the loss afterwards.
TEST_P(FecStreamBadInputTest, IsDroppedCountedAndLosesNothing) {
  const BadFecCase& c = GetParam();
  // One frame of 10 packets with two FEC packets.
  const SentStream sent = MakeStream(c.fec_kind, 1, 10, 900, 60);
  ASSERT_GE(sent.fec.size(), 1u);
  CreateStream(FecConfig(c.fec_kind, FlexfecReceiveStream::kMediaTypeVideo));

  // All media but the third.
  for (size_t i = 0; i < sent.media.size(); ++i) {
    // Index 2 is the packet numbered 65502. One loss is within what a single FEC packet can
    // repair.
    if (i != 2)
      Deliver(sent.media[i]);
  }
  Bytes bad;
  c.make(&bad, sent.fec[0]);
  // A forged packet of its own sequence number: the genuine one must not
  // be taken for a repeat of it.
  WriteBe16(bad.data() + 2, static_cast<uint16_t>(ReadBe16(bad.data() + 2) + 100));
  Deliver(bad);
  EXPECT_TRUE(sink_.recovered.empty()) << "a malformed packet rebuilt something";
  EXPECT_GE(Stats().num_dropped_packets, 1u);

  Deliver(sent.fec[0]);
  // One genuine FEC packet must be enough, which shows that the bad one left nothing behind in the
  // block. The comparison can use `media` because this stream carries no transport-wide number, so
  // sent and protected bytes are the same.
  ASSERT_EQ(sink_.recovered.size(), 1u);
  EXPECT_EQ(sink_.recovered.begin()->second, sent.media[2]);
}

// Cuts the RTP payload to `size` bytes; a size above the present one would pad it with zeros. The
// RTP header stays valid, so the packet still gets as far as the FEC receiver.
Bytes WithPayloadSize(const Bytes& fec, size_t size) {
  return Mangled(fec, [size](Bytes* payload) { payload->resize(size); });
}

// The two wrong-payload-type rows keep the marker bit and are refused by the stream itself, before
// the FEC receiver. The other rows keep SSRC and payload type and so leave the refusal to the FEC
// receiver. The test accepts either, as GetStats adds both drop counts.
const BadFecCase kBadFecCases[] = {
    {"CrsTruncated20", FlexfecReceiveStream::kFecKindCrsfec,
     [](Bytes* p, const Bytes& fec) { *p = WithPayloadSize(fec, 20); }},
    {"CrsHeaderOnly21", FlexfecReceiveStream::kFecKindCrsfec,
     [](Bytes* p, const Bytes& fec) { *p = WithPayloadSize(fec, 21); }},
    {"CrsHugeMask", FlexfecReceiveStream::kFecKindCrsfec,
     [](Bytes* p, const Bytes& fec) {
       *p = Mangled(fec, [](Bytes* payload) {
         (*payload)[8] = 200;  // mask length
         std::fill(payload->begin() + 9, payload->end(), 0xFF);
       });
     }},
    {"CrsForeignSsrc", FlexfecReceiveStream::kFecKindCrsfec,
     [](Bytes* p, const Bytes& fec) {
       *p = Mangled(fec, [](Bytes* payload) { WriteBe32(payload->data(), 0xDEADBEEF); });
     }},
    {"CrsIndexBelowN", FlexfecReceiveStream::kFecKindCrsfec,
     [](Bytes* p, const Bytes& fec) {
       *p = Mangled(fec, [](Bytes* payload) { (*payload)[5] = 0; });
     }},
    {"CrsZeroCount", FlexfecReceiveStream::kFecKindCrsfec,
     [](Bytes* p, const Bytes& fec) {
       *p = Mangled(fec, [](Bytes* payload) { (*payload)[4] = 0; });
     }},
    {"CrsWrongPayloadType", FlexfecReceiveStream::kFecKindCrsfec,
     [](Bytes* p, const Bytes& fec) {
       *p = fec;
       (*p)[1] = static_cast<uint8_t>(((*p)[1] & 0x80) | 50);
     }},
    {"FlexTruncated", FlexfecReceiveStream::kFecKindFlexfec,
     [](Bytes* p, const Bytes& fec) { *p = WithPayloadSize(fec, 6); }},
    {"FlexForeignSsrc", FlexfecReceiveStream::kFecKindFlexfec,
     [](Bytes* p, const Bytes& fec) {
       // The protected SSRC follows the 8-byte base header and SSRC count.
       *p = Mangled(fec, [](Bytes* payload) { WriteBe32(payload->data() + 12, 0xDEADBEEF); });
     }},
    {"FlexWrongPayloadType", FlexfecReceiveStream::kFecKindFlexfec,
     [](Bytes* p, const Bytes& fec) {
       *p = fec;
       (*p)[1] = static_cast<uint8_t>(((*p)[1] & 0x80) | 50);
     }},
};

INSTANTIATE_TEST_SUITE_P(Table, FecStreamBadInputTest, ::testing::ValuesIn(kBadFecCases),
                         [](const ::testing::TestParamInfo<BadFecCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(FecStreamInCallTest, RecoveredPacketsComeBackOnlyOnce) {
  const SentStream sent = MakeStream(FlexfecReceiveStream::kFecKindCrsfec, 1, 10, 900, 60);
  CreateStream(FecConfig(FlexfecReceiveStream::kFecKindCrsfec, FlexfecReceiveStream::kMediaTypeVideo));
  // Leaves out the first packet of the block; it is delivered late, further down.
  for (size_t i = 1; i < sent.media.size(); ++i)
    Deliver(sent.media[i]);
  // Every FEC packet goes in although one is enough for a single loss, so the spare ones must not
  // rebuild the packet again.
  for (const Bytes& fec : sent.fec)
    Deliver(fec);
  ASSERT_EQ(sink_.recovered.size(), 1u);
  // The lost packet arriving late is media as usual, not rebuilt again.
  Deliver(sent.media[0]);
  EXPECT_EQ(sink_.recovered.size(), 1u);
  // The sink's map has one entry per sequence number and would hide a second rebuild of the same
  // packet; the counter would show it.
  EXPECT_EQ(Stats().num_recovered_packets, 1u);
}

TEST_F(FecStreamInCallTest, DestroyedStreamTakesNoMorePackets) {
  const SentStream sent = MakeStream(FlexfecReceiveStream::kFecKindCrsfec, 1, 10, 900, 60);
  CreateStream(FecConfig(FlexfecReceiveStream::kFecKindCrsfec, FlexfecReceiveStream::kMediaTypeVideo));
  OnWorker([&] { call_->DestroyFlexfecReceiveStream(stream_); });
  // Keeps the fixture's destructor from destroying the stream again.
  stream_ = nullptr;
  for (size_t i = 1; i < sent.media.size(); ++i)
    Deliver(sent.media[i]);
  // With the stream gone its registration is gone too, so the Call no longer knows the FEC SSRC.
  // The media before it was still delivered, to the sink of its own registration.
  EXPECT_EQ(Deliver(sent.fec[0]), PacketReceiver::DELIVERY_UNKNOWN_SSRC);
  EXPECT_TRUE(sink_.recovered.empty());
}

TEST_F(FecStreamInCallTest, FecSsrcTakenByAnotherStreamIsNotReceived) {
  RecordingSink other;
  // Takes the FEC SSRC first, so that the stream's own registration fails. The stream is still
  // made, just not receiving.
  std::unique_ptr<RtpStreamReceiverInterface> taken = OnWorker([&] {
    return static_cast<internal::CallImpl*>(call_.get())
        ->StreamDependencies()
        .receive_controller->CreateReceiver(kFecSsrc, &other, RtpHeaderExtensionMap());
  });
  CreateStream(FecConfig(FlexfecReceiveStream::kFecKindCrsfec, FlexfecReceiveStream::kMediaTypeVideo));
  EXPECT_FALSE(OnWorker([&] { return static_cast<FlexfecReceiveStreamImpl*>(stream_)->is_receiving(); }));
  // The registration points to `other`, a local, so it must be released before the test returns,
  // and on the worker thread like other uses of the controller.
  OnWorker([&] { taken.reset(); });
}

// `change` spoils a configuration that is otherwise usable, so each row tests one reason for
// refusal.
struct ConfigCase {
  const char* name;
  std::function<void(FlexfecReceiveStream::Config*)> change;
};

void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.name; }

class FecStreamConfigTest : public FecStreamInCallTest,
                            public ::testing::WithParamInterface<ConfigCase> {};

// An unusable configuration makes a stream that takes nothing and rebuilds
// nothing, and the FEC SSRC stays unknown to the Call.
TEST_P(FecStreamConfigTest, UnusableConfigMakesAUselessStream) {
  FlexfecReceiveStream::Config config =
      FecConfig(FlexfecReceiveStream::kFecKindCrsfec, FlexfecReceiveStream::kMediaTypeVideo);
  GetParam().change(&config);
  // IsCompleteAndEnabled and the stream's constructor check the configuration in separate code.
  // Running each row through both keeps them in step: a rule added to one needs its match in the
  // other.
  EXPECT_FALSE(config.IsCompleteAndEnabled());
  CreateStream(config);
  ASSERT_NE(stream_, nullptr);
  EXPECT_FALSE(OnWorker([&] { return static_cast<FlexfecReceiveStreamImpl*>(stream_)->is_receiving(); }));
  const SentStream sent = MakeStream(FlexfecReceiveStream::kFecKindCrsfec, 1, 10, 900, 60);
  for (size_t i = 1; i < sent.media.size(); ++i)
    Deliver(sent.media[i]);
  for (const Bytes& fec : sent.fec)
    Deliver(fec);
  EXPECT_TRUE(sink_.recovered.empty());
  // Zero even though nine media packets of the protected SSRC came in: without a FEC receiver
  // nothing is fed or counted.
  EXPECT_EQ(Stats().num_packets, 0u);
}

// UnknownKind is the one row that passes the SSRC and payload type checks; it is refused when the
// constructor picks a receiver. TwoProtectedSsrcs keeps the valid SSRC first, so the number of
// entries alone must disqualify it.
const ConfigCase kConfigCases[] = {
    {"NoPayloadType", [](FlexfecReceiveStream::Config* c) { c->payload_type = -1; }},
    {"PayloadTypeTooBig", [](FlexfecReceiveStream::Config* c) { c->payload_type = 200; }},
    {"NoFecSsrc", [](FlexfecReceiveStream::Config* c) { c->remote_ssrc = 0; }},
    {"NoProtectedSsrc", [](FlexfecReceiveStream::Config* c) { c->protected_media_ssrcs.clear(); }},
    {"TwoProtectedSsrcs",
     [](FlexfecReceiveStream::Config* c) { c->protected_media_ssrcs.push_back(0x4242); }},
    {"ProtectsItself",
     [](FlexfecReceiveStream::Config* c) { c->protected_media_ssrcs = {c->remote_ssrc}; }},
    {"UnknownKind", [](FlexfecReceiveStream::Config* c) { c->fec_kind = 1; }},
};

INSTANTIATE_TEST_SUITE_P(Table, FecStreamConfigTest, ::testing::ValuesIn(kConfigCases),
                         [](const ::testing::TestParamInfo<ConfigCase>& info) {
                           return std::string(info.param.name);
                         });

// One snapshot of the counters with the exact text expected for the video and the voice form.
struct JsonCase {
  const char* name;
  FlexfecReceiveStream::Stats stats;
  bool enabled;
  const char* video;
  const char* voice;
};

// The stats list total, FEC, recovered and dropped packets. In the first row 100 packets with 20
// FEC leave 80 media packets. In the second 20 FEC out of 10 cannot be right, so the 5 recovered
// are reported as 0 too. The keys stand in alphabetical order because JsonCpp keeps object members
// sorted.
const JsonCase kJsonCases[] = {
    {"Counts", {100, 20, 5, 0}, true,
     R"({"enable":true,"numFecPackets":20,"numPackets":80,"numRecoveredPackets":5,"ssrc":1234})",
     R"({"enable":true,"numFecPackets":20,"numFecPacketsInterval":0,"numFecRecoveredInterval":0,)"
     R"("numFecRecoveredRate":0.0,"numPackets":80,"numRecoveredPackets":5})"},
    {"MoreFecThanPackets", {10, 20, 5, 0}, true,
     R"({"enable":true,"numFecPackets":0,"numPackets":0,"numRecoveredPackets":0,"ssrc":1234})",
     R"({"enable":true,"numFecPackets":0,"numFecPacketsInterval":0,"numFecRecoveredInterval":0,)"
     R"("numFecRecoveredRate":0.0,"numPackets":0,"numRecoveredPackets":0})"},
    {"Disabled", {0, 0, 0, 0}, false,
     R"({"enable":false,"numFecPackets":0,"numPackets":0,"numRecoveredPackets":0,"ssrc":1234})",
     R"({"enable":false,"numFecPackets":0,"numFecPacketsInterval":0,"numFecRecoveredInterval":0,)"
     R"("numFecRecoveredRate":0.0,"numPackets":0,"numRecoveredPackets":0})"},
};

// Whole strings are compared, so spacing, key order and the form of 0.0 count as well. The SSRC
// 1234 is repeated in the expected video texts and must change together with them.
TEST(FecStreamStatsTest, JsonTable) {
  for (const JsonCase& c : kJsonCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.stats.ToVideoJson(1234, c.enabled), c.video);
    EXPECT_EQ(c.stats.ToVoiceJson(c.enabled), c.voice);
  }
}

}  // namespace
}  // namespace webrtc
