#include "common_audio/wav_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace webrtc {
namespace {

std::string TempPath(const char* name) {
  return "/tmp/wav_file_unittest_" + std::to_string(getpid()) + "_" + name + ".wav";
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(nullptr, f);
  if (!bytes.empty()) {
    ASSERT_EQ(bytes.size(), std::fwrite(bytes.data(), 1, bytes.size(), f));
  }
  std::fclose(f);
}

void PutLe32(std::vector<uint8_t>* v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v->push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void PutLe16(std::vector<uint8_t>* v, uint16_t x) {
  v->push_back(static_cast<uint8_t>(x));
  v->push_back(static_cast<uint8_t>(x >> 8));
}
void PutTag(std::vector<uint8_t>* v, const char* tag) {
  for (int i = 0; i < 4; ++i) v->push_back(static_cast<uint8_t>(tag[i]));
}

// A header with a chosen format, an optional LIST chunk before "data", and
// `data_bytes` of samples.
std::vector<uint8_t> MakeFile(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits,
                              const std::vector<uint8_t>& data, bool with_list,
                              uint32_t claimed_data_size) {
  std::vector<uint8_t> v;
  PutTag(&v, "RIFF");
  PutLe32(&v, 0);  // writers in the wild leave this wrong; we ignore it
  PutTag(&v, "WAVE");
  PutTag(&v, "fmt ");
  PutLe32(&v, 16);
  PutLe16(&v, format);
  PutLe16(&v, channels);
  PutLe32(&v, rate);
  PutLe32(&v, rate * channels * bits / 8);
  PutLe16(&v, static_cast<uint16_t>(channels * bits / 8));
  PutLe16(&v, bits);
  if (with_list) {
    PutTag(&v, "LIST");
    PutLe32(&v, 3);  // odd: padded to 4
    v.insert(v.end(), {'a', 'b', 'c', 0});
  }
  PutTag(&v, "data");
  PutLe32(&v, claimed_data_size);
  v.insert(v.end(), data.begin(), data.end());
  return v;
}

TEST(WavFileTest, WriteThenReadRoundTrips) {
  const std::string path = TempPath("roundtrip");
  std::vector<int16_t> samples(960);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i * 31 - 9000);
  {
    auto writer = WavWriter::Open(path, 48000, 2);
    ASSERT_NE(nullptr, writer);
    ASSERT_TRUE(writer->WriteSamples(samples.data(), 480));
    ASSERT_TRUE(writer->WriteSamples(samples.data() + 480, 480));
    EXPECT_EQ(960u, writer->num_samples());
  }
  std::string error;
  auto reader = WavReader::Open(path, &error);
  ASSERT_NE(nullptr, reader) << error;
  EXPECT_EQ(48000, reader->sample_rate());
  EXPECT_EQ(2, reader->num_channels());
  EXPECT_EQ(960u, reader->num_samples());
  std::vector<int16_t> back(2000);
  EXPECT_EQ(960u, reader->ReadSamples(back.size(), back.data()));
  EXPECT_EQ(0, std::memcmp(samples.data(), back.data(), 960 * 2));
  EXPECT_EQ(0u, reader->ReadSamples(10, back.data()));
  ASSERT_TRUE(reader->Rewind());
  EXPECT_EQ(4u, reader->ReadSamples(4, back.data()));
  EXPECT_EQ(samples[3], back[3]);
  std::remove(path.c_str());
}

TEST(WavFileTest, ReadsPastUnknownChunksAndFloatSamples) {
  std::vector<uint8_t> data;
  const float values[] = {0.5f, -0.5f, 2.0f, -2.0f};
  for (float f : values) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    PutLe32(&data, bits);
  }
  const std::string path = TempPath("float");
  WriteBytes(path, MakeFile(3, 1, 16000, 32, data, true, 16));
  std::string error;
  auto reader = WavReader::Open(path, &error);
  ASSERT_NE(nullptr, reader) << error;
  EXPECT_EQ(WavFormat::kIeeeFloat, reader->format());
  int16_t out[4];
  ASSERT_EQ(4u, reader->ReadSamples(4, out));
  EXPECT_EQ(16384, out[0]);
  EXPECT_EQ(-16384, out[1]);
  EXPECT_EQ(32767, out[2]);   // saturated
  EXPECT_EQ(-32768, out[3]);  // saturated
  std::remove(path.c_str());
}

TEST(WavFileTest, DataSizeBeyondFileIsCutToWholeFrames) {
  // Claims 1000 bytes but holds 7: three whole stereo frames would need 12,
  // so only one frame (4 bytes) is readable.
  const std::string path = TempPath("short");
  WriteBytes(path, MakeFile(1, 2, 8000, 16, {1, 0, 2, 0, 3, 0, 4}, false, 1000));
  auto reader = WavReader::Open(path);
  ASSERT_NE(nullptr, reader);
  EXPECT_EQ(2u, reader->num_samples());
  int16_t out[8];
  EXPECT_EQ(2u, reader->ReadSamples(8, out));
  EXPECT_EQ(1, out[0]);
  EXPECT_EQ(2, out[1]);
  std::remove(path.c_str());
}

struct BadHeaderCase {
  const char* name;
  std::vector<uint8_t> bytes;
  const char* want_error;
};

TEST(WavFileTest, MalformedHeadersAreRefusedWithReason) {
  std::vector<uint8_t> no_wave = MakeFile(1, 1, 8000, 16, {0, 0}, false, 2);
  std::memcpy(&no_wave[8], "AVI ", 4);
  std::vector<uint8_t> truncated_fmt = MakeFile(1, 1, 8000, 16, {}, false, 0);
  truncated_fmt.resize(24);
  std::vector<uint8_t> no_data = MakeFile(1, 1, 8000, 16, {}, false, 0);
  no_data.resize(36);
  std::vector<uint8_t> huge_chunk = MakeFile(1, 1, 8000, 16, {}, true, 0);
  huge_chunk[40] = 0xff;  // LIST size now far past the end
  huge_chunk[41] = 0xff;
  huge_chunk[42] = 0xff;
  const BadHeaderCase cases[] = {
      {"empty", {}, "too short"},
      {"no_wave", no_wave, "not a RIFF/WAVE"},
      {"mulaw", MakeFile(7, 1, 8000, 8, {0}, false, 1), "unsupported sample format"},
      {"pcm24", MakeFile(1, 1, 8000, 24, {0, 0, 0}, false, 3), "unsupported sample format"},
      {"zero_channels", MakeFile(1, 0, 8000, 16, {}, false, 0), "channel count"},
      {"zero_rate", MakeFile(1, 1, 0, 16, {}, false, 0), "sample rate"},
      {"truncated_fmt", truncated_fmt, "fmt chunk truncated"},
      {"no_data", no_data, "no data chunk"},
      {"huge_chunk", huge_chunk, "runs past"},
  };
  for (const auto& c : cases) {
    const std::string path = TempPath(c.name);
    WriteBytes(path, c.bytes);
    std::string error;
    EXPECT_EQ(nullptr, WavReader::Open(path, &error)) << c.name;
    EXPECT_NE(std::string::npos, error.find(c.want_error)) << c.name << ": " << error;
    std::remove(path.c_str());
  }
}

TEST(WavFileTest, MissingFileAndBadWriterFormatAreErrors) {
  std::string error;
  EXPECT_EQ(nullptr, WavReader::Open("/nonexistent/dir/x.wav", &error));
  EXPECT_NE(std::string::npos, error.find("cannot open"));
  EXPECT_EQ(nullptr, WavWriter::Open(TempPath("bad"), 0, 1, &error));
  EXPECT_EQ(nullptr, WavWriter::Open(TempPath("bad"), 8000, 0, &error));
}

}  // namespace
}  // namespace webrtc
