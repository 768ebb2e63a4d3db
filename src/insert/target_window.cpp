/*
 * Gives the process one target-window slot, created on first call and shared afterwards.
 */
#include "insert/target_window.h"

namespace wisp {

TargetWindowSlot& target_window_slot() {
  static TargetWindowSlot slot;
  return slot;
}

}  // namespace wisp
