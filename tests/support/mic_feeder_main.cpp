// wisp_mic_feeder DIR: the paced feeder of the test PulseAudio server's pipe sources
// (scripts/with_pulse_server.sh). A pipe source is not clocked and pads nothing, so without a
// writer a stream on it never receives a sample. Every 10 ms this writes one chunk of s16le
// 16 kHz mono audio to every fifo DIR/NAME.fifo: silence, or the next part of a raw file that a
// test dropped into DIR/NAME.play/ (files ending in ".raw", played in name order; each is
// deleted once all of it was written). Fifos that appear or vanish are noticed within 100 ms.
// It ends when DIR goes away or on SIGTERM.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kChunkTime{10};
constexpr std::size_t kChunkBytes = 16000 / 100 * 2;  // 10 ms of s16le 16 kHz mono
constexpr int kTicksPerScan = 10;
// Further behind than this (a stalled machine), the feeder skips ahead instead of bursting.
constexpr std::chrono::milliseconds kMaxLag{500};

struct Mic {
  int fd = -1;
  ino_t inode = 0;
  fs::path play_folder;
  fs::path playing;  // the file being played, empty when silent
  std::vector<char> audio;
  std::size_t offset = 0;
};

void close_mic(Mic& mic) {
  if (mic.fd >= 0) close(mic.fd);
  mic.fd = -1;
}

// Opens fifos that appeared and closes those that vanished or were replaced.
void scan_fifos(const fs::path& dir, std::map<std::string, Mic>& mics) {
  std::map<std::string, ino_t> present;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(dir, error)) {
    const fs::path& path = entry.path();
    struct stat info {};
    if (path.extension() != ".fifo" || stat(path.c_str(), &info) != 0 || !S_ISFIFO(info.st_mode))
      continue;
    present[path.stem().string()] = info.st_ino;
  }
  for (auto it = mics.begin(); it != mics.end();) {
    const auto found = present.find(it->first);
    if (found == present.end() || found->second != it->second.inode) {
      close_mic(it->second);
      it = mics.erase(it);
    } else {
      ++it;
    }
  }
  for (const auto& [name, inode] : present) {
    if (mics.count(name)) continue;
    // Read-write, so that opening never waits for the server and a server that is gone
    // raises no SIGPIPE; non-blocking, so that a full pipe drops chunks instead of stalling.
    const fs::path path = dir / (name + ".fifo");
    const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    Mic mic;
    mic.fd = fd;
    mic.inode = inode;
    mic.play_folder = dir / (name + ".play");
    mics.emplace(name, std::move(mic));
  }
}

// The first ".raw" file of the play folder by name, or none.
fs::path next_file(const fs::path& folder) {
  fs::path first;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (entry.path().extension() != ".raw") continue;
    if (first.empty() || entry.path().filename() < first.filename()) first = entry.path();
  }
  return first;
}

void fill_chunk(Mic& mic, char* chunk) {
  std::fill(chunk, chunk + kChunkBytes, '\0');
  if (mic.playing.empty()) {
    mic.playing = next_file(mic.play_folder);
    if (mic.playing.empty()) return;
    std::ifstream in(mic.playing, std::ios::binary);
    mic.audio.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    mic.offset = 0;
  }
  const std::size_t n = std::min(kChunkBytes, mic.audio.size() - mic.offset);
  std::copy_n(mic.audio.data() + mic.offset, n, chunk);
  mic.offset += n;
  if (mic.offset >= mic.audio.size()) {
    std::error_code error;
    fs::remove(mic.playing, error);
    mic.playing.clear();
    mic.audio.clear();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const fs::path dir = argv[1];
  std::map<std::string, Mic> mics;
  char chunk[kChunkBytes];
  auto deadline = Clock::now();
  for (int tick = 0;; ++tick) {
    if (tick % kTicksPerScan == 0) {
      if (!fs::is_directory(dir)) break;
      scan_fifos(dir, mics);
    }
    for (auto& [name, mic] : mics) {
      fill_chunk(mic, chunk);
      // A full pipe (the server is not reading) drops the chunk.
      if (write(mic.fd, chunk, kChunkBytes) < 0 && errno != EAGAIN) close_mic(mic);
    }
    std::erase_if(mics, [](const auto& entry) { return entry.second.fd < 0; });
    deadline += kChunkTime;
    const auto now = Clock::now();
    if (now - deadline > kMaxLag) deadline = now;
    std::this_thread::sleep_until(deadline);
  }
  for (auto& [name, mic] : mics) close_mic(mic);
  return 0;
}
