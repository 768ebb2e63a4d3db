#include "offline/zip_entry_path.h"

#include <string>

#include "base/path_text.h"

namespace wisp {
namespace {

bool only_dots_and_spaces(std::string_view component) {
  return component.find_first_not_of(". ") == std::string_view::npos;
}

}  // namespace

std::optional<std::filesystem::path> zip_entry_path(std::string_view name) {
  if (name.empty()) return std::nullopt;
  if (name.front() == '/' || name.front() == '\\') return std::nullopt;
  if (name.find(':') != std::string_view::npos) return std::nullopt;
  if (name.find('\0') != std::string_view::npos) return std::nullopt;

  std::filesystem::path relative;
  while (!name.empty()) {
    const std::size_t end = name.find_first_of("/\\");
    const std::string_view component = name.substr(0, end);
    name = end == std::string_view::npos ? std::string_view() : name.substr(end + 1);
    if (component.empty() || component == ".") continue;
    if (only_dots_and_spaces(component)) return std::nullopt;
    relative /= path_from_utf8(component);
  }
  return relative;
}

}  // namespace wisp
