/*
 * Runs wisp-cli settings load and check. load always exits 0, printing the defaults for a missing
 * or broken file in two-space-indented JSON, and it logs a broken file to stderr and to wisp.log
 * in the config folder. check prints the normalised record on one line, or the single reason for
 * rejecting it with exit 1. Wrong arguments exit 2 with usage.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/run_cli.h"
#include "support/temp_folder.h"

namespace wisp {
namespace {

using test::run_cli;
using test::TempFolder;

// This is the exact load output for a missing file, key order included. The other expectations are
// built from it by replacing single fields.
constexpr const char* kDefaultsPretty = R"({
  "hotkey": {
    "ctrl": true,
    "alt": false,
    "shift": false,
    "win": true,
    "key": null
  },
  "microphone": null,
  "model": "whisper-large-v3-turbo",
  "cleanupEnabled": true,
  "language": "auto",
  "dictionary": [],
  "launchAtStartup": false,
  "historyEnabled": true,
  "pasteHotkey": {
    "ctrl": true,
    "alt": false,
    "shift": false,
    "win": true,
    "key": "v"
  },
  "offlineModel": "base.en",
  "output": "english",
  "verbatim": false,
  "cleanupModel": "openai/gpt-oss-20b"
}
)";

// Turns ASCII into little-endian UTF-16 behind a byte-order mark by adding a zero byte after each
// character, so "{}" becomes FF FE 7B 00 7D 00.
std::string utf16le(std::string_view ascii) {
  std::string bytes = "\xFF\xFE";
  for (char c : ascii) bytes += std::string{c, '\0'};
  return bytes;
}

TEST(CliSettings, LoadPrintsTheSanitisedRecordAsTheFileWouldBeWritten) {
  TempFolder folder;
  const std::map<std::string, std::string> env = {
      {"MURMURA_CONFIG_DIR", (folder / "config").string()}};

  const auto missing = run_cli({"settings", "load", (folder / "none.json").string()}, "", env);
  EXPECT_EQ(missing.exit_code, 0);
  EXPECT_EQ(missing.out, kDefaultsPretty);

  // load has to read UTF-16. It trims and lowercases the output " Same " to "same" and ignores the
  // unknown field theme.
  const auto file = folder.write(
      "utf16.json", utf16le(R"({"historyEnabled": false, "output": " Same ", "theme": 1})"));
  const auto loaded = run_cli({"settings", "load", file.string()}, "", env);
  EXPECT_EQ(loaded.exit_code, 0) << loaded.err;
  std::string expected = kDefaultsPretty;
  // 22 is the length of "historyEnabled": true with its quotes, and 19 on the next line is the
  // length of "output": "english".
  expected.replace(expected.find("\"historyEnabled\": true"), 22, "\"historyEnabled\": false");
  expected.replace(expected.find("\"output\": \"english\""), 19, "\"output\": \"same\"");
  EXPECT_EQ(loaded.out, expected);
  // A clean load writes nothing to wisp.log.
  EXPECT_FALSE(std::filesystem::exists(folder / "config" / "wisp.log"));
}

TEST(CliSettings, LoadLogsABrokenFileAndPrintsTheDefaults) {
  TempFolder folder;
  // Column 22 is the closing quote of the second "model" name.
  const auto file = folder.write("broken.json", "{\"model\": \"a\", \"model\": \"b\"}");
  const auto run = run_cli({"settings", "load", file.string()}, "",
                           {{"MURMURA_CONFIG_DIR", (folder / "config").string()}});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, kDefaultsPretty);
  const std::string message =
      "error settings file ignored: duplicate field `model` at line 1, column 22\n";
  EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
  EXPECT_NE(TempFolder::read(folder / "config" / "wisp.log").find(message), std::string::npos);
}

TEST(CliSettings, CheckPrintsTheNormalisedRecordOrTheReason) {
  TempFolder folder;
  const struct {
    const char* json;
    int exit_code;
    const char* out;
    const char* err;
  } cases[] = {
      {R"({"language": " EN ", "dictionary": [" Wisp ", ""], "output": "French",)"
       R"( "pasteHotkey": {"key": " F5 "}})",
       0,
       R"({"hotkey":{"ctrl":true,"alt":false,"shift":false,"win":true,"key":null},)"
       R"("microphone":null,"model":"whisper-large-v3-turbo","cleanupEnabled":true,)"
       R"("language":"en","dictionary":["Wisp"],"launchAtStartup":false,"historyEnabled":true,)"
       R"("pasteHotkey":{"ctrl":true,"alt":false,"shift":false,"win":true,"key":"f5"},)"
       R"("offlineModel":"base.en","output":"english","verbatim":false,)"
       R"("cleanupModel":"openai/gpt-oss-20b"})"
       "\n",
       ""},
      {R"({"model": "whisper-1"})", 1, "", "Choose Whisper Large v3 Turbo or Whisper Large v3.\n"},
      {R"({"hotkey": {"ctrl": false}})", 1, "",
       "A modifier-only hotkey needs two modifiers, for example Ctrl + Win.\n"},
      {R"({"verbatim": 1})", 1, "", "`verbatim` should be true or false, not a number\n"},
      {R"({"dictionary": [], "dictionary": []})", 1, "",
       "duplicate field `dictionary` at line 1, column 31\n"},
  };
  // Each case overwrites the same check.json before running.
  for (const auto& c : cases) {
    const auto file = folder.write("check.json", c.json);
    const auto run = run_cli({"settings", "check", file.string()});
    EXPECT_EQ(run.exit_code, c.exit_code) << c.json;
    EXPECT_EQ(run.out, c.out) << c.json;
    EXPECT_EQ(run.err, c.err) << c.json;
  }
  // Unlike load, check treats a missing file as an error, with exit 1 and the system's reason.
  const auto missing = run_cli({"settings", "check", (folder / "none.json").string()});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.err,
            "couldn't read " + (folder / "none.json").string() + ": No such file or directory\n");
}

TEST(CliSettings, WrongArgumentsShowUsage) {
  // The cases are: no subcommand, load without a path, check with two paths, and an unknown
  // subcommand. Each must give exit 2 and a settings usage line.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"settings"},
                                               {"settings", "load"},
                                               {"settings", "check", "a", "b"},
                                               {"settings", "save", "a"}}) {
    const auto run = run_cli(args);
    EXPECT_EQ(run.exit_code, 2) << args.size();
    EXPECT_TRUE(run.err.starts_with("usage: wisp-cli settings ")) << run.err;
  }
}

}  // namespace
}  // namespace wisp
