// The program's shared state: created once at start-up, reachable from every thread and
// command, alive until exit. Each part that changes either sits in a Guarded, reachable only
// while its own lock is held, or locks itself (the history, the state queue, the permits).
// Guarded locks are taken one at a time, except within a turn at the piece drain
// (AppState::drain); the state queue is reached under the take lock when a generation begins.
// No lock is held across a network call, a wait for the capture stream, an event emission or
// a call into the audio library.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/guarded.h"
#include "base/thread_set.h"
#include "cleanup/chat_completer.h"
#include "context/app_context.h"
#include "dictation/shell.h"
#include "dictation/state_queue.h"
#include "dictation/take_control.h"
#include "hotkey/listener_status.h"
#include "insert/target_window.h"
#include "insert/text_inserter.h"
#include "keystore/api_key.h"
#include "pipeline/chunk_permits.h"
#include "pipeline/chunk_worker.h"
#include "pipeline/transcribe_piece.h"
#include "settings/history_list.h"
#include "settings/settings.h"
#include "transcribe/groq_service.h"
#include "warm/capture_handle.h"
#include "warm/warm_command.h"

namespace wisp {

// The program's neighbours as the controller and the pipeline reach them. Each is a small
// interface with a platform implementation and a fake in the tests; all must outlive the
// AppState.
struct DictationNeighbours {
  Shell& shell;
  TextInserter& inserter;
  AppContextSource& app_context;
  ForegroundWindowQuery& foreground;
  ApiKeyStore& keys;
  Clock& clock = steady_clock();
  // Service retry waits and chat calls of the pieces; the cleanup uses the same chat call.
  PieceServices piece_services = {};
};

// The current take's pieces: their slots, in index order, and the next index.
struct ChunkSlots {
  std::vector<ChunkSlot> slots;
  std::uint32_t counter = 0;
};

class AppState;

// A turn at the piece drain, which serialises taking pieces off the capture's queue and
// numbering them, so that slots follow the order the pieces were cut. Within a turn the take
// lock or the chunk slots lock may be taken: the program's two lock nestings.
class PieceDrain {
 public:
  template <typename Use>
  decltype(auto) with_take(Use&& use);
  template <typename Use>
  decltype(auto) with_chunk_slots(Use&& use);

 private:
  friend class AppState;
  explicit PieceDrain(AppState& app) : app_(app) {}
  AppState& app_;
};

class AppState {
 public:
  AppState(std::filesystem::path config_folder, Settings settings,
           std::vector<HistoryEntry> history, std::shared_ptr<WarmChannel> capture,
           std::shared_ptr<Meter> meter, DictationNeighbours neighbours);
  // The first step of shutting down, before the controller thread is joined: every wait of
  // a take ends at once and nothing is inserted from now on. Does not wait.
  void begin_shutdown() { threads.request_stop(); }
  // begin_shutdown(), then joins the short-lived threads.
  ~AppState();
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  Clock& clock() { return neighbours.clock; }

  // Runs `use(PieceDrain&)` holding the drain lock.
  template <typename Use>
  decltype(auto) drain(Use&& use) {
    std::lock_guard lock(drain_mutex_);
    PieceDrain turn(*this);
    return std::forward<Use>(use)(turn);
  }

  const std::filesystem::path config_folder;
  const std::shared_ptr<WarmChannel> capture;  // commands to the capture stream
  const std::shared_ptr<Meter> meter;          // written by the capture stream
  DictationNeighbours neighbours;

  Guarded<Settings> settings;

  HistoryList history;  // newest first; locks itself

  Guarded<TakeControl> take;

  StateQueue states;  // locks itself; reached within the take lock when a generation begins

  Guarded<ChunkSlots> chunk_slots;

  Guarded<std::optional<std::string>> last_take;  // for paste-again

  ChunkPermits chunk_permits;

  // The keyboard listener's health; its changes reach the windows once
  // publish_listener_status has connected it to the shell.
  const std::shared_ptr<ListenerStatusSlot> listener_status =
      std::make_shared<ListenerStatusSlot>();

 private:
  std::mutex drain_mutex_;

 public:
  // Last, so that the threads end before anything they use is destroyed.
  ThreadSet threads;
};

template <typename Use>
decltype(auto) PieceDrain::with_take(Use&& use) {
  return app_.take.with(std::forward<Use>(use));
}

template <typename Use>
decltype(auto) PieceDrain::with_chunk_slots(Use&& use) {
  return app_.chunk_slots.with(std::forward<Use>(use));
}

}  // namespace wisp
