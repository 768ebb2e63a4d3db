// wisp-cli hotkey: the display label and the validation of a hotkey given as JSON.
#include <iostream>

#include "cli/commands.h"
#include "hotkey/hotkey_json.h"
#include "hotkey/hotkey_label.h"
#include "hotkey/hotkey_validation.h"

namespace wisp::cli {
namespace {

constexpr const char* kHotkeyUsage = "hotkey label JSON | hotkey check JSON";

int label(const Args& args) {
  if (args.size() != 1) return usage("hotkey label JSON");
  const Result<Hotkey> hotkey = read_hotkey_json(args[0]);
  if (!hotkey) return failure(hotkey.error());
  std::cout << hotkey_label(*hotkey) << "\n";
  return kExitOk;
}

// Prints nothing on success, so only the exit code says the hotkey is valid. Bad JSON and a
// rejected hotkey both return kExitFailure with their message.
int check_hotkey(const Args& args) {
  if (args.size() != 1) return usage("hotkey check JSON");
  const Result<Hotkey> hotkey = read_hotkey_json(args[0]);
  if (!hotkey) return failure(hotkey.error());
  if (auto message = validate_hotkey(*hotkey)) return failure(*message);
  return kExitOk;
}

}  // namespace

int run_hotkey_command(const Args& args) {
  if (args.empty()) return usage(kHotkeyUsage);
  // Drops the subcommand word, so label and check see only the JSON. A missing or extra argument
  // gets that subcommand's own usage line.
  const Args rest(args.begin() + 1, args.end());
  if (args[0] == "label") return label(rest);
  if (args[0] == "check") return check_hotkey(rest);
  return usage(kHotkeyUsage);
}

}  // namespace wisp::cli
