/*
 * Runs the program's life cycle. start() loads the settings and history, starts audio capture,
 * builds the AppState from the platform's services, then starts the listener, windows, dictation
 * controller, tray, microphone watcher and provisioning. Failures of the windows, controller, tray
 * and launch steps are logged and start-up goes on. The destructor takes things down so that each
 * part outlives its users. quit() only signals shutdown and asks the shell to exit.
 */
#include "app/program.h"

#include <exception>
#include <utility>

#include <fmt/format.h>

#include "dictation/controller.h"
#include "dictation/listener_status_events.h"
#include "hotkey/hotkey_label.h"
#include "log/log.h"
#include "settings/config_folder.h"
#include "settings/history_file.h"
#include "settings/pending_take.h"
#include "settings/settings_file.h"

namespace wisp {

namespace {

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx): "é" is 0xC3 0xA9 and counts
// as 1. The bytes are not validated.
std::size_t count_characters(std::string_view utf8) {
  std::size_t count = 0;
  for (unsigned char c : utf8) {
    if ((c & 0xC0) != 0x80) ++count;
  }
  return count;
}

}  // namespace

std::string hotkey_tooltip(const Hotkey& hotkey) {
  return fmt::format("Wisp — hold {}", hotkey_label(hotkey));
}

Program::Program(WindowHost& host, ProgramPlatform platform, ProgramOptions options)
    : host_(host), platform_(std::move(platform)), options_(std::move(options)) {}

// hotkey_events_ and capture_ are created along with the Program, so they can be closed even if
// start() never ran. app_ is destroyed only after the controller thread that uses it has been
// joined.
Program::~Program() {
  provisioning_stop_.request_stop();
  if (mic_watcher_) mic_watcher_->stop();
  listener_.reset();
  if (app_) {
    // The sink is cleared so that no listener status reaches the windows during shutdown.
    app_->listener_status->set_sink(nullptr);
    app_->begin_shutdown();
  }
  // The hotkey channel is closed before the controller thread is joined.
  hotkey_events_->close();
  if (controller_.joinable()) controller_.join();
  mic_watcher_.reset();
  app_.reset();
  capture_->close();
  capture_stream_.reset();
}

void Program::start() {
  const std::filesystem::path& folder = options_.config_folder;
  // The folder was resolved and created before the single-instance check; the files of the
  // earlier installation come over before anything reads them.
  migrate_old_folder(folder);
  rotate_log(folder);

  Settings settings = load_settings(folder);
  std::vector<HistoryEntry> history = load_history(folder);

  controls_ = std::make_shared<ListenerControls>(settings.hotkey, settings.paste_hotkey);

  audio_ = platform_.audio();
  // The preference goes in first, so the first open already tries the preferred device.
  capture_->send(SetMicrophone{settings.microphone});
  CaptureStreamOptions capture_options;
  capture_options.log_info = [folder](const std::string& line) { log_info(folder, line); };
  capture_stream_ = start_capture_stream(*audio_, capture_, meter_, capture_options);

  credentials_ = platform_.credentials();
  keys_ = std::make_unique<ApiKeyStore>(*credentials_, folder);
  inserter_ = platform_.inserter();
  app_context_ = platform_.app_context();
  foreground_ = platform_.foreground();
  launch_ = platform_.launch_at_sign_in();
  // These copies are taken because settings is moved into the AppState below.
  const bool launch_at_startup = settings.launch_at_startup;
  const std::string offline_model = settings.offline_model;
  const Hotkey dictation_hotkey = settings.hotkey;
  app_ = std::make_unique<AppState>(folder, std::move(settings), std::move(history), capture_,
                                    meter_,
                                    DictationNeighbours{.shell = host_,
                                                        .inserter = *inserter_,
                                                        .app_context = *app_context_,
                                                        .foreground = *foreground_,
                                                        .keys = *keys_});

  // The windows hear every listener status from the first on.
  publish_listener_status(*app_);
  // The listener shares the hotkey channel with the controller and reads the hotkeys from
  // controls_.
  listener_ = platform_.start_listener({hotkey_events_, controls_, app_->listener_status});

  if (Status windows = host_.create_windows(options_.smoke); !windows) {
    log_error(folder, fmt::format("windows: {}", windows.error()));
  }

  // If start_controller throws, controller_ stays non-joinable and the destructor skips the join.
  try {
    controller_ = start_controller(*app_, hotkey_events_);
  } catch (const std::exception& error) {
    log_error(folder, fmt::format("couldn't start dictation: {}", error.what()));
  }

  platform_.prewarm(folder);
  host_.prepare_overlay();

  if (Status tray = host_.create_tray(hotkey_tooltip(dictation_hotkey)); !tray) {
    log_error(folder, fmt::format("tray: {}", tray.error()));
  }

  if (Status launch = launch_->set(launch_at_startup); !launch) {
    log_error(folder, fmt::format("startup setting: {}", launch.error()));
  }

  const KeyStatus key = keys_->api_key_status();
  // The settings window opens unless there is both a tray and a configured key; with no tray, or
  // no key, the user sees it.
  if (!(host_.has_tray() && key.configured)) host_.open_settings_window();

  log_info(folder, fmt::format("Wisp ready, hold {}", hotkey_label(dictation_hotkey)));

  MicrophoneWatcherOptions watcher;
  AppState* app = app_.get();
  // Each call copies the settings under their lock, so the watcher always sees the current
  // preference.
  watcher.read_preference = [app] { return app->settings.copy().microphone; };
  // The microphone status JSON is sent to the windows as a "mic-status" event.
  watcher.publish = [this](const nlohmann::ordered_json& status) {
    host_.emit_event("mic-status", status.dump());
  };
  watcher.log_info = [folder](const std::string& line) { log_info(folder, line); };
  mic_watcher_ = std::make_unique<MicrophoneWatcher>(*audio_, std::move(watcher));

  // This runs after app_ exists, because recovering a take writes to app_->last_take.
  recover_pending_take();

  // provisioning_stop_ is requested by both quit() and the destructor.
  platform_.provision(folder, offline_model, provisioning_stop_.get_token());
}

void Program::recover_pending_take() {
  const std::optional<PendingTake> pending = read_pending_take(options_.config_folder);
  if (!pending) return;
  const std::string name = pending->folder.filename().string();
  // Recovered text becomes the last take only when none has been set. A take with only audio files
  // is just logged.
  if (pending->text) {
    // A take delivered since start-up is newer than anything left in the spool.
    app_->last_take.with([&](std::optional<std::string>& last) {
      if (!last) last = *pending->text;
    });
    log_info(options_.config_folder,
             fmt::format("recovered take {} ({} chars) that hadn't finished pasting", name,
                         count_characters(*pending->text)));
  } else if (!pending->audio_files.empty()) {
    log_info(options_.config_folder,
             fmt::format("recovered take {} audio that hadn't been transcribed; paste-again will "
                         "retry it",
                         name));
  }
}

void Program::second_start() { host_.open_settings_window(); }

// Nothing is joined here; the stop request and begin_shutdown reach the running parts before the
// shell exits with code 0.
void Program::quit() {
  provisioning_stop_.request_stop();
  if (app_) app_->begin_shutdown();
  host_.exit_program(0);
}

}  // namespace wisp
