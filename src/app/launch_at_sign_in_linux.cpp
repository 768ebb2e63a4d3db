#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "app/launch_at_sign_in.h"
#include "settings/atomic_file.h"
#include "settings/config_folder.h"

namespace wisp {

namespace {

// A desktop entry's Exec value: the path quoted, with the characters that are special inside
// quotes escaped and '%' doubled (field codes); then the file's own string escapes, which are
// undone before the quotes are read, so every backslash is doubled once more (a literal one
// ends up as four) and a line break cannot start a new key.
std::string quoted_exec(const std::string& path) {
  std::string quoted = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  std::string out;
  for (char c : quoted) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out;
}

std::filesystem::path running_executable() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path("wisp") : path;
}

class AutostartEntry final : public LaunchAtSignIn {
 public:
  Status set(bool enabled) override {
    const std::filesystem::path entry = autostart_entry_path();
    std::error_code error;
    if (!enabled) {
      std::filesystem::remove(entry, error);
      if (error) return fail(fmt::format("couldn't remove {}: {}", entry.string(), error.message()));
      return {};
    }
    std::filesystem::create_directories(entry.parent_path(), error);
    if (error) return fail(fmt::format("couldn't create {}: {}", entry.parent_path().string(), error.message()));
    Status written = replace_file_atomically(entry, autostart_entry_text(running_executable()));
    if (!written) return fail(fmt::format("couldn't write {}: {}", entry.string(), written.error()));
    return {};
  }
};

}  // namespace

std::filesystem::path autostart_entry_path() {
  std::filesystem::path base;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/') {
    base = config;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::filesystem::path(home) / ".config";
  } else {
    base = std::filesystem::temp_directory_path();
  }
  return base / "autostart" / (std::string(kAppIdentifier) + ".desktop");
}

std::string autostart_entry_text(const std::filesystem::path& executable) {
  return fmt::format(
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Wisp\n"
      "Comment=Push-to-talk dictation\n"
      "Exec={}\n"
      "Terminal=false\n"
      "X-GNOME-Autostart-enabled=true\n",
      quoted_exec(executable.string()));
}

std::unique_ptr<LaunchAtSignIn> make_system_launch_at_sign_in() {
  return std::make_unique<AutostartEntry>();
}

}  // namespace wisp
