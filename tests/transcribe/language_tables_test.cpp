/*
 * Checks the fixed tables: model ids are known only on an exact match, display names fall back to
 * the id, and language_code_from_name turns names into codes.
 */
#include "transcribe/language_tables.h"

#include <gtest/gtest.h>

namespace wisp {
namespace {

TEST(LanguageTables, TranscriptionModels) {
  EXPECT_TRUE(is_known_transcription_model("whisper-large-v3-turbo"));
  EXPECT_TRUE(is_known_transcription_model("whisper-large-v3"));
  // Different case, a leading space and other model ids are all rejected.
  for (const char* id :
       {"Whisper-Large-V3", " whisper-large-v3", "distil-whisper-large-v3-en", ""}) {
    EXPECT_FALSE(is_known_transcription_model(id)) << id;
  }
  EXPECT_EQ(model_display_name("whisper-large-v3-turbo"), "Whisper Large v3 Turbo");
  EXPECT_EQ(model_display_name("whisper-large-v3"), "Whisper Large v3");
  EXPECT_EQ(model_display_name("distil-whisper"), "distil-whisper");
}

TEST(LanguageTables, LanguageCodeFromName) {
  const struct {
    const char* name;
    const char* code;
  } cases[] = {
      {"English", "en"},        {" urdu ", "ur"}, {"FARSI", "fa"}, {"persian", "fa"},
      {"Chinese", "zh"},        {"EN", "en"},     {"ur", "ur"},    {"swedish", "swedish"},
      {" Swedish ", "swedish"}, {"sv", "sv"},     {"", ""},        {"  ", ""},
  };
  // Names are trimmed and matched without regard to case, and codes pass through lowercased. An
  // unlisted name such as Swedish comes back trimmed and lowercased, and blank input gives an
  // empty string.
  for (const auto& c : cases) EXPECT_EQ(language_code_from_name(c.name), c.code) << c.name;
}

}  // namespace
}  // namespace wisp
