// Builds zip archives in memory for the extraction tests, with any entry name and any
// Unix mode (links included), as a hostile archive could carry them.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <zip.h>

namespace wisp::test {

struct TestZipEntry {
  std::string name;
  std::string data;
  // Full Unix mode (file type and permissions); none keeps an MS-DOS entry without one.
  std::optional<unsigned> unix_mode{};
};

inline std::string make_zip(const std::vector<TestZipEntry>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("zip_open_from_source");
  zip_source_keep(buffer);  // read back after zip_close
  for (const TestZipEntry& entry : entries) {
    zip_int64_t index = -1;
    if (entry.name.ends_with('/')) {
      index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      zip_source_t* data = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
      index = zip_file_add(archive, entry.name.c_str(), data, ZIP_FL_ENC_UTF_8);
    }
    if (index < 0) throw std::runtime_error("zip add " + entry.name + ": " + zip_strerror(archive));
    const auto at = static_cast<zip_uint64_t>(index);
    if (entry.unix_mode) {
      zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX, *entry.unix_mode << 16);
    } else {
      zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_DOS, 0);
    }
  }
  if (zip_close(archive) != 0) throw std::runtime_error("zip_close");

  std::string bytes;
  zip_source_open(buffer);
  zip_source_seek(buffer, 0, SEEK_END);
  bytes.resize(static_cast<std::size_t>(zip_source_tell(buffer)));
  zip_source_seek(buffer, 0, SEEK_SET);
  zip_source_read(buffer, bytes.data(), bytes.size());
  zip_source_close(buffer);
  zip_source_free(buffer);
  zip_error_fini(&error);
  return bytes;
}

}  // namespace wisp::test
