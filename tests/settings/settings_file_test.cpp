/*
 * Tests load_settings and save_settings against settings.json in a temporary config folder.
 * Loading accepts UTF-8 with or without a byte order mark, and UTF-16 in either byte order. A file
 * it cannot read gives default Settings in memory, adds one short line to wisp.log and is left
 * untouched on disk. Saving validates first and writes the pretty JSON through settings.json.tmp.
 * The first save after a failed load keeps the old file as settings.json.bad, and concurrent saves
 * must leave exactly one complete record on disk.
 */
#include "settings/settings_file.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "settings/settings_json.h"
#include "support/temp_folder.h"

namespace wisp {
namespace {

using test::TempFolder;

// Writes a two-byte mark, then each UTF-16 code unit as two bytes, low byte first when
// little_endian. For example, unit 0x00E9 becomes E9 00 in little-endian and 00 E9 in big-endian.
// A surrogate pair is written as its two units, so the emoji takes four bytes.
std::string utf16_bytes(std::u16string_view text, bool little_endian) {
  std::string bytes = little_endian ? "\xFF\xFE" : "\xFE\xFF";
  for (char16_t unit : text) {
    const char low = static_cast<char>(unit & 0xFF);
    const char high = static_cast<char>(unit >> 8);
    bytes += little_endian ? std::string{low, high} : std::string{high, low};
  }
  return bytes;
}

// Every encoding in ReadsByteOrderMarksAndUtf16 must decode to this record; its microphone name
// mixes a two-byte and a four-byte UTF-8 sequence.
Settings mic_settings() {
  Settings settings;
  settings.model = "whisper-large-v3";
  settings.microphone = "Mikrofon \xC3\xA9 \xF0\x9F\x8E\xA4";  // é and a supplementary-plane emoji
  return settings;
}

TEST(SettingsFile, ReadsByteOrderMarksAndUtf16) {
  const std::u16string json =
      u"{\"model\": \"whisper-large-v3\", \"microphone\": \"Mikrofon \u00e9 "
      u"\U0001F3A4\"}";
  // The same document as the UTF-16 literal above, spelled out as UTF-8 bytes.
  const std::string utf8 = R"({"model": "whisper-large-v3", "microphone": "Mikrofon )"
                           "\xC3\xA9 \xF0\x9F\x8E\xA4\"}";
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"plain UTF-8", utf8},
      {"UTF-8 with mark", "\xEF\xBB\xBF" + utf8},
      {"UTF-16 LE", utf16_bytes(json, true)},
      {"UTF-16 BE", utf16_bytes(json, false)},
  };
  for (const auto& c : cases) {
    TempFolder folder;
    folder.write("settings.json", c.bytes);
    EXPECT_EQ(load_settings(folder.path()), mic_settings()) << c.name;
    // A file that loads cleanly logs nothing, so wisp.log must not even be created.
    EXPECT_FALSE(std::filesystem::exists(folder / "wisp.log")) << c.name;
  }
}

TEST(SettingsFile, BrokenFilesAreLoggedAndGiveTheDefaults) {
  const struct {
    const char* name;
    std::string bytes;
    std::string logged;  // after "settings file ignored: "
  } cases[] = {
      {"garbage", "{not json", "parse error at line 1, column 3: syntax error while parsing"},
      {"truncated", R"({"model": "whisper-large-v3", "dictionary": ["a",)",
       "parse error at line 1, column 50: syntax error while parsing value - unexpected end of "
       "input"},
      {"duplicate", "{\"verbatim\": true,\n \"verbatim\": false}",
       "duplicate field `verbatim` at line 2, column 11"},
      {"wrong type", R"({"launchAtStartup": "yes"})",
       "`launchAtStartup` should be true or false, not a string"},
      {"empty", "", "parse error at line 1, column 1"},
      {"UTF-16 without valid content", "\xFF\xFE\x00\xD8\x7B\x00\x01",
       "parse error at line 1, column 1"},
      {"UTF-16 mark alone", "\xFE\xFF", "parse error at line 1, column 1"},
      {"50 MB", "{\"a\": 1, \"a\": \"" + std::string(50'000'000, 'm') + "\"}",
       "duplicate field `a` at line 1, column 12"},
  };
  for (const auto& c : cases) {
    TempFolder folder;
    folder.write("settings.json", c.bytes);
    testing::internal::CaptureStderr();
    EXPECT_EQ(load_settings(folder.path()), Settings{}) << c.name;
    testing::internal::GetCapturedStderr();
    const std::string log = TempFolder::read(folder / "wisp.log");
    // The expected text follows the fixed prefix. For a duplicate key, the column is that of the
    // repeated key's closing quote: in the second line ` "verbatim": false}`, the quote after
    // verbatim is column 11.
    EXPECT_NE(log.find(" error settings file ignored: " + c.logged), std::string::npos)
        << c.name << ": " << log.substr(0, 400);
    // The 50 MB case shows a huge value is not echoed into the log, which must stay under 1000
    // bytes whatever the input size.
    EXPECT_LT(log.size(), 1000u) << c.name;
    // Loading leaves the broken file as it is.
    EXPECT_EQ(std::filesystem::file_size(folder / "settings.json"), c.bytes.size()) << c.name;
  }
}

TEST(SettingsFile, MissingFileGivesDefaultsAndLoadedRecordsAreSanitised) {
  TempFolder folder;
  // A folder without settings.json and a folder that does not exist both give the defaults.
  EXPECT_EQ(load_settings(folder.path()), Settings{});
  EXPECT_EQ(load_settings(folder / "missing"), Settings{});

  // On load, the model with the wrong case falls back to the default and the dictionary is trimmed
  // with its blank entry dropped, while verbatim survives; none of this is written back.
  const std::string text = R"({"model": "WHISPER", "dictionary": ["  a ", " "], "verbatim": true})";
  folder.write("settings.json", text);
  Settings expected;
  expected.dictionary = {"a"};
  expected.verbatim = true;
  EXPECT_EQ(load_settings(folder.path()), expected);
  EXPECT_EQ(TempFolder::read(folder / "settings.json"), text);  // not rewritten
}

TEST(SettingsFile, SaveWritesThePrettyRecordAndDropsUnknownKeys) {
  TempFolder folder;
  const auto config = folder / "new" / "config";  // created by the save
  // Seeds an existing file holding only a key the record does not know; reading it back just
  // confirms the write landed.
  TempFolder::read(folder.write("new/config/settings.json", R"({"theme": "dark"})"));
  ASSERT_TRUE(save_settings(config, mic_settings()).ok());
  const std::string saved = TempFolder::read(config / "settings.json");
  EXPECT_EQ(saved, settings_to_pretty_text(mic_settings()));
  // The save writes the whole file from the record, so the unknown theme key is gone.
  EXPECT_EQ(saved.find("theme"), std::string::npos);
  EXPECT_EQ(load_settings(config), mic_settings());
}

TEST(SettingsFile, RefusedOrFailedSavesLeaveTheOldFile) {
  TempFolder folder;
  folder.write("settings.json", "old");

  Settings invalid;
  invalid.output = "Same";
  // Output is matched exactly on save, so the capitalised Same is refused before anything is
  // written, and no .tmp file is left behind.
  const Status refused = save_settings(folder.path(), invalid);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Output should be English (translate) or Same as spoken.");
  EXPECT_FALSE(std::filesystem::exists(folder / "settings.json.tmp"));

  // A folder in the way of the temporary file blocks the write even for root.
  std::filesystem::create_directory(folder / "settings.json.tmp");
  const Status failed = save_settings(folder.path(), Settings{});
  ASSERT_FALSE(failed.ok());
  // The error joins a fixed prefix with the system's error text.
  EXPECT_EQ(failed.error(), "couldn't save settings: Is a directory");
  // Because the write stops at the temporary file, settings.json keeps its old content.
  EXPECT_EQ(TempFolder::read(folder / "settings.json"), "old");

  const auto blocker = folder.write("plain-file", "x");
  // A regular file standing where a parent folder must go makes creating the config folder fail
  // first.
  const Status no_folder = save_settings(blocker / "config", Settings{});
  ASSERT_FALSE(no_folder.ok());
  EXPECT_EQ(no_folder.error(), "couldn't create the config folder: Not a directory");
}

TEST(SettingsFile, ConcurrentSavesNeverCorruptTheFile) {
  TempFolder folder;
  std::set<std::string> written;
  std::vector<Settings> records;
  // Each record has its own size (100 to 107 entries of 60 letters), so an interleaved or
  // truncated write would match none of the texts in written.
  for (int i = 0; i < 8; ++i) {
    Settings settings;
    settings.microphone = "Microphone " + std::to_string(i);
    settings.dictionary.assign(100 + i, std::string(60, static_cast<char>('a' + i)));
    written.insert(settings_to_pretty_text(settings));
    records.push_back(settings);
  }
  std::vector<std::thread> threads;
  for (const Settings& settings : records) {
    threads.emplace_back([&folder, settings] {
      // Each of the eight threads saves its record five times; ASSERT_TRUE uses Status as a bool,
      // and a failure only returns from that thread's lambda.
      for (int round = 0; round < 5; ++round) ASSERT_TRUE(save_settings(folder.path(), settings));
    });
  }
  for (auto& thread : threads) thread.join();
  // Whichever save finished last, the file must equal exactly one of the eight full texts.
  EXPECT_EQ(written.count(TempFolder::read(folder / "settings.json")), 1u);
}

// The defaults replace a file the program could not read only in memory: the first
// save keeps the user's file beside it, and says so in the log.
TEST(SettingsFile, AnUnloadableFileIsKeptBeforeTheFirstSaveReplacesIt) {
  // One case is a syntax error; the other parses but has a wrongly typed field next to a
  // dictionary entry.
  for (const std::string& broken :
       {std::string("{\"model\": \"whisper-large-v3\", oops"),
        std::string(R"({"launchAtStartup": "yes", "dictionary": ["precious"]})")}) {
    TempFolder folder;
    folder.write("settings.json", broken);
    testing::internal::CaptureStderr();
    EXPECT_EQ(load_settings(folder.path()), Settings{});
    // The first save after the failed load keeps the unreadable text as settings.json.bad before
    // writing the new record.
    ASSERT_TRUE(save_settings(folder.path(), mic_settings()).ok());
    testing::internal::GetCapturedStderr();

    EXPECT_EQ(TempFolder::read(folder / "settings.json.bad"), broken);
    EXPECT_EQ(load_settings(folder.path()), mic_settings());
    EXPECT_NE(TempFolder::read(folder / "wisp.log")
                  .find("settings.json could not be loaded; it was kept as " +
                        (folder / "settings.json.bad").string()),
              std::string::npos);

    // Once the file loads, later saves leave the kept copy alone.
    folder.write("settings.json.bad", "kept");
    ASSERT_TRUE(save_settings(folder.path(), Settings{}).ok());
    EXPECT_EQ(TempFolder::read(folder / "settings.json.bad"), "kept");
  }

  // A folder that never held a broken file gets no .bad copy and no log line from two saves.
  TempFolder clean;
  ASSERT_TRUE(save_settings(clean.path(), Settings{}).ok());
  ASSERT_TRUE(save_settings(clean.path(), mic_settings()).ok());
  EXPECT_FALSE(std::filesystem::exists(clean / "settings.json.bad"));
  EXPECT_FALSE(std::filesystem::exists(clean / "wisp.log"));
}

// Duplicate keys are refused only at the top level and inside hotkey objects; repeats inside
// unknown keys such as theme or plugins are dropped along with those keys. In the third case, the
// second key's closing quote is column 34.
TEST(SettingsFile, AFieldGivenTwiceIsRefusedOnlyInTheRecordAndItsHotkeys) {
  const struct {
    const char* text;
    const char* logged;  // nullptr: loads
  } cases[] = {
      {R"({"theme": {"accent": 1, "accent": 2}, "plugins": [{"a": 1, "a": 2}], "verbatim": true})",
       nullptr},
      {R"({"verbatim": true, "verbatim": true})", "duplicate field `verbatim` at line 1, column 29"},
      {R"({"pasteHotkey": {"key": "v", "key": "b"}, "verbatim": true})",
       "duplicate field `key` at line 1, column 34"},
  };
  for (const auto& c : cases) {
    TempFolder folder;
    folder.write("settings.json", c.text);
    testing::internal::CaptureStderr();
    const Settings loaded = load_settings(folder.path());
    testing::internal::GetCapturedStderr();
    const std::string log = TempFolder::read(folder / "wisp.log");
    if (c.logged) {
      EXPECT_EQ(loaded, Settings{}) << c.text;
      EXPECT_NE(log.find(std::string("settings file ignored: ") + c.logged), std::string::npos)
          << log;
    } else {
      EXPECT_TRUE(loaded.verbatim) << c.text;
      // A file that loads writes no log line at all, so the log stays empty.
      EXPECT_EQ(log, "") << c.text;
    }
  }
}

}  // namespace
}  // namespace wisp
