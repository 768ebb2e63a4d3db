/*
 * Tests the history.json store and the in-memory HistoryList over it. save_history writes a
 * pretty-printed JSON array that load_history reads back, giving an empty list for unreadable
 * files and skipping entries with missing or mistyped fields. HistoryList keeps entries newest
 * first, saves after each append, delete or clear, and logs failed saves to wisp.log. When the
 * file it was loaded from could not be read, the first append moves that file aside to
 * history.json.bad before writing.
 */
#include <gtest/gtest.h>

#include <string>

#include "settings/history_file.h"
#include "settings/history_list.h"
#include "support/temp_folder.h"

namespace wisp {
namespace {

using test::TempFolder;

// Fixed fields, so entries differ only in id and text and compare equal after a round trip.
HistoryEntry entry(const std::string& id) {
  return HistoryEntry{.id = id,
                      .text = "text " + id,
                      .created_unix_ms = 1'700'000'000'000,
                      .model = "whisper-large-v3-turbo",
                      .cleaned = true,
                      .duration_ms = 1234};
}

TEST(HistoryFile, SavesPrettyArrayAndLoadsItBack) {
  TempFolder folder;
  ASSERT_TRUE(save_history(folder.path(), {}).ok());
  // An empty list is written as [] with no trailing newline.
  EXPECT_EQ(TempFolder::read(folder / "history.json"), "[]");
  EXPECT_TRUE(load_history(folder.path()).empty());

  const std::vector<HistoryEntry> entries = {entry("2-1"), entry("1-1")};
  ASSERT_TRUE(save_history(folder.path(), entries).ok());
  const std::string text = TempFolder::read(folder / "history.json");
  // Keys are camelCase with two-space indentation, in the order id, text, createdUnixMs, model,
  // cleaned, durationMs.
  EXPECT_TRUE(
      text.starts_with("[\n  {\n    \"id\": \"2-1\",\n    \"text\": \"text 2-1\",\n"
                       "    \"createdUnixMs\": 1700000000000,\n"
                       "    \"model\": \"whisper-large-v3-turbo\",\n"
                       "    \"cleaned\": true,\n    \"durationMs\": 1234\n  },"))
      << text;
  EXPECT_EQ(load_history(folder.path()), entries);
}

TEST(HistoryFile, BadFilesGiveAnEmptyListAndBadEntriesAreSkipped) {
  const std::string good = R"({"id":"1-1","text":"text 1-1","createdUnixMs":1700000000000,)"
                           R"("model":"whisper-large-v3-turbo","cleaned":true,"durationMs":1234})";
  // A repeated key rejects the whole file; a createdUnixMs of 1.5 or a missing field drops only
  // that entry; an unknown key is ignored.
  const struct {
    const char* name;
    std::string bytes;
    std::size_t entries;
  } cases[] = {
      {"garbage", "\x01\x02garbage", 0},
      {"truncated", "[" + good + ",", 0},
      {"not an array", good, 0},
      {"duplicate key", R"([{"id":"a","id":"b"}])", 0},
      {"UTF-16 without valid content", "\xFE\xFF\xDC\x00\xD8", 0},
      {"huge", "[" + std::string(20'000'000, ' ') + "{", 0},
      {"missing key skipped", "[" + good + R"(,{"id":"2","text":"x"}])", 1},
      {"wrong type skipped",
       "[" + good +
           R"(,{"id":"2","text":"x","createdUnixMs":1.5,)"
           R"("model":"m","cleaned":true,"durationMs":1}])",
       1},
      {"unknown key ignored", R"([{"extra":1,)" + good.substr(1) + "]", 1},
  };
  for (const auto& c : cases) {
    TempFolder folder;
    folder.write("history.json", c.bytes);
    EXPECT_EQ(load_history(folder.path()).size(), c.entries) << c.name;
  }
}

TEST(HistoryList, AppendsNewestFirstAndKeepsFifty) {
  TempFolder folder;
  HistoryList history;
  // Arguments after the folder are: history on, text, model, cleaned, duration.
  for (int i = 0; i < 51; ++i) {
    history.append_history(folder.path(), true, "take " + std::to_string(i), "whisper-large-v3",
                           i % 2 == 0, 1000 + i);
  }
  const std::vector<HistoryEntry> entries = history.entries();
  ASSERT_EQ(entries.size(), 50u);
  EXPECT_EQ(entries.front().text, "take 50");
  // Fifty-one appends leave fifty, with take 50 first.
  EXPECT_EQ(entries.back().text, "take 1");  // "take 0" was dropped
  EXPECT_EQ(entries.front().duration_ms, 1050);
  EXPECT_TRUE(entries.front().cleaned);
  // Ids begin with the creation time in milliseconds and a dash, and consecutive ids differ.
  EXPECT_TRUE(
      entries.front().id.starts_with(std::to_string(entries.front().created_unix_ms) + "-"));
  EXPECT_NE(entries[0].id, entries[1].id);
  // The saved file matches the in-memory list after the appends.
  EXPECT_EQ(load_history(folder.path()), entries);
}

TEST(HistoryList, CapsLongTextsWithAnEllipsis) {
  TempFolder folder;
  HistoryList history;
  const std::string exact(20000, 'a');
  history.append_history(folder.path(), true, exact, "m", false, 1);
  std::string long_text;
  // 20000 one-byte letters are kept whole, while 20001 two-byte letters (40002 bytes) are cut to
  // 20000 letters (40000 bytes) plus an ellipsis, so the cap counts characters.
  for (int i = 0; i < 20001; ++i) long_text += "\xC3\xA9";  // 20001 two-byte letters
  history.append_history(folder.path(), true, long_text, "m", false, 1);
  const auto entries = history.entries();
  EXPECT_EQ(entries[1].text, exact);
  EXPECT_EQ(entries[0].text, long_text.substr(0, 40000) + "\u2026");
}

TEST(HistoryList, HistoryOffLeavesTheFileUntouched) {
  TempFolder folder;
  folder.write("history.json", "[]\n");
  HistoryList history;
  // With history off, nothing is recorded and the file keeps even its trailing newline.
  history.append_history(folder.path(), false, "secret", "m", false, 1);
  EXPECT_TRUE(history.entries().empty());
  EXPECT_EQ(TempFolder::read(folder / "history.json"), "[]\n");
}

TEST(HistoryList, FailedSaveIsLoggedAndTheEntryKept) {
  TempFolder folder;
  // A directory at the temporary name makes the save fail with "Is a directory".
  std::filesystem::create_directory(folder / "history.json.tmp");
  HistoryList history;
  testing::internal::CaptureStderr();
  history.append_history(folder.path(), true, "kept", "m", false, 1);
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(history.entries().size(), 1u);
  EXPECT_NE(
      TempFolder::read(folder / "wisp.log").find(" error couldn't save history: Is a directory"),
      std::string::npos);

  // clear_history returns the failure as a Status, while append_history only logs it and keeps the
  // entry.
  const Status cleared = history.clear_history(folder.path());
  ASSERT_FALSE(cleared.ok());
  EXPECT_EQ(cleared.error(), "couldn't save history: Is a directory");
}

TEST(HistoryList, DeleteAndClearSave) {
  TempFolder folder;
  HistoryList history({entry("3-1"), entry("2-1"), entry("1-1")});
  ASSERT_TRUE(history.delete_history_entry(folder.path(), "2-1").ok());
  EXPECT_EQ(load_history(folder.path()), (std::vector<HistoryEntry>{entry("3-1"), entry("1-1")}));
  // Deleting an unknown id succeeds and changes nothing.
  ASSERT_TRUE(history.delete_history_entry(folder.path(), "no such id").ok());
  EXPECT_EQ(history.entries().size(), 2u);
  ASSERT_TRUE(history.clear_history(folder.path()).ok());
  EXPECT_TRUE(history.entries().empty());
  EXPECT_EQ(TempFolder::read(folder / "history.json"), "[]");
}

// A take's history append is the first save after start-up: it must not replace
// a history file that did not load, nor lose entries that could not be read.
TEST(HistoryList, AnAppendKeepsAnUnloadableHistoryFileFirst) {
  const std::string good = R"({"id":"1-1","text":"precious","createdUnixMs":1700000000000,)"
                           R"("model":"whisper-large-v3-turbo","cleaned":true,"durationMs":1234})";
  // A truncated array, and one whose second entry lacks fields and would be lost if the file were
  // rewritten.
  for (const std::string& broken :
       {"[" + good + ",", "[" + good + R"(,{"id":"2","text":"no other fields"}])"}) {
    TempFolder folder;
    folder.write("history.json", broken);
    HistoryList history(load_history(folder.path()));
    testing::internal::CaptureStderr();
    history.append_history(folder.path(), true, "new take", "whisper-large-v3", false, 10);
    testing::internal::GetCapturedStderr();

    // The broken bytes are kept unchanged in history.json.bad, and the new file starts with the
    // new take.
    EXPECT_EQ(TempFolder::read(folder / "history.json.bad"), broken);
    EXPECT_EQ(load_history(folder.path()).front().text, "new take");
    EXPECT_NE(TempFolder::read(folder / "wisp.log")
                  .find("history.json could not be loaded; it was kept as " +
                        (folder / "history.json.bad").string()),
              std::string::npos);
  }
  // A clean start never creates history.json.bad, even across two appends.
  TempFolder clean;
  HistoryList history;
  history.append_history(clean.path(), true, "one", "m", false, 1);
  history.append_history(clean.path(), true, "two", "m", false, 1);
  EXPECT_FALSE(std::filesystem::exists(clean / "history.json.bad"));
}

}  // namespace
}  // namespace wisp
