#ifndef MODULES_AUDIO_DEVICE_AUDIO_DEVICE_REPORT_H_
#define MODULES_AUDIO_DEVICE_AUDIO_DEVICE_REPORT_H_

#include "rtc_base/logging.h"

// A reported line of the audio device (module ADM, type WEBRTC): always
// built, so it reaches the report sinks whatever the log level.
#define ADM_REPORT(sev)         \
  ::rtc::LogMessageVoidify() &  \
      ::rtc::LogMessage(__FILE__, __LINE__, ::rtc::sev, ::rtc::kLogModuleAdm, \
                        ::rtc::kLogTypeWebrtc, true)                          \
          .stream()

#endif  // MODULES_AUDIO_DEVICE_AUDIO_DEVICE_REPORT_H_
