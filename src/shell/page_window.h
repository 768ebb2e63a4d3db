// A window showing the program's page: a web view whose page only ever shows wisp:// and
// carries the host object from document creation on.
#pragma once

#include <functional>

#include <QWebEnginePage>
#include <QWebEngineView>

namespace wisp::shell {

class ContainedPage final : public QWebEnginePage {
 public:
  using QWebEnginePage::QWebEnginePage;

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool main_frame) override;
};

class PageWindow final : public QWebEngineView {
  Q_OBJECT

 public:
  explicit PageWindow(QWidget* parent = nullptr);
  // Asked on every close request; false cancels it (the window is hidden instead).
  std::function<bool()> may_close;
  // After each resize, on the GUI thread.
  std::function<void()> on_resized;

  // The web engine keeps drawing a view that has never been on show (the settings window's)
  // at the display's rate, a constant idle cost. Such a window, once its page has loaded, is
  // shown once off the screen at the smallest size, long enough to draw, and hidden again: it
  // then rests until really shown.
  void settle_while_hidden();
  // Shows the window on the screen, ending a settling show first.
  void show_on_screen();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void end_settling();
  bool settling_ = false;
  QSize settled_size_;
  QSize settled_minimum_;
};

}  // namespace wisp::shell
