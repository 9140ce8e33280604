/*
 * Runs two data channel stacks, a_ and b_, against each other and checks opening, delivery,
 * limits, closing and bad input. A test typically pairs two channels, either by creating both with
 * the same negotiated id or by waiting for the peer to announce one, and then compares what a
 * ChannelLog observer recorded. Messages and state changes arrive from other threads, so results
 * are awaited with WaitFor, and network-thread state is read through Invoke. The logs are stack
 * objects and must be unregistered before they go out of scope.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pc/dcep_message.h"
#include "pc/test/sctp_channel_pair.h"
#include "rtc_base/large_allocation_counter.h"

namespace webrtc {
namespace {

using test::ChannelLog;
using test::kMaxMessage;
using SctpDataChannelTest = test::SctpChannelPairTest;

TEST_F(SctpDataChannelTest, NegotiatedChannelsCarryTextAndBinaryInOrder) {
  DataChannelInit init;
  // Both sides create the channel themselves with the same id, so no open message passes between
  // them.
  init.negotiated = true;
  init.id = 3;
  auto ca = a_.controller->CreateDataChannel("n", init);
  auto cb = b_.controller->CreateDataChannel("n", init);
  ASSERT_TRUE(ca && cb);
  ChannelLog la(ca.get()), lb(cb.get());
  ca->RegisterObserver(&la);
  cb->RegisterObserver(&lb);
  ASSERT_TRUE(WaitOpen(ca.get()) && WaitOpen(cb.get()));
  EXPECT_EQ(3, ca->id());
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(ca->Send(DataBuffer("text " + std::to_string(i))));
  }
  // The explicit length is needed because the data starts with a zero byte, where a C string would
  // end.
  std::string bin("\x00\x01\x02\xff", 4);
  ASSERT_TRUE(cb->Send(DataBuffer(rtc::CopyOnWriteBuffer(bin), true)));
  ASSERT_TRUE(cb->Send(DataBuffer("")));
  // Waiting for the exact counts first keeps the indexing below within the recorded messages.
  ASSERT_TRUE(WaitFor([&] { return lb.count() == 100 && la.count() == 2; }));
  for (int i = 0; i < 100; ++i) EXPECT_EQ("text " + std::to_string(i), lb.messages[i]);
  EXPECT_FALSE(lb.binary[0]);
  EXPECT_EQ(bin, la.messages[0]);
  EXPECT_TRUE(la.binary[0]);
  EXPECT_EQ("", la.messages[1]);
  EXPECT_FALSE(la.binary[1]);
  ASSERT_TRUE(WaitFor([&] { return ca->buffered_amount() == 0; }));
  // Every byte handed over is reported as it leaves the buffer.
  uint64_t sent = 0;
  // "text 0" to "text 9" have 6 bytes and "text 10" to "text 99" have 7, so the sum is 10 * 6 + 90
  // * 7 = 690.
  for (int i = 0; i < 100; ++i) sent += ("text " + std::to_string(i)).size();
  // The channel lowers buffered_amount before it posts OnBufferedAmountChange to the signaling
  // thread, so a zero amount doesn't mean all reports are in. The total needs its own wait, under
  // the log's lock.
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> lock(la.mu);
    return la.sent_total == sent;
  }));
  ca->UnregisterObserver();
  cb->UnregisterObserver();
}

// One set of delivery settings. The name also ends up in the channel label and as the suffix of
// the test's name, where gtest accepts only letters, digits and underscores.
struct InBandCase {
  const char* name;
  bool ordered;
  std::optional<int> max_rtx;
  std::optional<int> max_ms;
};

class SctpInBandTest : public SctpDataChannelTest,
                       public ::testing::WithParamInterface<InBandCase> {};

TEST_P(SctpInBandTest, OpensOverDcepAndCarriesMessages) {
  const InBandCase& c = GetParam();
  DataChannelInit init;
  init.ordered = c.ordered;
  init.maxRetransmits = c.max_rtx;
  init.maxRetransmitTime = c.max_ms;
  init.protocol = "proto";
  auto ca = a_.controller->CreateDataChannel(std::string("chat-") + c.name, init);
  ASSERT_TRUE(ca);
  ChannelLog la(ca.get());
  ca->RegisterObserver(&la);
  // Only a_ creates a channel here. The one on b_ comes into being from the open message, so the
  // label, protocol and limits checked below show what that message carried.
  auto cb = WaitRemote(&b_);
  ASSERT_TRUE(cb);
  ChannelLog lb(cb.get());
  cb->RegisterObserver(&lb);
  EXPECT_EQ(std::string("chat-") + c.name, cb->label());
  EXPECT_EQ("proto", cb->protocol());
  EXPECT_EQ(c.ordered, cb->ordered());
  EXPECT_EQ(c.max_rtx, cb->maxRetransmits());
  EXPECT_EQ(c.max_ms, cb->maxRetransmitTime());
  EXPECT_EQ(ca->id(), cb->id());
  EXPECT_EQ(1, ca->id() % 2);  // the DTLS server takes odd ids
  ASSERT_TRUE(WaitOpen(ca.get()) && WaitOpen(cb.get()));
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(ca->Send(DataBuffer("m" + std::to_string(i))));
  ASSERT_TRUE(cb->Send(DataBuffer("back")));
  ASSERT_TRUE(WaitFor([&] { return lb.count() == 20 && la.count() == 1; }));
  EXPECT_EQ("back", la.messages[0]);
  // An unordered channel may deliver in another order, so for those cases the count alone is
  // checked.
  if (c.ordered) {
    for (int i = 0; i < 20; ++i) EXPECT_EQ("m" + std::to_string(i), lb.messages[i]);
  }
  ca->UnregisterObserver();
  cb->UnregisterObserver();
}

// No case sets both limits, as such a channel is refused at creation. The case with 0
// retransmissions checks that a limit of zero reaches the peer as a limit and isn't taken for an
// absent one.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SctpInBandTest,
    ::testing::Values(InBandCase{"reliable_ordered", true, std::nullopt, std::nullopt},
                      InBandCase{"reliable_unordered", false, std::nullopt, std::nullopt},
                      InBandCase{"rexmit0_unordered", false, 0, std::nullopt},
                      InBandCase{"timed_ordered", true, std::nullopt, 500}),
    [](const ::testing::TestParamInfo<InBandCase>& info) { return info.param.name; });

TEST_F(SctpDataChannelTest, OneMebibyteMessageAndLimit) {
  auto ca = a_.controller->CreateDataChannel("big", DataChannelInit());
  auto cb = WaitRemote(&b_);
  ASSERT_TRUE(cb);
  ChannelLog lb(cb.get());
  cb->RegisterObserver(&lb);
  ASSERT_TRUE(WaitOpen(ca.get()));
  std::string big(1024 * 1024, '\0');
  // i * 7 alone would repeat every 256 bytes. Adding i / 1000 shifts the pattern along the
  // message, so a misplaced piece is more likely to show.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 1000);
  ASSERT_TRUE(ca->Send(DataBuffer(rtc::CopyOnWriteBuffer(big), true)));
  // One byte over the limit is refused by Send itself, so the wait below expects a single message.
  EXPECT_FALSE(ca->Send(DataBuffer(std::string(kMaxMessage + 1, 'x'))));
  const bool arrived = WaitFor([&] { return lb.count() == 1; }, 30000);
  cb->UnregisterObserver();  // before `lb` goes, whatever happened
  ASSERT_TRUE(arrived);
  // Comparing inside EXPECT_TRUE keeps a failure from printing two strings of a mebibyte each.
  EXPECT_TRUE(lb.messages[0] == big);
}

// A peer may allow messages larger than our socket can take in one piece:
// Send refuses them rather than queueing one that SCTP then rejects.
class SctpLargePeerLimitTest : public SctpDataChannelTest {
 protected:
  // Set in the constructor, which gtest runs before SetUp, so the value is in place by then.
  SctpLargePeerLimitTest() { remote_max_message_ = 64 * 1024 * 1024; }
};

TEST_F(SctpLargePeerLimitTest, MessageOverOurSendBufferIsRefusedNotLost) {
  DataChannelInit init;
  init.negotiated = true;
  init.id = 6;
  auto ca = a_.controller->CreateDataChannel("big", init);
  auto cb = b_.controller->CreateDataChannel("big", init);
  ChannelLog lb(cb.get());
  cb->RegisterObserver(&lb);
  ASSERT_TRUE(WaitOpen(ca.get()) && WaitOpen(cb.get()));
  // 3 MiB is well below both the peer's 64 MiB and the 16 MiB queue cap, so the refusal has to
  // come from the limit of the local side.
  EXPECT_FALSE(ca->Send(DataBuffer(std::string(3 * 1024 * 1024, 'x'))));
  ASSERT_TRUE(ca->Send(DataBuffer("after")));
  const bool arrived = WaitFor([&] { return lb.count() == 1; });
  cb->UnregisterObserver();
  ASSERT_TRUE(arrived);
  EXPECT_EQ("after", lb.messages[0]);
  // The drop counter is network-thread state, so it is read there. Zero shows that the large
  // message was turned away by Send and not accepted first and lost later.
  EXPECT_EQ(0u, net_->Invoke<size_t>(RTC_FROM_HERE, [&] {
    return static_cast<SctpDataChannel*>(ca.get())->messages_dropped();
  }));
}

// The send queue holds at most 16 MiB: past it Send says no, and all it
// accepted still arrives, in order.
TEST_F(SctpDataChannelTest, SendQueueIsCappedAndLosesNothing) {
  constexpr size_t kChunk = 1024 * 1024;
  // 16 MiB / 1 MiB = 16 chunks, which fill the queue to the last byte.
  constexpr int kFits = SctpDataChannel::kMaxBufferedAmount / kChunk;
  DataChannelInit init;
  init.negotiated = true;
  init.id = 2;
  auto ca = a_.controller->CreateDataChannel("q", init);
  auto cb = b_.controller->CreateDataChannel("q", init);
  ChannelLog lb(cb.get());
  cb->RegisterObserver(&lb);
  ASSERT_TRUE(WaitOpen(ca.get()) && WaitOpen(cb.get()));
  // Each chunk repeats its own letter, from 'a' for chunk 0 to 'p' for chunk 15, so a lost or
  // swapped chunk is noticed.
  auto chunk = [](int i) { return std::string(kChunk, static_cast<char>('a' + i)); };
  // On the network thread nothing leaves the queue until this returns.
  Run([&] {
    for (int i = 0; i < kFits; ++i) {
      EXPECT_TRUE(ca->Send(DataBuffer(rtc::CopyOnWriteBuffer(chunk(i)), true))) << i;
    }
    EXPECT_EQ(SctpDataChannel::kMaxBufferedAmount, ca->buffered_amount());
    // The queue is exactly full, so a message of any length above zero is refused. The counter is
    // checked again because a refusal must not reserve room.
    EXPECT_FALSE(ca->Send(DataBuffer("one byte too many")));
    EXPECT_EQ(SctpDataChannel::kMaxBufferedAmount, ca->buffered_amount());
  });
  // Room again once SCTP took some of it.
  ASSERT_TRUE(WaitFor([&] { return ca->buffered_amount() < SctpDataChannel::kMaxBufferedAmount; },
                      30000));
  // The amount falls by whole messages, so once it is below the cap at least one 1 MiB chunk has
  // left and this short message fits.
  ASSERT_TRUE(ca->Send(DataBuffer("last")));
  // 16 chunks and "last" make 17 messages.
  const bool arrived = WaitFor([&] { return lb.count() == kFits + 1; }, 60000);
  cb->UnregisterObserver();
  ASSERT_TRUE(arrived) << lb.count();
  for (int i = 0; i < kFits; ++i) EXPECT_TRUE(lb.messages[i] == chunk(i)) << i;
  EXPECT_EQ("last", lb.messages[kFits]);
  EXPECT_EQ(DataChannelInterface::kOpen, ca->state());
}

// Messages are read from UDP and out of DTLS into buffers the transports
// keep, not into a new 64 KiB block for every datagram.
TEST_F(SctpDataChannelTest, ReadsAllocateNoLargeBuffer) {
  if (!rtc::LargeAllocationCounter::available()) GTEST_SKIP() << "needs a sanitizer build";
  DataChannelInit init;
  init.negotiated = true;
  init.id = 4;
  auto ca = a_.controller->CreateDataChannel("r", init);
  auto cb = b_.controller->CreateDataChannel("r", init);
  ChannelLog lb(cb.get());
  cb->RegisterObserver(&lb);
  ASSERT_TRUE(WaitOpen(ca.get()) && WaitOpen(cb.get()));
  // One message goes through before counting starts, so buffers allocated on first use and then
  // kept aren't counted.
  ASSERT_TRUE(ca->Send(DataBuffer("warm-up")));
  ASSERT_TRUE(WaitFor([&] { return lb.count() == 1; }));
  constexpr int kMessages = 100;
  int large = 0;
  bool arrived = false;
  {
    rtc::LargeAllocationCounter counter(64 * 1024);
    for (int i = 0; i < kMessages; ++i) {
      arrived = ca->Send(DataBuffer("m" + std::to_string(i))) &&
                WaitFor([&] { return lb.count() == static_cast<size_t>(i + 2); });
      if (!arrived) break;
    }
    // Read while the counter is still in scope, and checked only after the observer is gone.
    large = counter.count();
  }
  cb->UnregisterObserver();
  ASSERT_TRUE(arrived);
  EXPECT_EQ(0, large);
}

TEST_F(SctpDataChannelTest, CloseFromEitherSide) {
  for (bool from_a : {true, false}) {
    // Each round uses its own label, because remote_channels may still hold the channel of the
    // round before. The search below matches on the label and so finds the right one.
    auto ca = a_.controller->CreateDataChannel(from_a ? "x" : "y", DataChannelInit());
    ASSERT_TRUE(ca);
    rtc::scoped_refptr<DataChannelInterface> cb;
    ASSERT_TRUE(WaitFor([&] {
      std::lock_guard<std::mutex> lock(b_.mu);
      for (auto& ch : b_.remote_channels) {
        if (ch->label() == ca->label()) cb = ch;
      }
      return cb != nullptr;
    }));
    ASSERT_TRUE(WaitOpen(ca.get()) && WaitOpen(cb.get()));
    if (from_a) {
      ca->Close();
    } else {
      cb->Close();
    }
    // Both ends have to reach kClosed whichever side asked, which shows that the close travels to
    // the peer and is completed there.
    ASSERT_TRUE(WaitFor([&] {
      return ca->state() == DataChannelInterface::kClosed &&
             cb->state() == DataChannelInterface::kClosed;
    })) << "closing from " << (from_a ? "a" : "b");
    EXPECT_FALSE(ca->Send(DataBuffer("late")));
  }
}

TEST_F(SctpDataChannelTest, UnknownDcepAndPpidAreDroppedAndCounted) {
  DataChannelInit init;
  init.negotiated = true;
  init.id = 0;
  auto ca = a_.controller->CreateDataChannel("n", init);
  auto cb = b_.controller->CreateDataChannel("n", init);
  ChannelLog lb(cb.get());
  cb->RegisterObserver(&lb);
  ASSERT_TRUE(WaitOpen(ca.get()) && WaitOpen(cb.get()));
  // These messages go straight to a_'s SCTP transport on stream 0, bypassing the channel, because
  // Send produces only text and binary messages.
  Run([this] {
    cricket::SendDataParams p;
    p.sid = 0;
    p.ppid = kPpidDcep;
    EXPECT_EQ(cricket::SendDataResult::kSuccess, a_.sctp->SendData(p, std::string("\x09", 1)));
    // A truncated open and an open for a stream already in use.
    EXPECT_EQ(cricket::SendDataResult::kSuccess, a_.sctp->SendData(p, std::string("\x03\x00", 2)));
    DcepOpenMessage open;
    open.label = "dup";
    EXPECT_EQ(cricket::SendDataResult::kSuccess, a_.sctp->SendData(p, WriteDcepOpen(open)));
    p.ppid = 99;
    EXPECT_EQ(cricket::SendDataResult::kSuccess, a_.sctp->SendData(p, "odd"));
  });
  // A normal message on the same stream shows that the bad ones neither closed the channel nor
  // reached the observer: the log holds this one alone.
  ASSERT_TRUE(ca->Send(DataBuffer("still fine")));
  ASSERT_TRUE(WaitFor([&] { return lb.count() == 1; }));
  EXPECT_EQ("still fine", lb.messages[0]);
  size_t unknown = net_->Invoke<size_t>(RTC_FROM_HERE, [this] { return b_.controller->unknown_messages(); });
  // The unknown DCEP type, the truncated open, the open for the used stream and the message with
  // ppid 99 make 4.
  EXPECT_EQ(4u, unknown);
  EXPECT_EQ(DataChannelInterface::kOpen, cb->state());
  cb->UnregisterObserver();
}

// Creation gives null for each bad configuration: both limits at once, a negotiated channel
// without an id, an id of 5000 and an id already in use.
TEST_F(SctpDataChannelTest, RefusesBadConfigurations) {
  DataChannelInit both;
  both.maxRetransmits = 1;
  both.maxRetransmitTime = 1;
  EXPECT_FALSE(a_.controller->CreateDataChannel("x", both));
  DataChannelInit no_id;
  no_id.negotiated = true;
  EXPECT_FALSE(a_.controller->CreateDataChannel("x", no_id));
  DataChannelInit big_id;
  big_id.id = 5000;
  EXPECT_FALSE(a_.controller->CreateDataChannel("x", big_id));
  DataChannelInit dup;
  dup.negotiated = true;
  dup.id = 8;
  // The first channel with id 8 is accepted, so the refusal that follows comes from the repeated
  // id and not from the settings. A different label doesn't help.
  EXPECT_TRUE(a_.controller->CreateDataChannel("x", dup));
  EXPECT_FALSE(a_.controller->CreateDataChannel("y", dup));
}

}  // namespace
}  // namespace webrtc
