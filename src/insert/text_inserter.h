// Putting a take's final text into the application the user was working in. The desktop
// build plugs in the clipboard-and-keystroke insertion of its platform; headless runs and
// tests plug in their own.
#pragma once

#include <string_view>

#include "base/result.h"
#include "insert/insert_outcome.h"

namespace wisp {

class TextInserter {
 public:
  virtual ~TextInserter() = default;
  // Blocks for up to about a second and a half; called from a worker thread (the take
  // finisher or the paste-again worker), never from the controller thread. The failure is a
  // user-facing text. May throw; callers treat an exception as a failure.
  virtual Result<InsertOutcome> insert_text(std::string_view text) = 0;
};

}  // namespace wisp
