// Fetching one file for the on-device engine (the whisper.cpp archive or a model).
#pragma once

#include <string>

#include "base/result.h"

namespace wisp {

// A GET with a client of its own (user agent "Wisp/0.1.0", redirects followed, 900 s for
// the whole exchange); the body is held in memory. A failure to send, or any status
// outside 200-299, fails with a short description for the log.
Result<std::string> download_file(const std::string& url);

}  // namespace wisp
