/*
 * Runs the program's two web windows (settings and overlay) and its tray icon on Qt's GUI thread,
 * and answers the controller's calls from any thread. Each window gets a page that accepts only
 * the app's own scheme, a host script injected at document creation, and its own Bridge on a
 * shared four-thread command pool. Calls that change windows are posted to the GUI thread and
 * return at once. Reads come from a mutex-guarded snapshot of the monitors, the fallback monitor
 * and the overlay size, which the GUI thread refreshes on screen and resize changes.
 * create_windows fails until set_program has been called, and prepare_overlay does nothing until
 * create_windows has built the overlay.
 */
#include "shell/desktop_shell.h"

#include <chrono>
#include <future>

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include "app/program.h"
#include "shell/bridge.h"
#include "shell/page_window.h"
#include "shell/ui_scheme.h"

namespace wisp::shell {

namespace {

// How long a controller thread waits for the cursor position before placing the overlay on
// the fallback monitor; the GUI thread normally answers in well under a millisecond.
constexpr auto kCursorQueryLimit = std::chrono::milliseconds(150);
// Milliseconds after prepare_overlay before the overlay's native window is created.
constexpr int kOverlayNativeDelay = 1500;

// Converts a screen's logical geometry to physical pixels by multiplying by its device pixel ratio
// and truncating. A screen at logical (1440, 0) sized 1440x900 with ratio 2 becomes (2880, 0)
// sized 2880x1800, and the scale of 2 is kept for the reverse conversion in move_overlay.
Monitor physical_monitor(const QScreen& screen) {
  const double scale = screen.devicePixelRatio();
  const QRect area = screen.geometry();
  return Monitor{static_cast<int>(area.x() * scale), static_cast<int>(area.y() * scale),
                 static_cast<int>(area.width() * scale), static_cast<int>(area.height() * scale),
                 scale};
}

// Decides whether a call may touch widgets directly or must be posted: true only on the thread
// that owns the application object.
bool on_gui_thread() { return QThread::currentThread() == qApp->thread(); }

}  // namespace

DesktopShell::DesktopShell(bool smoke) : smoke_(smoke) {
  // Commands that wait (the key store, a copy behind an insertion) get threads of their own
  // without holding up quick ones.
  command_pool_.setMaxThreadCount(4);
  // The snapshot is rebuilt whenever a screen is added or removed, the primary screen changes, or
  // a listed screen's geometry changes, so readers on other threads see the current layout.
  auto refresh = [this] { refresh_snapshot(); };
  connect(qApp, &QGuiApplication::screenAdded, this, refresh);
  connect(qApp, &QGuiApplication::screenRemoved, this, refresh);
  connect(qApp, &QGuiApplication::primaryScreenChanged, this, refresh);
  for (QScreen* screen : QGuiApplication::screens()) {
    connect(screen, &QScreen::geometryChanged, this, refresh);
  }
  refresh_snapshot();
}

// waitForDone returns after 200 ms at most, whether or not running commands have finished.
DesktopShell::~DesktopShell() { command_pool_.waitForDone(200); }

void DesktopShell::post(std::function<void()> work) {
  // Queued on this object, so the work runs on the GUI thread from its event loop in the order
  // posted, even when posted from the GUI thread itself.
  QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

// Everything is measured without the lock and stored under it, so controller threads wait only for
// the swap. The fallback is the overlay's current screen, else the primary one; with no screen at
// all it becomes empty.
void DesktopShell::refresh_snapshot() {
  std::vector<Monitor> monitors;
  for (QScreen* screen : QGuiApplication::screens()) monitors.push_back(physical_monitor(*screen));
  std::optional<Monitor> fallback;
  QScreen* screen = overlay_ && overlay_->screen() ? overlay_->screen() : QGuiApplication::primaryScreen();
  if (screen) fallback = physical_monitor(*screen);
  std::optional<ScreenSize> outer;
  if (overlay_) {
    // The frame size in logical pixels is multiplied by the overlay's ratio: 420x112 at 1.25 gives
    // 525x140. Without an overlay the previous outer size is kept.
    const double scale = overlay_->devicePixelRatioF();
    const QSize size = overlay_->frameGeometry().size();
    outer = ScreenSize{static_cast<int>(size.width() * scale), static_cast<int>(size.height() * scale)};
  }
  std::lock_guard lock(snapshot_mutex_);
  monitors_ = std::move(monitors);
  fallback_ = fallback;
  if (outer) overlay_outer_ = outer;
}

PageWindow* DesktopShell::build_window(const QString& label, const QString& page, bool smoke) {
  // Ownership runs window, page, channel, bridge, so deleting the window deletes the rest;
  // bridges_ holds guarded pointers that then turn null.
  auto* window = new PageWindow();
  auto* web_page = new ContainedPage(QWebEngineProfile::defaultProfile(), window);
  window->setPage(web_page);
  QWebEngineScript script;
  script.setName("wisp-host");
  // Injected at document creation in the main world and the main frame only, so the host object
  // and the channel script exist before any page script runs.
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(false);
  script.setSourceCode(host_script(label, smoke));
  web_page->scripts().insert(script);
  auto* channel = new QWebChannel(web_page);
  auto* bridge = new Bridge(*program_, command_pool_, channel);
  channel->registerObject("wispBridge", bridge);
  web_page->setWebChannel(channel);
  bridges_.emplace_back(bridge);
  // Reports each page's load result under its label; main counts these for smoke checks and
  // timing.
  connect(web_page, &QWebEnginePage::loadFinished, this,
          [this, label](bool ok) { Q_EMIT page_loaded(label, ok); });
  window->setWindowTitle("Wisp");
  window->setUrl(QUrl(QString(kPageBase) + page));
  return window;
}

Status DesktopShell::create_windows(bool smoke) {
  if (!program_) return fail("no program to serve the windows");
  // As a function-local static, the scheme handler is installed on the default profile once per
  // process, however many times windows are created; it lives as a child of the application.
  static UiSchemeHandler* handler = [] {
    auto* h = new UiSchemeHandler(qApp);
    QWebEngineProfile::defaultProfile()->installUrlSchemeHandler(kScheme, h);
    return h;
  }();
  (void)handler;

  settings_ = build_window("settings", "index.html", smoke);
  settings_->resize(1120, 760);
  settings_->setMinimumSize(880, 600);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // Centres the settings window in the primary screen's available area using its 1120x760 size;
    // without a primary screen it keeps its default position.
    settings_->move(area.center() - QPoint(1120 / 2, 760 / 2));
  }
  // While a tray icon exists, closing the settings window only hides it; after clean_up the close
  // goes through.
  settings_->may_close = [this] { return !tray_exists_; };
  // The overlay is shown at every take; the settings window may stay hidden for days.
  connect(settings_->page(), &QWebEnginePage::loadFinished, settings_,
          [this] { settings_->settle_while_hidden(); });

  overlay_ = build_window("overlay", "index.html?view=overlay", false);
  Qt::WindowFlags overlay_flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                  Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput;
#ifdef Q_OS_LINUX
  // An X11 window manager wraps the windows it manages in a frame window of its own, which
  // would catch the clicks the overlay lets through: the overlay is left unmanaged.
  overlay_flags |= Qt::X11BypassWindowManagerHint;
#endif
  overlay_->setWindowFlags(overlay_flags);
  overlay_->setAttribute(Qt::WA_TranslucentBackground);
  overlay_->setAttribute(Qt::WA_ShowWithoutActivating);
  overlay_->setFocusPolicy(Qt::NoFocus);
  overlay_->page()->setBackgroundColor(Qt::transparent);
  overlay_->resize(420, 112);
  // Keeps the snapshot's outer size in step with the real size, replacing the estimate that
  // set_overlay_size stored.
  overlay_->on_resized = [this] { refresh_snapshot(); };
  {
    // Guarded because has_overlay reads the flag from controller threads.
    std::lock_guard lock(snapshot_mutex_);
    overlay_exists_ = true;
  }
  // Refreshed again now that the overlay exists, so the fallback monitor becomes the overlay's
  // screen and its outer size is recorded.
  refresh_snapshot();
  return {};
}

void DesktopShell::prepare_overlay() {
  if (!overlay_) return;
  // The window flags already ask the window system to pass clicks through; this also keeps
  // Qt from handling any.
  overlay_->setAttribute(Qt::WA_TransparentForMouseEvents);
  overlay_->hide();
  // The native window (and its drawing surface) is made once start-up is over rather than at
  // the first press, whose overlay should appear at once; it takes a few hundred milliseconds
  // that start-up need not wait for.
  QTimer::singleShot(kOverlayNativeDelay, this, [this] {
    if (!overlay_) return;
    // winId forces the native window to be created now. Its QWindow exists only afterwards, which
    // is when the input pass-through flag can be set on it. The guarded pointer check above covers
    // an overlay deleted during the delay.
    overlay_->winId();
    if (QWindow* native = overlay_->windowHandle()) native->setFlag(Qt::WindowTransparentForInput, true);
  });
}

Status DesktopShell::create_tray(std::string_view tooltip) {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return fail("no system tray is available");
  auto* menu = new QMenu();
  QAction* settings = menu->addAction("Settings");
  settings->setObjectName("settings");
  QAction* quit = menu->addAction("Quit Wisp");
  quit->setObjectName("quit");
  connect(settings, &QAction::triggered, this, [this] { open_settings_window(); });
  connect(quit, &QAction::triggered, this, [this] {
    if (program_) program_->quit();
  });
  // The tray icon uses the application window icon set in main.
  tray_ = std::make_unique<QSystemTrayIcon>(QApplication::windowIcon());
  tray_->setContextMenu(menu);
  tray_->setToolTip(QString::fromUtf8(tooltip.data(), static_cast<qsizetype>(tooltip.size())));
  connect(tray_.get(), &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) {
            // Only a plain activation opens the settings window; other activation reasons are
            // ignored here.
            if (reason == QSystemTrayIcon::Trigger) open_settings_window();
          });
  tray_->show();
  // Read by the settings window's may_close.
  tray_exists_ = true;
  return {};
}

bool DesktopShell::has_tray() { return tray_exists_; }

void DesktopShell::open_settings_window() {
  // In smoke mode the settings window is never brought forward.
  if (smoke_) return;
  auto open = [this] {
    if (!settings_) return;
    settings_->show_on_screen();
    // Clears only the minimized bit, keeping any maximized or full-screen state.
    settings_->setWindowState(settings_->windowState() & ~Qt::WindowMinimized);
    settings_->raise();
    settings_->activateWindow();
  };
  if (on_gui_thread()) {
    open();
  } else {
    post(open);
  }
}

Status DesktopShell::open_url(std::string_view url) {
  const QUrl address(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())));
  bool opened = false;
  if (on_gui_thread()) {
    opened = QDesktopServices::openUrl(address);
  } else {
    // Blocks this thread until the GUI thread has run the lambda, which is why the lambda may
    // capture opened and address by reference. On the GUI thread itself a blocking queued call
    // would deadlock, hence the direct branch above.
    QMetaObject::invokeMethod(
        this, [&] { opened = QDesktopServices::openUrl(address); }, Qt::BlockingQueuedConnection);
  }
  if (!opened) return fail("couldn't open " + std::string(url) + " in a web browser");
  return {};
}

void DesktopShell::exit_program(int code) {
  // Queued even on the GUI thread, so the exit happens after the current event finishes; clean_up
  // runs first so the tray icon is gone before the loop returns.
  QMetaObject::invokeMethod(
      this,
      [this, code] {
        clean_up();
        QCoreApplication::exit(code);
      },
      Qt::QueuedConnection);
}

void DesktopShell::clean_up() {
  if (tray_) tray_->hide();
  tray_.reset();
  // Cleared so the settings window's may_close no longer turns a close into a hide.
  tray_exists_ = false;
  if (overlay_) overlay_->hide();
  if (settings_) settings_->hide();
}

void DesktopShell::emit_event(std::string_view event, std::string_view json_payload) {
  // The views are copied into QStrings before posting, since the text they point at need not
  // outlive this call.
  const QString name = QString::fromUtf8(event.data(), static_cast<qsizetype>(event.size()));
  const QString payload =
      QString::fromUtf8(json_payload.data(), static_cast<qsizetype>(json_payload.size()));
  post([this, name, payload] {
    // Sent to every bridge still alive, in posting order, so each page sees events in the order
    // they were emitted.
    for (const QPointer<Bridge>& bridge : bridges_) {
      if (bridge) Q_EMIT bridge->event(name, payload);
    }
  });
}

bool DesktopShell::has_overlay() {
  std::lock_guard lock(snapshot_mutex_);
  return overlay_exists_;
}

void DesktopShell::hide_overlay() {
  post([this] {
    if (overlay_) overlay_->hide();
  });
}

void DesktopShell::show_overlay() {
  post([this] {
    if (!overlay_) return;
    overlay_->show_on_screen();
    overlay_->raise();
  });
}

void DesktopShell::set_overlay_size(int width, int height) {
  {
    // The size is read right after this call, before the GUI thread has applied it.
    std::lock_guard lock(snapshot_mutex_);
    // Estimated from the requested logical size and the fallback monitor's scale: 420x112 at scale
    // 2 stores 840x224. The resize's own snapshot refresh later replaces it with the frame size.
    const double scale = fallback_ ? fallback_->scale : 1.0;
    overlay_outer_ = ScreenSize{static_cast<int>(width * scale), static_cast<int>(height * scale)};
  }
  post([this, width, height] {
    if (overlay_) overlay_->resize(width, height);
  });
}

std::optional<ScreenSize> DesktopShell::overlay_outer_size() {
  std::lock_guard lock(snapshot_mutex_);
  return overlay_outer_;
}

// position is in physical pixels, as produced by physical_monitor and cursor_position.
void DesktopShell::move_overlay(ScreenPoint position) {
  post([this, position] {
    if (!overlay_) return;
    QScreen* target = QGuiApplication::primaryScreen();
    // Picks the screen whose physical rectangle contains the point, else the primary one. For
    // example, (3000, 200) falls in a screen spanning physical x 2880 to 5760 with ratio 2, so the
    // overlay moves to logical (1500, 100).
    for (QScreen* screen : QGuiApplication::screens()) {
      const Monitor m = physical_monitor(*screen);
      if (position.x >= m.x && position.x < m.x + m.width && position.y >= m.y &&
          position.y < m.y + m.height) {
        target = screen;
        break;
      }
    }
    // With no screen at all, the point is used as logical coordinates unchanged.
    const double scale = target ? target->devicePixelRatio() : 1.0;
    overlay_->move(static_cast<int>(position.x / scale), static_cast<int>(position.y / scale));
  });
}

std::optional<ScreenPoint> DesktopShell::cursor_position() {
  auto read = [] {
    const QPoint logical = QCursor::pos();
    // The logical position is scaled by the ratio of the screen under the cursor, or by 1 when
    // none is found there.
    QScreen* screen = QGuiApplication::screenAt(logical);
    const double scale = screen ? screen->devicePixelRatio() : 1.0;
    return ScreenPoint{static_cast<int>(logical.x() * scale), static_cast<int>(logical.y() * scale)};
  };
  if (on_gui_thread()) return read();
  // Shared so that the posted lambda holds its own reference to the promise and can still set the
  // value after this function has given up and returned.
  auto answer = std::make_shared<std::promise<ScreenPoint>>();
  std::future<ScreenPoint> result = answer->get_future();
  post([answer, read] { answer->set_value(read()); });
  // On timeout the caller gets no position rather than a late one.
  if (result.wait_for(kCursorQueryLimit) != std::future_status::ready) return std::nullopt;
  return result.get();
}

std::vector<Monitor> DesktopShell::monitors() {
  std::lock_guard lock(snapshot_mutex_);
  // Returns a copy, so callers hold no reference into the snapshot once the lock is released.
  return monitors_;
}

std::optional<Monitor> DesktopShell::fallback_monitor() {
  std::lock_guard lock(snapshot_mutex_);
  return fallback_;
}

void DesktopShell::set_tray_tooltip(std::string_view text) {
  const QString tooltip = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  post([this, tooltip] {
    // Dropped when the tray icon has been removed or was never created.
    if (tray_) tray_->setToolTip(tooltip);
  });
}

}  // namespace wisp::shell
