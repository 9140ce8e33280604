#include <gtest/gtest.h>

#include "rtc_base/logging.h"
#include "rtc_base/ssl_init.h"
#ifdef ZELK_ISOLATED_NETWORK
#include <cstdio>

#include "support/link_loss.h"
#endif

int main(int argc, char** argv) {
#ifdef ZELK_ISOLATED_NETWORK
  // Before anything can start a thread; the tests that need it skip on failure.
  if (!zelk::test::EnterIsolatedNetwork())
    std::fprintf(stderr, "no network namespace of its own: %s\n",
                 zelk::test::IsolatedNetworkError().c_str());
#endif
  ::testing::InitGoogleTest(&argc, argv);
  rtc::InitializeSSL();
  // Keep test output readable: only warnings and worse reach stderr.
  rtc::LogMessage::LogToDebug(rtc::LS_WARNING);
  return RUN_ALL_TESTS();
}
