/*
 * Builds the paths of the on-device engine's files from the configuration folder. chunk_audio_path
 * adds a name made from the process id and a time stamp that never repeats within the process.
 */
#include "offline/whisper_folder.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <system_error>

#include <fmt/format.h>

#include "base/path_text.h"
#include "base/process_id.h"

namespace wisp {
namespace {

// Each caller takes the later of now and last + 1 and publishes it with a compare-exchange,
// retrying when another thread got in first. Example: two calls in the same tick, with now = 100
// and last = 100, yield 101 and then 102.
std::int64_t unique_time_stamp_ns() {
  static std::atomic<std::int64_t> last{0};
  const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  std::int64_t previous = last.load(std::memory_order_relaxed);
  std::int64_t chosen = now;
  // A failed compare_exchange_weak reloads previous, so each retry works from the newest value.
  do {
    chosen = now > previous ? now : previous + 1;
  } while (!last.compare_exchange_weak(previous, chosen, std::memory_order_relaxed));
  return chosen;
}

}  // namespace

std::filesystem::path whisper_folder(const std::filesystem::path& config_folder) {
  return config_folder / "whisper";
}

// value() throws std::bad_optional_access if the name cannot be converted to a path.
std::filesystem::path model_file_path(const std::filesystem::path& whisper_folder,
                                      std::string_view model_file_name) {
  // The names come from the model table, which is ASCII.
  return whisper_folder / path_from_utf8(model_file_name).value();
}

std::filesystem::path model_part_path(const std::filesystem::path& whisper_folder,
                                      std::string_view model_file_name) {
  // replace_extension swaps only the last extension: "ggml-base.en.bin" becomes
  // "ggml-base.en.part".
  return model_file_path(whisper_folder, model_file_name).replace_extension("part");
}

std::filesystem::path chunk_audio_path(const std::filesystem::path& whisper_folder) {
  return whisper_folder /
         fmt::format("chunk-{}-{}.audio", current_process_id(), unique_time_stamp_ns());
}

}  // namespace wisp
