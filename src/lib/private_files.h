// Files and folders that only the user may read. The configuration folder holds
// dictated text, history and the log, so on Linux it is created 0700 and every
// file in it 0600; on Windows the per-user application data folder's own access
// list already keeps other users out, and files inherit it.
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace wisp {

// Creates the folder and each missing parent, private to the user. Folders that
// already exist keep their permissions. `error` is set when the folder cannot
// be made (or something that is not a folder is in the way).
void create_private_folders(const std::filesystem::path& folder, std::error_code& error);

// Appends the bytes to the file in one write, creating it private to the user
// (an existing file of ours that others could read is made private too). Lines
// from concurrent callers in this process never overwrite or split each other.
// Failures are ignored: the log must never fail towards its caller.
void append_to_private_file(const std::filesystem::path& file, std::string_view bytes);

}  // namespace wisp
