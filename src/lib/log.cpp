/*
 * Writes each line, stamped with Unix milliseconds and its level and with keys redacted, to
 * standard error and then appends it to wisp.log; rotate_log moves an oversized log aside.
 */
#include "lib/log.h"

#include <cstdio>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "base/ids.h"
#include "keystore/redact_keys.h"
#include "lib/private_files.h"

namespace wisp {
namespace {

constexpr std::uintmax_t kRotateAbove = 1'000'000;

}  // namespace

void log(const std::filesystem::path& config_folder, LogLevel level, std::string_view message) {
  const std::string line =
      fmt::format("{} {} {}\n", unix_time_ms(), level == LogLevel::Info ? "info" : "error",
                  redact_keys(message));
  // One write per line keeps lines from different threads whole.
  std::fwrite(line.data(), 1, line.size(), stderr);

  // The folder may not exist yet; its error is dropped because a failed append is silent anyway.
  std::error_code ignored;
  create_private_folders(config_folder, ignored);
  append_to_private_file(config_folder / "wisp.log", line);
}

void rotate_log(const std::filesystem::path& config_folder) {
  std::error_code error;
  const std::filesystem::path current = config_folder / "wisp.log";
  const auto size = std::filesystem::file_size(current, error);
  if (error || size <= kRotateAbove) return;
  // rename replaces an earlier wisp.log.1, so only one old log is kept.
  std::filesystem::rename(current, config_folder / "wisp.log.1", error);
}

}  // namespace wisp
