/*
 * Tests the search for the whisper.cpp program inside an unpacked folder. It matches the names
 * whisper-cli and main, with or without .exe and in any letter case. The search looks below the
 * top level, prefers the shallowest match and refuses look-alike names and linked folders.
 */
#include "offline/executable_search.h"

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace wisp {
namespace {

using test::TempFolder;

TEST(FindWhisperExecutable, FindsTheProgramInAnyLetterCaseInASubFolder) {
  TempFolder whisper;
  whisper.write("ggml-base.en.bin", "model");
  whisper.write("Release/ggml.dll", "library");
  const auto program = whisper.write("Release/WHISPER-CLI.EXE", "program");
  EXPECT_EQ(find_whisper_executable(whisper.path()), program);
}

TEST(FindWhisperExecutable, IgnoresOtherNamesAndMissingFolders) {
  TempFolder whisper;
  // Names that only begin with a program name, such as a half-written extract or a .part download,
  // must not match.
  whisper.write("Release/whisper-cli.exe.wisp-extract", "half written");
  whisper.write("Release/whisper.exe", "other");
  whisper.write("bin/main.exe.part", "other");
  EXPECT_EQ(find_whisper_executable(whisper.path()), std::nullopt);
  EXPECT_EQ(find_whisper_executable(whisper / "absent"), std::nullopt);
}

// Depth decides before the name does: x/Main.exe, one level down, beats x/y/whisper-cli.exe, and a
// top-level main beats both.
TEST(FindWhisperExecutable, AFileInTheListedFolderWinsOverDeeperOnes) {
  TempFolder whisper;
  whisper.write("x/y/z/whisper-cli.exe", "deep");
  whisper.write("x/y/whisper-cli.exe", "deeper than main");
  const auto shallow = whisper.write("x/Main.exe", "shallow");
  EXPECT_EQ(find_whisper_executable(whisper.path()), shallow);

  const auto top = whisper.write("main", "top");
  EXPECT_EQ(find_whisper_executable(whisper.path()), top);
}

// Only files count: a folder named main.exe is searched, not returned.
TEST(FindWhisperExecutable, DescendsIntoAFolderNamedLikeTheProgram) {
  TempFolder whisper;
  const auto program = whisper.write("main.exe/bin/whisper-cli", "program");
  EXPECT_EQ(find_whisper_executable(whisper.path()), program);
}

TEST(FindWhisperExecutable, DoesNotFollowLinkedFolders) {
  TempFolder outside;
  outside.write("whisper-cli.exe", "program");
  TempFolder whisper;
  // The linked folder holds a real match, so finding nothing shows that the link is not followed.
  std::filesystem::create_directory_symlink(outside.path(), whisper / "linked");
  EXPECT_EQ(find_whisper_executable(whisper.path()), std::nullopt);
}

}  // namespace
}  // namespace wisp
