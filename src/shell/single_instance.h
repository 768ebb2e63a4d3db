// One running program per configuration folder: the first start holds a lock file and listens
// on a local socket; a later start finds the lock taken, tells the first over the socket to
// bring its settings window forward, and ends.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include <QLocalServer>
#include <QLockFile>

namespace wisp::shell {

class SingleInstance {
 public:
  explicit SingleInstance(const std::filesystem::path& config_folder);

  // True for the first instance, which then listens and calls `on_second_start` (on the GUI
  // thread) whenever another start hands over. False when another instance runs; it has been
  // told (or could not be reached within a few seconds).
  bool claim(std::function<void()> on_second_start);

 private:
  bool hand_over();

  QString server_name_;
  std::unique_ptr<QLockFile> lock_;
  std::unique_ptr<QLocalServer> server_;
};

}  // namespace wisp::shell
