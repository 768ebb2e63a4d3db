// Helpers of the Windows tests, which run under Wine (scripts/run_wine_tests.sh) or on Windows.
#pragma once

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <sstream>
#include <stop_token>
#include <string>
#include <thread>

#include "base/path_text.h"
#include "base/win32_text.h"
#include "offline/child_path.h"
#include "offline/process_runner.h"

namespace wisp::test {

using namespace std::chrono_literals;

// Waits are generous: the machine may be loaded, and a wait that ends early fails the test.
inline constexpr auto kPatience = 30s;

inline std::filesystem::path own_folder() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::filesystem::path(path).parent_path();
}

// The test program's helper (tests/win/child_main.cpp), built beside it.
inline std::filesystem::path child_program() { return own_folder() / "wisp_win_child.exe"; }

// A process environment variable as the system holds it (not the C runtime's copy).
inline std::optional<std::wstring> environment(const wchar_t* name) {
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  value.resize(GetEnvironmentVariableW(name, value.data(), size));
  return value;
}

// Wine's ntdll exports its version; Windows' does not.
inline bool under_wine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Whether a program with a narrow main() receives the text unchanged.
inline bool fits_ansi_code_page(const std::wstring& text) {
  BOOL replaced = FALSE;
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), static_cast<int>(text.size()),
                      nullptr, 0, nullptr, &replaced);
  return !replaced;
}

// A fresh folder under the temporary folder, removed with everything in it afterwards.
class TempFolder {
 public:
  // Under `parent`, by default the temporary folder (which is under the user's profile).
  explicit TempFolder(
      const std::wstring& name = L"wisp-test",
      const std::filesystem::path& parent = std::filesystem::temp_directory_path()) {
    static int counter = 0;
    path_ = parent / (name + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                      std::to_wstring(++counter));
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::wstring& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::optional<std::string> read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Polls until the condition holds or kPatience has passed; true when it held.
inline bool eventually(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + kPatience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// A script for the helper program (see child_main.cpp), one command per line.
inline std::filesystem::path write_script(const std::filesystem::path& file,
                                          std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  write_file(file, text);
  return file;
}

// The helper program running a script under an executable name of the test's choice (a
// copy in `folder`), until the test ends it. The script's last command leaves it waiting,
// answering its windows' messages.
class ForeignProgram {
 public:
  ForeignProgram(const TempFolder& folder, const std::wstring& executable,
                 std::initializer_list<std::string> commands)
      : program_(folder / executable) {
    if (!std::filesystem::exists(program_)) std::filesystem::copy_file(child_program(), program_);
    const std::filesystem::path ready = folder / (executable + L".ready");
    std::filesystem::remove(ready);
    std::string script;
    for (const std::string& command : commands) script += command + "\n";
    script += "pid " + path_to_utf8(ready) + "\nsleep 3600\n";
    const std::filesystem::path script_file = folder / (executable + L".script");
    write_file(script_file, script);
    running_ = std::async(std::launch::async, [this, script_file, token = stop_.get_token()] {
      return run_process(program_, {"-m", path_for_child(script_file)}, token);
    });
    shown_ = eventually([&] { return read_file(ready).has_value(); });
  }
  ~ForeignProgram() {
    stop_.request_stop();
    running_.wait();
  }
  ForeignProgram(const ForeignProgram&) = delete;
  ForeignProgram& operator=(const ForeignProgram&) = delete;

  // Whether it got through its commands to the wait.
  bool shown() const { return shown_; }
  const std::filesystem::path& program() const { return program_; }

 private:
  std::filesystem::path program_;
  std::stop_source stop_;
  std::future<Result<ProcessOutput>> running_;
  bool shown_ = false;
};

}  // namespace wisp::test
