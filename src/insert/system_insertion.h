// The platform's insertion pieces, for the programs that put text into other applications
// (the desktop program and wisp-cli): the desktop operations insertion runs on, the foreground
// window query behind `remember_target_window`, and the clipboard writer of `copy_text`.
#pragma once

#include <chrono>
#include <memory>
#include <string_view>

#include "base/result.h"
#include "insert/insertion_desktop.h"
#include "insert/target_window.h"

namespace wisp {

// A desktop for one insertion, used from the calling thread only.
std::unique_ptr<InsertionDesktop> make_system_insertion_desktop();

// Safe to call from any thread.
std::unique_ptr<ForegroundWindowQuery> make_system_foreground_query();

// Puts the text on the clipboard; the failure is "couldn't write the clipboard".
Status write_system_clipboard(std::string_view text);

// Where the clipboard lives in its owner (X11), waits until another program took the text we
// serve, up to `limit`; true when it was taken. Where the system keeps the clipboard, true at
// once.
bool wait_until_clipboard_taken(std::chrono::milliseconds limit);

}  // namespace wisp
