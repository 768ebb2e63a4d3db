#include "offline/on_device_models.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "offline/offline_test_support.h"

namespace wisp {
namespace {

TEST(OnDeviceModels, DownloadAddressDefaultsAndOverrides) {
  std::optional<test::ScopedEnv> archive(std::in_place, "WISP_WHISPER_ARCHIVE_URL", "");
  std::optional<test::ScopedEnv> models(std::in_place, "WISP_MODEL_BASE_URL", "");
  EXPECT_EQ(whisper_archive_url(),
            "https://github.com/ggml-org/whisper.cpp/releases/download/v1.8.2/whisper-bin-x64.zip");
  EXPECT_EQ(model_url("ggml-base.en.bin"),
            "https://huggingface.co/ggerganov/whisper.cpp/resolve/main/ggml-base.en.bin");

  archive.emplace("WISP_WHISPER_ARCHIVE_URL", "http://127.0.0.1:9/files/whisper.zip");
  models.emplace("WISP_MODEL_BASE_URL", "http://127.0.0.1:9/models//");
  EXPECT_EQ(whisper_archive_url(), "http://127.0.0.1:9/files/whisper.zip");
  EXPECT_EQ(model_url("ggml-small.en.bin"), "http://127.0.0.1:9/models/ggml-small.en.bin");
}

TEST(OnDeviceModels, TheSettingMeansOneOfThreeModels) {
  const struct {
    const char* setting;
    const char* value;
    const char* label;
    std::optional<std::string> model_file;
  } cases[] = {
      {"Groq", "off", "Off", std::nullopt},
      {"SMALL", "small.en", "whisper.cpp small.en", "ggml-small.en.bin"},
      {"tiny.en", "base.en", "whisper.cpp base.en", "ggml-base.en.bin"},
  };
  for (const auto& c : cases) {
    const OnDeviceModel model = on_device_model(c.setting);
    EXPECT_EQ(model.value, c.value) << c.setting;
    EXPECT_EQ(model.label, c.label) << c.setting;
    EXPECT_EQ(model.model_file, c.model_file) << c.setting;
  }
}

}  // namespace
}  // namespace wisp
