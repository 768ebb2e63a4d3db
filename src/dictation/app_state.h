// The program's shared state: created once at start-up, reachable from every thread and
// command, alive until exit. Each part has its own mutex. Locks are taken one at a time,
// except chunk drain lock then take lock, and chunk drain lock then chunk slots; none is held
// across a network call, a wait for the capture stream, an event emission or a call into the
// audio library.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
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

  Settings settings_clone();
  Clock& clock() { return neighbours.clock; }

  const std::filesystem::path config_folder;
  const std::shared_ptr<WarmChannel> capture;  // commands to the capture stream
  const std::shared_ptr<Meter> meter;          // written by the capture stream
  DictationNeighbours neighbours;

  std::mutex settings_mutex;
  Settings settings;

  HistoryList history;  // newest first; locks itself

  std::mutex take_mutex;
  TakeControl take;

  StateQueue states;  // taken after the take lock when a generation begins

  std::mutex last_error_mutex;
  std::optional<std::string> last_error;

  std::mutex chunk_slots_mutex;
  std::vector<ChunkSlot> chunk_slots;  // the current take's, in index order
  std::uint32_t chunk_counter = 0;

  std::mutex last_take_mutex;
  std::optional<std::string> last_take;  // for paste-again

  std::mutex chunk_drain_mutex;  // serialises draining the capture's piece queue

  ChunkPermits chunk_permits;

  // The keyboard listener's health; its changes reach the windows once
  // publish_listener_status has connected it to the shell.
  const std::shared_ptr<ListenerStatusSlot> listener_status =
      std::make_shared<ListenerStatusSlot>();

  // Last, so that the threads end before anything they use is destroyed.
  ThreadSet threads;
};

}  // namespace wisp
