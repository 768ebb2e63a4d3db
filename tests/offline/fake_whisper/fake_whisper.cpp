// A stand-in for the whisper.cpp program in tests. It reads the file passed after "-m"
// (the model file), up to its first zero byte, as a script, one command per line
// (unknown lines, such as the model magic, are skipped):
//   out TEXT        writes TEXT and a line break to standard output
//   err TEXT        the same on standard error
//   flood BYTES     writes BYTES of filtered log lines to standard error, then the same
//                   amount to standard output (a parent reading one pipe at a time stalls)
//   record-args F   writes the program path and every argument, one per line, to the file F
//   copy-audio F    copies the file passed after "-f" to the file F
//   stdin F         copies standard input, read to its end, to the file F
//   pid F           writes its process id to the file F
//   sleep SECONDS   waits that long (a hung run)
//   spawn-sleep SECONDS F
//                   starts a process that inherits both output streams, writes its id to
//                   F and waits that long (a wrapper's real program holding the pipes)
//   exit CODE       ends with CODE
//   signal NUMBER   ends by raising the signal
// Without an exit command it ends with 0.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

namespace {

std::string argument_after(int argc, char** argv, std::string_view flag) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (argv[i] == flag) return argv[i + 1];
  }
  return {};
}

// Written in blocks of lines: standard error is unbuffered, and a write per line makes
// a large flood slow.
void flood(std::ostream& stream, std::size_t bytes) {
  const std::string line = "ggml_filler: padding padding padding padding padding padding\n";
  std::string block;
  while (block.size() < 65536) block += line;
  std::size_t written = 0;
  for (; written + block.size() <= bytes; written += block.size()) stream << block;
  for (; written < bytes; written += line.size()) stream << line;
  stream.flush();
}

// Written to a temporary name and renamed, so a reader never sees a partial number.
void write_pid(const std::string& file) {
  {
    std::ofstream out(file + ".tmp");
    out << ::getpid() << "\n";
  }
  std::rename((file + ".tmp").c_str(), file.c_str());
}

void sleep_seconds(const std::string& seconds) {
  std::this_thread::sleep_for(std::chrono::seconds(std::stol(seconds)));
}

}  // namespace

int main(int argc, char** argv) {
  std::ifstream model(argument_after(argc, argv, "-m"), std::ios::binary);
  std::string text;
  std::getline(model, text, '\0');
  std::istringstream script(text);
  std::string line;
  while (std::getline(script, line)) {
    const std::size_t space = line.find(' ');
    const std::string command = line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    if (command == "out") {
      std::cout << rest << "\n" << std::flush;
    } else if (command == "err") {
      std::cerr << rest << "\n" << std::flush;
    } else if (command == "flood") {
      flood(std::cerr, std::stoul(rest));
      flood(std::cout, std::stoul(rest));
    } else if (command == "record-args") {
      std::ofstream record(rest);
      for (int i = 0; i < argc; ++i) record << argv[i] << "\n";
    } else if (command == "copy-audio") {
      std::ifstream audio(argument_after(argc, argv, "-f"), std::ios::binary);
      std::ofstream copy(rest, std::ios::binary);
      copy << audio.rdbuf();
    } else if (command == "stdin") {
      std::ofstream copy(rest, std::ios::binary);
      copy << std::cin.rdbuf();
    } else if (command == "pid") {
      write_pid(rest);
    } else if (command == "sleep") {
      sleep_seconds(rest);
    } else if (command == "spawn-sleep") {
      const std::size_t gap = rest.find(' ');
      if (::fork() == 0) {
        write_pid(rest.substr(gap + 1));
        sleep_seconds(rest.substr(0, gap));
        std::_Exit(0);
      }
    } else if (command == "exit") {
      return std::atoi(rest.c_str());
    } else if (command == "signal") {
      std::signal(std::atoi(rest.c_str()), SIG_DFL);
      std::raise(std::atoi(rest.c_str()));
    }
  }
  return 0;
}
