#include "base/strict_json.h"

#include <gtest/gtest.h>

#include <string>

namespace wisp {
namespace {

TEST(StrictJson, ReadsDocumentsKeepingMemberOrder) {
  const auto json = parse_strict_json(R"( {"b": [1, -2, 3.5, "x", null, true], "a": {"c": {}}} )");
  ASSERT_TRUE(json.ok()) << json.error();
  EXPECT_EQ(json->dump(), R"({"b":[1,-2,3.5,"x",null,true],"a":{"c":{}}})");
  // The same name in different objects is not a duplicate.
  EXPECT_TRUE(parse_strict_json(R"([{"a":1},{"a":2,"b":{"a":3}}])").ok());
}

TEST(StrictJson, RefusesAMemberGivenTwiceAtAnyDepth) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {R"({"a":1,"a":2})", "duplicate field `a` at line 1, column 10"},
      {"{\n  \"x\": 1,\n  \"hotkey\": {},\n  \"hotkey\": {}\n}",
       "duplicate field `hotkey` at line 4, column 10"},
      {R"([{"k":{"deep":[{"z":1,"z":1}]}}])", "duplicate field `z` at line 1, column 25"},
  };
  for (const auto& c : cases) {
    const auto json = parse_strict_json(c.text);
    ASSERT_FALSE(json.ok()) << c.text;
    EXPECT_EQ(json.error(), c.message);
  }
}

TEST(StrictJson, SyntaxErrorsUseTheParserMessageWithoutItsTag) {
  const auto json = parse_strict_json("{x");
  ASSERT_FALSE(json.ok());
  EXPECT_EQ(json.error(),
            "parse error at line 1, column 2: syntax error while parsing object key - invalid "
            "literal; last read: '{x'; expected string literal");
  EXPECT_FALSE(parse_strict_json("").ok());
  EXPECT_FALSE(parse_strict_json("{} {}").ok());
  EXPECT_FALSE(parse_strict_json("\"\xFF\"").ok());  // not UTF-8
}

TEST(StrictJson, HugeOrDeepInputFailsWithAShortMessage) {
  const std::string unterminated = "[\"" + std::string(5'000'000, 'a');
  const auto json = parse_strict_json(unterminated);
  ASSERT_FALSE(json.ok());
  EXPECT_LT(json.error().size(), 300u) << json.error().substr(0, 300);

  const auto deep = parse_strict_json(std::string(1'000'000, '['));
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error(), "JSON nested deeper than 512 levels at line 1, column 513");
  EXPECT_TRUE(parse_strict_json(std::string(512, '[') + std::string(512, ']')).ok());
}

}  // namespace
}  // namespace wisp
