/*
 * A table of inputs and expected outputs for redact_keys. Per the cases, only a lowercase prefix
 * followed by at least one key character is replaced, even in the middle of a word, and the key
 * runs up to a space, comma or period.
 */
#include "base/redact_keys.h"

#include <gtest/gtest.h>

namespace wisp {
namespace {

TEST(RedactKeys, ReplacesEveryKeyAndKeepsTheRest) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"key gsk_AbC123_x-Y9 rejected", "key [redacted] rejected"},
      {"gsk_a", "[redacted]"},
      {"two gsk_one,gsk_two.", "two [redacted],[redacted]."},
      {"bare gsk_ then text", "bare gsk_ then text"},
      {"ends with gsk_", "ends with gsk_"},
      {"gsk_gsk_abc", "[redacted]"},
      {"GSK_abc stays", "GSK_abc stays"},
      {"", ""},
      {"xgsk_abc", "x[redacted]"},
  };
  // Streaming the input names the failing case.
  for (const auto& c : cases) EXPECT_EQ(redact_keys(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace wisp
