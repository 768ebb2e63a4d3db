/*
 * Connects the page's script to Program through a Qt web channel. Bridge::invoke runs each command
 * on the thread pool and sends the result back on the main thread as the reply signal, tagged with
 * the caller's id. host_script builds the page-side code that hands out those ids, matches each
 * reply to its waiting promise and passes event signals on to listeners, all exposed as
 * window.__WISP_HOST__.
 */
#include "shell/bridge.h"

#include <QFile>
#include <QJsonDocument>
#include <QApplication>
#include <QPointer>

#include "app/program.h"
#include "app/smoke.h"

namespace wisp::shell {

Bridge::Bridge(Program& program, QThreadPool& pool, QObject* parent)
    : QObject(parent), program_(program), pool_(pool) {}

void Bridge::invoke(int id, const QString& command, const QString& args) {
  // The QPointer shows whether the Bridge was destroyed while the command ran. The name and
  // arguments are copied to std::string so the task owns its data.
  QPointer<Bridge> self(this);
  Program* program = &program_;
  const std::string name = command.toStdString();
  const std::string arguments = args.toStdString();
  // Program is captured by a raw pointer, so it must outlive every queued task.
  pool_.start([self, program, id, name, arguments] {
    Result<std::string> result = program->run_command(name, arguments);
    const bool ok = result.ok();
    const QString text = QString::fromStdString(ok ? *result : result.error());
    // The emit is queued to qApp, so the signal fires on qApp's thread rather than the pool
    // thread.
    QMetaObject::invokeMethod(
        qApp,
        [self, id, ok, text] {
          // If the Bridge was deleted in the meantime, the reply is dropped and the page's promise
          // stays pending.
          if (self) Q_EMIT self->reply(id, ok, text);
        },
        Qt::QueuedConnection);
  });
}

QString host_script(const QString& label, bool smoke) {
  QFile channel(":/qtwebchannel/qwebchannel.js");
  channel.open(QIODevice::ReadOnly);
  // The label is wrapped in a one-element JSON array and the script then takes [0], which puts it
  // into the script as a quoted and escaped string.
  const QString label_json =
      QString::fromUtf8(QJsonDocument::fromVariant(QVariantList{label}).toJson(QJsonDocument::Compact));
  QString script = "(function () {\n'use strict';\n";
  // qwebchannel.js is placed first inside the same function, so QWebChannel is defined before the
  // code below uses it.
  script += QString::fromUtf8(channel.readAll());
  script += R"JS(
const label = )JS" + label_json + R"JS([0];
const pending = new Map();
const handlers = new Map();
let nextId = 1;
const ready = new Promise((resolve) => {
  new QWebChannel(qt.webChannelTransport, (channel) => {
    const bridge = channel.objects.wispBridge;
    bridge.reply.connect((id, ok, text) => {
      const call = pending.get(id);
      if (!call) return;
      pending.delete(id);
      if (!ok) { call.reject(text); return; }
      let value;
      try { value = JSON.parse(text); } catch (e) { call.reject(String(e)); return; }
      call.resolve(value);
    });
    bridge.event.connect((name, payload) => {
      const list = handlers.get(name);
      if (!list) return;
      let value;
      try { value = JSON.parse(payload); } catch (e) { return; }
      for (const handler of list.slice()) {
        try { handler(value); } catch (e) { console.error(e); }
      }
    });
    resolve(bridge);
  });
});
const host = {
  label,
  invoke(command, args) {
    return ready.then((bridge) => new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      let text;
      try { text = JSON.stringify(args === undefined ? {} : args); } catch (e) { pending.delete(id); reject(String(e)); return; }
      bridge.invoke(id, String(command), text);
    }));
  },
  listen(event, handler) {
    if (typeof handler !== 'function') return;
    const name = String(event);
    if (!handlers.has(name)) handlers.set(name, []);
    handlers.get(name).push(handler);
  },
};
Object.defineProperty(window, '__WISP_HOST__', { value: Object.freeze(host), writable: false, configurable: false });
)JS";
  // The smoke script runs inside the same function, after window.__WISP_HOST__ has been defined.
  if (smoke) script += QString::fromUtf8(kSmokeScript.data(), kSmokeScript.size()) + "\n";
  script += "})();\n";
  return script;
}

}  // namespace wisp::shell
