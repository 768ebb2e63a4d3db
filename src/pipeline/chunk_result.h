// What one piece of a take yields once it has been encoded and transcribed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "encode/encode_piece.h"

namespace wisp {

// The engines a piece can be transcribed by.
enum class PieceEngine { Service, OnDevice };

// The engine as shown to the user: "Groq" or "On this PC".
std::string_view piece_engine_name(PieceEngine engine);

// How a piece's text was produced.
inline constexpr std::string_view kTranscribePath = "transcribe";
inline constexpr std::string_view kTranslatePath = "translate";
inline constexpr std::string_view kChatTranslationPath = "mixed-llama";

struct ChunkResult {
  std::string text;      // empty for a failed or silent piece
  std::optional<PieceEngine> engine;  // none when nothing was transcribed
  std::optional<AudioFormat> format;  // none when nothing was encoded
  std::string language;  // language label, or "offline" on the device; empty when no text
  std::string path;      // kTranscribePath, kTranslatePath or kChatTranslationPath
  std::optional<std::string> error;  // the user-facing message of a failed piece
  std::uint64_t encode_ms = 0;
  // From the end of encoding to the end of transcription, translation and on-device fallback
  // included. The key is read before it; the spool copy is written during it.
  std::uint64_t service_ms = 0;
  std::uint64_t bytes = 0;  // size of the encoded upload
  bool silent = false;      // the encoder found no recording or no speech
  bool key_found = false;   // the piece read a key from the store (and kept no copy of it)
  // Service passes (transcription plus audio translation, at most 255); 1 on the device; 0
  // for a failed or silent piece.
  std::uint8_t tries = 0;
};

// A piece whose text goes into the take: no error and a text that is not blank.
bool is_usable(const ChunkResult& result);

}  // namespace wisp
