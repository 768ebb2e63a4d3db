/*
 * Scans the words once: the word after `option` becomes the seconds, the first other word becomes
 * the text, and any further word rejects the whole list.
 */
#include "cli/text_args.h"

#include <exception>

namespace wisp::cli {

std::optional<TextArgs> parse_text_args(const Args& args, std::string_view option) {
  TextArgs parsed;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // An option given as the last word has no value, so it is taken as the text.
    if (args[i] == option && i + 1 < args.size()) {
      try {
        parsed.seconds = std::chrono::seconds(std::stoul(args[++i]));
      } catch (const std::exception&) {
        return std::nullopt;
      }
    } else if (!parsed.text) {
      parsed.text = args[i];
    } else {
      return std::nullopt;
    }
  }
  return parsed;
}

}  // namespace wisp::cli
