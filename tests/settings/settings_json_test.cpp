/*
 * Tests the JSON layer on its own. read_settings_json turns text into a Settings, or into an error
 * naming the offending key and the type it should have. settings_to_compact_text and
 * settings_to_pretty_text write every field back in a fixed order. Missing keys take the defaults,
 * and unknown keys are dropped on reading, so they never reach the written text.
 */
#include "settings/settings_json.h"

#include <gtest/gtest.h>

namespace wisp {
namespace {

TEST(SettingsJson, MissingKeysTakeDefaultsAndUnknownKeysAreDropped) {
  // An empty object gives exactly the default record.
  EXPECT_EQ(*read_settings_json("{}"), Settings{});

  Settings history_off;
  history_off.history_enabled = false;
  EXPECT_EQ(*read_settings_json(R"({"historyEnabled": false})"), history_off);

  const Result<Settings> themed =
      read_settings_json(R"({"theme": {"dark": true}, "model": "whisper-large-v3"})");
  ASSERT_TRUE(themed.ok()) << themed.error();
  EXPECT_EQ(themed->model, "whisper-large-v3");
  EXPECT_EQ(settings_to_compact_text(*themed).find("theme"), std::string::npos);

  Settings mic;
  mic.microphone = "USB Mic";
  EXPECT_EQ(*read_settings_json(R"({"microphone": "USB Mic"})"), mic);
  // A null microphone reads as no microphone, which is the default, while null for model is an
  // error below.
  EXPECT_EQ(*read_settings_json(R"({"microphone": null})"), Settings{});
}

TEST(SettingsJson, ReadErrorsNameTheKey) {
  // Nested keys are named with a dot, array items with their index (pasteHotkey.key,
  // dictionary[1]), and a top-level non-object is reported under the name settings.
  const struct {
    const char* json;
    const char* message;
  } cases[] = {
      {R"({"model": "a", "model": "b"})", "duplicate field `model` at line 1, column 22"},
      {R"({"hotkey": {"ctrl": true, "ctrl": true}})",
       "duplicate field `ctrl` at line 1, column 32"},
      {R"({"model": 5})", "`model` should be a string, not a number"},
      {R"({"model": null})", "`model` should be a string, not null"},
      {R"({"cleanupEnabled": "yes"})", "`cleanupEnabled` should be true or false, not a string"},
      {R"({"verbatim": null})", "`verbatim` should be true or false, not null"},
      {R"({"microphone": false})", "`microphone` should be a string or null, not false"},
      {R"({"dictionary": null})", "`dictionary` should be an array of strings, not null"},
      {R"({"dictionary": ["ok", 1]})", "`dictionary[1]` should be a string, not a number"},
      {R"({"hotkey": null})", "`hotkey` should be an object, not null"},
      {R"({"pasteHotkey": {"key": 3}})",
       "`pasteHotkey.key` should be a string or null, not a number"},
      {R"([])", "`settings` should be an object, not an array"},
  };
  for (const auto& c : cases) {
    const Result<Settings> read = read_settings_json(c.json);
    ASSERT_FALSE(read.ok()) << c.json;
    EXPECT_EQ(read.error(), c.message);
  }
}

TEST(SettingsJson, WritesThirteenKeysInOrderWithNulls) {
  // All thirteen keys are written even when they hold defaults, with null for an unset microphone
  // or hotkey key, in exactly this order.
  EXPECT_EQ(settings_to_compact_text(Settings{}),
            R"({"hotkey":{"ctrl":true,"alt":false,"shift":false,"win":true,"key":null},)"
            R"("microphone":null,"model":"whisper-large-v3-turbo","cleanupEnabled":true,)"
            R"("language":"auto","dictionary":[],"launchAtStartup":false,"historyEnabled":true,)"
            R"("pasteHotkey":{"ctrl":true,"alt":false,"shift":false,"win":true,"key":"v"},)"
            R"("offlineModel":"base.en","output":"english","verbatim":false,)"
            R"("cleanupModel":"openai/gpt-oss-20b"})");

  Settings changed;
  changed.microphone = "Mic \xC3\xA9";
  changed.dictionary = {"Kubernetes", "Wisp"};
  changed.verbatim = true;
  // The pretty form indents two spaces per level and puts each array item on its own line.
  const std::string pretty = settings_to_pretty_text(changed);
  EXPECT_TRUE(pretty.starts_with("{\n  \"hotkey\": {\n    \"ctrl\": true,\n")) << pretty;
  EXPECT_NE(pretty.find("\n  \"dictionary\": [\n    \"Kubernetes\",\n    \"Wisp\"\n  ],\n"),
            std::string::npos);
  // Reading the pretty text gives back the same record, so writing and reading round-trip.
  EXPECT_EQ(*read_settings_json(pretty), changed);
}

}  // namespace
}  // namespace wisp
