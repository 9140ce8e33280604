#include "modules/audio_coding/neteq/decision_logic.h"

#include <gtest/gtest.h>

namespace webrtc {
namespace {

using Op = NetEqOperation;

TEST(DecisionLogicTest, PicksTheOperationFromTheBufferState) {
  struct Case {
    const char* name;
    DecisionLogic::Input in;
    Op want;
  };
  auto base = [] {
    DecisionLogic::Input in;
    in.has_packet = true;
    in.next_duration_samples = 960;
    in.level_ms = 40;
    in.filtered_level_ms = 35;
    in.target_ms = 30;
    return in;
  };
  auto with = [&](auto change) {
    DecisionLogic::Input in = base();
    change(in);
    return in;
  };
  const Case cases[] = {
      {"steady", base(), Op::kNormal},
      {"empty buffer", with([](auto& in) { in.has_packet = false; }), Op::kExpand},
      {"empty buffer in a pause", with([](auto& in) {
         in.has_packet = false;
         in.in_dtx = true;
       }),
       Op::kComfortNoise},
      {"packet after an expansion", with([](auto& in) { in.last_operation = Op::kExpand; }),
       Op::kMerge},
      {"missing packet", with([](auto& in) { in.gap_samples = 960; }), Op::kExpand},
      {"missing packet, next has its redundancy", with([](auto& in) {
         in.gap_samples = 960;
         in.next_has_fec = true;
       }),
       Op::kRedundant},
      {"missing packet already concealed", with([](auto& in) {
         in.gap_samples = 960;
         in.concealed_samples = 960;
         in.last_operation = Op::kExpand;
       }),
       Op::kMerge},
      {"missing packet, plenty buffered", with([](auto& in) {
         in.gap_samples = 960;
         in.level_ms = 60;
         in.filtered_level_ms = 60;
       }),
       Op::kNormal},
      {"talk spurt not due yet", with([](auto& in) {
         in.in_dtx = true;
         in.gap_samples = 4800;
         in.level_ms = 20;
       }),
       Op::kComfortNoise},
      {"talk spurt due", with([](auto& in) {
         in.in_dtx = true;
         in.gap_samples = 240;
       }),
       Op::kNormal},
      {"too much buffered", with([](auto& in) {
         in.level_ms = 90;
         in.filtered_level_ms = 80;
       }),
       Op::kAccelerate},
      {"far too much, fast mode", with([](auto& in) {
         in.level_ms = 200;
         in.filtered_level_ms = 150;
         in.fast_accelerate = true;
       }),
       Op::kFastAccelerate},
      {"too little buffered", with([](auto& in) {
         in.level_ms = 20;
         in.filtered_level_ms = 15;
       }),
       Op::kPreemptiveExpand},
      {"smoothed level high but the buffer is not", with([](auto& in) {
         in.level_ms = 30;
         in.filtered_level_ms = 80;
       }),
       Op::kNormal},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NetEqOperationName(c.want), NetEqOperationName(DecisionLogic::Decide(c.in)))
        << c.name;
  }
}

TEST(DecisionLogicTest, BandAroundTheTarget) {
  EXPECT_EQ(20, DecisionLogic::LowLimitMs(30));
  EXPECT_EQ(50, DecisionLogic::HighLimitMs(30));
  EXPECT_EQ(0, DecisionLogic::LowLimitMs(5));
  EXPECT_EQ(250, DecisionLogic::HighLimitMs(200));
}

}  // namespace
}  // namespace webrtc
