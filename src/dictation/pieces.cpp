// Handing the pieces cut so far to chunk workers, so that long takes are transcribed while
// the key is still held. Slots are reserved under the chunk drain lock, which fixes the
// pieces' order; the workers start after it is released.
#include <fmt/format.h>

#include "base/ids.h"
#include "dictation/controller_parts.h"

namespace wisp {

namespace {

std::vector<std::string> newest_history_texts(AppState& app) {
  constexpr std::size_t kRecentTexts = 2;
  std::vector<std::string> texts;
  for (HistoryEntry& entry : app.history.entries()) {
    if (texts.size() == kRecentTexts) break;
    texts.push_back(std::move(entry.text));
  }
  return texts;
}

}  // namespace

std::vector<ReservedPiece> reserve_chunk_slots(AppState& app, std::vector<CapturedAudio> pieces) {
  std::vector<ReservedPiece> reserved;
  reserved.reserve(pieces.size());
  std::lock_guard lock(app.chunk_slots_mutex);
  for (CapturedAudio& piece : pieces) {
    ChunkSlot slot;
    slot.index = app.chunk_counter++;
    app.chunk_slots.push_back(slot);
    reserved.push_back(ReservedPiece{std::move(slot), std::move(piece)});
  }
  return reserved;
}

void start_chunk_workers(AppState& app, std::vector<ReservedPiece> pieces) {
  if (pieces.empty()) return;
  std::string take_id;
  {
    std::lock_guard lock(app.take_mutex);
    if (app.take.take_id) take_id = *app.take.take_id;
  }
  if (take_id.empty()) take_id = make_id(unix_time_ms());
  const Settings settings = app.settings_clone();
  const std::vector<std::string> recent = newest_history_texts(app);

  for (ReservedPiece& piece : pieces) {
    const std::uint32_t index = piece.slot.index;
    ChunkJob job{.piece = PieceJob{.index = index,
                                   .audio = std::move(piece.audio),
                                   .settings = settings,
                                   .recent_texts = recent,
                                   .config_folder = app.config_folder,
                                   .take_id = take_id},
                 .slot = piece.slot.result,
                 .keys = &app.neighbours.keys,
                 .permits = &app.chunk_permits,
                 .services = app.neighbours.piece_services};
    app.threads.spawn(fmt::format("wisp-chunk-{}", index),
                      [job = std::move(job)]() mutable { run_chunk_worker(std::move(job)); });
  }
}

void drain_pieces(AppState& app) {
  std::vector<ReservedPiece> reserved;
  {
    std::lock_guard drain_lock(app.chunk_drain_mutex);
    std::vector<CapturedAudio> pieces;
    {
      std::lock_guard lock(app.take_mutex);
      if (app.take.capture && app.take.capture->handle.pieces) {
        pieces = app.take.capture->handle.pieces->drain();
      }
    }
    if (pieces.empty()) return;
    reserved = reserve_chunk_slots(app, std::move(pieces));
  }
  start_chunk_workers(app, std::move(reserved));
}

}  // namespace wisp
