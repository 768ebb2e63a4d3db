/*
 * Filters and serialises dictation states: offer drops stale ones by generation and stage, and
 * gives one caller at a time the turn to drain the queue through next.
 */
#include "dictation/state_queue.h"

namespace wisp {
namespace {

// Within one take the states only move forward: recording, then transcribing, then its end
// (done, typed, error or idle).
int stage_of(const DictationState& state) {
  switch (state.phase) {
    case DictationPhase::Recording:
      return 0;
    case DictationPhase::Transcribing:
      return 1;
    case DictationPhase::Done:
    case DictationPhase::Typed:
    case DictationPhase::Error:
    case DictationPhase::Idle:
      break;
  }
  return 2;
}

}  // namespace

void StateQueue::begin_generation(std::uint64_t generation) {
  std::lock_guard lock(mutex_);
  if (generation <= generation_) return;
  generation_ = generation;
  stage_ = 0;
}

bool StateQueue::offer(std::uint64_t generation, QueuedState state) {
  const int stage = stage_of(state.state);
  std::lock_guard lock(mutex_);
  if (generation < generation_) return false;
  // Equal stages pass, so repeated recording ticks all queue; a newer generation passes at any
  // stage and resets the stage.
  if (generation == generation_ && stage < stage_) return false;
  generation_ = generation;
  stage_ = stage;
  queue_.push_back(std::move(state));
  if (emitting_) return false;
  emitting_ = true;
  return true;
}

std::optional<QueuedState> StateQueue::next() {
  std::lock_guard lock(mutex_);
  if (queue_.empty()) {
    // Cleared under the same lock as the empty check, so an offer racing with the last next either
    // gets drained or takes the turn itself.
    emitting_ = false;
    return std::nullopt;
  }
  QueuedState state = std::move(queue_.front());
  queue_.pop_front();
  return state;
}

void StateQueue::abandon_turn() {
  std::lock_guard lock(mutex_);
  emitting_ = false;
}

}  // namespace wisp
