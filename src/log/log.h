// The program's log: one line per call, to standard error and appended to
// "wisp.log" in the configuration folder (created private to the user, like the
// folder). Safe from any thread: lines never overwrite or split each other. Never
// fails towards its caller. Keys are redacted.
#pragma once

#include <filesystem>
#include <string_view>

namespace wisp {

enum class LogLevel { Info, Error };

void log(const std::filesystem::path& config_folder, LogLevel level, std::string_view message);

inline void log_info(const std::filesystem::path& folder, std::string_view message) {
  log(folder, LogLevel::Info, message);
}
inline void log_error(const std::filesystem::path& folder, std::string_view message) {
  log(folder, LogLevel::Error, message);
}

// At start-up: a "wisp.log" larger than kRotateAbove (in the .cpp) becomes "wisp.log.1".
// Errors are ignored.
void rotate_log(const std::filesystem::path& config_folder);

}  // namespace wisp
