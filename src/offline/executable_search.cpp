/*
 * Walks the whisper folder tree depth first to find the first file whose name is a whisper.cpp
 * program name. Folders come off a stack, so the sub-folder pushed last is searched next.
 * File-system errors only skip an entry or a folder and never fail the search.
 */
#include "offline/executable_search.h"

#include <system_error>
#include <vector>

#include "base/path_text.h"
#include "offline/executable_names.h"

namespace wisp {
namespace {

bool is_real_folder(const std::filesystem::directory_entry& entry) {
  std::error_code error;
  // is_directory follows links, so is_symlink is what keeps linked folders out of the walk; either
  // check failing reads as false.
  return entry.is_directory(error) && !entry.is_symlink(error);
}

bool is_program_file(const std::filesystem::directory_entry& entry) {
  if (!is_whisper_executable_name(path_to_utf8(entry.path().filename()))) return false;
  std::error_code error;
  return entry.is_regular_file(error);
}

}  // namespace

std::optional<std::filesystem::path> find_whisper_executable(
    const std::filesystem::path& whisper_folder) {
  std::vector<std::filesystem::path> stack{whisper_folder};
  while (!stack.empty()) {
    const std::filesystem::path folder = std::move(stack.back());
    stack.pop_back();
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    // A listing that fails midway ends there; what was seen still counts.
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
      const std::filesystem::directory_entry& entry = *entries;
      if (is_real_folder(entry)) {
        stack.push_back(entry.path());
      } else if (is_program_file(entry)) {
        return entry.path();
      }
    }
  }
  return std::nullopt;
}

}  // namespace wisp
