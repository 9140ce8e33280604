#include "support/child_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zelk {
namespace test {
namespace {

constexpr int kWaitMs = 10000;
constexpr char kSh[] = "/bin/sh";
constexpr char kPython[] = "/usr/bin/python3";

TEST(ChildProcessTest, LinesGoBothWays) {
  ChildProcess child;
  ASSERT_TRUE(child.Start({"/bin/cat"})) << child.error();
  EXPECT_TRUE(child.running());
  const std::vector<std::string> lines = {"one", "", std::string(100000, 'x'), "{\"a\": 1}"};
  for (const std::string& line : lines) {
    ASSERT_TRUE(child.WriteLine(line));
    std::string got;
    ASSERT_TRUE(child.ReadLine(&got, kWaitMs));
    EXPECT_EQ(got, line);
  }
  // cat ends when its stdin closes: a clean exit, no signal needed.
  EXPECT_TRUE(child.Stop());
  EXPECT_FALSE(child.running());
  ASSERT_TRUE(WIFEXITED(child.wait_status()));
  EXPECT_EQ(WEXITSTATUS(child.wait_status()), 0);
  EXPECT_TRUE(child.Stop());  // again: nothing left to do
}

TEST(ChildProcessTest, ReadResults) {
  struct Case {
    const char* name;
    const char* script;
    size_t max_line;
    std::vector<std::string> lines;  // read before the final result
    ChildProcess::ReadResult last;
  };
  const Case cases[] = {
      {"closed after its lines", "printf 'a\\nb\\n'", 0, {"a", "b"}, ChildProcess::ReadResult::kClosed},
      {"a partial last line is not a line", "printf 'a\\nrest'", 0, {"a"},
       ChildProcess::ReadResult::kClosed},
      {"silent child times out", "read x", 0, {}, ChildProcess::ReadResult::kTimeout},
      {"over-long line", "printf '0123456789abcdef\\n'", 8, {}, ChildProcess::ReadResult::kTooLong},
      {"over-long without end", "printf '0123456789abcdef'; read x", 8, {},
       ChildProcess::ReadResult::kTooLong},
      {"line at the limit", "printf '01234567\\n'", 8, {"01234567"},
       ChildProcess::ReadResult::kClosed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChildProcess child;
    if (c.max_line > 0)
      child.set_max_line(c.max_line);
    ASSERT_TRUE(child.Start({kSh, "-c", c.script})) << child.error();
    for (const std::string& want : c.lines) {
      std::string got;
      ASSERT_EQ(child.Read(&got, kWaitMs), ChildProcess::ReadResult::kLine);
      EXPECT_EQ(got, want);
    }
    std::string got = "untouched";
    const int wait = c.last == ChildProcess::ReadResult::kTimeout ? 50 : kWaitMs;
    EXPECT_EQ(child.Read(&got, wait), c.last);
    EXPECT_EQ(got, "untouched");
    // The same answer again: nothing is lost or half taken.
    EXPECT_EQ(child.Read(&got, 0), c.last);
  }
}

TEST(ChildProcessTest, BadStartsAreReported) {
  ChildProcess child;
  EXPECT_FALSE(child.Start({}));
  EXPECT_FALSE(child.error().empty());
  EXPECT_FALSE(child.Start({"/nonexistent/program"}));
  EXPECT_NE(child.error().find("exec /nonexistent/program"), std::string::npos) << child.error();
  EXPECT_FALSE(child.running());

  ASSERT_TRUE(child.Start({"/bin/cat"})) << child.error();
  EXPECT_FALSE(child.Start({"/bin/cat"}));
  EXPECT_EQ(child.error(), "already started");
  EXPECT_TRUE(child.Stop());
}

TEST(ChildProcessTest, WritingToAGoneChildFailsWithoutSigpipe) {
  ChildProcess child;
  ASSERT_TRUE(child.Start({"/bin/true"})) << child.error();
  std::string line;
  ASSERT_EQ(child.Read(&line, kWaitMs), ChildProcess::ReadResult::kClosed);
  // SIGPIPE's default action would end this test program here.
  bool failed = false;
  for (int i = 0; i < 10 && !failed; ++i)
    failed = !child.WriteLine(std::string(70000, 'y'));
  EXPECT_TRUE(failed);
  EXPECT_FALSE(child.WriteLine("more"));
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

TEST(ChildProcessTest, OnlyThePipesReachTheChild) {
  int leaky[2];
  ASSERT_EQ(pipe(leaky), 0);  // no O_CLOEXEC, as a careless socket would be
  const std::string script = "for fd in " + std::to_string(leaky[0]) + " " +
                             std::to_string(leaky[1]) +
                             "; do if [ -e /proc/self/fd/$fd ]; then echo open; "
                             "else echo closed; fi; done";
  ChildProcess child;
  ASSERT_TRUE(child.Start({kSh, "-c", script})) << child.error();
  for (int i = 0; i < 2; ++i) {
    std::string line;
    ASSERT_TRUE(child.ReadLine(&line, kWaitMs));
    EXPECT_EQ(line, "closed");
  }
  child.Stop();
  close(leaky[0]);
  close(leaky[1]);
}

TEST(ChildProcessTest, StopEscalates) {
  struct Case {
    const char* name;
    std::vector<std::string> argv;
    int signal;
  };
  const Case cases[] = {
      // Deaf to its stdin closing: SIGTERM ends it.
      {"term", {kSh, "-c", "echo ready; exec sleep 60"}, SIGTERM},
      // Deaf to SIGTERM too: SIGKILL ends it.
      {"kill",
       {kPython, "-c",
        "import signal, time\n"
        "signal.signal(signal.SIGTERM, signal.SIG_IGN)\n"
        "print('ready', flush=True)\n"
        "time.sleep(60)\n"},
       SIGKILL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChildProcess child;
    ASSERT_TRUE(child.Start(c.argv)) << child.error();
    std::string line;
    ASSERT_TRUE(child.ReadLine(&line, kWaitMs));
    EXPECT_EQ(line, "ready");
    EXPECT_FALSE(child.Stop(100));
    EXPECT_FALSE(child.running());
    ASSERT_TRUE(WIFSIGNALED(child.wait_status()));
    EXPECT_EQ(WTERMSIG(child.wait_status()), c.signal);
  }
}

}  // namespace
}  // namespace test
}  // namespace zelk
