// Handing the pieces cut so far to chunk workers, so that long takes are transcribed while
// the key is still held. Slots are reserved under the chunk drain lock, which fixes the
// pieces' order; the workers start after it is released.
#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "base/ids.h"
#include "dictation/controller_parts.h"
#include "pipeline/collect_pieces.h"

namespace wisp {

namespace {

// Gathers the text of at most two history entries, in the order entries() yields them; fewer when
// the history is shorter.
std::vector<std::string> newest_history_texts(AppState& app) {
  constexpr std::size_t kRecentTexts = 2;
  std::vector<std::string> texts;
  for (HistoryEntry& entry : app.history.entries()) {
    if (texts.size() == kRecentTexts) break;
    texts.push_back(std::move(entry.text));
  }
  return texts;
}

ChunkJob job_for(AppState& app, PieceJob piece, std::shared_ptr<OneShot<ChunkResult>> slot) {
  // Each job gets its own copy of the piece services, carrying the app's stop token so that the
  // worker sees shutdown.
  PieceServices services = app.neighbours.piece_services;
  services.stop = app.threads.stop_token();
  return ChunkJob{.piece = std::move(piece),
                  .slot = std::move(slot),
                  .keys = &app.neighbours.keys,
                  .permits = &app.chunk_permits,
                  .services = std::move(services)};
}

// A piece that got no worker fails at once rather than after the finisher's wait.
void start_chunk_worker(AppState& app, ChunkJob job) {
  const std::uint32_t index = job.piece.index;
  // The slot handle is copied before the job moves into the thread, so a failed spawn can still
  // answer it.
  auto slot = job.slot;
  const bool started =
      app.threads.spawn(fmt::format("wisp-chunk-{}", index),
                        [job = std::move(job)]() mutable { run_chunk_worker(std::move(job)); });
  if (!started && slot) {
    ChunkResult failed;
    failed.error = std::string(kPieceNotDeliveredMessage);
    (void)slot->send(std::move(failed));
  }
}

// The encoded file as it was uploaded; its format from its first bytes.
std::optional<EncodedAudio> read_spooled_piece(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A stream error during the read discards the partial bytes.
  if (in.bad()) return std::nullopt;
  // Only a RIFF header means WAV; every other file is taken as FLAC.
  const AudioFormat format = bytes.starts_with("RIFF") ? AudioFormat::Wav : AudioFormat::Flac;
  return EncodedAudio{std::move(bytes), format};
}

}  // namespace

std::vector<ReservedPiece> reserve_chunk_slots(PieceDrain& drain,
                                               std::vector<CapturedAudio> pieces) {
  std::vector<ReservedPiece> reserved;
  reserved.reserve(pieces.size());
  drain.with_chunk_slots([&](ChunkSlots& chunks) {
    for (CapturedAudio& piece : pieces) {
      ChunkSlot slot;
      // Indices come from the shared counter under the drain lock, so they stay consecutive across
      // drains: a counter of 3 with two pieces gives 3 and 4 and leaves 5.
      slot.index = chunks.counter++;
      // The copy kept in chunks.slots and the one handed to the worker share the same result
      // handle.
      chunks.slots.push_back(slot);
      reserved.push_back(ReservedPiece{std::move(slot), std::move(piece)});
    }
  });
  return reserved;
}

void start_chunk_workers(AppState& app, std::vector<ReservedPiece> pieces) {
  if (pieces.empty()) return;
  std::string take_id =
      app.take.with([](const TakeControl& take) { return take.take_id.value_or(""); });
  // Pieces cut before a take id exists get one made from the current Unix time in milliseconds.
  if (take_id.empty()) take_id = make_id(unix_time_ms());
  // Settings and recent texts are read once, so every piece of this batch sees the same values.
  const Settings settings = app.settings.copy();
  const std::vector<std::string> recent = newest_history_texts(app);

  for (ReservedPiece& piece : pieces) {
    PieceJob job{.index = piece.slot.index,
                 .audio = std::move(piece.audio),
                 .settings = settings,
                 .recent_texts = recent,
                 .config_folder = app.config_folder,
                 .take_id = take_id};
    start_chunk_worker(app, job_for(app, std::move(job), piece.slot.result));
  }
}

std::vector<ChunkSlot> start_spooled_piece_workers(
    AppState& app, const std::string& take_id, const std::vector<std::filesystem::path>& files) {
  const Settings settings = app.settings.copy();
  const std::vector<std::string> recent = newest_history_texts(app);
  std::vector<ChunkSlot> slots;
  for (const std::filesystem::path& file : files) {
    // Spooled pieces are numbered from 0 in file order, apart from the live chunk counter.
    ChunkSlot slot{.index = static_cast<std::uint32_t>(slots.size())};
    std::optional<EncodedAudio> encoded = read_spooled_piece(file);
    // An unreadable file gets an already failed slot and no worker.
    if (!encoded) {
      ChunkResult unreadable;
      unreadable.error = fmt::format("Couldn't read the recording {}.", file.filename().string());
      (void)slot.result->send(std::move(unreadable));
    } else {
      PieceJob job{.index = slot.index,
                   .settings = settings,
                   .recent_texts = recent,
                   .config_folder = app.config_folder,
                   .take_id = take_id,
                   .encoded = std::move(encoded)};
      start_chunk_worker(app, job_for(app, std::move(job), slot.result));
    }
    // Every file keeps a slot, read or not, so the finisher sees one result per file, in order.
    slots.push_back(std::move(slot));
  }
  return slots;
}

void drain_pieces(AppState& app) {
  std::vector<ReservedPiece> reserved = app.drain([](PieceDrain& drain) {
    // Inside the drain lock, the take lock is taken only to pull the pieces cut so far.
    std::vector<CapturedAudio> pieces = drain.with_take([](TakeControl& take) {
      // No capture, or a capture without a piece source, yields no pieces and so no slots.
      if (!take.capture || !take.capture->handle.pieces) return std::vector<CapturedAudio>{};
      return take.capture->handle.pieces->drain();
    });
    return reserve_chunk_slots(drain, std::move(pieces));
  });
  // Workers start only after drain returns, outside both locks.
  start_chunk_workers(app, std::move(reserved));
}

}  // namespace wisp
