#ifndef PC_TEST_CHILD_PROCESS_H_
#define PC_TEST_CHILD_PROCESS_H_

#include <sys/types.h>

#include <string>
#include <vector>

namespace webrtc {
namespace test {

// A child program with its stdin and stdout on pipes, read line by line.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();

  bool Start(const std::vector<std::string>& argv);
  bool WriteLine(const std::string& line);
  // A line without its '\n', waiting at most `timeout_ms` (real time);
  // false on timeout or end of output.
  bool ReadLine(std::string* line, int timeout_ms);
  // Closes stdin (the child's cue to finish) and waits a bounded time.
  void Finish();

 private:
  pid_t pid_ = -1;
  int in_fd_ = -1;
  int out_fd_ = -1;
  std::string buffer_;
};

}  // namespace test
}  // namespace webrtc

#endif  // PC_TEST_CHILD_PROCESS_H_
