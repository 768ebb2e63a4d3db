/*
 * Tests that unpacking a downloaded zip into the whisper folder keeps paths and executable modes.
 * Any hostile entry makes the whole archive fail with nothing written, and it also fails when the
 * entry count or total unpacked size is over the limit. Archives are built in memory by make_zip
 * and written beside the target folder, so leftovers anywhere under the root can be counted.
 */
#include "offline/extract_archive.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "support/temp_folder.h"
#include "test_zip.h"

namespace wisp {
namespace {

using test::make_zip;
using test::TempFolder;
using test::TestZipEntry;

// Unix modes as stored in a zip entry: a regular-file type bit plus permissions 644 for a plain
// file and 755 for a program.
constexpr unsigned kFile = 0100644;
constexpr unsigned kProgram = 0100755;

// Only the owner's execute bit is checked.
bool is_executable(const std::filesystem::path& file) {
  using std::filesystem::perms;
  return (std::filesystem::status(file).permissions() & perms::owner_exec) != perms::none;
}

// Every file and folder below `folder`, at any depth, as paths relative to it.
std::vector<std::filesystem::path> everything_in(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    found.push_back(std::filesystem::relative(entry.path(), folder));
  }
  return found;
}

// The archive as the download leaves it: a file beside the target folder.
std::filesystem::path archive_file(const TempFolder& root, const std::string& bytes) {
  return root.write("release.part", bytes);
}

// These cover a folder entry, modes 755 and 700, an entry with no Unix mode at all, and a
// backslash separator that must become a folder.
std::vector<TestZipEntry> genuine_entries() {
  return {
      {"Release/", "", 040755},
      {"Release/ggml.dll", "library", kFile},
      {"Release/whisper-cli", "program", kProgram},
      {"Release/tool", "script", 0100700},
      {"bin/main.exe", "no unix mode"},
      {"docs\\README.txt", "read me"},
  };
}

TEST(ExtractArchive, ExtractsEveryEntryWithItsPathAndMode) {
  TempFolder root;
  const auto target = root / "whisper";
  std::filesystem::create_directory(target);
  ASSERT_TRUE(extract_archive(archive_file(root, make_zip(genuine_entries())), target).ok());

  EXPECT_EQ(TempFolder::read(target / "Release/ggml.dll"), "library");
  EXPECT_EQ(TempFolder::read(target / "Release/whisper-cli"), "program");
  EXPECT_EQ(TempFolder::read(target / "bin/main.exe"), "no unix mode");
  EXPECT_EQ(TempFolder::read(target / "docs/README.txt"), "read me");
  EXPECT_TRUE(is_executable(target / "Release/whisper-cli"));
  EXPECT_TRUE(is_executable(target / "Release/tool"));
  EXPECT_TRUE(is_executable(target / "bin/main.exe"));  // a program, whatever the archive says
  EXPECT_FALSE(is_executable(target / "Release/ggml.dll"));
  EXPECT_EQ(everything_in(target).size(), 8u);  // three folders, five files, no temporary leftovers
}

TEST(ExtractArchive, RefusesAWholeArchiveWithAnyHostileEntry) {
  // The process id keeps the absolute-path case from clashing with other test runs.
  const std::string outside_name = "/tmp/wisp-evil-" + std::to_string(::getpid());
  const std::vector<TestZipEntry> hostile = {
      {"../evil", "escaped", kFile},
      {"Release/../../evil", "escaped", kFile},
      {"Release\\..\\..\\evil", "escaped", kFile},
      {outside_name, "absolute", kFile},
      {"C:/evil", "drive", kFile},
      {"Release/link", "/etc/passwd", 0120777},
      {"Release/fifo", "", 0010644},
      {"Release/CON.dll", "device", kFile},
      {"nul", "device", kFile},
  };
  for (const TestZipEntry& bad : hostile) {
    TempFolder root;
    const auto target = root / "whisper";
    std::filesystem::create_directory(target);
    std::vector<TestZipEntry> entries = genuine_entries();
    // Two good entries come before the bad one, so extraction cannot just stop at the bad entry:
    // whatever was unpacked before it must be gone too.
    entries.insert(entries.begin() + 2, bad);

    EXPECT_FALSE(extract_archive(archive_file(root, make_zip(entries)), target).ok()) << bad.name;
    EXPECT_TRUE(everything_in(target).empty()) << bad.name;
    // Beside the target only the archive remains, so no temporary files were left next to it.
    EXPECT_EQ(everything_in(root.path()).size(), 2u) << bad.name;  // the folder and the archive
    EXPECT_FALSE(std::filesystem::exists(outside_name));
  }
}

TEST(ExtractArchive, RefusesAnArchiveThatUnpacksBeyondTheLimits) {
  // Twenty entries of 1000 zeros: a small archive that unpacks to far more.
  std::vector<TestZipEntry> entries;
  for (int i = 0; i < 20; ++i) {
    entries.push_back({"Release/part" + std::to_string(i), std::string(1000, '\0'), kFile});
  }
  TempFolder root;
  const std::filesystem::path archive = archive_file(root, make_zip(entries));
  const auto target = root / "whisper";
  std::filesystem::create_directory(target);

  // Options not named keep their defaults, and both failures report the limit in the message.
  const Status too_many = extract_archive(archive, target, {.max_entries = 19});
  EXPECT_EQ(too_many.error(), "the archive has 20 entries, more than 19");
  const Status too_large =
      extract_archive(archive, target, {.max_entries = 20, .max_total_bytes = 19999});
  EXPECT_EQ(too_large.error(), "the archive unpacks to more than 19999 bytes");
  EXPECT_TRUE(everything_in(target).empty());

  // Limits equal to the archive's 20 entries and 20 × 1000 bytes are accepted, so each check
  // rejects only values above its limit.
  EXPECT_TRUE(extract_archive(archive, target, {.max_entries = 20, .max_total_bytes = 20000}).ok());
  // This counts the Release folder plus its 20 files.
  EXPECT_EQ(everything_in(target).size(), 21u);
}

TEST(ExtractArchive, FailsOnFilesThatAreNotAnArchive) {
  TempFolder target;
  // A served error page, an empty file and a missing file must all be refused.
  EXPECT_FALSE(extract_archive(target.write("page.part", "<html>Not Found</html>"), target / "x").ok());
  EXPECT_FALSE(extract_archive(target.write("empty.part", ""), target / "x").ok());
  EXPECT_FALSE(extract_archive(target / "missing.part", target / "x").ok());
  // Only the two written .part files remain, so no folder x was created for a failed extraction.
  EXPECT_EQ(everything_in(target.path()).size(), 2u);
}

}  // namespace
}  // namespace wisp
