// wisp-cli: the headless companion of the desktop program. It exposes the core
// (settings, hotkeys, text rules, encoding, ...) to users and scripts.
#include <cstdio>
#include <iostream>
#include <map>
#include <string>

#include "cli/commands.h"

namespace wisp::cli {

// Returns kExitUsage so handlers can write `return usage(...)` in one step; failure below does the
// same with kExitFailure.
int usage(const std::string& text) {
  std::cerr << "usage: wisp-cli " << text << "\n";
  return kExitUsage;
}

int failure(const std::string& message) {
  std::cerr << message << "\n";
  return kExitFailure;
}

namespace {

// Goes to stdout when help is asked for, and to stderr on a missing or unknown group.
constexpr const char* kOverview =
    "usage: wisp-cli <group> ...\n"
    "  settings load FILE | settings check FILE\n"
    "  hotkey label JSON | hotkey check JSON\n"
    "  text rules TEXT | text redact TEXT | text classify PROCESS-PATH [TITLE]\n"
    "  text route OUTPUT LANGUAGE DETECTED TEXT | text language NAME\n"
    "  encode [--background LEVEL] IN OUT\n"
    "  key status | key set (key on standard input) | key clear\n"
    "  transcribe [--settings FILE] AUDIO\n"
    "  mics [--prefer NAME] [--watch [--warm]]\n"
    "  record [--prefer NAME] SECONDS OUT.wav\n"
    "  dictate [--prefer NAME] SECONDS\n"
    "  paste-again\n";

}  // namespace
}  // namespace wisp::cli

int main(int argc, char** argv) {
  using namespace wisp::cli;
  // Handlers are looked up by an exact, case-sensitive match on the first argument.
  const std::map<std::string, int (*)(const Args&)> groups = {
      {"settings", run_settings_command}, {"hotkey", run_hotkey_command},
      {"text", run_text_command},         {"encode", run_encode_command},
      {"key", run_key_command},           {"transcribe", run_transcribe_command},
      {"mics", run_mics_command},         {"record", run_record_command},
      {"dictate", run_dictate_command},   {"paste-again", run_paste_again_command},
  };
  // With no group at all the run counts as a usage error, exit code 2.
  if (argc < 2) {
    std::cerr << kOverview;
    return kExitUsage;
  }
  const std::string group = argv[1];
  // An explicit help request is a success: the overview goes to stdout and the exit code is 0.
  if (group == "--help" || group == "-h" || group == "help") {
    std::cout << kOverview;
    return kExitOk;
  }
  const auto found = groups.find(group);
  if (found == groups.end()) {
    std::cerr << "unknown command \"" << group << "\"\n" << kOverview;
    return kExitUsage;
  }
  // Handlers receive argv[2] onward, never the program or group name; "wisp-cli hotkey label X"
  // passes {"label", "X"}.
  return found->second(Args(argv + 2, argv + argc));
}
