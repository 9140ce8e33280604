#include <gtest/gtest.h>

#include "rtc_base/logging.h"
#include "rtc_base/ssl_init.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  rtc::InitializeSSL();
  // Keep test output readable: only warnings and worse reach stderr.
  rtc::LogMessage::LogToDebug(rtc::LS_WARNING);
  return RUN_ALL_TESTS();
}
