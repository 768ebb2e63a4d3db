#include "settings/pending_take.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "base/unicode_text.h"

namespace wisp {
namespace {

namespace fs = std::filesystem;

struct Candidate {
  fs::path folder;
  fs::file_time_type written;
};

// The tie-break between folders written in the same instant: the longer name, then the
// greater text. For take ids ("{unix ms}-{counter}") that is their order only while the
// times and counters compared have as many digits: "…000-10" wins over "…001-2", and the
// counter starts again at every run.
bool later_name(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return a.size() > b.size();
  return a > b;
}

std::optional<std::string> read_text(const fs::path& file) {
  std::error_code error;
  if (!fs::is_regular_file(file, error)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad() || !is_valid_utf8(text)) return std::nullopt;
  return text;
}

std::vector<fs::path> audio_files_in(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.size() > 6 && name.ends_with(".audio") && it->is_regular_file(error)) {
      files.push_back(it->path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

std::optional<PendingTake> read_pending_take(const fs::path& config_folder) {
  std::optional<Candidate> newest;
  std::error_code error;
  for (fs::directory_iterator it(config_folder / "spool", error), end; !error && it != end;
       it.increment(error)) {
    std::error_code entry_error;
    if (!it->is_directory(entry_error)) continue;
    const fs::file_time_type written = it->last_write_time(entry_error);
    if (entry_error) continue;
    const bool later =
        !newest || written > newest->written ||
        (written == newest->written &&
         later_name(it->path().filename().string(), newest->folder.filename().string()));
    if (later) newest = Candidate{it->path(), written};
  }
  if (!newest) return std::nullopt;
  return PendingTake{.folder = newest->folder,
                     .text = read_text(newest->folder / "text.txt"),
                     .audio_files = audio_files_in(newest->folder)};
}

Status remove_pending_take(const fs::path& take_folder) {
  std::error_code error;
  fs::remove_all(take_folder, error);
  if (error) return fail(error.message());
  return {};
}

}  // namespace wisp
