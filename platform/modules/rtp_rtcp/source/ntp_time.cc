#include "modules/rtp_rtcp/source/ntp_time.h"

#include "rtc_base/time_utils.h"

namespace webrtc {

NtpTime NtpTime::FromUnixMs(int64_t unix_ms) {
  int64_t ntp_ms = unix_ms + kNtpJan1970Seconds * 1000;
  uint64_t seconds = static_cast<uint64_t>(ntp_ms / 1000);
  uint64_t fraction = (static_cast<uint64_t>(ntp_ms % 1000) * kFractionsPerSecond + 500) / 1000;
  return NtpTime(static_cast<uint32_t>(seconds), static_cast<uint32_t>(fraction));
}

NtpTime NtpTime::Now() {
  int64_t unix_us = rtc::TimeUTCMicros();
  int64_t ntp_us = unix_us + kNtpJan1970Seconds * 1000000;
  uint64_t seconds = static_cast<uint64_t>(ntp_us / 1000000);
  uint64_t fraction =
      (static_cast<uint64_t>(ntp_us % 1000000) * kFractionsPerSecond + 500000) / 1000000;
  return NtpTime(static_cast<uint32_t>(seconds), static_cast<uint32_t>(fraction));
}

int64_t NtpTime::ToUnixMs() const {
  int64_t ms = static_cast<int64_t>(seconds()) * 1000 +
               static_cast<int64_t>((static_cast<uint64_t>(fractions()) * 1000 +
                                     kFractionsPerSecond / 2) /
                                    kFractionsPerSecond);
  return ms - kNtpJan1970Seconds * 1000;
}

int64_t CompactNtpIntervalToMs(int32_t compact_ntp_interval) {
  int64_t v = static_cast<int64_t>(compact_ntp_interval) * 1000;
  return v >= 0 ? (v + 0x8000) >> 16 : -((-v + 0x8000) >> 16);
}

}  // namespace webrtc
