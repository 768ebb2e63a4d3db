// Which kind of program has the keyboard focus, for the tone of the cleanup. The desktop
// build asks the window system; headless runs and tests answer with a fixed class.
#pragma once

#include "context/app_class.h"

namespace wisp {

class AppContextSource {
 public:
  virtual ~AppContextSource() = default;
  // Blocks briefly for window-system queries; called from the take finisher's thread. Never
  // fails: anything that cannot be read gives AppClass::Plain.
  virtual AppClass capture_app_context() = 0;
};

}  // namespace wisp
