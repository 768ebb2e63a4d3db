/*
 * Tests Result: a std::string value and a fail() message stay distinct even when their text is the
 * same, a custom error type comes back through error(), and value() on an rvalue moves a move-only
 * value out.
 */
#include "base/result.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace wisp {
namespace {

// A text value and a failure message have the same type; each stays on its own side.
TEST(ResultTest, ATextValueIsNeverTakenForAFailureMessage) {
  const Result<std::string> value = std::string("Didn't catch any speech.");
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(*value, "Didn't catch any speech.");

  // The same text through fail() lands on the error side instead, so ok() is false and error()
  // holds it.
  const Result<std::string> failure = fail("Didn't catch any speech.");
  ASSERT_FALSE(failure);
  EXPECT_EQ(failure.error(), "Didn't catch any speech.");
}

enum class Cause { Busy, Refused };

struct Detail {
  Cause cause;
  std::string message;
};

TEST(ResultTest, AFailureCarriesItsOwnTypeAndAValueMovesOut) {
  const Result<int, Detail> refused = fail(Detail{Cause::Refused, "no"});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().cause, Cause::Refused);
  EXPECT_EQ(refused.error().message, "no");

  Result<std::unique_ptr<int>, Detail> owned = std::make_unique<int>(7);
  ASSERT_TRUE(owned);
  // unique_ptr cannot be copied, so the Result is moved from to take the value out.
  const std::unique_ptr<int> taken = std::move(owned).value();
  EXPECT_EQ(*taken, 7);
}

}  // namespace
}  // namespace wisp
