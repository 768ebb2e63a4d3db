// Everything the program keeps in the configuration folder is the user's alone.
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "lib/log.h"
#include "settings/atomic_file.h"
#include "settings/config_folder.h"
#include "settings/history_list.h"
#include "settings/settings_file.h"
#include "support/temp_folder.h"

namespace wisp {
namespace {

using test::TempFolder;

unsigned mode_of(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

TEST(PrivateFiles, TheConfigFolderAndEveryFileInItAreTheUsers) {
  TempFolder root;
  const auto folder = root / "deeper" / "config";
  ::setenv("MURMURA_CONFIG_DIR", folder.c_str(), 1);
  testing::internal::CaptureStderr();
  ASSERT_EQ(resolve_config_folder(), folder);
  ::unsetenv("MURMURA_CONFIG_DIR");

  // Left behind with loose modes by an earlier version; rewriting them tightens them.
  root.write("deeper/config/settings.json.tmp", "stale");
  root.write("deeper/config/wisp.log", "old line\n");
  root.write("deeper/config/history.json", "not json");
  std::filesystem::permissions(folder / "settings.json.tmp", std::filesystem::perms(0644));
  std::filesystem::permissions(folder / "wisp.log", std::filesystem::perms(0644));
  std::filesystem::permissions(folder / "history.json", std::filesystem::perms(0644));

  ASSERT_TRUE(save_settings(folder, default_settings()).ok());
  HistoryList history;
  history.append_history(folder, true, "take", "m", false, 1);
  log_info(folder, "a line");
  std::filesystem::create_directories(folder / "spool" / "1-1");
  ASSERT_TRUE(replace_file_atomically(folder / "spool" / "1-1" / "text.txt", "spooled").ok());
  testing::internal::GetCapturedStderr();

  EXPECT_EQ(mode_of(root / "deeper"), 0700u);
  EXPECT_EQ(mode_of(folder), 0700u);
  for (const char* name : {"settings.json", "history.json", "history.json.bad", "wisp.log",
                           "spool/1-1/text.txt"}) {
    EXPECT_EQ(mode_of(folder / name), 0600u) << name;
  }
}

}  // namespace
}  // namespace wisp
