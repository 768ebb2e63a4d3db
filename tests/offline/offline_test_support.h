// Shared by the on-device engine's tests: the stand-in whisper.cpp program, scoped
// environment variables, and a fixture with a fresh configuration folder whose
// download addresses refuse connections unless a test points them elsewhere.
#pragma once

#include <stdlib.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "offline/model_file_check.h"
#include "offline/provision_on_device.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace wisp::test {

inline const std::filesystem::path kFakeWhisper = FAKE_WHISPER_PATH;

// The start of a model file for the stand-in program: the ggml magic on a line of its own
// (which the program ignores), then the script. It reads up to the first zero byte.
inline std::string model_script(const std::vector<std::string>& script) {
  std::string text = "lmgg\n";
  for (const std::string& line : script) text += line + "\n";
  return text;
}

// A whole model body as a download serves it: the script, padded with zeros to the
// smallest size a model may have.
inline std::string model_body(const std::vector<std::string>& script) {
  std::string body = model_script(script);
  body.resize(kMinimumModelBytes, '\0');
  return body;
}

// The process id that the stand-in program's "pid" or "spawn-sleep" command writes to
// `file`, once it is there. Waits as long as it takes: the test's time limit is the bound.
inline pid_t wait_for_pid(const std::filesystem::path& file) {
  while (!std::filesystem::exists(file)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return static_cast<pid_t>(std::stol(TempFolder::read(file)));
}

// Whether the process has ended: no longer there, or a zombie that nobody has reaped.
inline bool process_ended(pid_t pid) {
  const std::string stat = TempFolder::read("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t state = stat.rfind(") ");
  return state == std::string::npos || stat.compare(state + 2, 1, "Z") == 0;
}

class OfflineTest : public ::testing::Test {
 protected:
  // Background runs read the environment and the folder: let them end first.
  void TearDown() override { wait_for_provisioning(); }

  std::filesystem::path whisper() const { return config_ / "whisper"; }

  // The stand-in program at a path inside the whisper folder.
  std::filesystem::path install_program(std::string_view relative) const {
    const std::filesystem::path target = whisper() / relative;
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(kFakeWhisper, target);
    return target;
  }

  // A "model" file: the stand-in program's script, one command per line, inside a file
  // that passes the model check (the file is sparse, so its size costs nothing).
  std::filesystem::path write_model(const std::vector<std::string>& script,
                                    std::string_view file = "ggml-base.en.bin") const {
    const std::filesystem::path path =
        config_.write("whisper/" + std::string(file), model_script(script));
    std::filesystem::resize_file(path, kMinimumModelBytes);
    return path;
  }

  // Files in the whisper folder whose names start with "chunk-".
  std::vector<std::string> chunk_files() const {
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(whisper(), error)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("chunk-")) found.push_back(name);
    }
    return found;
  }

  TempFolder config_;
  ScopedEnv archive_url_{"WISP_WHISPER_ARCHIVE_URL", "http://127.0.0.1:1/whisper.zip"};
  ScopedEnv model_url_{"WISP_MODEL_BASE_URL", "http://127.0.0.1:1/models"};
  ScopedEnv bin_{"WISP_WHISPER_BIN", std::nullopt};
};

}  // namespace wisp::test
