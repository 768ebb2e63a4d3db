// wisp-cli copy: the clipboard writer of the copy command. On X11 the clipboard lives in its
// owner, so the program keeps serving the text until another program takes the clipboard.
#include <chrono>
#include <string>

#include "cli/commands.h"
#include "insert/system_insertion.h"

namespace wisp::cli {
namespace {

constexpr const char* kCopyUsage = "copy [--for SECONDS] TEXT";

}  // namespace

int run_copy_command(const Args& args) {
  std::optional<std::string> text;
  std::optional<std::chrono::seconds> serve_for;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--for" && i + 1 < args.size()) {
      try {
        serve_for = std::chrono::seconds(std::stoul(args[++i]));
      } catch (const std::exception&) {
        return usage(kCopyUsage);
      }
    } else if (!text) {
      text = args[i];
    } else {
      return usage(kCopyUsage);
    }
  }
  if (!text) return usage(kCopyUsage);
  if (const Status written = write_system_clipboard(*text); !written) {
    return failure(written.error());
  }
  if (serve_for) {
    (void)wait_until_clipboard_taken(*serve_for);
  } else {
    while (!wait_until_clipboard_taken(std::chrono::hours(1))) {
    }
  }
  return kExitOk;
}

}  // namespace wisp::cli
