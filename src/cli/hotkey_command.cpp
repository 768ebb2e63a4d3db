#include "cli/commands.h"

namespace wisp::cli {

int run_hotkey_command(const Args&) { return failure("not built yet"); }

}  // namespace wisp::cli
