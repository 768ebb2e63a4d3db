#include "offline/process_runner.h"

#include <future>
#include <stop_token>

#include <gtest/gtest.h>

#include "offline_test_support.h"
#include "support/eventually.h"

namespace wisp {
namespace {

using test::process_ended;
using test::wait_for_pid;

// Longer than the test program's own time limit: a run that is not ended by the stop
// fails the test by timing out instead of passing slowly.
constexpr const char* kHang = "3600";

class RunProcess : public test::OfflineTest {
 protected:
  std::future<Result<ProcessOutput>> start(const std::filesystem::path& model,
                                           std::stop_token stop) {
    return std::async(std::launch::async, [model, stop] {
      return run_process(test::kFakeWhisper, {"-m", model.string()}, stop);
    });
  }

  std::filesystem::path file(std::string_view name) const { return config_ / name; }
};

TEST_F(RunProcess, OutputBeyondTheCaptureLimitIsReadButNotKept) {
  // The program writes more than the limit to each stream and still runs to its end.
  const std::filesystem::path model =
      write_model({"flood " + std::to_string(kMaxCapturedBytes + 4096), "exit 3"});
  const Result<ProcessOutput> output = run_process(test::kFakeWhisper, {"-m", model.string()});
  ASSERT_TRUE(output.ok()) << output.error();
  EXPECT_EQ(output->exit_code, 3);
  EXPECT_EQ(output->standard_error.size(), kMaxCapturedBytes);
  EXPECT_EQ(output->standard_output.size(), kMaxCapturedBytes);
}

TEST_F(RunProcess, AStopFromAnotherThreadEndsAHungProgramAndWhatItStarted) {
  // The helper holds both output pipes too: killing the program alone would leave the
  // reads waiting for the helper's hour.
  const auto model = write_model({
      "out partial words",
      std::string("spawn-sleep ") + kHang + " " + file("helper.pid").string(),
      "pid " + file("program.pid").string(),
      std::string("sleep ") + kHang,
  });
  std::stop_source stop;
  auto run = start(model, stop.get_token());
  const pid_t program = wait_for_pid(file("program.pid"));
  const pid_t helper = wait_for_pid(file("helper.pid"));
  stop.request_stop();

  const Result<ProcessOutput> result = run.get();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), kProcessStopped);
  EXPECT_TRUE(process_ended(program));  // and reaped: no zombie left behind
  // The helper is not our child: the kill reaches it, but it may take a moment to exit.
  EXPECT_TRUE(test::eventually([&] { return process_ended(helper); }));
}

TEST_F(RunProcess, NothingStartsOnceTheStopWasRequested) {
  const auto model = write_model({"record-args " + file("args.txt").string(), "out hi"});
  std::stop_source stop;
  stop.request_stop();
  const Result<ProcessOutput> result =
      run_process(test::kFakeWhisper, {"-m", model.string()}, stop.get_token());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), kProcessStopped);
  EXPECT_FALSE(std::filesystem::exists(file("args.txt")));
}

TEST_F(RunProcess, AProgramThatEndsBeforeAnyStopKeepsItsResult) {
  const auto model = write_model({"out words", "err note", "exit 4"});
  std::stop_source stop;
  const Result<ProcessOutput> result = start(model, stop.get_token()).get();
  stop.request_stop();  // after the end: changes nothing
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->exit_code, 4);
  EXPECT_EQ(result->standard_output, "words\n");
  EXPECT_EQ(result->standard_error, "note\n");
}

}  // namespace
}  // namespace wisp
