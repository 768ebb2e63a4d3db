/*
 * Tests how the configuration folder is chosen and how files from the older com.murmura.dictation
 * folder are copied in. resolve_config_folder prefers MURMURA_CONFIG_DIR and otherwise uses
 * com.wisp.dictation under XDG_CONFIG_HOME, creating the folder; migrate_old_folder copies from
 * the old sibling folder and records the copy in wisp.log. ScopedEnv restores each variable when
 * it leaves scope, so the cases stay independent.
 */
#include "settings/config_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace wisp {
namespace {

using test::ScopedEnv;
using test::TempFolder;

TEST(ConfigFolder, OverrideThenApplicationDataFolder) {
  TempFolder folder;
  const ScopedEnv xdg("XDG_CONFIG_HOME", folder.path().string());
  {
    // Scoped so the override is gone before the fallback cases run.
    const ScopedEnv override_dir("MURMURA_CONFIG_DIR", (folder / "override").string());
    EXPECT_EQ(resolve_config_folder(), folder / "override");
    EXPECT_TRUE(std::filesystem::is_directory(folder / "override"));
  }
  // An empty value counts the same as an unset variable.
  for (const std::optional<std::string>& empty :
       {std::optional<std::string>(""), std::optional<std::string>()}) {
    const ScopedEnv override_dir("MURMURA_CONFIG_DIR", empty);
    EXPECT_EQ(resolve_config_folder(), folder / "com.wisp.dictation");
    EXPECT_TRUE(std::filesystem::is_directory(folder / "com.wisp.dictation"));
  }
}

TEST(ConfigFolder, CreationFailureIsReportedAndThePathKept) {
  TempFolder folder;
  const auto blocker = folder.write("file", "x");
  // The override lies under a regular file, so creating it fails with "Not a directory".
  const ScopedEnv override_dir("MURMURA_CONFIG_DIR", (blocker / "config").string());
  testing::internal::CaptureStderr();
  // The path is still returned, and the error goes to stderr as the prefix, the system message and
  // a newline.
  EXPECT_EQ(resolve_config_folder(), blocker / "config");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "config directory: Not a directory\n");
}

TEST(ConfigFolder, MigrationCopiesOnlyWithoutNewSettings) {
  const struct {
    const char* name;
    bool old_settings, old_history, new_settings, new_history;
    bool copied;
    const char* settings_after;  // content of the new settings.json, "" for none
    const char* history_after;
  } cases[] = {
      {"both copied", true, true, false, false, true, "old settings", "old history"},
      {"history only", false, true, false, false, true, "", "old history"},
      {"new history kept", true, true, false, true, true, "old settings", "new history"},
      {"new settings stops everything", true, true, true, false, false, "new settings", ""},
      {"nothing to copy", false, false, false, false, false, "", ""},
  };
  // The table shows the rule: an existing new settings.json stops all copying; otherwise whichever
  // old files exist are copied, and an existing new history.json is kept rather than overwritten.
  for (const auto& c : cases) {
    TempFolder root;
    const auto folder = root / "com.wisp.dictation";
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(root / "com.murmura.dictation");
    if (c.old_settings) root.write("com.murmura.dictation/settings.json", "old settings");
    if (c.old_history) root.write("com.murmura.dictation/history.json", "old history");
    if (c.new_settings) root.write("com.wisp.dictation/settings.json", "new settings");
    if (c.new_history) root.write("com.wisp.dictation/history.json", "new history");

    // Captured stderr is thrown away; the copy is checked through wisp.log instead.
    testing::internal::CaptureStderr();
    EXPECT_EQ(migrate_old_folder(folder), c.copied) << c.name;
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(TempFolder::read(folder / "settings.json"), c.settings_after) << c.name;
    EXPECT_EQ(TempFolder::read(folder / "history.json"), c.history_after) << c.name;
    EXPECT_EQ(
        TempFolder::read(folder / "wisp.log").find("copied settings from com.murmura.dictation") !=
            std::string::npos,
        c.copied)
        << c.name;
    // The old files stay where they are.
    EXPECT_EQ(std::filesystem::exists(root / "com.murmura.dictation" / "settings.json"),
              c.old_settings);
  }
}

TEST(ConfigFolder, MigrationSkipsTheSameFolderAndNonFolders) {
  TempFolder root;
  root.write("com.murmura.dictation/history.json", "old history");
  // A folder is never migrated into itself, even when written with a trailing separator.
  EXPECT_FALSE(migrate_old_folder(root / "com.murmura.dictation"));
  EXPECT_FALSE(migrate_old_folder(root.path() / "com.murmura.dictation" / ""));

  TempFolder other;
  // An old name that is a plain file is skipped.
  other.write("com.murmura.dictation", "a file, not a folder");
  std::filesystem::create_directories(other / "config");
  EXPECT_FALSE(migrate_old_folder(other / "config"));

  // A trailing separator still names the folder, so its sibling is found.
  std::filesystem::create_directories(root / "config");
  testing::internal::CaptureStderr();
  EXPECT_TRUE(migrate_old_folder(root.path() / "config" / ""));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(TempFolder::read(root / "config" / "history.json"), "old history");
}

}  // namespace
}  // namespace wisp
