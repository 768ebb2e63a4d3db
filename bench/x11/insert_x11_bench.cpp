// Insertion into a real window on a private X server with openbox (bench/insert_x11.sh starts
// one): the time from an insert_text call to a verified paste in the test window, and the
// typing speed for a 500-character text with Unicode, checked character for character.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/unicode_text.h"
#include "insert/insert_text.h"
#include "insert/system_insertion.h"

#include "desktop/x_windows_x11.h"

// posix_spawn below passes this process's environment on, so the test window inherits the same
// display settings.
extern char** environ;

namespace wisp {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Reads the whole file as bytes. A file that is missing or not yet written gives an empty string,
// which the readiness check treats as not ready.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Polls every 200 µs. It returns true as soon as the condition holds and false once the limit (10
// s by default) has passed.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = 10s) {
  const auto end = Clock::now() + limit;
  while (!condition()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(200us);
  }
  return true;
}

// The test window in front, ended when the benchmark is done.
class TestWindow {
 public:
  explicit TestWindow(std::vector<std::string> flags) {
    file_ = std::filesystem::temp_directory_path() /
            ("wisp-insert-bench-" + std::to_string(getpid()) + "-" + std::to_string(++count_));
    std::vector<std::string> args = {WISP_X_TEST_WINDOW, file_.string()};
    args.insert(args.end(), flags.begin(), flags.end());
    std::vector<char*> argv;
    // The argv pointers point into args, which must stay alive and unchanged until posix_spawn has
    // run.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ);
    auto display = x11::open_display();
    if (!display) return;
    ready_ = eventually([&] {
      const std::string id = read_file(file_.string() + ".ready");
      if (id.empty()) return false;
      if (x11::active_window(display->get()) == std::stoul(id)) return true;
      x11::activate_window(display->get(), std::stoul(id));
      return false;
    }, 20s);
  }
  // Terminates the window, reaps it with waitpid so no zombie is left, and deletes both files.
  ~TestWindow() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    std::filesystem::remove(file_);
    std::filesystem::remove(file_.string() + ".ready");
  }
  bool ready() const { return ready_; }
  std::string text() const { return read_file(file_); }

 private:
  // Shared by every window in the process, so windows created one after another never reuse a file
  // name.
  inline static int count_ = 0;
  std::filesystem::path file_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

void report_spread(benchmark::State& state, std::vector<double> ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

// Each iteration times one insert_text call. The outcome must exist, must not have fallen back to
// typing, and must be verified. Afterwards the window's file must equal the concatenation of all
// the trimmed texts within 10 s.
void BM_InsertToVerifiedPaste(benchmark::State& state) {
  TestWindow window({});
  if (!window.ready()) return state.SkipWithError("the test window did not become active");
  DesktopInserter inserter(&make_system_insertion_desktop);
  std::vector<double> ms;
  std::string expected;
  int number = 0;
  for (auto _ : state) {
    // The running number makes every paste distinct, so a lost or repeated paste changes the final
    // text.
    const std::string text = "paste " + std::to_string(++number) + " ";
    const auto start = Clock::now();
    const auto outcome = inserter.insert_text(text);
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (!outcome || outcome->typed || !outcome->verified) {
      return state.SkipWithError("the paste was not verified");
    }
    expected += trim(text);
  }
  if (!eventually([&] { return window.text() == expected; })) {
    return state.SkipWithError("the window does not show every paste");
  }
  report_spread(state, ms);
}
BENCHMARK(BM_InsertToVerifiedPaste)->Iterations(50)->Unit(benchmark::kMillisecond);

// About 500 characters with 19 outside the keymap (accents, ß, dashes, CJK, emoji): what one
// batch of lent keycodes holds.
std::string unicode_text() {
  // The phrase is repeated until the text holds at least 500 Unicode scalars, and then exactly the
  // first 500 are kept, not 500 bytes.
  const std::string phrase =
      "Grüße aus Köln — señor Müller aß 3 Crêpes à la française; 漢字 😀 ½ € ✓ Łódź. ";
  std::string text;
  while (count_scalars(text) < 500) text += phrase;
  return take_scalars(text, 500);
}

// Each iteration opens a fresh window with timing paused. The Clock span around type_text alone
// feeds chars_per_s, so 5 runs totalling 2.5 s give 1000. A run whose window text does not match
// within 10 s is printed to stderr and not counted as intact.
void BM_TypingSpeed(benchmark::State& state) {
  const std::string text = unicode_text();
  double seconds = 0;
  int intact = 0, runs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TestWindow window({"--ignore-paste"});
    if (!window.ready()) return state.SkipWithError("the test window did not become active");
    const auto desktop = make_system_insertion_desktop();
    state.ResumeTiming();
    const auto start = Clock::now();
    if (!desktop->type_text(text)) return state.SkipWithError("typing lost key strokes");
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    state.PauseTiming();
    ++runs;
    if (eventually([&] { return window.text() == text; })) {
      ++intact;
    } else {
      std::fprintf(stderr, "garbled:\n%s\n", window.text().c_str());
    }
    state.ResumeTiming();
  }
  state.counters["chars_per_s"] = 500.0 * runs / seconds;
  state.counters["intact_runs"] = intact;
  state.counters["runs"] = runs;
}
BENCHMARK(BM_TypingSpeed)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace wisp
