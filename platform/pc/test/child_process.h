#ifndef PC_TEST_CHILD_PROCESS_H_
#define PC_TEST_CHILD_PROCESS_H_

// The one child-process launcher of the tree lives in tests/support; this name stays for
// the callers not yet moved to it (include "support/child_process.h" and link
// zelk_child_process instead).
#include "../../../tests/support/child_process.h"

namespace webrtc {
namespace test {

using ChildProcess = zelk::test::ChildProcess;

}  // namespace test
}  // namespace webrtc

#endif  // PC_TEST_CHILD_PROCESS_H_
