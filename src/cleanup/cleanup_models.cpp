/*
 * Builds the ordered list of chat models to try, with no duplicates: the trimmed user setting,
 * then the built-in list.
 */
#include "cleanup/cleanup_models.h"

#include <algorithm>

#include "base/unicode_text.h"

namespace wisp {
namespace {

constexpr std::string_view kBuiltInModels[] = {"openai/gpt-oss-20b", "openai/gpt-oss-120b",
                                               "qwen/qwen3.6-27b"};

}  // namespace

std::vector<std::string> cleanup_models(std::string_view cleanup_model) {
  std::vector<std::string> models;
  std::string own = trim(cleanup_model);
  if (!own.empty()) models.push_back(std::move(own));
  for (std::string_view model : kBuiltInModels) {
    // A built-in model the user already named is not added again, so it is never asked twice.
    if (std::find(models.begin(), models.end(), model) == models.end()) {
      models.emplace_back(model);
    }
  }
  return models;
}

}  // namespace wisp
