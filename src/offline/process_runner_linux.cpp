#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>

#include "base/system_calls_linux.h"
#include "offline/process_runner.h"

extern char** environ;

namespace wisp {
namespace {

struct Pipe {
  FileDescriptor read_end;
  FileDescriptor write_end;
};

// Close-on-exec, so a program started at the same time by another thread does not
// inherit our pipe ends and hold them open.
Status make_pipe(Pipe& pipe) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return os_error(errno);
  *pipe.read_end.receive() = ends[0];
  *pipe.write_end.receive() = ends[1];
  return {};
}

class SpawnAttributes {
 public:
  SpawnAttributes() { posix_spawnattr_init(&attributes_); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// Reads both pipes until each reaches its end.
void read_both(FileDescriptor& out, FileDescriptor& err, ProcessOutput& output) {
  std::array<char, 65536> buffer;
  while (out.open() || err.open()) {
    std::array<pollfd, 2> watched{};
    nfds_t count = 0;
    std::array<FileDescriptor*, 2> sources{};
    std::array<std::string*, 2> sinks{};
    if (out.open()) {
      watched[count] = {out.get(), POLLIN, 0};
      sources[count] = &out;
      sinks[count++] = &output.standard_output;
    }
    if (err.open()) {
      watched[count] = {err.get(), POLLIN, 0};
      sources[count] = &err;
      sinks[count++] = &output.standard_error;
    }
    if (::poll(watched.data(), count, -1) < 0) {
      if (errno == EINTR) continue;
      // Without poll, drain the pipes one after the other.
      watched[0].revents = POLLIN;
      if (count > 1) watched[1].revents = POLLIN;
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (watched[i].revents == 0) continue;
      const ssize_t got = ::read(sources[i]->get(), buffer.data(), buffer.size());
      if (got > 0) {
        keep_captured(*sinks[i], buffer.data(), static_cast<std::size_t>(got));
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        sources[i]->reset();
      }
    }
  }
}

int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return -WTERMSIG(status);
  return -1;
}

}  // namespace

Result<ProcessOutput> run_process(const std::filesystem::path& program,
                                  const std::vector<std::string>& arguments, std::stop_token stop) {
  if (stop.stop_requested()) return fail(std::string(kProcessStopped));
  Pipe out, err;
  if (Status made = make_pipe(out); !made) return fail(made.error());
  if (Status made = make_pipe(err); !made) return fail(made.error());

  SpawnActions actions;
  posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(actions.get(), out.write_end.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(actions.get(), err.write_end.get(), STDERR_FILENO);
  // A group of its own, so a stop also ends whatever it started (a wrapper script's
  // real program), which would otherwise hold the pipes open.
  SpawnAttributes attributes;
  posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(attributes.get(), 0);

  std::string program_text = program.native();
  std::vector<std::string> owned = arguments;
  std::vector<char*> argv{program_text.data()};
  for (std::string& argument : owned) argv.push_back(argument.data());
  argv.push_back(nullptr);

  pid_t child = 0;
  const int spawned = ::posix_spawn(&child, program_text.c_str(), actions.get(), attributes.get(),
                                    argv.data(), environ);
  // Only the child may hold the write ends, or the reads below never see the end.
  out.write_end.reset();
  err.write_end.reset();
  if (spawned != 0) return os_error(spawned);

  ProcessOutput output;
  std::atomic<bool> stopped = false;
  {
    // Runs on the thread that requests the stop, or here at once if it already was. The
    // child is not reaped while this can run, so its id (and its group's) is still ours.
    const std::stop_callback end_child(stop, [&stopped, child] {
      stopped = true;
      ::kill(-child, SIGKILL);
    });
    read_both(out.read_end, err.read_end, output);
    // It may still run after closing its output: wait for its end without reaping it.
    siginfo_t ended{};
    while (::waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT) < 0 &&
           errno == EINTR) {
    }
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return os_error(errno);
  }
  if (stopped) return fail(std::string(kProcessStopped));
  output.exit_code = exit_code_of(status);
  return output;
}

}  // namespace wisp
