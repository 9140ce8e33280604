#ifndef MODULES_RTP_RTCP_SOURCE_NTP_TIME_H_
#define MODULES_RTP_RTCP_SOURCE_NTP_TIME_H_

#include <cstdint>

namespace webrtc {

// A 64-bit NTP timestamp: seconds since 1900 and a 32-bit fraction.
class NtpTime {
 public:
  static constexpr uint64_t kFractionsPerSecond = 0x100000000ull;
  // Seconds from the NTP epoch (1900) to the Unix epoch (1970).
  static constexpr int64_t kNtpJan1970Seconds = 2208988800;

  constexpr NtpTime() = default;
  constexpr NtpTime(uint32_t seconds, uint32_t fractions)
      : value_(static_cast<uint64_t>(seconds) << 32 | fractions) {}
  constexpr explicit NtpTime(uint64_t value) : value_(value) {}

  // From milliseconds of Unix time.
  static NtpTime FromUnixMs(int64_t unix_ms);
  // Now, by the wall clock (rtc::TimeUTCMicros, fake in tests).
  static NtpTime Now();

  bool Valid() const { return value_ != 0; }
  uint32_t seconds() const { return static_cast<uint32_t>(value_ >> 32); }
  uint32_t fractions() const { return static_cast<uint32_t>(value_); }
  uint64_t value() const { return value_; }
  int64_t ToUnixMs() const;

  // The middle 32 bits (16.16 seconds), as LSR and DLSR carry time.
  uint32_t Compact() const { return static_cast<uint32_t>(value_ >> 16); }

  bool operator==(const NtpTime& o) const { return value_ == o.value_; }

 private:
  uint64_t value_ = 0;
};

// 16.16 seconds to milliseconds, rounded; negative input stays negative.
int64_t CompactNtpIntervalToMs(int32_t compact_ntp_interval);

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_NTP_TIME_H_
