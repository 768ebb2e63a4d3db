// The desktop shell on Qt: the two windows, the tray, and the Shell the controller drives.
// Every call from another thread is posted to the GUI thread and returns at once; the few
// reads (the overlay's outer size, the monitors) come from a snapshot the GUI thread keeps,
// and the cursor position from a short bounded round trip to it.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QThreadPool>
#include <QWebChannel>

#include "app/window_host.h"

namespace wisp {
class Program;
}

namespace wisp::shell {

class Bridge;
class PageWindow;

class DesktopShell final : public QObject, public WindowHost {
  Q_OBJECT

 public:
  explicit DesktopShell(bool smoke);
  ~DesktopShell() override;
  // Before start-up runs.
  void set_program(Program* program) { program_ = program; }
  // Hides the tray icon and closes the windows: the shell's clean-up before the exit.
  void clean_up();

  // Shell
  void emit_event(std::string_view event, std::string_view json_payload) override;
  bool has_overlay() override;
  void hide_overlay() override;
  void show_overlay() override;
  void set_overlay_size(int width, int height) override;
  std::optional<ScreenSize> overlay_outer_size() override;
  void move_overlay(ScreenPoint position) override;
  std::optional<ScreenPoint> cursor_position() override;
  std::vector<Monitor> monitors() override;
  std::optional<Monitor> fallback_monitor() override;
  void set_tray_tooltip(std::string_view text) override;

  // WindowHost
  Status create_windows(bool smoke) override;
  void prepare_overlay() override;
  Status create_tray(std::string_view tooltip) override;
  bool has_tray() override;
  void open_settings_window() override;
  Status open_url(std::string_view url) override;
  void exit_program(int code) override;

 Q_SIGNALS:
  // Both pages finished loading (ok) or one failed; for smoke mode and the measurements.
  void page_loaded(const QString& label, bool ok);

 private:
  PageWindow* build_window(const QString& label, const QString& page, bool smoke);
  // On the GUI thread: the screens and the overlay's size into the snapshot.
  void refresh_snapshot();
  void post(std::function<void()> work);

  const bool smoke_;
  Program* program_ = nullptr;
  QThreadPool command_pool_;
  QPointer<PageWindow> settings_;
  QPointer<PageWindow> overlay_;
  std::vector<QPointer<Bridge>> bridges_;
  std::unique_ptr<QSystemTrayIcon> tray_;
  bool tray_exists_ = false;

  std::mutex snapshot_mutex_;
  bool overlay_exists_ = false;
  std::optional<ScreenSize> overlay_outer_;
  std::vector<Monitor> monitors_;
  std::optional<Monitor> fallback_;
};

}  // namespace wisp::shell
