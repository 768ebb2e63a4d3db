/*
 * Tests the logging helpers: each line goes to standard error and to wisp.log in the configuration
 * folder, a logging failure never stops the caller, and rotation moves an oversized log aside.
 */
#include "log/log.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "support/temp_folder.h"

namespace wisp {
namespace {

using test::TempFolder;

TEST(Log, WritesRedactedLinesToStandardErrorAndTheFile) {
  TempFolder folder;
  const auto config = folder / "config";  // created on first write
  testing::internal::CaptureStderr();
  log_info(config, "stored gsk_live0123456789abcdefXYZ ok");
  log_error(config, "second");
  // Line breaks inside a message come out as the two characters \n or \r, so one message can never
  // start a second, forged log line.
  log_info(config, "a reply\n1700000000000 info forged\r");
  const std::string err = testing::internal::GetCapturedStderr();

  const std::string file = TempFolder::read(config / "wisp.log");
  // Both outputs must hold byte-for-byte the same text, including the timestamps.
  EXPECT_EQ(err, file);
  // Each line is a 13-digit millisecond timestamp, the level, then the message, with the key-like
  // word replaced by [redacted].
  EXPECT_TRUE(std::regex_match(file, std::regex("\\d{13} info stored \\[redacted\\] ok\n"
                                                "\\d{13} error second\n"
                                                "\\d{13} info a reply\\\\n1700000000000 info "
                                                "forged\\\\r\n")))
      << file;
}

TEST(Log, NeverFailsWhenTheFolderCannotBeWritten) {
  TempFolder folder;
  // A plain file stands where a folder would have to be, so creating blocker/sub and the log in it
  // must fail.
  const auto blocker = folder.write("file", "x");
  testing::internal::CaptureStderr();
  log_info(blocker / "sub", "still on stderr");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("still on stderr"), std::string::npos);
}

// Exactly 1,000,000 bytes stays in place, and 1,000,001 is moved to wisp.log.1, replacing the old
// three-byte "old" file.
TEST(Log, RotatesOnlyAboveOneMillionBytes) {
  for (const std::size_t size : {1'000'000u, 1'000'001u}) {
    TempFolder folder;
    folder.write("wisp.log.1", "old");
    folder.write("wisp.log", std::string(size, 'x'));
    rotate_log(folder.path());
    const bool rotated = size > 1'000'000;
    EXPECT_EQ(std::filesystem::exists(folder / "wisp.log"), !rotated) << size;
    EXPECT_EQ(std::filesystem::file_size(folder / "wisp.log.1"), rotated ? size : 3u) << size;
  }
}

}  // namespace
}  // namespace wisp
