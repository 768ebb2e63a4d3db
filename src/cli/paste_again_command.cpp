// wisp-cli paste-again: the paste-again hotkey without a desktop. A fresh process has no last
// take in memory, so this is the take left in the configuration folder's spool: its text, or,
// when it never got one, its spooled pieces transcribed through the take pipeline (engine
// choice, cleanup as for a plain app, history). The text goes to stdout, each dictation-state
// event to stderr as a JSON line.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "cli/headless_desktop.h"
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

// Pieces may each wait 90 s; a paste-again longer than this has gone wrong.
constexpr auto kPasteLimit = std::chrono::seconds(600);

}  // namespace

int run_paste_again_command(const Args& args) {
  if (!args.empty()) return usage("paste-again");
  const std::filesystem::path config_folder = resolve_config_folder();
  const Settings settings = load_settings(config_folder);
  const std::unique_ptr<CredentialStore> store = make_system_credential_store();
  ApiKeyStore keys(*store, config_folder);

  StderrShell shell;
  StdoutInserter inserter;
  PlainAppContext app_context;
  NoForegroundWindow foreground;
  std::optional<DictationPhase> end;
  {
    // No capture stream: paste-again records nothing.
    AppState app(config_folder, settings, load_history(config_folder), nullptr, nullptr,
                 DictationNeighbours{.shell = shell,
                                     .inserter = inserter,
                                     .app_context = app_context,
                                     .foreground = foreground,
                                     .keys = keys});
    handle_hotkey_event(app, HotkeyEvent::PasteAgain);
    end = shell.wait_for_end(kPasteLimit);
  }
  if (!end) return failure("The paste-again didn't finish in time.");
  return *end == DictationPhase::Done || *end == DictationPhase::Typed ? kExitOk : kExitFailure;
}

}  // namespace wisp::cli
