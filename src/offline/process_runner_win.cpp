#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/system_calls_win.h"
#include "base/win32_text.h"
#include "offline/process_runner.h"

namespace wisp {
namespace {

// One argument as the C runtime's command-line parser reads it back: quoted when it is
// empty or holds white space or quotes; backslashes are doubled only where they precede
// a quote (an escaped one or the closing one).
void append_quoted(std::wstring& line, const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += argument;
    return;
  }
  line += L'"';
  for (auto it = argument.begin();; ++it) {
    std::size_t backslashes = 0;
    while (it != argument.end() && *it == L'\\') {
      ++it;
      ++backslashes;
    }
    if (it == argument.end()) {
      line.append(backslashes * 2, L'\\');
      break;
    }
    if (*it == L'"') {
      line.append(backslashes * 2 + 1, L'\\');
    } else {
      line.append(backslashes, L'\\');
    }
    line += *it;
  }
  line += L'"';
}

std::wstring command_line(const std::filesystem::path& program,
                          const std::vector<std::string>& arguments) {
  std::wstring line;
  append_quoted(line, program.native());
  for (const std::string& argument : arguments) {
    line += L' ';
    append_quoted(line, utf8_to_wide(argument));
  }
  return line;
}

void read_all(HANDLE pipe, std::string& sink) {
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    // Fails with ERROR_BROKEN_PIPE once the child has closed its end.
    if (!ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) || got == 0) return;
    keep_captured(sink, buffer, got);
  }
}

// Inheritable handles are made and handed over under this lock, so a program started
// at the same time by another thread never inherits (and holds open) our pipe ends.
std::mutex& inheritance_lock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

struct ChildPipes {
  UniqueHandle input;  // the null device
  UniqueHandle out_read, out_write;
  UniqueHandle err_read, err_write;
};

Status make_pipe(UniqueHandle& read_end, UniqueHandle& write_end) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_handle = nullptr;
  HANDLE write_handle = nullptr;
  if (!CreatePipe(&read_handle, &write_handle, &inheritable, 0)) return os_error(GetLastError());
  read_end.reset(read_handle);
  write_end.reset(write_handle);
  // Our end stays in this process only.
  if (!SetHandleInformation(read_handle, HANDLE_FLAG_INHERIT, 0)) return os_error(GetLastError());
  return {};
}

Status make_child_pipes(ChildPipes& pipes) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  pipes.input.reset(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                &inheritable, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (pipes.input.get() == INVALID_HANDLE_VALUE) return os_error(GetLastError());
  if (Status made = make_pipe(pipes.out_read, pipes.out_write); !made) return made;
  return make_pipe(pipes.err_read, pipes.err_write);
}

}  // namespace

Result<ProcessOutput> run_process(const std::filesystem::path& program,
                                  const std::vector<std::string>& arguments, std::stop_token stop) {
  if (stop.stop_requested()) return fail(std::string(kProcessStopped));
  std::wstring line = command_line(program, arguments);
  ChildPipes pipes;
  PROCESS_INFORMATION started{};
  {
    std::scoped_lock lock(inheritance_lock());
    if (Status made = make_child_pipes(pipes); !made) return fail(made.error());

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = pipes.input.get();
    startup.hStdOutput = pipes.out_write.get();
    startup.hStdError = pipes.err_write.get();
    // CREATE_NO_WINDOW: the console program must not open a console window over the
    // application the user is dictating into.
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                        nullptr, nullptr, &startup, &started)) {
      return os_error(GetLastError());
    }
    // Only the child may hold the write ends, or the reads below never see the end.
    pipes.input.reset();
    pipes.out_write.reset();
    pipes.err_write.reset();
  }
  const UniqueHandle process(started.hProcess);
  const UniqueHandle thread(started.hThread);

  ProcessOutput output;
  std::atomic<bool> stopped = false;
  {
    // Runs on the thread that requests the stop, or here at once if it already was; the
    // handles it uses outlive it.
    const std::stop_callback end_child(stop, [&] {
      stopped = true;
      TerminateProcess(process.get(), 1);
      // A process it started may have inherited the pipes and keep them open: give up the
      // pending reads too.
      CancelIoEx(pipes.out_read.get(), nullptr);
      CancelIoEx(pipes.err_read.get(), nullptr);
    });
    std::thread error_reader([&] { read_all(pipes.err_read.get(), output.standard_error); });
    read_all(pipes.out_read.get(), output.standard_output);
    error_reader.join();

    if (WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0) {
      return os_error(GetLastError());
    }
  }
  if (stopped) return fail(std::string(kProcessStopped));
  DWORD code = 0;
  if (!GetExitCodeProcess(process.get(), &code)) return os_error(GetLastError());
  // Crash codes such as 0xC0000005 read as negative numbers, as the exit code is signed.
  output.exit_code = static_cast<int>(code);
  return output;
}

}  // namespace wisp
