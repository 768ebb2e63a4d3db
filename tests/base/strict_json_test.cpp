/*
 * Checks parse_strict_json, whose result holds either a document or an error text. The document's
 * dump keeps members in input order. A repeated member name is refused only inside objects that
 * the RecordObjects predicate accepts by path, where the empty path is the document itself; in any
 * other object the later member replaces the earlier one. Error texts carry a line and a column,
 * stay short and valid UTF-8 however large the input is, and nesting stops at 512 levels.
 */
#include "base/strict_json.h"

#include <gtest/gtest.h>

#include <string>

#include "base/unicode_text.h"

namespace wisp {
namespace {

TEST(StrictJson, ReadsDocumentsKeepingMemberOrder) {
  const auto json = parse_strict_json(R"( {"b": [1, -2, 3.5, "x", null, true], "a": {"c": {}}} )");
  ASSERT_TRUE(json.ok()) << json.error();
  EXPECT_EQ(json->dump(), R"({"b":[1,-2,3.5,"x",null,true],"a":{"c":{}}})");
  // The same name in different objects is not a duplicate.
  EXPECT_TRUE(parse_strict_json(R"([{"a":1},{"a":2,"b":{"a":3}}])").ok());
}

TEST(StrictJson, RefusesAMemberGivenTwiceOnlyInARecord) {
  // Records: the document itself, "/hotkey", and every element of "/list".
  const RecordObjects records = [](std::string_view path) {
    // Paths are slash-separated from the root. "/list/0" has no slash after index 6 and so counts
    // as a record, while "/list/0/deep" has one at index 7 and does not, which is why the repeated
    // z in a later case is accepted.
    return path.empty() || path == "/hotkey" ||
           (path.starts_with("/list/") && path.find('/', 6) == std::string_view::npos);
  };
  const struct {
    const char* text;
    const char* message;  // nullptr: accepted
    const char* dump;
  } cases[] = {
      {R"({"a":1,"a":2})", "duplicate field `a` at line 1, column 10", nullptr},
      {"{\n  \"x\": 1,\n  \"hotkey\": {},\n  \"hotkey\": {}\n}",
       "duplicate field `hotkey` at line 4, column 10", nullptr},
      {R"({"hotkey":{"ctrl":true,"ctrl":false}})", "duplicate field `ctrl` at line 1, column 29",
       nullptr},
      {R"({"list":[{"id":1},{"id":2,"id":3}]})", "duplicate field `id` at line 1, column 30",
       nullptr},
      // Inside values that are not records the later member wins, nested ones included.
      {R"({"theme":{"c":1,"c":{"d":[1,{"e":2,"e":3}]}},"list":[]})", nullptr,
       R"({"theme":{"c":{"d":[1,{"e":3}]}},"list":[]})"},
      {R"({"list":[{"deep":{"z":1,"z":2}}]})", nullptr, R"({"list":[{"deep":{"z":2}}]})"},
      {R"({"a/b":{"k":1,"k":2}})", nullptr, R"({"a/b":{"k":2}})"},
  };
  for (const auto& c : cases) {
    const auto json = parse_strict_json(c.text, records);
    if (c.message) {
      ASSERT_FALSE(json.ok()) << c.text;
      EXPECT_EQ(json.error(), c.message);
    } else {
      ASSERT_TRUE(json.ok()) << c.text << ": " << json.error();
      EXPECT_EQ(json->dump(), c.dump);
    }
  }
  // By default only the document is a record.
  EXPECT_FALSE(parse_strict_json(R"({"a":1,"a":2})").ok());
  EXPECT_TRUE(parse_strict_json(R"({"a":{"b":1,"b":2}})").ok());
}

TEST(StrictJson, SyntaxErrorsUseTheParserMessageWithoutItsTag) {
  const auto json = parse_strict_json("{x");
  ASSERT_FALSE(json.ok());
  // Column 2 is the x, which cannot start a key.
  EXPECT_EQ(json.error(),
            "parse error at line 1, column 2: syntax error while parsing object key - invalid "
            "literal; last read: '{x'; expected string literal");
  // Empty input, a second value after the first, and a bad byte inside a string each fail.
  EXPECT_FALSE(parse_strict_json("").ok());
  EXPECT_FALSE(parse_strict_json("{} {}").ok());
  EXPECT_FALSE(parse_strict_json("\"\xFF\"").ok());  // not UTF-8
}

TEST(StrictJson, ErrorTextsAreShortValidUtf8) {
  // A 1 followed by 400 zeros and a huge exponent overflows. The excerpt keeps the 1 and 39 zeros,
  // 40 characters in all, and then an ellipsis.
  const std::string long_number = "1" + std::string(400, '0') + "e999999";
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"[\"ab\xFF\xFE\"]",
       "parse error at line 1, column 5: syntax error while parsing value - invalid string: "
       "ill-formed UTF-8 byte; last read: '\"ab\xEF\xBF\xBD'"},
      // The excerpt is cut at 40 characters, not inside the two-byte letter.
      {"[\"" + std::string(37, 'a') + "\xC3\xA9\xC3\xA9\xC3\xA9\xFF",
       "parse error at line 1, column 46: syntax error while parsing value - invalid string: "
       "ill-formed UTF-8 byte; last read: '\"" +
           std::string(37, 'a') + "\xC3\xA9\xC3\xA9\xE2\x80\xA6'"},
      {"[" + long_number + "]", "number overflow parsing '1" + std::string(39, '0') + "\xE2\x80\xA6'"},
  };
  // Columns count bytes. In the second case the bracket, the quote and 37 letters take columns 1
  // to 39, and three two-byte letters take 40 to 45, so the bad byte lands at column 46. The
  // excerpt stops after 40 characters, before the third letter. In the first case the bad byte at
  // column 5 shows as one replacement character.
  for (const auto& c : cases) {
    const auto json = parse_strict_json(c.text);
    ASSERT_FALSE(json.ok()) << c.text.substr(0, 60);
    EXPECT_EQ(json.error(), c.message);
    EXPECT_TRUE(is_valid_utf8(json.error())) << json.error();
  }
}

TEST(StrictJson, HugeOrDeepInputFailsWithAShortMessage) {
  const std::string unterminated = "[\"" + std::string(5'000'000, 'a');
  const auto json = parse_strict_json(unterminated);
  ASSERT_FALSE(json.ok());
  // Five million unread bytes must not be echoed into the message.
  EXPECT_LT(json.error().size(), 300u) << json.error().substr(0, 300);

  const auto deep = parse_strict_json(std::string(1'000'000, '['));
  ASSERT_FALSE(deep.ok());
  // The 513th bracket is where the limit trips, so exactly 512 levels still parse.
  EXPECT_EQ(deep.error(), "JSON nested deeper than 512 levels at line 1, column 513");
  EXPECT_TRUE(parse_strict_json(std::string(512, '[') + std::string(512, ']')).ok());
}

}  // namespace
}  // namespace wisp
