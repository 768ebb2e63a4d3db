// Everything the program keeps in the configuration folder is the user's alone.
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "log/log.h"
#include "settings/atomic_file.h"
#include "settings/config_folder.h"
#include "settings/history_list.h"
#include "settings/settings_file.h"
#include "support/temp_folder.h"

namespace wisp {
namespace {

using test::TempFolder;

// Returns the permission and special bits (mask 07777), or 0 when stat fails, so a missing file
// fails each mode check instead of stopping the test.
unsigned mode_of(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

TEST(PrivateFiles, TheConfigFolderAndEveryFileInItAreTheUsers) {
  TempFolder root;
  // Neither deeper nor config exists yet, so resolving the folder through the environment variable
  // must create both levels.
  const auto folder = root / "deeper" / "config";
  ::setenv("MURMURA_CONFIG_DIR", folder.c_str(), 1);
  // Stderr is captured from here until GetCapturedStderr below, so anything these calls print
  // stays out of the test output.
  testing::internal::CaptureStderr();
  ASSERT_EQ(resolve_config_folder(), folder);
  ::unsetenv("MURMURA_CONFIG_DIR");

  // Left behind with loose modes by an earlier version; rewriting them tightens them.
  root.write("deeper/config/settings.json.tmp", "stale");
  root.write("deeper/config/wisp.log", "old line\n");
  root.write("deeper/config/history.json", "not json");
  // All three files start at 0644, so the 0600 checks below can pass only if the program's own
  // writes reset the mode.
  std::filesystem::permissions(folder / "settings.json.tmp", std::filesystem::perms(0644));
  std::filesystem::permissions(folder / "wisp.log", std::filesystem::perms(0644));
  std::filesystem::permissions(folder / "history.json", std::filesystem::perms(0644));

  // Each call writes one kept file: settings.json by the save, history.json by the append (its
  // unparseable old content must end up in history.json.bad, which is checked below), wisp.log by
  // log_info, and a spooled text through replace_file_atomically.
  ASSERT_TRUE(save_settings(folder, Settings{}).ok());
  HistoryList history;
  history.append_history(folder, true, "take", "m", false, 1);
  log_info(folder, "a line");
  std::filesystem::create_directories(folder / "spool" / "1-1");
  ASSERT_TRUE(replace_file_atomically(folder / "spool" / "1-1" / "text.txt", "spooled").ok());
  testing::internal::GetCapturedStderr();

  // The intermediate folder created along the way is tightened as well, not just the config
  // folder.
  EXPECT_EQ(mode_of(root / "deeper"), 0700u);
  EXPECT_EQ(mode_of(folder), 0700u);
  for (const char* name :
       {"settings.json", "history.json", "history.json.bad", "wisp.log", "spool/1-1/text.txt"}) {
    // The file name is streamed into the failure message to show which file kept a loose mode.
    EXPECT_EQ(mode_of(folder / name), 0600u) << name;
  }
}

// A folder and files left readable by others by an older version are made the user's at
// start-up; the folder's parent and files the program does not keep are left as they are.
TEST(PrivateFiles, StartUpTightensWhatAnOlderVersionLeftOpen) {
  TempFolder root;
  const auto folder = root / "open" / "config";
  root.write("open/config/settings.json", "{}");
  root.write("open/config/history.json", "[]");
  root.write("open/config/wisp.log", "old line\n");
  root.write("open/config/spool/1-1/0000.audio", "audio");
  root.write("open/config/notes.txt", "the user's own");
  root.write("elsewhere/shared.txt", "not ours");
  // The symlink inside spool points outside the config folder; tightening must not follow it into
  // elsewhere or shared.txt.
  std::filesystem::create_directory_symlink(root / "elsewhere", folder / "spool" / "link");
  for (const char* path :
       {"open", "open/config", "open/config/spool", "open/config/spool/1-1", "elsewhere"}) {
    std::filesystem::permissions(root / path, std::filesystem::perms(0755));
  }
  for (const char* path :
       {"open/config/settings.json", "open/config/history.json", "open/config/wisp.log",
        "open/config/spool/1-1/0000.audio", "open/config/notes.txt", "elsewhere/shared.txt"}) {
    std::filesystem::permissions(root / path, std::filesystem::perms(0644));
  }

  ::setenv("MURMURA_CONFIG_DIR", folder.c_str(), 1);
  // Resolving the folder alone, with no save or log call, must tighten what already exists.
  ASSERT_EQ(resolve_config_folder(), folder);
  ::unsetenv("MURMURA_CONFIG_DIR");

  EXPECT_EQ(mode_of(folder), 0700u);
  // Folders below the config folder, spool and each take folder, also become 0700.
  for (const char* name : {"spool", "spool/1-1"}) EXPECT_EQ(mode_of(folder / name), 0700u) << name;
  for (const char* name : {"settings.json", "history.json", "wisp.log", "spool/1-1/0000.audio"}) {
    EXPECT_EQ(mode_of(folder / name), 0600u) << name;
  }
  // Unlike the first test, where the program created deeper itself, a parent that already existed
  // keeps 0755.
  EXPECT_EQ(mode_of(root / "open"), 0755u);
  // notes.txt is not among the files the program keeps, so its 0644 stays.
  EXPECT_EQ(mode_of(folder / "notes.txt"), 0644u);
  EXPECT_EQ(mode_of(root / "elsewhere"), 0755u);
  EXPECT_EQ(mode_of(root / "elsewhere" / "shared.txt"), 0644u);
}

}  // namespace
}  // namespace wisp
