/*
 * Insertions and clipboard writes share one process-wide mutex, so a copy waits for any running
 * insertion and no two insertions overlap. Exceptions thrown by the inserter or writer become
 * failed results carrying their text.
 */
#include "insert/serial_insertion.h"

#include <exception>
#include <mutex>
#include <string>

namespace wisp {

namespace {

std::mutex& clipboard_user() {
  static std::mutex one_at_a_time;
  return one_at_a_time;
}

}  // namespace

Result<InsertOutcome> insert_serially(TextInserter& inserter, std::string_view text,
                                      std::stop_token stop) {
  std::lock_guard lock(clipboard_user());
  // Checked only once the lock is held, since shutdown may begin while this call waits its turn.
  if (stop.stop_requested()) return fail(std::string(kShuttingDownMessage));
  try {
    return inserter.insert_text(text);
  } catch (const std::exception& error) {
    return fail(error.what());
  } catch (...) {
    return fail("the insertion stopped unexpectedly");
  }
}

Status copy_serially(const std::function<Status(std::string_view)>& write, std::string_view text) {
  std::lock_guard lock(clipboard_user());
  try {
    return write(text);
  } catch (const std::exception& error) {
    return fail(error.what());
  }
}

}  // namespace wisp
