#include "settings/settings_file.h"

#include <mutex>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "log/log.h"
#include "log/private_files.h"
#include "settings/atomic_file.h"
#include "settings/json_file.h"
#include "settings/settings_json.h"
#include "settings/settings_repair.h"
#include "settings/settings_validation.h"

namespace wisp {
namespace {

// The settings window and a take's dictionary learning may save at the same
// moment; they must never write the temporary file together.
std::mutex& settings_save_mutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

Settings load_settings(const std::filesystem::path& folder) {
  return load_settings_file(folder, folder / "settings.json");
}

Settings load_settings_file(const std::filesystem::path& log_folder,
                            const std::filesystem::path& file) {
  const Result<std::string> text = read_json_file_text(file);
  if (!text) return Settings{};
  Result<Settings> settings = read_settings_json(*text);
  if (!settings) {
    log_error(log_folder, fmt::format("settings file ignored: {}", settings.error()));
    return Settings{};
  }
  return sanitise(std::move(settings).value());
}

Status save_settings(const std::filesystem::path& folder, const Settings& settings) {
  if (Status valid = validate(settings); !valid) return valid;
  std::error_code error;
  create_private_folders(folder, error);
  if (error) return fail(fmt::format("couldn't create the config folder: {}", error.message()));
  const std::string text = settings_to_pretty_text(settings);

  const std::scoped_lock lock(settings_save_mutex());
  const std::filesystem::path file = folder / "settings.json";
  // The start-up load fell back to the defaults for a file it could not read; the
  // user's file is kept before the first save replaces it.
  const auto keep_broken_file = [&] {
    return keep_unloadable_file(
        folder, file, [](std::string_view old_text) { return read_settings_json(old_text).ok(); });
  };
  if (Status saved = replace_file_atomically(file, text, keep_broken_file); !saved) {
    return fail(fmt::format("couldn't save settings: {}", saved.error()));
  }
  return {};
}

}  // namespace wisp
