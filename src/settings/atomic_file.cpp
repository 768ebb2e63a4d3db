/*
 * Implements the replace and keep-a-copy steps. A replacement writes and flushes "{name}.tmp",
 * runs the optional hook, then renames the temporary file over the target. keep_unloadable_file
 * fits that hook: it copies a file that exists but fails `file_loads` to "{name}.bad" and logs
 * where the copy went.
 */
#include "settings/atomic_file.h"

#include <system_error>

#include <fmt/format.h>

#include "base/path_text.h"
#include "log/log.h"
#include "settings/durable_file.h"
#include "settings/json_file.h"

namespace wisp {

std::filesystem::path temporary_file_for(const std::filesystem::path& target) {
  std::filesystem::path temporary = target;
  temporary += ".tmp";
  return temporary;
}

Status replace_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                               const std::function<Status()>& before_rename) {
  const std::filesystem::path temporary = temporary_file_for(target);
  // A failed write returns before the hook or the rename, so the target is never touched.
  if (Status written = write_and_flush(temporary, bytes); !written) return written;
  if (before_rename) {
    if (Status ready = before_rename(); !ready) return ready;
  }
  return rename_over(temporary, target);
}

Status keep_unloadable_file(const std::filesystem::path& log_folder,
                            const std::filesystem::path& file,
                            const std::function<bool(std::string_view text)>& file_loads) {
  namespace fs = std::filesystem;
  std::error_code error;
  // There is nothing to keep when nothing is at the path or its status cannot be read.
  // symlink_status makes a link count as present.
  if (!fs::exists(fs::symlink_status(file, error)) || error) return {};
  const Result<std::string> text = read_json_file_text(file);
  // A file that cannot be read is treated the same as one whose text does not load.
  if (text && file_loads(*text)) return {};

  fs::path kept = file;
  kept += ".bad";
  // A copy, not a rename: until the new content replaces it, the file stays where it was.
  if (!fs::copy_file(file, kept, fs::copy_options::overwrite_existing, error) || error) {
    return fail(fmt::format("couldn't keep a copy of the unreadable {} as {}: {}",
                            path_to_utf8(file.filename()), path_to_utf8(kept.filename()),
                            error ? error.message() : "the copy failed"));
  }
  // The copy is narrowed to owner read and write; a failure to change the mode is not checked.
  fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write, error);
  log_error(log_folder, fmt::format("{} could not be loaded; it was kept as {}",
                                    path_to_utf8(file.filename()), path_to_utf8(kept)));
  return {};
}

}  // namespace wisp
