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

}  // namespace
}  // namespace lsa
}  // namespace webrtc
