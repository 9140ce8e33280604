#include "modules/audio_processing/om_lsa/lsa_gain_table.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "gtest/gtest.h"
#include "modules/audio_processing/om_lsa/lsa_test_util.h"

namespace webrtc {
namespace lsa {
namespace {

int32_t Pattern(size_t i) { return static_cast<int32_t>(i * 2654435761u); }

void WriteBytes(const std::string& path, size_t bytes) {
  const size_t values = (bytes + 3) / 4;
  lsa_test::WriteInt32File(path, values, Pattern);
  if (bytes % 4 != 0) {
    ASSERT_EQ(0, truncate(path.c_str(), static_cast<off_t>(bytes)));
  }
}

TEST(LsaGainTableTest, FileSizes) {
  const struct {
    const char* name;
    size_t bytes;
    int status;
  } cases[] = {
      {"empty", 0, kGainFileTooShort},
      {"one value", 4, kGainFileTooShort},
      {"one value short", kGainTableValues * 4 - 4, kGainFileTooShort},
      {"one byte short", kGainTableValues * 4 - 1, kGainFileTooShort},
      {"exact", kGainTableValues * 4, 0},
      {"trailing bytes", kGainTableValues * 4 + 3, 0},
      {"longer", kGainTableValues * 4 + 4000, 0},
  };
  lsa_test::ScopedTempDir dir;
  ASSERT_FALSE(dir.path().empty());
  for (const auto& c : cases) {
    const std::string path = dir.File("gains.bin");
    WriteBytes(path, c.bytes);
    std::vector<int32_t> table = {1, 2, 3};
    EXPECT_EQ(c.status, LoadGainTable(path, &table)) << c.name;
    if (c.status == 0) {
      ASSERT_EQ(kGainTableValues, table.size()) << c.name;
      // Little-endian, negative values included.
      for (size_t i : {size_t{0}, size_t{1}, size_t{3}, size_t{12345}, kGainTableValues - 1})
        EXPECT_EQ(Pattern(i), table[i]) << c.name << " " << i;
    } else {
      EXPECT_TRUE(table.empty()) << c.name;
    }
  }
}

TEST(LsaGainTableTest, MissingFilePrintsNoticeAndFails) {
  lsa_test::ScopedTempDir dir;
  std::vector<int32_t> table;
  ::testing::internal::CaptureStdout();
  const int status = LoadGainTable(dir.File("absent.bin"), &table);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(kGainFileOpenError, status);
  EXPECT_EQ("open out file err4! ", printed);
  EXPECT_TRUE(table.empty());
}

TEST(LsaGainTableTest, DirectoryIsTooShortNotACrash) {
  lsa_test::ScopedTempDir dir;
  std::vector<int32_t> table;
  const int status = LoadGainTable(dir.path(), &table);
  EXPECT_TRUE(status == kGainFileTooShort || status == kGainFileOpenError) << status;
}

// Row r holds probability (r + 1) / 100: p = 0.5 reads row 49, p = 1 row
// 99; anything below 0.02 reads row 0. Column c holds LSA gain c / 100, up
// to 6999.
TEST(LsaGainTableTest, IndexOfProbabilityAndGain) {
  const struct {
    int32_t p_q14;
    int32_t gh1_q14;
    size_t row;
    size_t column;
  } cases[] = {
      {0, 0, 0, 0},
      {163, 0, 0, 0},          // 0.0099
      {164, 0, 0, 0},          // 0.01
      {327, 0, 0, 0},          // 0.01996
      {328, 0, 1, 0},          // 0.02
      {8191, 0, 48, 0},        // just under 0.5
      {8192, 0, 49, 0},        // 0.5
      {16383, 0, 98, 0},       // just under 1
      {16384, 0, 99, 0},       // 1
      {20000, 0, 99, 0},       // above 1: the last row
      {-5, 0, 0, 0},           // below 0: the first row
      {8192, 163, 49, 0},      // G_H1 0.0099
      {8192, 164, 49, 1},      // 0.01
      {8192, 16384, 49, 100},  // 1
      {8192, 1146716, 49, 6998},
      {8192, 1146717, 49, 6999},
      {8192, 1146880, 49, 6999},  // 70: the last column
      {8192, 2000000, 49, 6999},
      {8192, -100, 49, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.row * kGainColumns + c.column, GainTableIndex(c.p_q14, c.gh1_q14))
        << "p " << c.p_q14 << " G_H1 " << c.gh1_q14;
  }
}

}  // namespace
}  // namespace lsa
}  // namespace webrtc
