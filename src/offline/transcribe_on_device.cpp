/*
 * Runs whisper.cpp on one piece. It resolves the model and the program in the whisper folder,
 * writes the audio to a temporary file, runs the program on both, and turns the output into a
 * transcript or a user-facing error. When the model fails its check or no program is found, it
 * starts a background provisioning run and fails at once instead of waiting for the download.
 */
#include "offline/transcribe_on_device.h"

#include <optional>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "base/unicode_text.h"
#include "offline/child_path.h"
#include "offline/console_text.h"
#include "offline/executable_search.h"
#include "offline/model_file_check.h"
#include "offline/on_device_models.h"
#include "offline/process_runner.h"
#include "offline/provision_on_device.h"
#include "offline/whisper_folder.h"
#include "offline/whisper_override.h"
#include "settings/durable_file.h"

namespace wisp {
namespace {

// Removes the piece's temporary audio file however the run ends.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::filesystem::path path) : path_(std::move(path)) {}
  // Errors are ignored: the file may never have been written, and a destructor must not throw.
  ~TemporaryFile() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  // Not copyable, so exactly one object removes the file.
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The override is used only when it names a regular file; otherwise the folder is searched, even
// when the override is set.
std::optional<std::filesystem::path> whisper_executable(const std::filesystem::path& folder) {
  if (std::optional<std::filesystem::path> chosen = whisper_bin_override()) {
    std::error_code error;
    if (std::filesystem::is_regular_file(*chosen, error)) return chosen;
  }
  return find_whisper_executable(folder);
}

Result<std::string> transcript_of(const ProcessOutput& output) {
  const std::string error_text = valid_utf8(output.standard_error);
  std::string text = console_output_text(valid_utf8(output.standard_output));
  if (text.empty()) text = console_output_text(error_text);
  if (!text.empty()) return text;
  if (output.exit_code != 0) {
    return fail(
        fmt::format("whisper.cpp failed ({}). {}", output.exit_code, failure_detail(error_text)));
  }
  return fail("whisper.cpp returned no words.");
}

}  // namespace

Result<std::string> transcribe_on_device(const std::filesystem::path& config_folder,
                                         std::string_view offline_model_setting,
                                         const EncodedAudio* audio, std::stop_token stop) {
  const OnDeviceModel model = on_device_model(offline_model_setting);
  if (!model.model_file) return fail("On-device transcription is turned off in Settings.");
  if (audio == nullptr || audio->bytes.empty()) {
    return fail("There was no audio for the on-device model.");
  }
  // Checked before anything is created or started, so a stopped call touches neither the folder
  // nor the network.
  if (stop.stop_requested()) return fail(std::string(kOnDeviceStopped));

  const std::filesystem::path folder = whisper_folder(config_folder);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return fail(error.message());

  const std::filesystem::path model_file = model_file_path(folder, *model.model_file);
  // A model that is not usable counts as missing: the run started here replaces it.
  if (!check_model_file(model_file)) {
    // The same stop token is passed on, so the download ends when this caller's stop is requested.
    provision_on_device(config_folder, offline_model_setting, stop);
    return fail(
        fmt::format("The {} model isn't on this PC yet. Wisp is downloading it for the next take.",
                    model.label));
  }

  const std::optional<std::filesystem::path> program = whisper_executable(folder);
  if (!program) {
    provision_on_device(config_folder, offline_model_setting, stop);
    return fail("whisper.cpp isn't on this PC yet. Wisp is downloading it for the next take.");
  }

  // Declared before the write, so the file is removed even when the write or the run fails.
  const TemporaryFile audio_file(chunk_audio_path(folder));
  if (Status stored = write_and_flush(audio_file.path(), audio->bytes); !stored) {
    return fail(fmt::format("couldn't store the chunk: {}", stored.error()));
  }

  const std::vector<std::string> arguments = {"-m",  path_for_child(model_file),
                                              "-f",  path_for_child(audio_file.path()),
                                              "-nt", "--no-prints",
                                              "-np"};
  const Result<ProcessOutput> output = run_process(*program, arguments, stop);
  // A failed run while a stop is pending is reported as stopped, whatever error the runner gave.
  if (!output && stop.stop_requested()) return fail(std::string(kOnDeviceStopped));
  if (!output) return fail(fmt::format("couldn't start whisper.cpp ({})", output.error()));
  // A run that started reaches this point even when it exited with a nonzero code; transcript_of
  // decides.
  return transcript_of(*output);
}

}  // namespace wisp
