// Names the calling thread for debuggers, crash reports and `ps`/`top`. Linux keeps
// the first 15 bytes ("murmura-dictation" shows as "murmura-dictati"); Windows keeps
// the whole name. Failures are ignored: a name is only a diagnostic aid.
#pragma once

#include <string_view>

namespace wisp {

void set_current_thread_name(std::string_view name);

}  // namespace wisp
