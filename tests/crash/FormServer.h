#pragma once
// A form-mail endpoint on 127.0.0.1 for the crash report's post: records
// every request and answers with the status and page it was given, or not at
// all (a stalled server), or one byte at a time (a trickling server). It runs on the test's thread: the post waits with
// the event loop running, which serves it.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <utility>

namespace tide::test {

class FormServer {
public:
  struct Request {
    QByteArray head;  // request line and headers
    QByteArray body;
  };

  FormServer() {
    mServer.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&mServer, &QTcpServer::newConnection, &mServer, [this] {
      while (QTcpSocket* s = mServer.nextPendingConnection()) {
        mSockets.append(s);
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { read(s); });
      }
    });
  }
  ~FormServer() {
    for (const QPointer<QTcpSocket>& s : mSockets)
      if (s) s->abort();
  }

  // Answers the requests a stalled server holds, with its status and page.
  void answerHeld() {
    stall = false;
    for (const QPointer<QTcpSocket>& s : mHeld)
      if (s) answer(s);
    mHeld.clear();
  }

  QUrl url() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1/cgi-sys/FormMail.cgi").arg(mServer.serverPort()));
  }

  int status = 200;
  QByteArray page;
  bool stall = false;    // read the request, never answer
  bool trickle = false;  // answer one byte every 10 ms, far slower than any wait of a test
  QList<Request> requests;
  int hungUp = 0;  // trickled answers the client hung up on before their end

  // The fields of a request body, decoded, in their order.
  static QList<std::pair<QString, QString>> fields(const QByteArray& body) {
    QList<std::pair<QString, QString>> out;
    for (const QByteArray& pair : body.split('&')) {
      const qsizetype eq = pair.indexOf('=');
      out.append({QUrl::fromPercentEncoding(pair.left(eq)), QUrl::fromPercentEncoding(pair.mid(eq + 1))});
    }
    return out;
  }

private:
  void read(QTcpSocket* s) {
    QByteArray& data = mBuffers[s];
    data += s->readAll();
    const qsizetype end = data.indexOf("\r\n\r\n");
    if (end < 0) return;
    const QByteArray head = data.left(end);
    qsizetype length = 0;
    for (const QByteArray& line : head.split('\n'))
      if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
    if (data.size() < end + 4 + length) return;
    requests.append({head, data.mid(end + 4, length)});
    if (stall) {
      mHeld.append(s);
      return;
    }
    answer(s);
  }

  void answer(QTcpSocket* s) {
    QByteArray reply = "HTTP/1.1 " + QByteArray::number(status) + " Answer\r\nContent-Type: text/html\r\n";
    if (status >= 300 && status < 400) reply += "Location: http://127.0.0.1:1/elsewhere\r\n";
    reply += "Content-Length: " + QByteArray::number(page.size()) + "\r\nConnection: close\r\n\r\n" + page;
    if (trickle) {
      startTrickle(s, reply);
      return;
    }
    s->write(reply);
    s->disconnectFromHost();
  }

  void startTrickle(QTcpSocket* s, const QByteArray& reply) {
    auto* timer = new QTimer(s);
    auto sent = std::make_shared<qsizetype>(0);
    QObject::connect(s, &QTcpSocket::disconnected, &mServer, [this, sent, total = reply.size()] {
      if (*sent < total) ++hungUp;
    });
    QObject::connect(timer, &QTimer::timeout, s, [s, timer, sent, reply] {
      s->write(reply.mid((*sent)++, 1));
      if (*sent < reply.size()) return;
      timer->stop();
      s->disconnectFromHost();
    });
    timer->start(10);
  }

  QTcpServer mServer;
  QList<QPointer<QTcpSocket>> mSockets;
  QList<QPointer<QTcpSocket>> mHeld;
  QHash<QTcpSocket*, QByteArray> mBuffers;
};

}  // namespace tide::test
