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

}  // namespace
}  // namespace wisp
