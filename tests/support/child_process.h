#ifndef TESTS_SUPPORT_CHILD_PROCESS_H_
#define TESTS_SUPPORT_CHILD_PROCESS_H_

#include <sys/types.h>

#include <string>
#include <vector>

namespace zelk {
namespace test {

// A helper program run by a test or a benchmark, its stdin and stdout on pipes and read
// line by line; stderr stays the test's. Only the pipes reach the child: every other
// descriptor of the test (its sockets above all) is closed there, so that closing one
// here is seen by its peer. Every wait is bounded (real time); the destructor stops the
// child and reaps it. Not thread-safe: one object, one thread.
//
//   ChildProcess child;
//   ASSERT_TRUE(child.Start({"/usr/bin/python3", "peer.py"})) << child.error();
//   child.WriteLine("{\"type\": \"offer\"}");
//   std::string line;
//   if (child.ReadLine(&line, 5000)) ...
class ChildProcess {
 public:
  static constexpr int kStopTimeoutMs = 5000;
  static constexpr size_t kDefaultMaxLine = 1 << 20;

  enum class ReadResult { kLine, kTimeout, kClosed, kTooLong };

  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Runs argv[0] (a path; no search) with `argv`. False, with the reason in error(), when
  // the program could not be started (including when exec fails in the child).
  bool Start(const std::vector<std::string>& argv);

  // Writes `line` and a '\n'. False once the child's stdin is closed or the child has
  // gone; never raises SIGPIPE.
  bool WriteLine(const std::string& line);

  // The next line without its '\n', waiting at most `timeout_ms`. A line longer than
  // max_line() is an error: the child is not speaking the protocol.
  ReadResult Read(std::string* line, int timeout_ms);
  bool ReadLine(std::string* line, int timeout_ms) {
    return Read(line, timeout_ms) == ReadResult::kLine;
  }
  void set_max_line(size_t max_line) { max_line_ = max_line; }
  size_t max_line() const { return max_line_; }

  // Closes the child's stdin: its cue to finish.
  void CloseStdin();

  // Closes stdin, waits up to `timeout_ms` for the child to exit, then sends SIGTERM and
  // waits as long again, then SIGKILL; always reaps. Safe to call more than once. True
  // when the child exited without a signal from us.
  bool Stop(int timeout_ms = kStopTimeoutMs);

  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // The waitpid() status once the child was reaped, -1 before.
  int wait_status() const { return wait_status_; }
  const std::string& error() const { return error_; }

 private:
  bool WaitExit(int timeout_ms);

  pid_t pid_ = -1;
  int stdin_fd_ = -1;   // write end of the child's stdin
  int stdout_fd_ = -1;  // read end of the child's stdout
  int wait_status_ = -1;
  size_t max_line_ = kDefaultMaxLine;
  std::string buffer_;
  std::string error_;
};

}  // namespace test
}  // namespace zelk

#endif  // TESTS_SUPPORT_CHILD_PROCESS_H_
