// Transcribing one piece on this PC with whisper.cpp, when the service cannot be used.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"
#include "transcribe/encode_piece.h"

namespace wisp {

// The transcript of `audio` (a FLAC or WAV file), or a user-facing error sentence.
// `offline_model_setting` is the settings text; it is normalised here. `audio` may be
// null (or empty) when the piece has none.
//
// Blocks the calling worker for the whole run of whisper.cpp, with no time limit.
// Several calls may run at once: each uses its own temporary audio file in the whisper
// folder, deleted afterwards. When the model (or a usable copy of it) or the program is
// missing, a background provisioning run is started and the call fails at once.
Result<std::string> transcribe_on_device(const std::filesystem::path& config_folder,
                                         std::string_view offline_model_setting,
                                         const EncodedAudio* audio);

}  // namespace wisp
