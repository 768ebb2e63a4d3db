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
#include <QTimer>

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

// The web engine's settings that must be in place before Qt starts.
void prepare_web_engine() {
  // Both pages come from one site: one renderer process serves them.
  std::string flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS") ? std::getenv("QTWEBENGINE_CHROMIUM_FLAGS") : "";
  if (flags.find("--process-per-site") == std::string::npos) {
    flags += flags.empty() ? "--process-per-site" : " --process-per-site";
  }
  setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
  // Chromium's sandbox refuses to run as root (containers, test machines).
  if (geteuid() == 0) set_default("QTWEBENGINE_DISABLE_SANDBOX", "1");
  set_default("QT_LOGGING_RULES", "qt.webenginecontext.info=false");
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
  prepare_web_engine();
  wisp::shell::register_ui_scheme();
  QElapsedTimer since_start;
  since_start.start();

  QApplication application(argc, argv);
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
  int pages_loaded = 0;
  QObject::connect(&shell, &wisp::shell::DesktopShell::page_loaded, &shell,
                   [&](const QString& label, bool ok) {
                     if (!ok && smoke) {
                       const std::string detail =
                           "the " + label.toStdString() + " page didn't load";
                       // The command writes the failed check's report and exits.
                       (void)program.run_command(
                           "smoke_finished",
                           "{\"ok\":false,\"detail\":\"" + detail + "\"}");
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
    QTimer::singleShot(kSmokeLimitMs, &shell, [&program] {
      // The command writes the failed check's report and exits.
      (void)program.run_command(
          "smoke_finished", "{\"ok\":false,\"detail\":\"the settings page didn't report back\"}");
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
