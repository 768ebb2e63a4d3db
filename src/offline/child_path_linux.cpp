#include "offline/child_path.h"

#include "base/path_text.h"

namespace wisp {

// Arguments are bytes on Linux: the path reaches the program as it is.
std::string path_for_child(const std::filesystem::path& path) { return path_to_utf8(path); }

}  // namespace wisp
