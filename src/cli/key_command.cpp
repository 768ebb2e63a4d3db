#include "cli/commands.h"

namespace wisp::cli {

int run_key_command(const Args&) { return failure("not built yet"); }

}  // namespace wisp::cli
