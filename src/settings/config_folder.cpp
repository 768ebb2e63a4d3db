#include "settings/config_folder.h"

#include <cstdio>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "log/log.h"
#include "log/private_files.h"
#include "settings/app_data_folder.h"

namespace wisp {
namespace {

namespace fs = std::filesystem;

fs::path choose_config_folder() {
  if (auto override_folder = config_folder_override()) return *override_folder;
  if (const auto app_data = app_data_folder()) return *app_data / kAppIdentifier;
  std::error_code error;
  const fs::path temporary = fs::temp_directory_path(error);
  return (error ? fs::path("/tmp") : temporary) / "murmura";
}

bool same_folder(const fs::path& a, const fs::path& b) {
  std::error_code error;
  if (fs::equivalent(a, b, error)) return true;
  return a.lexically_normal() == b.lexically_normal();
}

// Copies one file from the old folder when it is a regular file there and
// missing here.
bool copy_if_missing(const fs::path& old_folder, const fs::path& folder, const char* name) {
  std::error_code error;
  if (!fs::is_regular_file(old_folder / name, error) || fs::exists(folder / name, error)) {
    return false;
  }
  if (!fs::copy_file(old_folder / name, folder / name, error) || error) return false;
  // The copy takes the old file's mode; the new folder's files are the user's alone.
  fs::permissions(folder / name, fs::perms::owner_read | fs::perms::owner_write, error);
  return true;
}

}  // namespace

fs::path resolve_config_folder() {
  const fs::path folder = choose_config_folder();
  std::error_code error;
  create_private_folders(folder, error);
  if (error) {
    const std::string line = fmt::format("config directory: {}\n", error.message());
    std::fwrite(line.data(), 1, line.size(), stderr);
    return folder;
  }
  // An older version made the folder and its files readable by others; they hold dictated
  // text. Only the folder and what the program itself keeps in it are tightened.
  make_private(folder);
  for (const char* name : {"settings.json", "settings.json.tmp", "history.json", "history.json.tmp",
                           "history.json.bad", "wisp.log", "wisp.log.1"}) {
    make_private(folder / name);
  }
  make_private(folder / "spool", true);
  return folder;
}

bool migrate_old_folder(const fs::path& folder) {
  std::error_code error;
  if (fs::exists(folder / "settings.json", error)) return false;
  // "a/b/" names the folder b too.
  const fs::path self = folder.has_filename() ? folder : folder.parent_path();
  const fs::path old_folder = self.parent_path() / kOldAppIdentifier;
  if (same_folder(old_folder, self) || !fs::is_directory(old_folder, error)) return false;

  const bool settings_copied = copy_if_missing(old_folder, folder, "settings.json");
  const bool history_copied = copy_if_missing(old_folder, folder, "history.json");
  if (!settings_copied && !history_copied) return false;
  log_info(folder, "copied settings from com.murmura.dictation");
  return true;
}

}  // namespace wisp
