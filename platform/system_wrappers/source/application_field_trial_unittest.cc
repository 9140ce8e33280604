#include "system_wrappers/include/application_field_trial.h"

#include <gtest/gtest.h>

#include "system_wrappers/include/field_trial.h"

namespace webrtc {
namespace field_trial {
namespace {

class ApplicationFieldTrialTest : public ::testing::Test {
 protected:
  void TearDown() override {
    InitApplicationFieldTrialsFromString(nullptr);
    InitFieldTrialsFromString(nullptr);
  }
};

TEST_F(ApplicationFieldTrialTest, SrtpSwitchIsReadFromTheApplicationTextOnly) {
  struct Case {
    const char* app;
    const char* installed;
    bool disabled;
  };
  const Case cases[] = {
      {"", "ZELK-DisableSrtpProtect/Enabled/", false},
      {"ZELK-DisableSrtpProtect/Enabled/", "", true},
      {"ZELK-DisableSrtpProtect/Enabled_forever/", "", true},
      {"ZELK-DisableSrtpProtect/Disabled/", "ZELK-DisableSrtpProtect/Enabled/", false},
      {"X-ZELK-DisableSrtpProtect/Enabled/", "", false},
      {"ZELK-DisableSrtpProtect/enabled/", "", false},
      {"ZELK-DisableSrtpProtect", "", false},
  };
  for (const Case& c : cases) {
    InitApplicationFieldTrialsFromString(c.app);
    InitFieldTrialsFromString(c.installed);
    EXPECT_EQ(SrtpProtectDisabledByTrial(), c.disabled) << c.app << " | " << c.installed;
  }
}

TEST_F(ApplicationFieldTrialTest, WarningLogSwitchIsReadFromTheInstalledText) {
  InitFieldTrialsFromString("ZELK-DisableWarningLog/Enabled/");
  EXPECT_TRUE(WarningLogDisabledByTrial());
  InitFieldTrialsFromString("ZELK-DisableWarningLog/Disabled/");
  EXPECT_FALSE(WarningLogDisabledByTrial());
}

TEST_F(ApplicationFieldTrialTest, LookupOfOtherNames) {
  InitApplicationFieldTrialsFromString("A/1/B/two/");
  EXPECT_EQ(FindApplicationFullName("B"), "two");
  EXPECT_EQ(FindApplicationFullName("C"), "");
  EXPECT_EQ(GetApplicationFieldTrialString(), "A/1/B/two/");
}

}  // namespace
}  // namespace field_trial
}  // namespace webrtc
