#include "insert/serial_insertion.h"

#include <exception>
#include <mutex>
#include <string>

namespace wisp {

Result<InsertOutcome> insert_serially(TextInserter& inserter, std::string_view text,
                                      std::stop_token stop) {
  static std::mutex one_at_a_time;
  std::lock_guard lock(one_at_a_time);
  if (stop.stop_requested()) return fail(std::string(kShuttingDownMessage));
  try {
    return inserter.insert_text(text);
  } catch (const std::exception& error) {
    return fail(error.what());
  } catch (...) {
    return fail("the insertion stopped unexpectedly");
  }
}

}  // namespace wisp
