// wisp-cli dictate: a whole take without a desktop. The real warm capture stream, the
// controller (as if the hotkey were held for the given time), chunk workers during the
// recording and the take finisher run as in the program, with the configuration folder's
// settings, history and stored key. Each dictation state goes to stderr as a JSON line; the
// final text goes to stdout.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "cli/commands.h"
#include "cli/headless_desktop.h"
#include "cli/live_microphone.h"
#include "cli/recording_args.h"
#include "dictation/app_state.h"
#include "dictation/controller.h"
#include "dictation/dictation_state.h"
#include "keystore/api_key.h"
#include "keystore/credential_store.h"
#include "settings/config_folder.h"
#include "settings/history_file.h"
#include "settings/settings_file.h"

namespace wisp::cli {
namespace {

constexpr const char* kDictateUsage = "dictate [--prefer NAME] SECONDS";
// Pieces may each wait 90 s; a take longer than this has gone wrong.
constexpr auto kTakeLimit = std::chrono::seconds(600);

}  // namespace

int run_dictate_command(const Args& args) {
  const std::optional<RecordingArgs> parsed = parse_recording_args(args, 0);
  if (!parsed) return usage(kDictateUsage);
  const std::optional<std::string> prefer = parsed->prefer;
  const double seconds = parsed->seconds;

  const std::filesystem::path config_folder = resolve_config_folder();
  Settings settings = load_settings(config_folder);
  if (prefer) settings.microphone = prefer;
  const std::unique_ptr<CredentialStore> store = make_system_credential_store();
  ApiKeyStore keys(*store, config_folder);
  auto mic = LiveMicrophone::open(config_folder, settings.microphone);
  if (!mic) return failure(mic.error());

  StderrShell shell;
  StdoutInserter inserter;
  PlainAppContext app_context;
  NoForegroundWindow foreground;
  std::optional<DictationPhase> end;
  {
    AppState app(config_folder, settings, load_history(config_folder), (*mic)->channel(),
                 (*mic)->meter(),
                 DictationNeighbours{.shell = shell,
                                     .inserter = inserter,
                                     .app_context = app_context,
                                     .foreground = foreground,
                                     .keys = keys});
    auto events = std::make_shared<Channel<HotkeyEvent>>();
    std::thread controller = start_controller(app, events);
    events->send(HotkeyEvent::Down);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    events->send(HotkeyEvent::Up);
    end = shell.wait_for_end(kTakeLimit);
    events->close();
    controller.join();
  }
  if (!end) return failure("The take didn't finish in time.");
  return *end == DictationPhase::Done || *end == DictationPhase::Typed ? kExitOk : kExitFailure;
}

}  // namespace wisp::cli
