#include "modules/audio_processing/impl/aec_dump.h"

#include <unistd.h>

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "modules/audio_processing/impl/audio_buffer.h"

namespace webrtc {
namespace {

std::string TempPath(const char* name) {
  return ::testing::TempDir() + "/" + name + "_" + std::to_string(getpid()) + ".dump";
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(AecDumpTest, RecordsReadBack) {
  const std::string path = TempPath("aec_dump_records");
  {
    std::unique_ptr<AecDump> dump = AecDump::Create(path, -1);
    ASSERT_TRUE(dump);
    dump->WriteConfig("config text");
    AudioBuffer audio(16000, 2);
    audio.channels()[0][0] = 1234.0f;
    audio.channels()[1][159] = -5.0f;
    dump->WriteAudio(AecDump::kCaptureInput, audio, 40);
    dump->WriteAudio(AecDump::kRender, audio, 0);
  }
  std::vector<AecDumpRecord> records;
  ASSERT_TRUE(ParseAecDump(ReadAll(path), &records));
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].config_text, "config text");
  EXPECT_EQ(records[1].type, AecDump::kCaptureInput);
  EXPECT_EQ(records[1].sample_rate_hz, 16000);
  EXPECT_EQ(records[1].num_channels, 2u);
  EXPECT_EQ(records[1].num_frames, 160u);
  EXPECT_EQ(records[1].stream_delay_ms, 40);
  EXPECT_EQ(records[1].samples[0], 1234);
  EXPECT_EQ(records[1].samples[319], -5);
  EXPECT_EQ(records[2].type, AecDump::kRender);
  std::remove(path.c_str());
}

TEST(AecDumpTest, StopsAtSizeLimitAndFileStaysReadable) {
  const std::string path = TempPath("aec_dump_limit");
  std::unique_ptr<AecDump> dump = AecDump::Create(path, 2000);
  ASSERT_TRUE(dump);
  AudioBuffer audio(16000, 1);
  for (int i = 0; i < 10; ++i)
    dump->WriteAudio(AecDump::kCaptureOutput, audio, 0);
  EXPECT_FALSE(dump->active());
  EXPECT_LE(dump->bytes_written(), 2000);
  std::vector<AecDumpRecord> records;
  ASSERT_TRUE(ParseAecDump(ReadAll(path), &records));
  EXPECT_EQ(records.size(), 5u);  // 12 + 5 x (5 + 16 + 320) bytes
  std::remove(path.c_str());
}

TEST(AecDumpTest, UnwritablePathFails) {
  EXPECT_EQ(AecDump::Create("/nonexistent-dir/x.dump", -1), nullptr);
  EXPECT_EQ(AecDump::Create("", -1), nullptr);
}

TEST(AecDumpTest, ParserRejectsDamagedFiles) {
  std::vector<AecDumpRecord> records;
  EXPECT_FALSE(ParseAecDump({}, &records));
  std::vector<uint8_t> bytes = {'Z', 'A', 'E', 'C', 'D', 'U', 'M', 'P', 1, 0, 0, 0};
  EXPECT_TRUE(ParseAecDump(bytes, &records));
  EXPECT_TRUE(records.empty());
  std::vector<uint8_t> truncated = bytes;
  truncated.insert(truncated.end(), {AecDump::kConfig, 10, 0, 0, 0, 'a'});
  EXPECT_FALSE(ParseAecDump(truncated, &records));
  std::vector<uint8_t> bad_type = bytes;
  bad_type.insert(bad_type.end(), {9, 0, 0, 0, 0});
  EXPECT_FALSE(ParseAecDump(bad_type, &records));
  // Audio whose sample count disagrees with its length.
  std::vector<uint8_t> bad_audio = bytes;
  bad_audio.insert(bad_audio.end(), {AecDump::kRender, 18, 0, 0, 0, 0x80, 0x3e, 0, 0, 0xff,
                                     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0, 1, 2});
  EXPECT_FALSE(ParseAecDump(bad_audio, &records));
  std::vector<uint8_t> bad_version = bytes;
  bad_version[8] = 2;
  EXPECT_FALSE(ParseAecDump(bad_version, &records));
}

}  // namespace
}  // namespace webrtc
