#include "pc/dcep_message.h"

#include <gtest/gtest.h>

namespace webrtc {
namespace {

TEST(DcepMessageTest, OpenRoundTrips) {
  DcepOpenMessage open;
  open.ordered = false;
  open.max_retransmits = 3;
  open.label = "chat";
  open.protocol = "json";
  std::string bytes = WriteDcepOpen(open);
  // Type, channel type (partial reliable rexmit, unordered), priority,
  // reliability parameter, lengths, label, protocol.
  EXPECT_EQ(std::string("\x03\x81\x01\x00\x00\x00\x00\x03\x00\x04\x00\x04" "chatjson", 20), bytes);
  DcepOpenMessage back;
  ASSERT_TRUE(ParseDcepOpen(bytes, &back));
  EXPECT_FALSE(back.ordered);
  EXPECT_EQ(3, back.max_retransmits);
  EXPECT_FALSE(back.max_retransmit_time);
  EXPECT_EQ("chat", back.label);
  EXPECT_EQ("json", back.protocol);
  EXPECT_TRUE(IsDcepAck(WriteDcepAck()));
}

TEST(DcepMessageTest, RefusesMalformedOpens) {
  const std::string bad[] = {
      "",
      std::string("\x03", 1),
      std::string("\x03\x00\x00\x00\x00\x00\x00\x00\x00\x05\x00\x00" "abc", 15),  // label cut
      std::string("\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00" "x", 13),    // trailing
      std::string("\x03\x05\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 12),        // bad type
      std::string("\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 12),        // an ack
      std::string("\x03\x01\x00\x00\x80\x00\x00\x00\x00\x00\x00\x00", 12),        // huge limit
  };
  for (const std::string& b : bad) {
    DcepOpenMessage out;
    out.label = "keep";
    EXPECT_FALSE(ParseDcepOpen(b, &out)) << b.size();
    EXPECT_EQ("keep", out.label);
  }
}

}  // namespace
}  // namespace webrtc
