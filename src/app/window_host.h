// What start-up and the commands need from the desktop shell beyond the controller's Shell:
// building the windows and the tray, opening the settings window, opening a web page and
// ending the program. The Qt shell implements it on its GUI thread; tests use a fake.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "dictation/shell.h"

namespace wisp {

class WindowHost : public Shell {
 public:
  // Called on the GUI thread by start-up.
  // Builds the settings window and the overlay, both hidden; in smoke mode the settings
  // window gets the smoke start-up script. A window that cannot be built fails with its
  // reason, after the others were built.
  virtual Status create_windows(bool smoke) = 0;
  // The overlay ignores mouse input, then is hidden.
  virtual void prepare_overlay() = 0;
  // The tray icon "wisp" with its menu (Settings, Quit Wisp) and tooltip.
  virtual Status create_tray(std::string_view tooltip) = 0;
  virtual bool has_tray() = 0;
  // Shows the settings window, restores it and gives it the focus; nothing in smoke mode.
  virtual void open_settings_window() = 0;

  // Called from command threads.
  // Opens the address in the user's default browser; the failure's text otherwise.
  virtual Status open_url(std::string_view url) = 0;
  // Ends the program with `code` after the shell's clean-up; returns at once.
  virtual void exit_program(int code) = 0;
};

}  // namespace wisp
