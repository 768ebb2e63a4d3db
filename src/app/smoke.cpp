/*
 * Reads smoke mode from an environment value and writes the one-line result file, returning the
 * exit code.
 */
#include "app/smoke.h"

#include <cstring>
#include <fstream>

namespace wisp {

bool smoke_mode_from(const char* value) { return value && std::strcmp(value, "1") == 0; }

int write_smoke_report(bool ok, const std::optional<std::string>& detail,
                       const char* result_file) {
  const int code = ok ? 0 : 1;
  if (!result_file) return code;
  std::string text = detail.value_or("");
  if (!ok) {
    for (char& c : text) {
      if (c == '\r' || c == '\n') c = ' ';
    }
  }
  // Any earlier result is truncated; if the file cannot be opened, the write fails silently.
  std::ofstream out(result_file, std::ios::binary | std::ios::trunc);
  out << (ok ? "OK " : "FAIL ") << text << '\n';
  return code;
}

}  // namespace wisp
