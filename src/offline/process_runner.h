// Running a program to completion with its output captured: the way the on-device
// engine calls whisper.cpp.
//
// Standard input is the null device; standard output and standard error are read
// concurrently and completely (a program that fills one pipe while we wait on the
// other cannot stall); the environment and working folder are the caller's; there is
// no time limit. Blocks the calling thread; safe to call from several threads at once.
//
// A stop request ends the run at once: the program is killed (on Linux with every
// process it started in its own process group, which it leads) and the call fails.
//
// Each stream keeps at most kMaxCapturedBytes; a program that writes more has the rest
// read and dropped, so it runs to its end without filling the memory.
#pragma once

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace wisp {

// A transcript of whisper.cpp's longest piece is a few kilobytes.
inline constexpr std::size_t kMaxCapturedBytes = 16u << 20;

// Appends what fits under kMaxCapturedBytes.
inline void keep_captured(std::string& sink, const char* data, std::size_t size) {
  if (sink.size() >= kMaxCapturedBytes) return;
  sink.append(data, std::min(size, kMaxCapturedBytes - sink.size()));
}

struct ProcessOutput {
  // The program's exit code. A process ended by a signal on Linux reports the negated
  // signal number (-11 for SIGSEGV), so a crash reads like a Windows crash code, which
  // is negative as a 32-bit signed number.
  int exit_code = 0;
  std::string standard_output;
  std::string standard_error;
};

// The failure of a run ended by a stop request (or not started because of one).
inline constexpr std::string_view kProcessStopped = "stopped";

// `arguments` are UTF-8 and follow the program path. Fails with the system's description
// of the error when the program cannot be started or waited for, and with
// kProcessStopped when `stop` was requested before the program ended by itself; once it
// is requested, no program is started.
Result<ProcessOutput> run_process(const std::filesystem::path& program,
                                  const std::vector<std::string>& arguments,
                                  std::stop_token stop = {});

}  // namespace wisp
