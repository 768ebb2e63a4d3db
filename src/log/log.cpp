#include "log/log.h"

#include <cstdio>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "base/ids.h"
#include "base/redact_keys.h"
#include "log/private_files.h"

namespace wisp {
namespace {

constexpr std::uintmax_t kRotateAbove = 1'000'000;

// A message that carries a line break (a service's error text, a file name) must not be able
// to forge a log line of its own.
std::string on_one_line(std::string_view message) {
  std::string line;
  line.reserve(message.size());
  for (char c : message) {
    if (c == '\n') {
      line += "\\n";
    } else if (c == '\r') {
      line += "\\r";
    } else {
      line += c;
    }
  }
  return line;
}

}  // namespace

void log(const std::filesystem::path& config_folder, LogLevel level, std::string_view message) {
  const std::string line =
      fmt::format("{} {} {}\n", unix_time_ms(), level == LogLevel::Info ? "info" : "error",
                  redact_keys(on_one_line(message)));
  // One write per line keeps lines from different threads whole.
  std::fwrite(line.data(), 1, line.size(), stderr);

  std::error_code ignored;
  create_private_folders(config_folder, ignored);
  append_to_private_file(config_folder / "wisp.log", line);
}

void rotate_log(const std::filesystem::path& config_folder) {
  std::error_code error;
  const std::filesystem::path current = config_folder / "wisp.log";
  const auto size = std::filesystem::file_size(current, error);
  if (error || size <= kRotateAbove) return;
  std::filesystem::rename(current, config_folder / "wisp.log.1", error);
}

}  // namespace wisp
