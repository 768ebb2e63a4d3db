// windows.h must come first.
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <memory>
#include <string>

#include "base/win32_text.h"
#include "settings/app_data_folder.h"

namespace wisp {
namespace {

// Lets a unique_ptr release the string that SHGetKnownFolderPath allocates, using the freeing call
// the shell requires.
struct CoTaskMemFreeDeleter {
  void operator()(wchar_t* memory) const { CoTaskMemFree(memory); }
};

}  // namespace

std::optional<std::filesystem::path> app_data_folder() {
  PWSTR raw = nullptr;
  const HRESULT result =
      SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &raw);
  // The folder memory must be freed even when the call fails.
  const std::unique_ptr<wchar_t, CoTaskMemFreeDeleter> folder(raw);
  // The shell's answer is used only when the call succeeded and gave a non-empty path.
  if (SUCCEEDED(result) && folder && *folder) return std::filesystem::path(folder.get());

  // The fallback is APPDATA, read as wide text. An empty value counts as unset.
  const std::optional<std::wstring> app_data = environment_variable(L"APPDATA");
  if (app_data && !app_data->empty()) return std::filesystem::path(*app_data);
  return std::nullopt;
}

std::optional<std::filesystem::path> config_folder_override() {
  const std::optional<std::wstring> folder = environment_variable(L"MURMURA_CONFIG_DIR");
  // As on Linux, an empty override counts as unset.
  if (folder && !folder->empty()) return std::filesystem::path(*folder);
  return std::nullopt;
}

}  // namespace wisp
