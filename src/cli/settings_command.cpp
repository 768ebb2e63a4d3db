// wisp-cli settings: loading a settings file as the program does at start-up,
// and checking a record as a save would.
#include <iostream>
#include <string>

#include <fmt/format.h>

#include "cli/commands.h"
#include "settings/config_folder.h"
#include "settings/json_file.h"
#include "settings/settings_file.h"
#include "settings/settings_json.h"
#include "settings/settings_repair.h"
#include "settings/settings_validation.h"

namespace wisp::cli {
namespace {

constexpr const char* kSettingsUsage = "settings load FILE | settings check FILE";

// Prints the settings the program would run with, as the settings file would
// be written. Problems are logged to the configuration folder, never fatal.
int load(const Args& args) {
  if (args.size() != 1) return usage("settings load FILE");
  const Settings settings = load_settings_file(resolve_config_folder(), args[0]);
  std::cout << settings_to_pretty_text(settings) << "\n";
  return kExitOk;
}

// Reads the file as a record sent for saving: reading errors and validation
// failures are errors; the normalised record is printed on one line.
int check_settings(const Args& args) {
  if (args.size() != 1) return usage("settings check FILE");
  const Result<std::string> text = read_json_file_text(args[0]);
  if (!text) return failure(fmt::format("couldn't read {}: {}", args[0], text.error()));
  Result<Settings> read = read_settings_json(*text);
  if (!read) return failure(read.error());
  const Settings settings = normalise(std::move(read).value());
  if (Status valid = validate(settings); !valid) return failure(valid.error());
  std::cout << settings_to_compact_text(settings) << "\n";
  return kExitOk;
}

}  // namespace

int run_settings_command(const Args& args) {
  if (args.empty()) return usage(kSettingsUsage);
  const Args rest(args.begin() + 1, args.end());
  if (args[0] == "load") return load(rest);
  if (args[0] == "check") return check_settings(rest);
  return usage(kSettingsUsage);
}

}  // namespace wisp::cli
