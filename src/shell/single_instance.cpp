/*
 * Keeps one running program per configuration folder, using a lock file and a local socket named
 * after the folder. claim takes the lock without waiting. The winner removes any leftover socket,
 * listens, and runs the callback for each connection that sends data. A loser hands over instead:
 * it retries connecting for up to five seconds, writes one line, and waits for the first instance
 * to hang up.
 */
#include "shell/single_instance.h"

#include <cstdio>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QThread>

namespace wisp::shell {

namespace {
constexpr int kHandOverLimitMs = 5000;
}

SingleInstance::SingleInstance(const std::filesystem::path& config_folder) {
  const QByteArray folder = QByteArray::fromStdString(config_folder.string());
  // The name is "wisp-" plus the first 16 hex digits of the folder path's SHA-1, so every start
  // with the same folder looks for the same socket.
  server_name_ = "wisp-" + QString::fromLatin1(
                               QCryptographicHash::hash(folder, QCryptographicHash::Sha1).toHex().left(16));
  lock_ = std::make_unique<QLockFile>(QString::fromStdString((config_folder / "wisp.lock").string()));
  // A lock left by a program that was killed is taken over (its process is gone).
  lock_->setStaleLockTime(0);
}

bool SingleInstance::claim(std::function<void()> on_second_start) {
  if (!lock_->tryLock(0)) {
    if (!hand_over()) std::fputs("wisp: another Wisp is running but did not answer\n", stderr);
    return false;
  }
  server_ = std::make_unique<QLocalServer>();
  // Only the same user may connect.
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  QLocalServer::removeServer(server_name_);  // left behind by a killed program
  server_->listen(server_name_);
  QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(),
                   [this, on_second_start] {
                     while (QLocalSocket* socket = server_->nextPendingConnection()) {
                       QObject::connect(socket, &QLocalSocket::disconnected, socket,
                                        &QObject::deleteLater);
                       QObject::connect(socket, &QLocalSocket::readyRead, socket,
                                        [socket, on_second_start] {
                                          // The content is discarded: any data counts as a second
                                          // start.
                                          socket->readAll();
                                          on_second_start();
                                          // Hanging up ends the other start's wait for
                                          // disconnection and, through the disconnected connection
                                          // above, deletes the socket.
                                          socket->disconnectFromServer();
                                        });
                     }
                   });
  return true;
}

bool SingleInstance::hand_over() {
  // The first instance may still be starting up and not listen yet.
  QDeadlineTimer deadline(kHandOverLimitMs);
  while (!deadline.hasExpired()) {
    QLocalSocket socket;
    socket.connectToServer(server_name_);
    // Each attempt waits up to 500 ms and then pauses 100 ms before the next, until the deadline
    // passes.
    if (socket.waitForConnected(500)) {
      socket.write("show\n");
      socket.waitForBytesWritten(1000);
      socket.waitForDisconnected(1000);
      // Counted as handed over once connected, even if the write or the hang-up times out.
      return true;
    }
    QThread::msleep(100);
  }
  return false;
}

}  // namespace wisp::shell
