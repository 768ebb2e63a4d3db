/*
 * Unpacks a zip archive with libzip in two passes: plan_extraction checks every entry's name, Unix
 * type and stated size and can refuse the whole archive before anything is written, then
 * extract_archive walks the plan, creating folders and copying files through temporary names. The
 * plan puts folders first and whisper.cpp programs last. One byte budget, shared by every
 * copy_entry call, caps the bytes actually unpacked.
 */
#include "offline/extract_archive.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <zip.h>

#include "base/path_text.h"
#include "offline/executable_names.h"
#include "offline/zip_entry_path.h"
#include "settings/durable_file.h"

namespace wisp {
namespace {

// Unix file types in the high half of an entry's external attributes.
constexpr zip_uint32_t kTypeMask = 0170000;
constexpr zip_uint32_t kRegularFile = 0100000;
constexpr zip_uint32_t kFolder = 0040000;
constexpr zip_uint32_t kLink = 0120000;
// Owner, group and other execute bits; any one of them set marks the entry executable.
constexpr zip_uint32_t kAnyExecuteBit = 0111;

struct ArchiveCloser {
  // Read-only: nothing to write back, so the archive is discarded rather than closed.
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using UniqueArchive = std::unique_ptr<zip_t, ArchiveCloser>;
using UniqueEntry = std::unique_ptr<zip_file_t, EntryCloser>;

// A zip_error_t that is always released.
class ZipError {
 public:
  // libzip needs the error initialised before a call fills it and finalised after; construction
  // and destruction pair the two.
  ZipError() { zip_error_init(&error_); }
  ~ZipError() { zip_error_fini(&error_); }
  ZipError(const ZipError&) = delete;
  ZipError& operator=(const ZipError&) = delete;
  zip_error_t* get() { return &error_; }
  std::string text() { return zip_error_strerror(&error_); }

 private:
  zip_error_t error_;
};

// What planning learned about one entry, used unchanged when extracting; index is libzip's entry
// number and relative the path below the target folder.
struct PlannedEntry {
  zip_uint64_t index = 0;
  zip_uint64_t size = 0;  // as the archive states it
  std::filesystem::path relative;
  bool folder = false;
  bool executable = false;
  bool program = false;
};

Result<UniqueArchive> open_archive(const std::filesystem::path& file) {
  ZipError error;
  // libzip takes file names as UTF-8 on every system. The archive owns the source.
  zip_source_t* source = zip_source_file_create(path_to_utf8(file).c_str(), 0, -1, error.get());
  if (source == nullptr) return fail("couldn't read the archive: " + error.text());
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, error.get());
  if (archive == nullptr) {
    // A failed open leaves the source with the caller, so it is freed here.
    zip_source_free(source);
    return fail("couldn't read the archive: " + error.text());
  }
  return UniqueArchive(archive);
}

// Any refusal here refuses the whole archive. ZIP_FL_ENC_GUESS has libzip guess the name's
// encoding and hand it back as UTF-8.
Result<PlannedEntry> plan_entry(zip_t* archive, zip_uint64_t index) {
  const char* raw_name = zip_get_name(archive, index, ZIP_FL_ENC_GUESS);
  if (raw_name == nullptr) return fail(fmt::format("entry {} has no readable name", index));
  const std::string_view name(raw_name);

  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) {
    return fail(fmt::format("entry \"{}\" has unreadable attributes", name));
  }
  zip_uint32_t mode = 0;
  // The high 16 bits hold a Unix mode only for entries made on Unix; otherwise mode stays 0. E.g.
  // attributes 0x81ED0000 give mode 0100755: a regular file with execute bits.
  if (system == ZIP_OPSYS_UNIX) mode = attributes >> 16;
  const zip_uint32_t type = mode & kTypeMask;
  if (type == kLink) return fail(fmt::format("refused the link entry \"{}\"", name));
  // Type 0 means no Unix type was recorded; devices, pipes and sockets reach this refusal.
  if (type != 0 && type != kRegularFile && type != kFolder) {
    return fail(fmt::format("refused the special entry \"{}\"", name));
  }

  std::optional<std::filesystem::path> relative = zip_entry_path(name);
  if (!relative) return fail(fmt::format("refused the entry \"{}\" outside the folder", name));

  PlannedEntry entry;
  entry.index = index;
  // A trailing slash or backslash marks a folder even without a Unix mode.
  entry.folder = name.ends_with('/') || name.ends_with('\\') || type == kFolder;
  // An empty path is let through only for a folder, where it names the target folder itself.
  if (!entry.folder && relative->empty()) {
    return fail(fmt::format("refused the entry \"{}\" without a file name", name));
  }
  entry.relative = std::move(*relative);
  if (!entry.folder) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0) {
      return fail(fmt::format("entry \"{}\" has no readable size", name));
    }
    entry.size = stat.size;
  }
  entry.executable = (mode & kAnyExecuteBit) != 0;
  // Programs are found by file name alone, so one lacking execute bits in the archive is still
  // made executable.
  entry.program =
      !entry.folder && is_whisper_executable_name(path_to_utf8(entry.relative.filename()));
  return entry;
}

// Every entry, or the reason the archive is refused.
Result<std::vector<PlannedEntry>> plan_extraction(zip_t* archive, const ExtractionLimits& limits) {
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  if (count < 0) return fail("couldn't count the archive's entries");
  // libzip reads zero bytes as an empty archive; an empty download is no release.
  if (count == 0) return fail("the archive is empty");
  // Checked before reserve, so reserve never asks for more than max_entries slots.
  if (static_cast<zip_uint64_t>(count) > limits.max_entries) {
    return fail(fmt::format("the archive has {} entries, more than {}", count, limits.max_entries));
  }
  std::vector<PlannedEntry> plan;
  plan.reserve(static_cast<std::size_t>(count));
  zip_uint64_t total = 0;
  for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index) {
    Result<PlannedEntry> entry = plan_entry(archive, index);
    if (!entry) return fail(entry.error());
    // Compared one entry at a time, so no sum of stated sizes can overflow.
    if (entry->size > limits.max_total_bytes - total) {
      return fail(fmt::format("the archive unpacks to more than {} bytes", limits.max_total_bytes));
    }
    // total never passes max_total_bytes, so the subtraction above cannot wrap; e.g. a limit of
    // 512 MiB and a total of 500 MiB leave 12 MiB, refusing a 20 MiB entry.
    total += entry->size;
    plan.push_back(std::move(entry.value()));
  }
  // Folders, then ordinary files, then the programs.
  std::stable_partition(plan.begin(), plan.end(), [](const PlannedEntry& e) { return e.folder; });
  // The first pass moves folders to the front in archive order; this one moves only programs to
  // the back, so [program, folder, library] becomes [folder, library, program].
  std::stable_partition(plan.begin(), plan.end(),
                        [](const PlannedEntry& e) { return e.folder || !e.program; });
  return plan;
}

// budget holds what remains of max_total_bytes across all files; each read is charged to it before
// it is written.
Status copy_entry(zip_t* archive, const PlannedEntry& entry, const std::filesystem::path& file,
                  std::uint64_t& budget) {
  UniqueEntry source(zip_fopen_index(archive, entry.index, 0));
  if (!source)
    return fail(fmt::format("couldn't open \"{}\": {}", path_to_utf8(entry.relative),
                            zip_strerror(archive)));
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) return fail(fmt::format("couldn't create {}", path_to_utf8(file)));
  std::array<char, 65536> buffer;
  for (;;) {
    // Also fails when the data does not match the entry's checksum.
    const zip_int64_t got = zip_fread(source.get(), buffer.data(), buffer.size());
    if (got < 0) {
      return fail(fmt::format("couldn't read \"{}\": {}", path_to_utf8(entry.relative),
                              zip_file_strerror(source.get())));
    }
    if (got == 0) break;
    // Checked before subtracting so budget cannot wrap; e.g. 1000 bytes left and a 65536-byte read
    // fail here.
    if (static_cast<std::uint64_t>(got) > budget) {
      return fail(fmt::format("\"{}\" unpacks to more than the archive states",
                              path_to_utf8(entry.relative)));
    }
    budget -= static_cast<std::uint64_t>(got);
    out.write(buffer.data(), static_cast<std::streamsize>(got));
  }
  // Closing flushes the stream, so the check below also catches a write that failed during the
  // flush.
  out.close();
  if (!out) return fail(fmt::format("couldn't write {}", path_to_utf8(file)));
  return {};
}

Status make_executable(const std::filesystem::path& file) {
  std::error_code error;
  using std::filesystem::perms;
  std::filesystem::permissions(file, perms::owner_exec | perms::group_exec | perms::others_exec,
                               std::filesystem::perm_options::add, error);
  if (error)
    return fail(
        fmt::format("couldn't make {} executable: {}", path_to_utf8(file), error.message()));
  return {};
}

// The parent folder is made here too, since an archive need not list folder entries. The final
// name appears only after the copy and the execute bits succeed; any failure removes the temporary
// file.
Status extract_file(zip_t* archive, const PlannedEntry& entry, const std::filesystem::path& file,
                    std::uint64_t& budget) {
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  if (error)
    return fail(
        fmt::format("couldn't create {}: {}", path_to_utf8(file.parent_path()), error.message()));
  std::filesystem::path temporary = file;
  temporary += ".wisp-extract";
  Status done = copy_entry(archive, entry, temporary, budget);
  if (done && (entry.executable || entry.program)) done = make_executable(temporary);
  if (done) done = rename_over(temporary, file);
  if (!done) std::filesystem::remove(temporary, error);
  return done;
}

}  // namespace

// Nothing is written until the plan succeeds; after that, the first failing entry stops
// extraction, and files already written stay.
Status extract_archive(const std::filesystem::path& archive_file,
                       const std::filesystem::path& target_folder, const ExtractionLimits& limits) {
  Result<UniqueArchive> archive = open_archive(archive_file);
  if (!archive) return fail(archive.error());
  Result<std::vector<PlannedEntry>> plan = plan_extraction(archive->get(), limits);
  if (!plan) return fail(plan.error());

  std::uint64_t budget = limits.max_total_bytes;
  for (const PlannedEntry& entry : *plan) {
    const std::filesystem::path destination = target_folder / entry.relative;
    if (entry.folder) {
      std::error_code error;
      std::filesystem::create_directories(destination, error);
      if (error)
        return fail(
            fmt::format("couldn't create {}: {}", path_to_utf8(destination), error.message()));
      continue;
    }
    if (Status extracted = extract_file(archive->get(), entry, destination, budget); !extracted) {
      return extracted;
    }
  }
  return {};
}

}  // namespace wisp
