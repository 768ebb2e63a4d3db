/*
 * Serves the page files for the app's own URL scheme. register_ui_scheme declares the scheme,
 * which Qt requires before the application object exists. The handler answers each request with a
 * file from the built-in resources, or from WISP_UI_DIR when that is set.
 */
#include "shell/ui_scheme.h"

#include <QBuffer>
#include <QFile>
#include <QUrl>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace wisp::shell {

namespace {

// Chosen by case-sensitive file extension; any other file is sent as application/octet-stream.
QByteArray mime_type(const QString& path) {
  if (path.endsWith(".html")) return "text/html";
  if (path.endsWith(".js")) return "text/javascript";
  if (path.endsWith(".css")) return "text/css";
  if (path.endsWith(".svg")) return "image/svg+xml";
  if (path.endsWith(".png")) return "image/png";
  if (path.endsWith(".json")) return "application/json";
  return "application/octet-stream";
}

}  // namespace

void register_ui_scheme() {
  QWebEngineUrlScheme scheme(kScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme);
  QWebEngineUrlScheme::registerScheme(scheme);
}

UiSchemeHandler::UiSchemeHandler(QObject* parent) : QWebEngineUrlSchemeHandler(parent) {
  const QString folder = qEnvironmentVariable("WISP_UI_DIR");
  root_ = folder.isEmpty() ? QStringLiteral(":/ui") : folder;
}

void UiSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  QString path = url.path();
  // Only the host app is answered, and a path containing .. is refused before it is joined to the
  // root.
  if (url.host() != "app" || path.contains("..")) {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  if (path.isEmpty() || path == "/") path = "/index.html";
  QFile file(root_ + path);
  if (!file.open(QIODevice::ReadOnly)) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  // Parented to the job, so it is deleted with the job.
  auto* buffer = new QBuffer(job);
  buffer->setData(file.readAll());
  buffer->open(QIODevice::ReadOnly);
  job->reply(mime_type(path), buffer);
}

}  // namespace wisp::shell
