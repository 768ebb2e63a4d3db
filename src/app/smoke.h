// Smoke mode: an automated start-up check. The windows load, the settings page reports back
// through `smoke_finished`, and the program exits with a one-line result file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace wisp {

inline constexpr const char* kSmokeVariable = "MURMURA_SMOKE";
inline constexpr const char* kSmokeResultVariable = "MURMURA_SMOKE_RESULT";
inline constexpr std::string_view kSmokeScript = "window.__MURMURA_SMOKE__ = true;";

// On exactly when the value is the single character "1".
bool smoke_mode_from(const char* value);

// Writes "OK {detail}" or "FAIL {detail}" (line breaks in a failing detail become spaces)
// and a line break to `result_file` when one is given; write errors are ignored. Returns the
// exit code: 0 for ok, 1 otherwise.
int write_smoke_report(bool ok, const std::optional<std::string>& detail,
                       const char* result_file);

}  // namespace wisp
