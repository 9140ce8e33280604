// Beside this file, so that it is found also when built through the old name in
// platform/pc/test.
#include "support/child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace zelk {
namespace test {

namespace {

constexpr int kReapPollMs = 10;

using Clock = std::chrono::steady_clock;

void CloseFd(int* fd) {
  if (*fd >= 0)
    close(*fd);
  *fd = -1;
}

// Keeps a pipe end off 0, 1 and 2, where the child's dup2 calls would overwrite it (the
// test may have closed its own stdin).
bool MoveAboveStdio(int* fd) {
  if (*fd > STDERR_FILENO)
    return true;
  int moved = fcntl(*fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (moved < 0)
    return false;
  close(*fd);
  *fd = moved;
  return true;
}

bool MakePipe(int fds[2]) {
  if (pipe2(fds, O_CLOEXEC) != 0)
    return false;
  if (MoveAboveStdio(&fds[0]) && MoveAboveStdio(&fds[1]))
    return true;
  close(fds[0]);
  close(fds[1]);
  return false;
}

void CloseFrom(int first, int last) {
  if (first > last)
    return;
#ifdef SYS_close_range
  if (syscall(SYS_close_range, static_cast<unsigned>(first), static_cast<unsigned>(last), 0u) ==
      0)
    return;
#endif
  long max_fd = sysconf(_SC_OPEN_MAX);
  long end = max_fd > 0 ? max_fd - 1 : 1023;
  if (last < end)
    end = last;
  for (long fd = first; fd <= end; ++fd)
    close(static_cast<int>(fd));
}

// In the child, between fork and exec: only async-signal-safe calls, no allocation.
[[noreturn]] void ExecChild(int stdin_fd, int stdout_fd, int error_fd, char* const argv[]) {
  // The test may ignore or block signals; the program should start as from a shell.
  signal(SIGPIPE, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (dup2(stdin_fd, STDIN_FILENO) < 0 || dup2(stdout_fd, STDOUT_FILENO) < 0) {
    int err = errno;
    (void)!write(error_fd, &err, sizeof(err));
    _exit(127);
  }
  // Sockets of the test must not live on in the child, or closing them would not be seen
  // by their peers. The error pipe stays until exec closes it (O_CLOEXEC).
  CloseFrom(STDERR_FILENO + 1, error_fd - 1);
  CloseFrom(error_fd + 1, ~0u >> 1);
  execv(argv[0], argv);
  int err = errno;
  (void)!write(error_fd, &err, sizeof(err));
  _exit(127);
}

}  // namespace

ChildProcess::~ChildProcess() {
  Stop();
}

bool ChildProcess::Start(const std::vector<std::string>& argv) {
  if (running()) {
    error_ = "already started";
    return false;
  }
  if (argv.empty() || argv[0].empty()) {
    error_ = "no program";
    return false;
  }
  error_.clear();
  buffer_.clear();
  wait_status_ = -1;
  // argv is built before fork: the child may not allocate.
  std::vector<std::string> args = argv;
  std::vector<char*> child_argv;
  for (std::string& arg : args)
    child_argv.push_back(&arg[0]);
  child_argv.push_back(nullptr);

  int in_pipe[2];
  int out_pipe[2];
  int err_pipe[2];
  if (!MakePipe(in_pipe)) {
    error_ = std::string("pipe: ") + strerror(errno);
    return false;
  }
  if (!MakePipe(out_pipe)) {
    error_ = std::string("pipe: ") + strerror(errno);
    close(in_pipe[0]);
    close(in_pipe[1]);
    return false;
  }
  if (!MakePipe(err_pipe)) {
    error_ = std::string("pipe: ") + strerror(errno);
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1]})
      close(fd);
    return false;
  }
  pid_t pid = fork();
  if (pid == 0)
    ExecChild(in_pipe[0], out_pipe[1], err_pipe[1], child_argv.data());
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (pid < 0) {
    error_ = std::string("fork: ") + strerror(errno);
    close(in_pipe[1]);
    close(out_pipe[0]);
    close(err_pipe[0]);
    return false;
  }
  pid_ = pid;
  stdin_fd_ = in_pipe[1];
  stdout_fd_ = out_pipe[0];

  // The error pipe closes on a successful exec; before that the child reports errno.
  int child_errno = 0;
  ssize_t got;
  do {
    got = read(err_pipe[0], &child_errno, sizeof(child_errno));
  } while (got < 0 && errno == EINTR);
  close(err_pipe[0]);
  if (got > 0) {
    std::string why = "exec " + argv[0] + ": " +
                      (got == sizeof(child_errno) ? strerror(child_errno) : "failed");
    Stop();
    error_ = why;
    return false;
  }
  return true;
}

bool ChildProcess::WriteLine(const std::string& line) {
  if (stdin_fd_ < 0)
    return false;
  const std::string data = line + "\n";
  // A child that has gone would raise SIGPIPE and end the whole test: hold it back for this
  // thread and take it if it came from us.
  sigset_t pipe_set;
  sigset_t old_set;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old_set);
  sigset_t pending;
  sigpending(&pending);
  const bool was_pending = sigismember(&pending, SIGPIPE) == 1;

  bool ok = true;
  size_t off = 0;
  while (off < data.size()) {
    ssize_t n = write(stdin_fd_, data.data() + off, data.size() - off);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      if (n < 0 && errno == EPIPE && !was_pending) {
        const timespec zero = {0, 0};
        while (sigtimedwait(&pipe_set, nullptr, &zero) < 0 && errno == EINTR) {
        }
      }
      ok = false;
      break;
    }
    off += static_cast<size_t>(n);
  }
  pthread_sigmask(SIG_SETMASK, &old_set, nullptr);
  if (!ok) {
    error_ = "the child's stdin is closed";
    CloseStdin();
  }
  return ok;
}

ChildProcess::ReadResult ChildProcess::Read(std::string* line, int timeout_ms) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (true) {
    const size_t nl = buffer_.find('\n');
    if (nl != std::string::npos && nl <= max_line_) {
      line->assign(buffer_, 0, nl);
      buffer_.erase(0, nl + 1);
      return ReadResult::kLine;
    }
    if ((nl == std::string::npos ? buffer_.size() : nl) > max_line_) {
      error_ = "line longer than " + std::to_string(max_line_) + " bytes";
      return ReadResult::kTooLong;
    }
    if (stdout_fd_ < 0)
      return ReadResult::kClosed;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0)
      return ReadResult::kTimeout;
    pollfd p = {stdout_fd_, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready <= 0)
      continue;  // EINTR or time-out: the deadline check above decides
    char buf[65536];
    const ssize_t n = read(stdout_fd_, buf, sizeof(buf));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      CloseFd(&stdout_fd_);
      continue;
    }
    buffer_.append(buf, static_cast<size_t>(n));
  }
}

void ChildProcess::CloseStdin() {
  CloseFd(&stdin_fd_);
}

bool ChildProcess::WaitExit(int timeout_ms) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (true) {
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      wait_status_ = status;
      return true;
    }
    if (r < 0 && errno == ECHILD)
      return true;
    if (Clock::now() >= deadline)
      return false;
    if (r < 0 && errno == EINTR)
      continue;
    std::this_thread::sleep_for(std::chrono::milliseconds(kReapPollMs));
  }
}

bool ChildProcess::Stop(int timeout_ms) {
  bool by_itself = true;
  CloseStdin();
  if (pid_ > 0) {
    if (!WaitExit(timeout_ms)) {
      by_itself = false;
      kill(pid_, SIGTERM);
      if (!WaitExit(timeout_ms)) {
        kill(pid_, SIGKILL);
        int status = 0;
        pid_t r;
        while ((r = waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
        }
        if (r == pid_)
          wait_status_ = status;
      }
    }
    pid_ = -1;
  }
  CloseFd(&stdout_fd_);
  return by_itself;
}

}  // namespace test
}  // namespace zelk
