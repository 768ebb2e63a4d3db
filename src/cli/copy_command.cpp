// wisp-cli copy: the clipboard writer of the copy command. On X11 the clipboard lives in its
// owner, so the program keeps serving the text until another program takes the clipboard.
#include <chrono>
#include <string>

#include "cli/commands.h"
#include "cli/text_args.h"
#include "insert/system_insertion.h"

namespace wisp::cli {
namespace {

constexpr const char* kCopyUsage = "copy [--for SECONDS] TEXT";

}  // namespace

int run_copy_command(const Args& args) {
  const std::optional<TextArgs> parsed = parse_text_args(args, "--for");
  if (!parsed || !parsed->text) return usage(kCopyUsage);
  const std::string& text = *parsed->text;
  const std::optional<std::chrono::seconds> serve_for = parsed->seconds;
  if (const Status written = write_system_clipboard(text); !written) {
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
