// Everything one piece of a take goes through before the take is finished: encoding, a copy
// in the spool, and transcription.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "keystore/api_key.h"
#include "pipeline/chunk_result.h"
#include "pipeline/transcribe_piece.h"
#include "settings/settings.h"
#include "warm/captured_audio.h"

namespace wisp {

struct PieceJob {
  std::uint32_t index = 0;  // the piece's place in the take, from 0
  CapturedAudio audio = {};
  Settings settings;                      // the take's own copy
  std::vector<std::string> recent_texts;  // texts of the newest history entries, newest first
  std::filesystem::path config_folder;
  std::string take_id;  // empty: the piece is not spooled
  // A piece read back from the spool: already encoded, so it is neither encoded nor spooled
  // again (`audio` is then unused).
  std::optional<EncodedAudio> encoded = {};
};

// The spool file of a piece: "spool/{take id}/{index:04}.audio" in the configuration folder.
std::filesystem::path spooled_piece_path(const std::filesystem::path& config_folder,
                                         const std::string& take_id, std::uint32_t index);

// Encodes the piece (timed as encode ms), reading the key meanwhile once it holds speech, then
// transcribes it (timed as service ms) while the upload is written to the spool (failures
// ignored). A piece with no recording or no speech is silent; an encoder failure is the
// result's error. Never fails; blocks the calling worker.
ChunkResult run_piece(const PieceJob& job, ApiKeyStore& keys, const PieceServices& services = {});

}  // namespace wisp
