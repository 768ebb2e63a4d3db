// The running program without its windows: the start-up sequence, the parts it starts, the
// page commands and Quit. The desktop shell builds one Program on its GUI thread, hands it
// itself as the WindowHost, and calls start() once before its event loop runs.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/program_platform.h"
#include "app/window_host.h"
#include "audio/microphone_watcher.h"
#include "base/channel.h"
#include "base/result.h"
#include "dictation/app_state.h"
#include "hotkey/listener_controls.h"
#include "keystore/api_key.h"
#include "warm/capture_stream.h"

namespace wisp {

// Where `open_groq_keys` sends the user.
inline constexpr std::string_view kGroqKeysPage = "https://console.groq.com/keys";

struct ProgramOptions {
  std::filesystem::path config_folder;  // resolved and created by the caller
  bool smoke = false;
  // The result file of smoke mode; none when MURMURA_SMOKE_RESULT is not set.
  std::optional<std::string> smoke_result;
};

class Program {
 public:
  Program(WindowHost& host, ProgramPlatform platform, ProgramOptions options);
  // Stops and joins everything start() started (tests; the desktop program ends with the
  // process instead, see quit()).
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // The start-up sequence, in its order; every step that fails is logged and the next runs.
  void start();

  // A page command: its arguments as a JSON object, its result as compact JSON, or the
  // refusal / failure text. Safe from any thread.
  Result<std::string> run_command(std::string_view name, std::string_view args_json);

  // The program was started a second time: bring the settings window forward.
  void second_start();

  // Quit: every wait of a take ends at once and nothing more is inserted; then the shell
  // exits with code 0. Returns at once.
  void quit();

  // Nothing before start().
  AppState* app() { return app_.get(); }
  const std::filesystem::path& config_folder() const { return options_.config_folder; }
  bool smoke() const { return options_.smoke; }

 private:
  Result<nlohmann::ordered_json> dispatch(std::string_view name, const nlohmann::ordered_json& args);
  Status save_settings_command(const nlohmann::ordered_json& record);
  void recover_pending_take();

  WindowHost& host_;
  ProgramPlatform platform_;
  ProgramOptions options_;

  std::unique_ptr<AudioBackend> audio_;
  std::unique_ptr<CredentialStore> credentials_;
  std::unique_ptr<ApiKeyStore> keys_;
  std::unique_ptr<TextInserter> inserter_;
  std::unique_ptr<AppContextSource> app_context_;
  std::unique_ptr<ForegroundWindowQuery> foreground_;
  std::unique_ptr<LaunchAtSignIn> launch_;

  // The dictionary as the page last read it (none before the first get_settings), so that a
  // save can tell terms the user removed from terms learned since. Under the settings lock.
  std::optional<std::vector<std::string>> dictionary_given_to_page_;

  std::shared_ptr<ListenerControls> controls_;
  std::shared_ptr<WarmChannel> capture_ = std::make_shared<WarmChannel>();
  std::shared_ptr<Meter> meter_ = std::make_shared<Meter>(0.0f);
  std::unique_ptr<CaptureStream> capture_stream_;
  std::unique_ptr<AppState> app_;
  std::unique_ptr<KeyboardListener> listener_;
  std::shared_ptr<Channel<HotkeyEvent>> hotkey_events_ = std::make_shared<Channel<HotkeyEvent>>();
  std::thread controller_;
  std::unique_ptr<MicrophoneWatcher> mic_watcher_;
  std::stop_source provisioning_stop_;
};

// "Wisp — hold {label}".
std::string hotkey_tooltip(const Hotkey& hotkey);

}  // namespace wisp
