/*
 * Table tests for two settings normalisers.
 */
#include "settings/field_rules.h"

#include <gtest/gtest.h>

namespace wisp {
namespace {

// Only a trimmed, lower-cased two- or three-letter ASCII code passes: " EN" gives "en" and "fil"
// stays, while "auto", full names, digits, regions, single letters and non-ASCII bytes give
// nullopt.
TEST(FieldRules, LanguageRequestCode) {
  const struct {
    const char* setting;
    std::optional<std::string> code;
  } cases[] = {
      {"auto", std::nullopt}, {"", std::nullopt},      {"english", std::nullopt},
      {"e1", std::nullopt},   {"ur-PK", std::nullopt}, {" EN", "en"},
      {"fil", "fil"},         {"x", std::nullopt},     {"\xC3\xA9n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(language_request_code(c.setting), c.code) << c.setting;
}

// Case and spacing are ignored and a ggml- prefix is accepted; off, None and Groq become off, and
// anything unknown, including tiny.en and empty, becomes base.en.
TEST(FieldRules, OnDeviceModelNormalisesOntoThreeValues) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"small.en", "small.en"}, {" SMALL ", "small.en"}, {"ggml-small.en", "small.en"},
      {"SMALL.EN", "small.en"}, {"off", "off"},          {"None", "off"},
      {"Groq", "off"},          {"tiny.en", "base.en"},  {"", "base.en"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_on_device_model(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace wisp
