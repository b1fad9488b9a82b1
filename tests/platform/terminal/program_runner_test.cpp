/*
 * Runs real shell commands through the silent runner and checks that their output stays off the
 * test's own stdout and stderr, that their ending arrives as a status, and that a program that
 * can't be found gives false and a message.
 */
#include "platform/terminal/program_runner.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(HostProgramRunner, ASilentRunPrintsNothingReadsNothingAndGivesTheStatus) {
  struct Case {
    const char* what;
    const char* script;
    int status;
  };
  // SIGTERM is 15, so the killed shell gives 143. The last script reaches its exit 4 only if read
  // meets the end of input.
  const Case cases[] = {
      {"its exit status", "echo out; echo err >&2; exit 3", 3},
      {"a signal as a shell reports it", "echo out; kill -TERM $$", 128 + 15},
      {"no input to wait for", "read line || exit 4", 4},
  };
  HostProgramRunner runner;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int status = -1;
    std::string message;
    bool ran = runner.RunSilently({"sh", "-c", c.script}, status, message);
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(ran) << message;
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
  }
  int status = 0;
  std::string message;
  EXPECT_FALSE(runner.RunSilently({"kv-no-such-program"}, status, message));
  EXPECT_EQ(message, "kv-no-such-program: not found");
}

}  // namespace
}  // namespace kv
