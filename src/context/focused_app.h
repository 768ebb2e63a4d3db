// The program behind the focused window, read from the window system, and the AppContextSource
// the desktop program classifies it with.
#pragma once

#include <memory>
#include <string>

#include "context/app_context.h"

namespace wisp {

struct FocusedApp {
  // The executable's full path; empty when there is no focused window or it cannot be read.
  std::string process_path;
  // The window's title; empty when unreadable.
  std::string title;
};

// Never fails: whatever cannot be read stays empty.
FocusedApp read_focused_app();

// The class of a focused program, from its executable's name and its title.
AppClass classify_focused_app(const FocusedApp& app);

// Reads the focused program and classifies it on every call; safe from any thread.
std::unique_ptr<AppContextSource> make_system_app_context();

}  // namespace wisp
