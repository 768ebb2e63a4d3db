#include "cli/commands.h"

namespace wisp::cli {

int run_settings_command(const Args&) { return failure("not built yet"); }

}  // namespace wisp::cli
