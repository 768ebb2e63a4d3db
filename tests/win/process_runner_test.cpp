// Starting the whisper.cpp stand-in (a console program with a narrow main()) the way the
// on-device engine starts whisper.cpp.
// Under Wine a console program's console is the terminal's, never a window: that
// CREATE_NO_WINDOW keeps a console window from opening over the user's application only
// Windows shows.
#include <windows.h>

#include <future>
#include <stop_token>

#include <gtest/gtest.h>

#include "offline/child_path.h"
#include "offline/process_runner.h"
#include "win_test_support.h"

namespace wisp {
namespace {

namespace fs = std::filesystem;

// Runs the helper program as whisper.cpp is run: a model path after -m, which here is the helper's
// script.
class RunProcess : public testing::Test {
 protected:
  Result<ProcessOutput> run(std::initializer_list<std::string> script) {
    const fs::path file = test::write_script(folder / L"model.bin", script);
    // path_for_child may hand over a short name instead of the long path, so a narrow main() can
    // open it.
    return run_process(test::child_program(), {"-m", path_for_child(file)});
  }

  test::TempFolder folder;
};

TEST_F(RunProcess, CapturesBothStreamsAndTheExitCode) {
  const Result<ProcessOutput> output =
      run({"out the transcript", "err whisper_init: loading", "out second line", "exit 3"});
  ASSERT_TRUE(output.ok()) << output.error();
  EXPECT_EQ(output->exit_code, 3);
  // Each stream is captured separately, with lines ending in CRLF as the helper wrote them.
  EXPECT_EQ(output->standard_output, "the transcript\r\nsecond line\r\n");
  EXPECT_EQ(output->standard_error, "whisper_init: loading\r\n");
}

TEST_F(RunProcess, BothStreamsFilledBeyondThePipesNeverStallTheRun) {
  // 4u << 20 is 4 MiB per stream, far beyond a pipe's buffer. Reading only one stream at a time
  // would leave the child blocked writing the other.
  const std::size_t bytes = 4u << 20;
  const Result<ProcessOutput> output = run({"flood " + std::to_string(bytes)});
  ASSERT_TRUE(output.ok()) << output.error();
  EXPECT_EQ(output->standard_error.size(), bytes);
  EXPECT_EQ(output->standard_output.size(), bytes);
}

TEST_F(RunProcess, ArgumentsArriveAsGivenQuotesSpacesAndBackslashesIncluded) {
  const fs::path record = folder / L"arguments.txt";
  const fs::path script =
      test::write_script(folder / L"model.bin", {"record-args " + path_to_utf8(record)});
  // An empty argument, embedded quotes, a trailing backslash, and backslashes before a quote are
  // the cases where Windows command-line quoting must escape. The helper records each argument on
  // its own line.
  const std::vector<std::string> arguments = {
      "-m",         path_for_child(script), "",         "two words",
      "say \"hi\"", "C:\\ends with\\",      "a\\\\\"b", "-nt"};
  const Result<ProcessOutput> output = run_process(test::child_program(), arguments);
  ASSERT_TRUE(output.ok()) << output.error();
  std::string expected;
  for (const std::string& argument : arguments) expected += argument + "\n";
  EXPECT_EQ(test::read_file(record), expected);
}

TEST_F(RunProcess, ACrashingProgramEndsWithItsCrashCode) {
  const Result<ProcessOutput> output = run({"out before", "crash"});
  ASSERT_TRUE(output.ok()) << output.error();
  // A crash ends with an NTSTATUS code whose top bit is set, so as a signed exit code it is
  // negative. Output written before the crash is still captured.
  EXPECT_LT(output->exit_code, 0);
  EXPECT_EQ(output->standard_output, "before\r\n");
}

TEST_F(RunProcess, AHungProgramIsEndedWhenItsTimeIsUp) {
  const fs::path pid_file = folder / L"pid.txt";
  const fs::path script = test::write_script(
      folder / L"model.bin", {"out partial", "pid " + path_to_utf8(pid_file), "sleep 3600"});
  std::stop_source stop;
  // The run is on another thread, so the test can stop it through the token while the run waits on
  // the hung child.
  auto running = std::async(std::launch::async, [&, token = stop.get_token()] {
    return run_process(test::child_program(), {"-m", path_for_child(script)}, token);
  });
  // The helper writes its pid before it sleeps.
  ASSERT_TRUE(test::eventually([&] { return test::read_file(pid_file).has_value(); }));
  const DWORD pid = std::stoul(*test::read_file(pid_file));
  // Opened before stopping, so the handle still refers to this process after it ends and can show
  // it signalled.
  const HANDLE child = OpenProcess(SYNCHRONIZE, FALSE, pid);
  ASSERT_NE(child, nullptr);

  // The caller's time limit is up.
  stop.request_stop();
  const Result<ProcessOutput> output = running.get();
  ASSERT_FALSE(output.ok());
  EXPECT_EQ(output.error(), kProcessStopped);
  // A zero timeout means the process must already have ended by the time run_process returned.
  EXPECT_EQ(WaitForSingleObject(child, 0), WAIT_OBJECT_0) << "the program still runs";
  CloseHandle(child);
}

TEST_F(RunProcess, AMissingProgramFailsWithTheSystemsReason) {
  const Result<ProcessOutput> output = run_process(folder / L"whisper-cli.exe", {});
  ASSERT_FALSE(output.ok());
  EXPECT_FALSE(output.error().empty());
  // The message must be the system's own reason, so this text must not appear.
  EXPECT_EQ(output.error().find("system error"), std::string::npos) << output.error();
}

TEST(PathForChild, ANarrowMainProgramReadsFilesUnderAFolderOutsideTheAnsiCodePage) {
  // A folder name the ANSI code page cannot hold, under the temporary folder.
  test::TempFolder folder(L"Дмитрий 用户");
  const fs::path script =
      test::write_script(folder / L"ggml-base.bin", {"out read through the short name"});
  // The plain path reaches the program garbled: that is what the short name avoids.
  ASSERT_FALSE(test::fits_ansi_code_page(script.native()));
  const Result<ProcessOutput> garbled =
      run_process(test::child_program(), {"-m", path_to_utf8(script)});
  ASSERT_TRUE(garbled.ok()) << garbled.error();
  // The UTF-8 path reaches the narrow main() garbled, so the helper cannot open it and ends with
  // this code instead of running the script.
  EXPECT_EQ(garbled->exit_code, 66) << "the program opened the file under its garbled name";

  // The same file through path_for_child opens, and the script's command runs.
  const Result<ProcessOutput> output =
      run_process(test::child_program(), {"-m", path_for_child(script)});
  ASSERT_TRUE(output.ok()) << output.error();
  EXPECT_EQ(output->exit_code, 0);
  EXPECT_EQ(output->standard_output, "read through the short name\r\n");
}

TEST(PathForChild, PathsTheCodePageHoldsAreGivenAsTheyAre) {
  // Outside the profile, whose name the code page lacks.
  test::TempFolder folder(L"plain folder", L"C:\\");
  const fs::path file = folder / L"model file.bin";
  test::write_file(file, "x");
  // A path that fits the code page is passed unchanged as UTF-8.
  EXPECT_EQ(path_for_child(file), path_to_utf8(file));
}

}  // namespace
}  // namespace wisp
