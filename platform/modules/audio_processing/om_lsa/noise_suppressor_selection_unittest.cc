#include "modules/audio_processing/om_lsa/noise_suppressor_selection.h"

#include <string>

#include "gtest/gtest.h"
#include "modules/audio_processing/om_lsa/lsa_gain_table.h"
#include "modules/audio_processing/om_lsa/lsa_test_util.h"

namespace webrtc {
namespace {

enum class Table { kEmptyPath, kGood, kMissing, kShort };

TEST(NoiseSuppressorSelectionTest, ChoosesBySettingsAndTable) {
  lsa_test::ScopedTempDir dir;
  const std::string good = dir.File("good.bin");
  const std::string short_table = dir.File("short.bin");
  lsa_test::WriteUnityGainTable(good);
  lsa_test::WriteInt32File(short_table, 1000, [](size_t) { return 16384; });
  auto path_of = [&](Table t) -> std::string {
    switch (t) {
      case Table::kEmptyPath: return "";
      case Table::kGood: return good;
      case Table::kMissing: return dir.File("absent.bin");
      case Table::kShort: return short_table;
    }
    return "";
  };

  const struct {
    const char* name;
    bool enabled;
    bool omlsa;
    Table table;
    NoiseSuppressorKind kind;
    bool failed;
    int status;
  } cases[] = {
      {"off", false, false, Table::kEmptyPath, NoiseSuppressorKind::kNone, false, 0},
      {"off even with a table", false, true, Table::kGood, NoiseSuppressorKind::kNone, false, 0},
      {"platform", true, false, Table::kEmptyPath, NoiseSuppressorKind::kPlatform, false, 0},
      {"platform, table unused", true, false, Table::kGood, NoiseSuppressorKind::kPlatform, false, 0},
      {"omlsa without a path", true, true, Table::kEmptyPath, NoiseSuppressorKind::kPlatform, false, 0},
      {"omlsa", true, true, Table::kGood, NoiseSuppressorKind::kOmLsa, false, 0},
      {"omlsa, missing table", true, true, Table::kMissing, NoiseSuppressorKind::kPlatform, true,
       lsa::kGainFileOpenError},
      {"omlsa, short table", true, true, Table::kShort, NoiseSuppressorKind::kPlatform, true,
       lsa::kGainFileTooShort},
  };
  for (const auto& c : cases) {
    NoiseSuppressionSettings settings;
    settings.enabled = c.enabled;
    settings.omlsa = c.omlsa;
    settings.omlsa_path = path_of(c.table);
    ::testing::internal::CaptureStdout();
    NoiseSuppressorSelection selection = SelectNoiseSuppressor(settings, 48000, 2);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(c.kind, selection.kind) << c.name;
    EXPECT_EQ(c.failed, selection.om_lsa_failed) << c.name;
    EXPECT_EQ(c.status, selection.om_lsa_status) << c.name;
    EXPECT_EQ(c.kind == NoiseSuppressorKind::kOmLsa, selection.om_lsa != nullptr) << c.name;
    if (selection.om_lsa) {
      EXPECT_TRUE(selection.om_lsa->IsOk());
      EXPECT_EQ(48000, selection.om_lsa->sample_rate_hz());
      EXPECT_EQ(2u, selection.om_lsa->num_channels());
      EXPECT_EQ(1024u, selection.om_lsa->frame_size());
    }
  }
}

TEST(NoiseSuppressorSelectionTest, ChangedSettings) {
  NoiseSuppressionSettings base;
  base.enabled = true;
  base.level = 2;
  base.omlsa = true;
  base.omlsa_path = "/a";
  const struct {
    const char* name;
    void (*edit)(NoiseSuppressionSettings*);
    bool changed;
  } cases[] = {
      {"same", [](NoiseSuppressionSettings*) {}, false},
      {"enabled", [](NoiseSuppressionSettings* s) { s->enabled = false; }, true},
      {"level", [](NoiseSuppressionSettings* s) { s->level = 3; }, true},
      {"omlsa", [](NoiseSuppressionSettings* s) { s->omlsa = false; }, true},
      {"path only", [](NoiseSuppressionSettings* s) { s->omlsa_path = "/b"; }, true},
  };
  for (const auto& c : cases) {
    NoiseSuppressionSettings next = base;
    c.edit(&next);
    EXPECT_EQ(c.changed, NoiseSuppressionSettingsChanged(base, next)) << c.name;
  }
}

}  // namespace
}  // namespace webrtc
