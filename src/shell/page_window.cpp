#include "shell/page_window.h"

#include <QCloseEvent>

#include "shell/ui_scheme.h"

namespace wisp::shell {

bool ContainedPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool) {
  return url.scheme() == kScheme && url.host() == "app";
}

PageWindow::PageWindow(QWidget* parent) : QWebEngineView(parent) {}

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
