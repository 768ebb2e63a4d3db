// Where the overlay goes: centred near the bottom of the monitor under the cursor, clear of
// the taskbar. Pure arithmetic on what the shell reports, so it is tested without a screen.
#pragma once

#include <optional>
#include <vector>

#include "dictation/dictation_state.h"
#include "dictation/shell.h"

namespace wisp {

// Logical size of the overlay for a phase: 340 × 148 for an error (room for the message),
// 280 × 56 otherwise.
ScreenSize overlay_size(DictationPhase phase);

// The outer size assumed when the shell cannot read it.
inline constexpr ScreenSize kFallbackOuterSize{360, 92};

// The first monitor whose rectangle contains the point; none when the point lies on none.
std::optional<Monitor> monitor_at(const std::vector<Monitor>& monitors, ScreenPoint point);

// Top-left corner in physical pixels: horizontally centred, its bottom 78 logical pixels
// above the monitor's bottom edge, never above the monitor's top.
ScreenPoint overlay_position(const Monitor& monitor, std::optional<ScreenSize> outer_size);

}  // namespace wisp
