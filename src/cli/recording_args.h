// The arguments shared by the commands that record: an optional `--prefer NAME`, the seconds
// to record (more than 0, at most an hour), then the command's own operands.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"

namespace wisp::cli {

struct RecordingArgs {
  std::optional<std::string> prefer;
  double seconds = 0;
  std::vector<std::string> operands;  // after SECONDS
};

// None when the arguments do not have that form with exactly `operand_count` operands.
std::optional<RecordingArgs> parse_recording_args(const Args& args, std::size_t operand_count);

}  // namespace wisp::cli
