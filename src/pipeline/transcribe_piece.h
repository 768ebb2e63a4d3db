// Turning one encoded piece into text: the service with its translation route, or the
// on-device engine when the service is rate limited, unreachable or has no key.
#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

#include "cleanup/chat_completer.h"
#include "encode/encode_piece.h"
#include "keystore/api_key.h"
#include "pipeline/chunk_result.h"
#include "settings/settings.h"
#include "transcribe/groq_service.h"

namespace wisp {

// The waits and chat calls a piece makes; tests replace them to run fast or scripted.
struct PieceServices {
  // Empty: real waits, cut short by `stop`.
  Sleeper sleep = {};
  ChatCompleter chat = complete_chat;
  // Shutdown: abandons the service calls and their retries, and ends an on-device run.
  std::stop_token stop = {};
};

// `chat` with every request carrying `stop`.
ChatCompleter cancellable_chat(ChatCompleter chat, std::stop_token stop);

// The message of a piece transcribed without a stored key and without the on-device engine.
inline constexpr std::string_view kNoKeyMessage = "Add a Groq API key in Wisp settings.";

// Fills the transcription fields of a result (text, engine, language, path, error, tries);
// never fails, every failure becomes the error. The key is read from `keys` for this piece
// and wiped afterwards. `settings` is the take's own copy; `prompt` comes from
// build_transcription_prompt. Blocks the calling worker for the service calls and any
// on-device run; several pieces may be transcribed at once on different threads. Logs
// "speech language={} path={}" to the configuration folder's log after each success.
ChunkResult transcribe_piece(const EncodedAudio& audio, const Settings& settings, ApiKeyStore& keys,
                             const std::optional<std::string>& prompt,
                             const std::filesystem::path& config_folder,
                             const PieceServices& services = {});

// The same with the key already read for this piece (the read's answer, error included).
ChunkResult transcribe_piece(const EncodedAudio& audio, const Settings& settings,
                             Result<std::optional<Secret>> key,
                             const std::optional<std::string>& prompt,
                             const std::filesystem::path& config_folder,
                             const PieceServices& services = {});

}  // namespace wisp
