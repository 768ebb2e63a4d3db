/*
 * Tests how a pending take is found in the spool folder under a config folder. read_pending_take
 * gives nothing when there is no spool folder or it holds only stray files. Otherwise it picks the
 * take directory with the latest write time and returns its folder, its text and its piece audio
 * files in name order. remove_pending_take deletes that folder, so the next read falls back to the
 * next-latest take.
 */
#include "settings/pending_take.h"

#include <gtest/gtest.h>

#include <chrono>

#include "support/temp_folder.h"

namespace wisp {
namespace {

using test::TempFolder;
namespace fs = std::filesystem;

// Backdates a folder's write time by the given number of seconds, so a test decides which take
// counts as latest without sleeping.
void set_written(const fs::path& folder, int seconds_ago) {
  fs::last_write_time(folder, fs::file_time_type::clock::now() - std::chrono::seconds(seconds_ago));
}

TEST(PendingTake, NoSpoolOrNoTakeFolderMeansNone) {
  TempFolder folder;
  EXPECT_FALSE(read_pending_take(folder.path()));
  // A plain file placed directly in spool is not a take folder, so the read still gives none.
  folder.write("spool/stray-file", "x");
  EXPECT_FALSE(read_pending_take(folder.path()));
}

TEST(PendingTake, PicksTheLatestFolderWithItsTextAndAudio) {
  TempFolder folder;
  folder.write("spool/1700000000000-1/text.txt", "older take");
  folder.write("spool/1700000000001-2/text.txt", "newest take \xC3\xA9");
  folder.write("spool/1700000000001-2/piece-1.audio", "b");
  folder.write("spool/1700000000001-2/piece-0.audio", "a");
  // These extras must all stay out of audio_files: the nameless .audio file, the .tmp leftover and
  // the directory named like an audio file.
  folder.write("spool/1700000000001-2/.audio", "not a piece");
  folder.write("spool/1700000000001-2/piece.audio.tmp", "not a piece");
  fs::create_directories(folder / "spool/1700000000001-2/folder.audio");
  // A regular file is skipped even though its name would sort highest, because only directories
  // are takes.
  folder.write("spool/9999999999999-9", "a file, not a take");
  // Write times decide the order, not names: 60 seconds ago against 10 seconds ago makes the -2
  // folder the latest.
  set_written(folder / "spool/1700000000000-1", 60);
  set_written(folder / "spool/1700000000001-2", 10);

  const auto take = read_pending_take(folder.path());
  ASSERT_TRUE(take);
  EXPECT_EQ(take->folder, folder / "spool/1700000000001-2");
  EXPECT_EQ(take->text, "newest take \xC3\xA9");
  // Pieces come back in name order, piece-0 before piece-1, even though piece-1 was written first.
  EXPECT_EQ(take->audio_files,
            (std::vector<fs::path>{folder / "spool/1700000000001-2/piece-0.audio",
                                   folder / "spool/1700000000001-2/piece-1.audio"}));

  ASSERT_TRUE(remove_pending_take(take->folder).ok());
  EXPECT_FALSE(fs::exists(folder / "spool/1700000000001-2"));
  // With the newest take removed, the older folder is the one found next.
  EXPECT_EQ(read_pending_take(folder.path())->text, "older take");
}

TEST(PendingTake, TextIsNoneWhenMissingOrNotUtf8AndTiesGoToTheLaterId) {
  TempFolder folder;
  folder.write("spool/1700000000000-9/text.txt", "\xFF\xFE broken");
  folder.write("spool/1700000000000-10/piece-0.audio", "a");
  // Both folders get the identical write time, so only the tie rule decides between them.
  const auto same_time = fs::file_time_type::clock::now() - std::chrono::seconds(5);
  fs::last_write_time(folder / "spool/1700000000000-9", same_time);
  fs::last_write_time(folder / "spool/1700000000000-10", same_time);

  const auto take = read_pending_take(folder.path());
  ASSERT_TRUE(take);
  // Compared as plain strings, "-10" sorts before "-9", so this result shows the tie is not
  // settled by plain string order.
  EXPECT_EQ(take->folder.filename(), "1700000000000-10");
  EXPECT_EQ(take->text, std::nullopt);
  EXPECT_EQ(take->audio_files.size(), 1u);

  ASSERT_TRUE(remove_pending_take(take->folder).ok());
  // Removing the winner leaves the -9 folder, whose text.txt exists but still reads as nullopt.
  const auto other = read_pending_take(folder.path());
  ASSERT_TRUE(other);
  EXPECT_EQ(other->text, std::nullopt);  // not UTF-8
}

}  // namespace
}  // namespace wisp
