/*
 * Windows build of platform_name, always returning "windows".
 */
#include "dictation/platform_name.h"

namespace wisp {

std::string_view platform_name() { return "windows"; }

}  // namespace wisp
