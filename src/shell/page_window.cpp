#include "shell/page_window.h"

#include <QCloseEvent>
#include <QTimer>

#include "shell/ui_scheme.h"

namespace wisp::shell {

namespace {

// Long enough for the page to produce its first frames even on a busy machine (a start at
// sign-in, beside everything else that starts then): the engine only rests a view whose frames
// were drawn before it was hidden. The page's own frame callbacks come too early to tell.
constexpr int kSettleMs = 3000;

}  // namespace

bool ContainedPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool) {
  return url.scheme() == kScheme && url.host() == "app";
}

PageWindow::PageWindow(QWidget* parent) : QWebEngineView(parent) {}

void PageWindow::settle_while_hidden() {
  if (isVisible() || settling_) return;
  settling_ = true;
  // Drawn at the smallest size, so the frame leaves no large buffers behind.
  settled_size_ = size();
  settled_minimum_ = minimumSize();
  setMinimumSize(1, 1);
  resize(1, 1);
  setAttribute(Qt::WA_DontShowOnScreen, true);
  show();
  QTimer::singleShot(kSettleMs, this, [this] { end_settling(); });
}

void PageWindow::end_settling() {
  if (!settling_) return;
  settling_ = false;
  hide();
  setAttribute(Qt::WA_DontShowOnScreen, false);
  setMinimumSize(settled_minimum_);
  resize(settled_size_);
}

void PageWindow::show_on_screen() {
  end_settling();
  show();
}

void PageWindow::closeEvent(QCloseEvent* event) {
  if (may_close && !may_close()) {
    event->ignore();
    hide();
    return;
  }
  QWebEngineView::closeEvent(event);
}

void PageWindow::resizeEvent(QResizeEvent* event) {
  QWebEngineView::resizeEvent(event);
  if (on_resized) on_resized();
}

}  // namespace wisp::shell
