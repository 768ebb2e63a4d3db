// Where the on-device engine keeps its files: the "whisper" folder inside the
// configuration folder holds the model files, the extracted whisper.cpp release and,
// for the length of one run, each piece's temporary audio file.
#pragma once

#include <filesystem>
#include <string_view>

namespace wisp {

std::filesystem::path whisper_folder(const std::filesystem::path& config_folder);

// "ggml-base.en.bin" and the like, inside the whisper folder.
std::filesystem::path model_file_path(const std::filesystem::path& whisper_folder,
                                      std::string_view model_file_name);
// The same name with the extension "part": where a download is stored until it is complete.
std::filesystem::path model_part_path(const std::filesystem::path& whisper_folder,
                                      std::string_view model_file_name);

// "chunk-{process id}-{ns since 1970}.audio" inside the whisper folder. The time stamp
// is made strictly increasing within the process, so concurrent pieces never share a
// name even on clocks coarser than a nanosecond.
std::filesystem::path chunk_audio_path(const std::filesystem::path& whisper_folder);

}  // namespace wisp
