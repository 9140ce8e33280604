#include "system_wrappers/include/field_trial.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace webrtc {
namespace field_trial {
namespace {

class FieldTrialTest : public ::testing::Test {
 protected:
  void TearDown() override { InitFieldTrialsFromString(""); }
};

TEST_F(FieldTrialTest, FindsValuesAndPrefixes) {
  InitFieldTrialsFromString("Zelk-A/Enabled-1/Zelk-B/Disabled/Zelk-C/x/");
  EXPECT_EQ(FindFullName("Zelk-A"), "Enabled-1");
  EXPECT_TRUE(IsEnabled("Zelk-A"));
  EXPECT_TRUE(IsDisabled("Zelk-B"));
  EXPECT_FALSE(IsEnabled("Zelk-C"));
  EXPECT_EQ(FindFullName("Zelk-"), "");
  EXPECT_EQ(FindFullName("Missing"), "");
}

TEST_F(FieldTrialTest, CopiesTheCallersText) {
  std::string text = "Zelk-A/Enabled/";
  InitFieldTrialsFromString(text.c_str());
  text.assign("garbage garbage garbage");
  EXPECT_TRUE(IsEnabled("Zelk-A"));
}

TEST_F(FieldTrialTest, SvcTextHoldsOnlyTheTwoSvcTrials) {
  InitFieldTrialsFromString("Zelk-X/1/Zelk-VideoSVCMode/L1T2/Zelk-SVC/Enabled/");
  EXPECT_EQ(GetSvcFieldTrialString(), "Zelk-SVC/Enabled/Zelk-VideoSVCMode/L1T2/");
  EXPECT_EQ(FindSvcFullName("Zelk-SVC"), "Enabled");
  EXPECT_EQ(FindSvcFullName("Zelk-X"), "");
  InitFieldTrialsFromString("Zelk-X/1/");
  EXPECT_EQ(GetSvcFieldTrialString(), "");
  EXPECT_EQ(FindSvcFullName("Zelk-SVC"), "");
}

TEST_F(FieldTrialTest, PairThatDoesNotFitIsLeftOutWhole) {
  // Admitted while length + value + 10 stays below 512.
  const std::string long_value(502, 'v');
  InitFieldTrialsFromString(("Zelk-SVC/" + long_value + "/Zelk-VideoSVCMode/L1T3/").c_str());
  EXPECT_EQ(GetSvcFieldTrialString(), "Zelk-VideoSVCMode/L1T3/");
  const std::string fits(501, 'v');
  InitFieldTrialsFromString(("Zelk-SVC/" + fits + "/").c_str());
  EXPECT_EQ(GetSvcFieldTrialString(), "Zelk-SVC/" + fits + "/");
}

struct SvcCase {
  const char* trials;
  bool enabled;
};

class IsSvcEnabledTest : public FieldTrialTest, public ::testing::WithParamInterface<SvcCase> {};

TEST_P(IsSvcEnabledTest, NeedsAllFourConditions) {
  InitFieldTrialsFromString(GetParam().trials);
  EXPECT_EQ(IsSvcEnabled(), GetParam().enabled) << GetParam().trials;
}

INSTANTIATE_TEST_SUITE_P(
    Table, IsSvcEnabledTest,
    ::testing::Values(
        SvcCase{"Zelk-BweTcc/Enabled/Zelk-CustomizeVideoAdaption/Enabled/Zelk-SVC/Enabled-L1T2/", true},
        SvcCase{"Zelk-BweTcc/Enabled/Zelk-CustomizeVideoAdaption/Enabled/Zelk-SVC/Enabled/"
                "Zelk-UserControlVideoAdaption/Disabled/",
                false},
        SvcCase{"Zelk-BweTcc/Enabled/Zelk-CustomizeVideoAdaption/Enabled/Zelk-SVC/Enabled/"
                "Zelk-UserControlVideoAdaption/Enabled/",
                true},
        SvcCase{"Zelk-CustomizeVideoAdaption/Enabled/Zelk-SVC/Enabled/", false},
        SvcCase{"Zelk-BweTcc/Enabled/Zelk-SVC/Enabled/", false},
        SvcCase{"Zelk-BweTcc/Enabled/Zelk-CustomizeVideoAdaption/Enabled/Zelk-SVC/Disabled/", false},
        SvcCase{"", false}));

// Readers on other threads while the text is replaced over and over, as
// encoder threads read trials while rooms are entered. Under ASan a freed or
// half-written text shows up here.
TEST_F(FieldTrialTest, ConcurrentReadersDuringRewrite) {
  const std::vector<std::string> texts = {
      "Zelk-BweTcc/Enabled/Zelk-CustomizeVideoAdaption/Enabled/Zelk-SVC/Enabled-A/",
      "Zelk-BweTcc/Enabled/Zelk-CustomizeVideoAdaption/Enabled/Zelk-SVC/Enabled-B/"
      "Zelk-VideoSVCMode/L1T2/",
  };
  InitFieldTrialsFromString(texts[0].c_str());
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&] {
      while (!stop) {
        const std::string svc = FindSvcFullName("Zelk-SVC");
        if (svc != "Enabled-A" && svc != "Enabled-B") ++bad;
        if (!IsEnabled("Zelk-BweTcc")) ++bad;
      }
    });
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  for (int i = 0; i < 20000 && std::chrono::steady_clock::now() < deadline; ++i) {
    InitFieldTrialsFromString(texts[i % 2].c_str());
  }
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(bad, 0);
}

}  // namespace
}  // namespace field_trial
}  // namespace webrtc
