// Transcribing one piece on this PC with whisper.cpp, when the service cannot be used.
#pragma once

#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/result.h"
#include "encode/encode_piece.h"

namespace wisp {

// The transcript of `audio` (a FLAC or WAV file), or a user-facing error sentence.
// `offline_model_setting` is the settings text; it is normalised here. `audio` may be
// null (or empty) when the piece has none.
//
// Blocks the calling worker for the whole run of whisper.cpp, with no time limit but
// `stop`: a stop request ends the program and the call fails with kOnDeviceStopped, and
// once it is requested nothing is started (no run, no download). Several calls may run
// at once: each uses its own temporary audio file in the whisper folder, deleted
// afterwards. When the model (or a usable copy of it) or the program is missing, a
// background provisioning run is started (its download also ends on `stop`) and the
// call fails at once.
Result<std::string> transcribe_on_device(const std::filesystem::path& config_folder,
                                         std::string_view offline_model_setting,
                                         const EncodedAudio* audio, std::stop_token stop = {});

inline constexpr std::string_view kOnDeviceStopped = "whisper.cpp was stopped.";

}  // namespace wisp
