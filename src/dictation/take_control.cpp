/*
 * Maps each take phase to its lowercase label; a value outside the enum falls back to "idle".
 */
#include "dictation/take_control.h"

namespace wisp {

std::string_view take_phase_label(TakePhase phase) {
  switch (phase) {
    case TakePhase::Idle:
      return "idle";
    case TakePhase::Arming:
      return "arming";
    case TakePhase::Recording:
      return "recording";
    case TakePhase::Busy:
      return "busy";
  }
  return "idle";
}

}  // namespace wisp
