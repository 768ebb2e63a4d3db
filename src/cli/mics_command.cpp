// wisp-cli mics: the microphone status the settings window shows, for the configured
// preference or another one; with --watch, every status change as the watcher sends it, one
// JSON line each, until interrupted. --warm also keeps the warm capture stream open meanwhile,
// as the program does between takes (to see its reopen log lines, or its idle cost).
#include <atomic>
#include <chrono>
#include <csignal>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "audio/microphone_status.h"
#include "audio/microphone_watcher.h"
#include "audio/system_audio_backend.h"
#include "cli/commands.h"
#include "log/log.h"
#include "settings/config_folder.h"
#include "settings/settings_file.h"
#include "warm/capture_stream.h"

namespace wisp::cli {
namespace {

constexpr const char* kMicsUsage = "mics [--prefer NAME] [--watch [--warm]]";

std::atomic<bool> interrupted{false};

void on_interrupt(int) { interrupted.store(true); }

}  // namespace

int run_mics_command(const Args& args) {
  std::optional<std::string> prefer;
  bool watch = false;
  bool warm = false;
  for (std::size_t k = 0; k < args.size(); ++k) {
    if (args[k] == "--prefer" && k + 1 < args.size()) {
      prefer = args[++k];
    } else if (args[k] == "--watch") {
      watch = true;
    } else if (args[k] == "--warm") {
      warm = true;
    } else {
      return usage(kMicsUsage);
    }
  }
  const std::filesystem::path config_folder = resolve_config_folder();
  if (!prefer) prefer = load_settings(config_folder).microphone;
  const std::unique_ptr<AudioBackend> backend = make_system_audio_backend();

  if (warm && !watch) return usage(kMicsUsage);
  if (!watch) {
    std::cout << microphone_status_json(microphone_status(*backend, prefer)).dump() << "\n";
    return kExitOk;
  }

  std::signal(SIGINT, on_interrupt);
  std::signal(SIGTERM, on_interrupt);
  std::mutex out_mutex;
  MicrophoneWatcher watcher(
      *backend,
      MicrophoneWatcherOptions{
          .read_preference = [prefer] { return prefer; },
          .publish =
              [&out_mutex](const nlohmann::ordered_json& status) {
                std::lock_guard lock(out_mutex);
                std::cout << status.dump() << std::endl;
              },
          .log_info = [config_folder](const std::string& line) { log_info(config_folder, line); },
      });
  auto commands = std::make_shared<WarmChannel>();
  std::unique_ptr<CaptureStream> stream;
  if (warm) {
    commands->send(SetMicrophone{prefer});
    CaptureStreamOptions options;
    options.log_info = [config_folder](const std::string& line) { log_info(config_folder, line); };
    stream = start_capture_stream(*backend, commands, std::make_shared<Meter>(0.0f), options);
  }
  while (!interrupted.load()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  watcher.stop();
  commands->close();
  stream.reset();
  return kExitOk;
}

}  // namespace wisp::cli
