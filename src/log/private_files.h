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

// Takes group and other access away from `path`, a folder or a file, and for a folder with
// `recursive` from everything under it. Symbolic links are neither changed nor followed;
// a missing path and any failure are ignored. Used at start-up on what an older version left
// readable by others. No-op on Windows, where the folder's access list already applies.
void make_private(const std::filesystem::path& path, bool recursive = false);

// Appends the bytes to the file in one write, creating it private to the user
// (an existing file of ours that others could read is made private too). Lines
// from concurrent callers in this process never overwrite or split each other.
// Failures are ignored: the log must never fail towards its caller.
void append_to_private_file(const std::filesystem::path& file, std::string_view bytes);

}  // namespace wisp
