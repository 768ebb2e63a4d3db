// The platform name reported to the page by get_app_info.
#pragma once

#include <string_view>

namespace wisp {

// "windows" on Windows, "linux" on Linux.
std::string_view platform_name();

}  // namespace wisp
