#include "settings/atomic_file.h"

#include "settings/durable_file.h"

namespace wisp {

std::filesystem::path temporary_file_for(const std::filesystem::path& target) {
  std::filesystem::path temporary = target;
  temporary += ".tmp";
  return temporary;
}

Status replace_file_atomically(const std::filesystem::path& target, std::string_view bytes) {
  const std::filesystem::path temporary = temporary_file_for(target);
  if (Status written = write_and_flush(temporary, bytes); !written) return written;
  return rename_over(temporary, target);
}

}  // namespace wisp
