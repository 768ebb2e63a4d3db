// Putting a take's text into the user's application: paste through the clipboard where the
// paste can be confirmed, type it key by key where it cannot, and leave the clipboard as it
// was. The platform's part is an InsertionDesktop; everything decided here is the same on
// every platform.
#pragma once

#include <chrono>
#include <memory>
#include <string_view>

#include "base/clock.h"
#include "base/result.h"
#include "insert/insert_outcome.h"
#include "insert/insertion_desktop.h"
#include "insert/target_window.h"
#include "insert/text_inserter.h"

namespace wisp {

inline constexpr std::chrono::milliseconds kOwnerStartLimit{800};
inline constexpr std::chrono::milliseconds kOwnerAnswerLimit{300};

// Blocks the calling worker thread for up to about a second and a half. Sets the target
// window slot when the foreground window belongs to another process.
Result<InsertOutcome> insert_text(InsertionDesktop& desktop, TargetWindowSlot& target_slot,
                                  Clock& clock, std::string_view text);

// Whether `inserted` arrived in a control whose text went from `before` to `after`. Allows two
// characters of slack when the text was already there (a control may fold a line break).
bool text_arrived(std::string_view before, std::string_view after, std::string_view inserted);

// The TextInserter of the desktop program: each call makes a fresh desktop from the factory
// (so a platform may hold per-call resources) and runs insert_text on it.
class DesktopInserter final : public TextInserter {
 public:
  using DesktopFactory = std::unique_ptr<InsertionDesktop> (*)();
  explicit DesktopInserter(DesktopFactory factory, Clock& clock = steady_clock())
      : factory_(factory), clock_(clock) {}
  Result<InsertOutcome> insert_text(std::string_view text) override;

 private:
  DesktopFactory factory_;
  Clock& clock_;
};

}  // namespace wisp
