/*
 * Tests cleanup_models. A non-blank own model, trimmed, comes first, followed by each built-in
 * model in a fixed order, unless that built-in equals the own model exactly; a blank own model
 * gives just the three built-ins.
 */
#include "cleanup/cleanup_models.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wisp {
namespace {

using ::testing::ElementsAre;

TEST(CleanupModels, OwnModelFirstThenBuiltInsOnce) {
  EXPECT_THAT(cleanup_models(""),
              ElementsAre("openai/gpt-oss-20b", "openai/gpt-oss-120b", "qwen/qwen3.6-27b"));
  EXPECT_THAT(cleanup_models(" \t "),
              ElementsAre("openai/gpt-oss-20b", "openai/gpt-oss-120b", "qwen/qwen3.6-27b"));
  EXPECT_THAT(cleanup_models("openai/gpt-oss-20b"),
              ElementsAre("openai/gpt-oss-20b", "openai/gpt-oss-120b", "qwen/qwen3.6-27b"));
  // Naming a built-in as the own model moves it to the front and drops its later copy; the other
  // two keep their order.
  EXPECT_THAT(cleanup_models(" qwen/qwen3.6-27b\n"),
              ElementsAre("qwen/qwen3.6-27b", "openai/gpt-oss-20b", "openai/gpt-oss-120b"));
  EXPECT_THAT(cleanup_models(" my/model "), ElementsAre("my/model", "openai/gpt-oss-20b",
                                                        "openai/gpt-oss-120b", "qwen/qwen3.6-27b"));
  // Only an exact match counts as already listed.
  EXPECT_THAT(cleanup_models("OpenAI/GPT-OSS-20B"),
              ElementsAre("OpenAI/GPT-OSS-20B", "openai/gpt-oss-20b", "openai/gpt-oss-120b",
                          "qwen/qwen3.6-27b"));
}

}  // namespace
}  // namespace wisp
