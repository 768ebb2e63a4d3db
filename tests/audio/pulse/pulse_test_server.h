// The private PulseAudio server that scripts/with_pulse_server.sh runs for the pulse tests:
// pactl, extra pipe sources ("plugging" microphones), speech spliced into a microphone by the
// paced feeder, and the restart hook.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace wisp::test {

struct CommandRun {
  int exit_code = -1;
  std::string out;  // standard output and standard error
};

// Runs a shell command line.
CommandRun run_command(const std::string& command);
// `text` as one word of a shell command line.
std::string shell_quote(const std::string& text);

// The server's folder ($WISP_TEST_PULSE_DIR); empty when the tests run outside the script.
std::filesystem::path pulse_dir();

// Runs `pactl ARGS` and returns what it printed; a failing pactl fails the current test.
std::string pactl(const std::string& args);

// A pipe source named `name` fed from `name`.fifo by the feeder (16 kHz mono s16le silence
// unless something is spliced in). Returns the module index.
std::uint32_t plug_source(const std::string& name, const std::string& description,
                          const std::string& format = "s16le", int rate = 16000, int channels = 1);
// A source clocked like a sound card (a null source: s16le 16 kHz mono silence) that, like a
// card, batches its reads by the latency its streams ask for. Returns the module index.
std::uint32_t plug_clocked_source(const std::string& name, const std::string& description);
void unplug_source(std::uint32_t module);

// s16le 16 kHz mono samples of espeak-ng saying `text`.
std::vector<std::int16_t> speech_samples(const std::string& text);
// Has the feeder play `samples` into the microphone fed from `fifo_name`.fifo next. Returns
// the file that the feeder deletes once every sample was written.
std::filesystem::path splice(const std::string& fifo_name,
                             const std::vector<std::int16_t>& samples);

// Whether the server answers; restarts it (the script's hook) and waits until it does.
bool server_answers();
void restart_server();
// The running server's process id.
int server_pid();

// Polls `done` every 10 ms until it holds or `limit` passes; returns done().
bool wait_until(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(5));

}  // namespace wisp::test
