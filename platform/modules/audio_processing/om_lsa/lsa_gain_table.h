#ifndef MODULES_AUDIO_PROCESSING_OM_LSA_LSA_GAIN_TABLE_H_
#define MODULES_AUDIO_PROCESSING_OM_LSA_LSA_GAIN_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace webrtc {
namespace lsa {

// The gain-table file: little-endian int32 gains in Q14, 100 rows (speech
// presence probability (r + 1) / 100) of 7000 columns (LSA gain c / 100).
constexpr size_t kGainRows = 100;
constexpr size_t kGainColumns = 7000;
constexpr size_t kGainTableValues = kGainRows * kGainColumns;

constexpr int kGainFileOpenError = -49;
// The file opened but holds fewer than kGainTableValues values.
constexpr int kGainFileTooShort = -59;

// Reads the first kGainTableValues values of the file at `path` into
// `table`. Returns 0, kGainFileOpenError (after printing the historical
// notice to standard output) or kGainFileTooShort; `table` is left empty on
// failure. Values past the table are ignored.
int LoadGainTable(const std::string& path, std::vector<int32_t>* table);

// The table index for speech presence probability `p_q14` and LSA gain
// `gh1_q14`: row max(p * 100 >> 14, 1) - 1 (row r holds probability
// (r + 1) / 100), column min(gh1 * 100 >> 14, 6999), each kept inside the
// table.
size_t GainTableIndex(int32_t p_q14, int32_t gh1_q14);

}  // namespace lsa
}  // namespace webrtc

#endif  // MODULES_AUDIO_PROCESSING_OM_LSA_LSA_GAIN_TABLE_H_
