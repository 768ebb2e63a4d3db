// One page's end of the command and event interface, published to the page over a
// QWebChannel as "wispBridge". Commands run on a worker pool so that a slow one (the key
// store, a clipboard write waiting for an insertion) never stalls the windows; replies and
// events reach the page from the GUI thread, in order.
#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>

namespace wisp {
class Program;
}

namespace wisp::shell {

class Bridge final : public QObject {
  Q_OBJECT

 public:
  Bridge(Program& program, QThreadPool& pool, QObject* parent = nullptr);

  // From the page: `args` is the JSON text of the argument object.
  Q_INVOKABLE void invoke(int id, const QString& command, const QString& args);

 Q_SIGNALS:
  void reply(int id, bool ok, const QString& json);
  void event(const QString& name, const QString& payload);

 private:
  Program& program_;
  QThreadPool& pool_;
};

// The script injected into each page at document creation: Qt's qwebchannel.js and the host
// object `window.__WISP_HOST__` with the window's label (plus the smoke flag when asked).
QString host_script(const QString& label, bool smoke);

}  // namespace wisp::shell
