#ifndef MODULES_AUDIO_EFFECTER_TEST_AUDIO_TEST_FILES_H_
#define MODULES_AUDIO_EFFECTER_TEST_AUDIO_TEST_FILES_H_

#include <cstdint>
#include <string>
#include <vector>

namespace zelk {
namespace test {

// Makes `name` in a folder of this process with the ffmpeg CLI from a lavfi
// source and output options; returns its path ("" when ffmpeg failed).
std::string MakeAudioFile(const std::string& name, const std::string& lavfi,
                          const std::string& output_options);
// The samples of a file as 16-bit interleaved at `rate` and `channels`.
std::vector<int16_t> DecodeToPcm(const std::string& path, int rate, int channels);
// Frequency of the strongest tone, by zero crossings (for a clean tone).
double ToneFrequency(const int16_t* samples, size_t count, int rate, int channels);
double Rms(const int16_t* samples, size_t count);

}  // namespace test
}  // namespace zelk

#endif  // MODULES_AUDIO_EFFECTER_TEST_AUDIO_TEST_FILES_H_
