/*
 * Reduces an executable path to its short name: it cuts at the last separator of either kind,
 * lower-cases the rest, then strips repeated ".exe" endings, which now also matches ".EXE".
 */
#include "context/process_name.h"

#include "base/unicode_text.h"

namespace wisp {

std::string process_name_from_path(std::string_view path) {
  const std::size_t separator = path.find_last_of("\\/");
  if (separator != std::string_view::npos) path.remove_prefix(separator + 1);
  std::string name = ascii_lower(path);
  constexpr std::string_view kExtension = ".exe";
  while (std::string_view(name).ends_with(kExtension)) name.resize(name.size() - kExtension.size());
  return name;
}

}  // namespace wisp
