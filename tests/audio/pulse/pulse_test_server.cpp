/*
 * Helpers for tests that drive the private PulseAudio server through shell commands. run_command
 * pipes a command line, with standard error folded into its output, and pactl, plug_source,
 * unplug_source, server_answers and restart_server all build on it. Microphones are pipe or null
 * sources loaded as modules, and pactl prints back the module index that unplugging needs. Speech
 * comes from espeak-ng, converted by sox and cached per text, and splice hands samples to the
 * feeder as files in the server's folder. wait_until polls a condition so tests can wait for the
 * server's asynchronous effects.
 */
#include "audio/pulse/pulse_test_server.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include "support/temp_folder.h"

namespace wisp::test {

namespace fs = std::filesystem;

// A failed popen returns exit_code -1 with empty output, and so does a command killed by a signal,
// because WIFEXITED is then false.
CommandRun run_command(const std::string& command) {
  CommandRun run;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  const int status = pclose(pipe);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

fs::path pulse_dir() {
  const char* dir = std::getenv("WISP_TEST_PULSE_DIR");
  return dir ? fs::path(dir) : fs::path();
}

std::string pactl(const std::string& args) {
  const CommandRun run = run_command("pactl " + args);
  // EXPECT, not ASSERT: a failing pactl marks the test failed but still returns its output to the
  // caller.
  EXPECT_EQ(run.exit_code, 0) << "pactl " << args << ": " << run.out;
  return run.out;
}

std::string shell_quote(const std::string& text) {
  std::string quoted = "'";
  // Each single quote becomes '\'' (close, escaped quote, reopen), so it's becomes 'it'\''s'.
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::uint32_t plug_source(const std::string& name, const std::string& description,
                          const std::string& format, int rate, int channels) {
  const fs::path fifo = pulse_dir() / (name + ".fifo");
  // The module argument parser takes a quoted value; the description inside it is quoted again.
  const std::string properties = "source_properties=\"device.description='" + description +
                                 "' device.class=sound device.bus=usb\"";
  const std::string out =
      pactl("load-module module-pipe-source source_name=" + name + " file=" + fifo.string() +
            " format=" + format + " rate=" + std::to_string(rate) +
            " channels=" + std::to_string(channels) + " " + shell_quote(properties));
  // load-module prints the new module's index; strtoul reads its leading digits, and output
  // without a number gives 0.
  return static_cast<std::uint32_t>(std::strtoul(out.c_str(), nullptr, 10));
}

std::uint32_t plug_clocked_source(const std::string& name, const std::string& description) {
  const std::string out = pactl("load-module module-null-source source_name=" + name +
                                " format=s16le rate=16000 channels=1 " +
                                shell_quote("description=\"" + description + "\""));
  return static_cast<std::uint32_t>(std::strtoul(out.c_str(), nullptr, 10));
}

void unplug_source(std::uint32_t module) { pactl("unload-module " + std::to_string(module)); }

std::vector<std::int16_t> speech_samples(const std::string& text) {
  // The cache lasts for the whole test process, so each text runs espeak-ng and sox once and later
  // calls return a copy.
  static std::map<std::string, std::vector<std::int16_t>> cache;
  if (const auto found = cache.find(text); found != cache.end()) return found->second;
  TempFolder folder;
  const fs::path wav = folder / "speech.wav";
  const fs::path raw = folder / "speech.raw";
  const CommandRun speak =
      run_command("espeak-ng -w " + shell_quote(wav.string()) + " " + shell_quote(text));
  EXPECT_EQ(speak.exit_code, 0) << speak.out;
  const CommandRun convert =
      run_command("sox " + shell_quote(wav.string()) +
                  " -r 16000 -c 1 -b 16 -e signed-integer -t raw " + shell_quote(raw.string()));
  EXPECT_EQ(convert.exit_code, 0) << convert.out;
  const std::string bytes = TempFolder::read(raw);
  // Two bytes per sample; an odd trailing byte is dropped by the division.
  std::vector<std::int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  cache[text] = samples;
  return samples;
}

fs::path splice(const std::string& fifo_name, const std::vector<std::int16_t>& samples) {
  // The counter and the zero-padded six-digit name, such as 000001.raw, give each splice in the
  // process its own file name.
  static std::atomic<int> counter{0};
  const fs::path folder = pulse_dir() / (fifo_name + ".play");
  fs::create_directories(folder);
  char name[32];
  std::snprintf(name, sizeof name, "%06d.raw", ++counter);
  const fs::path target = folder / name;
  const fs::path part = folder / (std::string(name) + ".part");
  {
    // The inner block closes the stream, writing out all bytes, before the rename below.
    std::ofstream out(part, std::ios::binary);
    out.write(reinterpret_cast<const char*>(samples.data()),
              static_cast<std::streamsize>(samples.size() * 2));
  }
  // The feeder only takes whole files.
  fs::rename(part, target);
  return target;
}

bool server_answers() { return run_command("pactl info").exit_code == 0; }

void restart_server() {
  // The script path is quoted so a folder with spaces stays one word; ASSERT returns from this
  // function on failure.
  const CommandRun run = run_command(shell_quote((pulse_dir() / "restart-server").string()));
  ASSERT_EQ(run.exit_code, 0) << run.out;
}

int server_pid() {
  std::ifstream in(pulse_dir() / "server.pid");
  // If server.pid is missing or unreadable, pid stays 0.
  int pid = 0;
  in >> pid;
  return pid;
}

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    // After the deadline done is checked once more, so a condition that turned true during the
    // last sleep still counts.
    if (std::chrono::steady_clock::now() >= end) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace wisp::test
