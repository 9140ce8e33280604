#include "modules/audio_processing/om_lsa/lsa_gain_table.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "rtc_base/logging.h"

namespace webrtc {
namespace lsa {

namespace {
struct FileCloser {
  void operator()(FILE* file) const { fclose(file); }
};
}  // namespace

int LoadGainTable(const std::string& path, std::vector<int32_t>* table) {
  table->clear();
  std::unique_ptr<FILE, FileCloser> file(fopen(path.c_str(), "rb"));
  if (!file) {
    // Tools that watch the capture process look for this exact text.
    fputs("open out file err4! ", stdout);
    fflush(stdout);
    RTC_LOG(LS_ERROR) << "gain table cannot be opened: " << path;
    return kGainFileOpenError;
  }
  std::vector<uint8_t> bytes(kGainTableValues * 4);
  const size_t got = fread(bytes.data(), 1, bytes.size(), file.get());
  if (got < bytes.size()) {
    RTC_LOG(LS_ERROR) << "gain table " << path << " holds " << got / 4 << " values, needs "
                      << kGainTableValues;
    return kGainFileTooShort;
  }
  table->resize(kGainTableValues);
  for (size_t i = 0; i < kGainTableValues; ++i) {
    const uint8_t* b = &bytes[i * 4];
    const uint32_t value = uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) |
                           (uint32_t{b[3]} << 24);
    (*table)[i] = static_cast<int32_t>(value);
  }
  return 0;
}

size_t GainTableIndex(int32_t p_q14, int32_t gh1_q14) {
  const int64_t row = std::max<int64_t>((int64_t{p_q14} * 100) >> 14, 1) - 1;
  const int64_t column =
      std::min<int64_t>((int64_t{gh1_q14} * 100) >> 14, static_cast<int64_t>(kGainColumns) - 1);
  return static_cast<size_t>(std::min<int64_t>(std::max<int64_t>(row, 0), kGainRows - 1)) *
             kGainColumns +
         static_cast<size_t>(std::max<int64_t>(column, 0));
}

}  // namespace lsa
}  // namespace webrtc
