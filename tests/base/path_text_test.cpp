// Built into the Linux tests and into the Windows tests run under Wine: both must agree.
#include "base/path_text.h"

#include <gtest/gtest.h>

namespace wisp {
namespace {

TEST(PathText, NamesInAnyScriptGoThereAndBack) {
  for (const char* text : {"settings.json", "C:/Users/Дмитрий/AppData", "用户/模型.bin",
                           "emoji \xF0\x9F\x8E\x99 mic", ""}) {
    const std::optional<std::filesystem::path> path = path_from_utf8(text);
    ASSERT_TRUE(path.has_value()) << text;
    EXPECT_EQ(path_to_utf8(*path), text);
  }
}

TEST(PathText, RefusesTextThatIsNotUtf8) {
  for (const char* text :
       {"\xFF", "bad\xC3", "\xC3\x28", "\xED\xA0\x80 surrogate", "\xC0\xAF overlong", "caf\xE9"}) {
    EXPECT_EQ(path_from_utf8(text), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace wisp
