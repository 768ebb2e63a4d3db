// The order in which the visible dictation states of every thread reach the windows.
//
// States come from the controller thread, the arming thread, the level ticker, the timers,
// the take finisher and the paste-again worker. Each carries the generation of the take it
// belongs to. A state is stale, and dropped, when a newer take has begun, or when its own
// take has already shown a later stage (a level tick computed before "transcribing" but
// offered after it). Accepted states are queued under one small lock and emitted in queue
// order by one thread at a time, with the lock released, so no lock of the program is held
// while the shell runs.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "dictation/dictation_state.h"

namespace wisp {

struct QueuedState {
  DictationState state;
  bool event_only = false;  // the level ticker's: the event, without moving the overlay
  // The tray tooltip that goes with this state; it follows the states' order, so an older
  // take's text never replaces a newer take's.
  std::optional<std::string> tooltip;
};

class StateQueue {
 public:
  // A take (or a paste-again) of `generation` began; the states of older ones are stale from
  // now on. Called under the take lock, so the order of generations is the take control's.
  void begin_generation(std::uint64_t generation);

  // Queues the state unless it is stale. True when the caller must now emit the queue
  // (through next()), because no other thread is doing so.
  bool offer(std::uint64_t generation, QueuedState state);

  // The next state to emit. None when the queue is empty; the caller's turn then ends.
  std::optional<QueuedState> next();

  // Ends the caller's turn early (it is leaving by an exception): the states still queued go
  // out with the next offer.
  void abandon_turn();

 private:
  std::mutex mutex_;
  std::uint64_t generation_ = 0;
  int stage_ = 0;  // the latest stage shown for generation_
  std::deque<QueuedState> queue_;
  bool emitting_ = false;
};

}  // namespace wisp
