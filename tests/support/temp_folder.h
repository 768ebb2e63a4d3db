// A fresh folder under the system temporary folder, removed with its content
// when the object goes away.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace wisp::test {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

  // Writes bytes to a file in the folder (parents created) and returns its path.
  std::filesystem::path write(std::string_view name, std::string_view bytes) const;
  // Reads a whole file; empty when it cannot be read.
  static std::string read(const std::filesystem::path& file);

 private:
  std::filesystem::path path_;
};

}  // namespace wisp::test
