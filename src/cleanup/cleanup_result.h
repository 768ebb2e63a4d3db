// What the cleanup pass hands on to the take pipeline.
#pragma once

#include <optional>
#include <string>

namespace wisp {

struct CleanupResult {
  std::string text;                   // the text that goes on to insertion
  std::string reason;                 // why the text is what it is; logged as cleanup_why
  std::optional<std::string> notice;  // shown with the take's final state
  bool applied = false;               // the model's rewrite was used
};

}  // namespace wisp
