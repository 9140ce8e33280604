#include "sdk/sdk_base/mrl_common.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/json_helpers.h"
#include "rtc_base/fake_clock.h"

namespace zelk {
namespace {

TEST(ServerClockTest, AddsOffsetToWallClock) {
  rtc::ScopedFakeClock clock;
  SetServerTimeOffset(0);
  EXPECT_EQ(ServerTimeMillis(), rtc::FakeClock::kStartUtcMs);
  SetServerTimeOffset(-2500);
  clock.AdvanceTime(100);
  EXPECT_EQ(ServerTimeMillis(), rtc::FakeClock::kStartUtcMs + 100 - 2500);
  SetServerTimeOffset(0);
}

TEST(ServerClockTest, OffsetWrittenWhileOthersRead) {
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop) {
      const int64_t offset = GetServerTimeOffset();
      ASSERT_TRUE(offset == 0 || offset == 0x100000001LL || offset == -0x100000001LL);
    }
  });
  for (int i = 0; i < 20000; ++i) SetServerTimeOffset(i % 2 ? 0x100000001LL : -0x100000001LL);
  stop = true;
  reader.join();
  SetServerTimeOffset(0);
}

class BlacklistTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const char* ip : {"10.0.0.2", "10.0.0.10", "1.2.3.4"}) RemoveCandidateIpFromBlacklist(ip);
  }
  rtc::ScopedFakeClock clock_;
};

TEST_F(BlacklistTest, ListsInTextOrder) {
  EXPECT_EQ(GetCandidateIpBlacklist(), "");
  AddCandidateIpToBlacklist("10.0.0.2");
  AddCandidateIpToBlacklist("10.0.0.10");
  AddCandidateIpToBlacklist("");
  EXPECT_EQ(GetCandidateIpBlacklist(), "10.0.0.10 10.0.0.2");
  EXPECT_FALSE(IsCandidateIpInBlacklist(""));
  RemoveCandidateIpFromBlacklist("10.0.0.2");
  EXPECT_EQ(GetCandidateIpBlacklist(), "10.0.0.10");
}

TEST_F(BlacklistTest, EntryExpiresAfterTenMinutesAndReAddRestarts) {
  AddCandidateIpToBlacklist("1.2.3.4");
  clock_.AdvanceTime(kCandidateIpBlacklistTtlMs);
  EXPECT_TRUE(IsCandidateIpInBlacklist("1.2.3.4"));
  AddCandidateIpToBlacklist("1.2.3.4");
  clock_.AdvanceTime(kCandidateIpBlacklistTtlMs);
  EXPECT_TRUE(IsCandidateIpInBlacklist("1.2.3.4"));
  clock_.AdvanceTime(1);
  EXPECT_FALSE(IsCandidateIpInBlacklist("1.2.3.4"));
}

TEST(StreamAttributeTest, Table) {
  struct {
    const char* type;
    const char* id;
    int expected;
  } cases[] = {{"camera", "screen-1", 0}, {"screen", "", 1}, {"file", "", 2},
               {"other", "u1-screen-2", 1}, {"", "cam", 0}};
  for (const auto& c : cases) EXPECT_EQ(ParseStreamType(c.type, c.id), c.expected) << c.type;
  EXPECT_EQ(ParseStreamRole("screen"), 1);
  EXPECT_EQ(ParseStreamRole("camera"), 0);
  EXPECT_EQ(ParseStreamRole(""), 0);
}

TEST(StreamAttributeTest, ParseIndexedName) {
  std::string name = "kept";
  int number = -1;
  EXPECT_FALSE(ParseIndexedName("nounderscore", &name, &number));
  EXPECT_FALSE(ParseIndexedName("video_12", &name, &number));
  EXPECT_FALSE(ParseIndexedName("video_", &name, &number));
  EXPECT_EQ(name, "kept");
  EXPECT_TRUE(ParseIndexedName("main_user_3", &name, &number));
  EXPECT_EQ(name, "main_user");
  EXPECT_EQ(number, 3);
}

TEST(MappingTest, Table) {
  struct Case {
    int (*fn)(int);
    int in;
    int out;
  };
  const Case cases[] = {
      {ToCoreVideoStreamType, 1, 2}, {ToCoreVideoStreamType, 0, 0}, {ToCoreVideoStreamType, 2, 0},
      {API::ToMrlStreamType, 2, 1},  {API::ToMrlStreamType, 0, 0},  {API::ToMrlStreamType, 1, 0},
      {API::ToAudioQuality, 2, 3},   {API::ToAudioQuality, 1, 2},   {API::ToAudioQuality, 0, 1},
      {API::ToAudioQuality, 9, 1},   {API::ToOrientationMode, 0, 0}, {API::ToOrientationMode, 1, 2},
      {API::ToOrientationMode, 2, 1}, {API::ToOrientationMode, 7, 2}, {API::ToLogStructure, 1, 1},
      {API::ToLogStructure, 2, 2},   {API::ToLogStructure, 3, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.fn(c.in), c.out) << c.in;
  EXPECT_EQ(ToDegradationPreference(1), webrtc::DegradationPreference::MAINTAIN_RESOLUTION);
  EXPECT_EQ(ToDegradationPreference(0), webrtc::DegradationPreference::MAINTAIN_FRAMERATE);
  EXPECT_EQ(ClampLogLevel(3), 3u);
  EXPECT_EQ(ClampLogLevel(static_cast<unsigned>(-1)), 4u);
}

TEST(ParseErrorTest, ReadsWhatItCanAndKeepsTheRest) {
  MrlError error;
  error.message = "before";
  error.code = 7;
  Json::Value v;
  ASSERT_TRUE(ParseJson("{\"code\":\"1281\",\"message\":{}}", &v));
  ParseErrorFromJson(&error, v);
  EXPECT_EQ(error.code, 1281);
  EXPECT_EQ(error.message, "before");
  ParseErrorFromJson(&error, Json::Value("not an object"));
  EXPECT_EQ(error.code, 1281);
}

TEST(StateNameTest, Tables) {
  EXPECT_STREQ(ConnectionStateName(0), "Inited");
  EXPECT_STREQ(ConnectionStateName(5), "Closed");
  EXPECT_STREQ(ConnectionStateName(6), "Unknown");
  EXPECT_STREQ(StreamStateName(-1), "Unknown");
  EXPECT_STREQ(StreamStateName(6), "Restart");
  EXPECT_STREQ(StreamStateName(7), "Unknown");
  EXPECT_STREQ(StreamActionName(0), "STREAM_ADDED");
  EXPECT_STREQ(StreamActionName(12), "DESTROY");
  EXPECT_STREQ(StreamActionName(13), "Unknown");
  EXPECT_STREQ(RoomStateName(2), "Tojoin");
  EXPECT_STREQ(RoomStateName(6), "Leaved");
  EXPECT_STREQ(RoomStateName(7), "Unknown");
  EXPECT_STREQ(PeerConnectionStateName(4), "Failed");
  EXPECT_STREQ(PeerConnectionStateName(6), "Unknown");
  EXPECT_STREQ(ICE::IceConnectionStateName(7), "Max");
  EXPECT_STREQ(ICE::IceConnectionStateName(8), "Unknown");
}

}  // namespace
}  // namespace zelk
