// wisp: the desktop program. Sets up Qt and its web engine, keeps to one running instance,
// builds the shell and runs the start-up sequence, then the event loop until Quit.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QApplication>
#include <QElapsedTimer>
#include <QIcon>
#include <QLoggingCategory>
#include <QQuickWindow>
#include <QTimer>
#include <nlohmann/json.hpp>

#include "app/program.h"
#include "app/smoke.h"
#include "settings/config_folder.h"
#include "shell/desktop_shell.h"
#include "shell/single_instance.h"
#include "shell/ui_scheme.h"

namespace {

// A smoke run whose settings page never reports back fails after this long.
constexpr int kSmokeLimitMs = 60000;

void set_default(const char* name, const char* value) {
  if (!std::getenv(name)) setenv(name, value, 0);
}

QtMessageHandler qt_default_handler = nullptr;

// Drawn in software, Qt reports on every start that it found no OpenGL: expected, not shown.
void drop_expected_messages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.startsWith("QXcbIntegration: Cannot create platform OpenGL context") ||
      message.startsWith("No suitable graphics backend found")) {
    return;
  }
  qt_default_handler(type, context, message);
}

// The web engine's settings that must be in place before Qt starts. True when OpenGL was
// switched off for the X11 platform: the setting is only for Qt's start, not for the programs
// this one opens (a web browser), so main takes it back once the application exists.
bool prepare_web_engine() {
  // The engine's report of its set-up on every start; QT_LOGGING_RULES can still ask for it.
  QLoggingCategory::setFilterRules("qt.webenginecontext.info=false");
  // Both pages come from one site: one renderer process serves them.
  std::string flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS") ? std::getenv("QTWEBENGINE_CHROMIUM_FLAGS") : "";
  if (flags.find("--process-per-site") == std::string::npos) {
    flags += flags.empty() ? "--process-per-site" : " --process-per-site";
  }
  setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
  // Two small pages need no graphics card: drawn in software, the program loads no OpenGL
  // driver (a software one alone takes some 45 MB).
  bool gl_switched_off = false;
  if (!std::getenv("QT_QUICK_BACKEND") && !std::getenv("QT_XCB_GL_INTEGRATION")) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
#ifdef Q_OS_LINUX
    qputenv("QT_XCB_GL_INTEGRATION", "none");
    gl_switched_off = true;
    qt_default_handler = qInstallMessageHandler(drop_expected_messages);
#endif
  }
  // Chromium's sandbox refuses to run as root (containers, test machines).
  if (geteuid() == 0) set_default("QTWEBENGINE_DISABLE_SANDBOX", "1");
  return gl_switched_off;
}

bool has_display() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (!has_display()) {
    std::fprintf(stderr, "error while running Wisp: no display to show it on (DISPLAY is not set)\n");
    return 1;
  }
  const bool gl_switched_off = prepare_web_engine();
  wisp::shell::register_ui_scheme();
  QElapsedTimer since_start;
  since_start.start();

  QApplication application(argc, argv);
  if (gl_switched_off) qunsetenv("QT_XCB_GL_INTEGRATION");
  QApplication::setApplicationName("Wisp");
  QApplication::setApplicationVersion("0.1.0");
  QApplication::setOrganizationDomain("wisp.dictation");
  QApplication::setDesktopFileName(wisp::kAppIdentifier);
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setWindowIcon(QIcon(":/ui/brand.svg"));

  const bool smoke = wisp::smoke_mode_from(std::getenv(wisp::kSmokeVariable));
  const std::filesystem::path folder = wisp::resolve_config_folder();

  wisp::shell::SingleInstance instance(folder);
  wisp::shell::DesktopShell shell(smoke);
  wisp::ProgramOptions options{.config_folder = folder, .smoke = smoke, .smoke_result = std::nullopt};
  if (const char* result = std::getenv(wisp::kSmokeResultVariable)) options.smoke_result = result;
  wisp::Program program(shell, wisp::system_platform(), options);
  shell.set_program(&program);
  if (!instance.claim([&program] { program.second_start(); })) return 0;

  const bool report_timing = std::getenv("WISP_REPORT_STARTUP") != nullptr;
  if (report_timing) {
    std::fprintf(stderr, "startup application ms=%lld\n", static_cast<long long>(since_start.elapsed()));
  }
  // The command writes the failed check's report and exits; should it fail itself, the
  // check still ends, with the reason on standard error.
  const auto report_smoke_failure = [&program](const std::string& detail) {
    const nlohmann::json args = {{"ok", false}, {"detail", detail}};
    if (wisp::Result<std::string> done = program.run_command("smoke_finished", args.dump()); !done) {
      std::fprintf(stderr, "FAIL %s (%s)\n", detail.c_str(), done.error().c_str());
      QCoreApplication::exit(1);
    }
  };
  int pages_loaded = 0;
  QObject::connect(&shell, &wisp::shell::DesktopShell::page_loaded, &shell,
                   [&](const QString& label, bool ok) {
                     if (!ok && smoke) {
                       const std::string detail =
                           "the " + label.toStdString() + " page didn't load";
                       report_smoke_failure(detail);
                     }
                     if (report_timing) {
                       std::fprintf(stderr, "startup %s-loaded ms=%lld\n", label.toUtf8().constData(),
                                    static_cast<long long>(since_start.elapsed()));
                     }
                     if (ok && ++pages_loaded == 2 && report_timing) {
                       std::fprintf(stderr, "startup pages-ready ms=%lld\n",
                                    static_cast<long long>(since_start.elapsed()));
                     }
                   });
  if (smoke) {
    QTimer::singleShot(kSmokeLimitMs, &shell, [report_smoke_failure] {
      report_smoke_failure("the settings page didn't report back");
    });
  }

  program.start();
  if (report_timing) {
    std::fprintf(stderr, "startup sequence-done ms=%lld\n", static_cast<long long>(since_start.elapsed()));
  }
  const int code = QApplication::exec();
  shell.clean_up();
  // Threads of a take in flight are not waited for: Quit returns at once.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}
