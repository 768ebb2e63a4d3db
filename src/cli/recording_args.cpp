/*
 * Splits out an optional `--prefer` value, takes the first remaining word as the seconds, and
 * accepts only when the remaining words after it number exactly `operand_count`.
 */
#include "cli/recording_args.h"

#include <exception>

namespace wisp::cli {

std::optional<RecordingArgs> parse_recording_args(const Args& args, std::size_t operand_count) {
  RecordingArgs parsed;
  std::vector<std::string> rest;
  for (std::size_t k = 0; k < args.size(); ++k) {
    // A `--prefer` in last place, with no value after it, is kept as an ordinary word; a repeated
    // `--prefer` keeps the last value.
    if (args[k] == "--prefer" && k + 1 < args.size()) {
      parsed.prefer = args[++k];
    } else {
      rest.push_back(args[k]);
    }
  }
  if (rest.size() != operand_count + 1) return std::nullopt;
  try {
    parsed.seconds = std::stod(rest[0]);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // Written negated so that NaN, which std::stod reads from "nan", fails too; "inf" fails the
  // upper bound.
  if (!(parsed.seconds > 0 && parsed.seconds <= 3600)) return std::nullopt;
  parsed.operands.assign(rest.begin() + 1, rest.end());
  return parsed;
}

}  // namespace wisp::cli
