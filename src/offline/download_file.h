// Fetching one file for the on-device engine (the whisper.cpp archive or a model).
#pragma once

#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/result.h"

namespace wisp {

// A GET of `url` whose body is streamed into `file` (created or truncated), never held
// in memory. The client is the download's own, with the download's own time limits
// (kDownloadConnectTimeout and kDownloadTimeout in the .cpp); a client that cannot be
// created fails this download only.
//
// Addresses are checked before each request (check_address, with `variable` named in
// the refusal). Redirects are followed, at most kMaxRedirects, only to https addresses; a plain
// http address on this PC may also redirect to another one on this PC. A body larger
// than `max_bytes` is cut off and fails. On any failure the file is removed and the
// result is a short description for the log. A stop request on `stop` abandons the
// transfer within about a second; it fails with "stopped" and leaves no file either.
Status download_to_file(const std::string& url, std::string_view variable,
                        const std::filesystem::path& file, std::uint64_t max_bytes,
                        std::stop_token stop = {});

}  // namespace wisp
