// `wisp-cli listen` on a private Xvfb: the real listener, its messages and statuses printed
// line by line, and its three ways to end.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/temp_folder.h"
#include "x11_test_desktop.h"

#include <X11/keysym.h>

namespace wisp {
namespace {

using testing::ElementsAre;

constexpr const char* kRunning = R"(listener-status {"running":true,"error":null})";
constexpr const char* kStopped = R"(listener-status {"running":false,"error":null})";

// wisp-cli listen in a child process with its standard input and output on pipes, and the
// configuration folder in a fresh temporary folder.
class ListenProcess {
 public:
  explicit ListenProcess(std::vector<std::string> args, const char* display = nullptr) {
    int input[2], output[2];
    if (::pipe(input) != 0 || ::pipe(output) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(input[0], STDIN_FILENO);
      ::dup2(output[1], STDOUT_FILENO);
      ::close(input[1]);
      ::close(output[0]);
      ::setenv("MURMURA_CONFIG_DIR", config_.path().c_str(), 1);
      if (display != nullptr) ::setenv("DISPLAY", display, 1);
      std::vector<char*> argv = {const_cast<char*>(WISP_CLI_PATH_FOR_TESTS),
                                 const_cast<char*>("listen")};
      for (auto& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(input[0]);
    ::close(output[1]);
    stdin_ = input[1];
    stdout_ = output[0];
  }

  ~ListenProcess() {
    close_input();
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(stdout_);
  }

  // The next printed line; empty after the deadline or at the end of output.
  std::string next_line() {
    const auto deadline = std::chrono::steady_clock::now() + test::kPatience;
    for (;;) {
      if (const auto end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return {};
      pollfd fd{stdout_, POLLIN, 0};
      if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[256];
      const ssize_t got = ::read(stdout_, chunk, sizeof chunk);
      if (got <= 0) return {};
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }

  std::vector<std::string> next_lines(std::size_t count) {
    std::vector<std::string> lines;
    while (lines.size() < count) lines.push_back(next_line());
    return lines;
  }

  void close_input() {
    if (stdin_ >= 0) ::close(stdin_);
    stdin_ = -1;
  }
  void signal(int number) { ::kill(pid_, number); }

  // The exit code, waiting for it.
  int exit_code() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  test::TempFolder config_;
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
  std::string buffer_;
};

TEST(ListenCommand, PrintsMessagesAndStatusesUntilStandardInputCloses) {
  test::TestDesktop desktop;
  ListenProcess listen({"--paste-hotkey", R"({"ctrl":true,"alt":false,"shift":false,"win":true,"key":"b"})"});
  ASSERT_EQ(listen.next_line(), kRunning);
  for (KeySym key : {XK_Control_L, XK_Super_L}) desktop.press(key);
  EXPECT_EQ(listen.next_line(), "Down");
  desktop.press(XK_b);
  EXPECT_THAT(listen.next_lines(2), ElementsAre("Up", "PasteAgain"));
  // Leaving the paste chord sends nothing: the next lines are the dictation chord's next press.
  for (KeySym key : {XK_b, XK_Super_L, XK_Control_L}) desktop.release(key);
  for (KeySym key : {XK_Control_L, XK_Super_L}) desktop.press(key);
  for (KeySym key : {XK_Super_L, XK_Control_L}) desktop.release(key);
  EXPECT_THAT(listen.next_lines(2), ElementsAre("Down", "Up"));
  listen.close_input();
  EXPECT_EQ(listen.next_line(), kStopped);
  EXPECT_EQ(listen.exit_code(), 0);
}

TEST(ListenCommand, EndsOnSigterm) {
  ListenProcess listen({});
  ASSERT_EQ(listen.next_line(), kRunning);
  listen.signal(SIGTERM);
  EXPECT_EQ(listen.next_line(), kStopped);
  EXPECT_EQ(listen.exit_code(), 0);
}

TEST(ListenCommand, AListenerThatCannotStartIsPrintedAndFails) {
  ListenProcess listen({}, ":65000");
  EXPECT_EQ(listen.next_line(),
            R"(listener-status {"running":false,"error":"no X11 display: cannot open :65000"})");
  EXPECT_EQ(listen.exit_code(), 1);
}

TEST(ListenCommand, AnInvalidHotkeyIsRefused) {
  ListenProcess listen({"--hotkey", R"({"ctrl":false,"alt":false,"shift":false,"win":true,"key":null})"});
  EXPECT_EQ(listen.exit_code(), 1);
}

}  // namespace
}  // namespace wisp
