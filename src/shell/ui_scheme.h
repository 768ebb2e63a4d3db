// The "wisp" URL scheme: wisp://app/… serves the page's files from the program's resources
// (or from WISP_UI_DIR, a folder with the same files, for working on the page).
#pragma once

#include <QString>
#include <QWebEngineUrlSchemeHandler>

namespace wisp::shell {

inline constexpr char kScheme[] = "wisp";
inline constexpr char kPageBase[] = "wisp://app/";

// Before the QApplication exists.
void register_ui_scheme();

class UiSchemeHandler final : public QWebEngineUrlSchemeHandler {
 public:
  explicit UiSchemeHandler(QObject* parent = nullptr);
  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  QString root_;  // ":/ui" or the override folder
};

}  // namespace wisp::shell
