#include "offline/zip_entry_path.h"

#include <gtest/gtest.h>

namespace wisp {
namespace {

TEST(ZipEntryPath, KeepsPlainRelativeNames) {
  EXPECT_EQ(zip_entry_path("Release/whisper-cli.exe"),
            std::filesystem::path("Release") / "whisper-cli.exe");
  EXPECT_EQ(zip_entry_path("Release\\ggml.dll"), std::filesystem::path("Release") / "ggml.dll");
  EXPECT_EQ(zip_entry_path("./a//b/./c.txt"), std::filesystem::path("a") / "b" / "c.txt");
  EXPECT_EQ(zip_entry_path("Release/"), std::filesystem::path("Release"));
  EXPECT_EQ(zip_entry_path("./"), std::filesystem::path());
  EXPECT_EQ(zip_entry_path("a..b/..c"), std::filesystem::path("a..b") / "..c");
}

TEST(ZipEntryPath, RefusesNamesThatLeaveTheFolder) {
  for (const char* name :
       {"", "../evil", "a/../../evil", "a\\..\\..\\evil", "/tmp/evil", "\\evil", "C:evil",
        "C:/Windows/evil", "c:\\evil", "file.txt:stream", "a/.../b", "a/.. /b", "a/. ./b"}) {
    EXPECT_EQ(zip_entry_path(name), std::nullopt) << name;
  }
}

TEST(ZipEntryPath, RefusesNamesWindowsCannotHoldAsFiles) {
  // Device names open the device in any folder, whatever the extension or letter case.
  for (const char* name :
       {"CON", "Release/nul", "Release/NUL.dll", "aux.txt", "prn", "com1", "LPT9.log", "Com1 .dll",
        "a/conout$", "CONIN$.x", "com\xC2\xB9", "lpt\xC2\xB3.txt", "con/whisper-cli.exe", "a\x01b",
        "what?", "a*b", "a|b", "a<b", "a>b", "say\"hi\"",
        // Not UTF-8: no Windows name exists for it.
        "Release/caf\xE9.dll"}) {
    EXPECT_EQ(zip_entry_path(name), std::nullopt) << name;
  }
  // Names that only resemble a device are files.
  for (const char* name : {"console.dll", "nul_file", "com10", "lpt", "auxiliary/x", "conin"}) {
    EXPECT_NE(zip_entry_path(name), std::nullopt) << name;
  }
}

}  // namespace
}  // namespace wisp
