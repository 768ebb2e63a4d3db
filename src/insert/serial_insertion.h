// One insertion at a time in the whole process. Two insertions at once would make two
// clipboard owners fight and interleave their keystrokes, so every caller (the take finisher,
// the paste-again worker) goes through here.
#pragma once

#include <functional>
#include <stop_token>
#include <string_view>

#include "base/result.h"
#include "insert/text_inserter.h"

namespace wisp {

inline constexpr std::string_view kShuttingDownMessage = "Wisp is shutting down.";

// Waits for any other insertion to end, then inserts `text` unless `stop` was requested by
// then (kShuttingDownMessage): nothing goes into an application once shutdown began. An
// inserter that throws is a failed insertion with the exception's text. Blocks the calling
// worker.
Result<InsertOutcome> insert_serially(TextInserter& inserter, std::string_view text,
                                      std::stop_token stop);

// Writes the clipboard (the `copy_text` command) once any insertion in progress has ended: an
// insertion puts the previous clipboard back at its end, which would undo a copy made during
// it. `write` is the platform's clipboard writer.
Status copy_serially(const std::function<Status(std::string_view)>& write, std::string_view text);

}  // namespace wisp
