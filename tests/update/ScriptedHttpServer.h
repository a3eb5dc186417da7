#pragma once
// An HTTP server on a free loopback port, inside the test process: records
// every request it receives and answers each with whatever the test scripts.
// It serves as the update server and as the HTTP proxy in front of it.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace tide::test {

struct ReceivedRequest {
  QByteArray method;  // "GET", "CONNECT"
  QByteArray target;  // "/version/Tidemarker.ver", "http://127.0.0.1:1234/...", "127.0.0.1:1234"
  QList<QPair<QByteArray, QByteArray>> headers;

  // Every value of the header (names compared ignoring case).
  QList<QByteArray> values(const QByteArray& name) const {
    QList<QByteArray> found;
    for (const auto& h : headers)
      if (h.first.compare(name, Qt::CaseInsensitive) == 0) found << h.second;
    return found;
  }
};

// A raw answer; keepOpen leaves the connection open for the next request.
struct ScriptedAnswer {
  QByteArray bytes;
  bool keepOpen = false;
  bool hold = false;     // answer nothing for now (the test calls answerHeld later)
  quint16 tunnelTo = 0;  // a proxy's tunnel: "200 Connection established", then bytes both ways to this port
  QByteArray trickle;    // sent after bytes, one byte at each turn of the event loop's timer, then closed
};

inline ScriptedAnswer httpAnswer(int status, const QByteArray& reason, const QByteArray& body,
                                 const QByteArray& extraHeaders = {}) {
  ScriptedAnswer a;
  a.bytes = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\nContent-Type: text/plain\r\n" +
            extraHeaders + "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" +
            body;
  return a;
}

class ScriptedHttpServer : public QObject {
public:
  using Script = std::function<ScriptedAnswer(const ReceivedRequest&)>;

  // With a TLS configuration it speaks https.
  explicit ScriptedHttpServer(const QSslConfiguration* tls = nullptr) {
    if (tls) {
      auto* ssl = new QSslServer;
      ssl->setSslConfiguration(*tls);
      mServer.reset(ssl);
    } else {
      mServer = std::make_unique<QTcpServer>();
    }
    auto accept = [this] {
      while (QTcpSocket* s = mServer->nextPendingConnection()) {
        QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { read(s); });
        QObject::connect(s, &QTcpSocket::disconnected, this, [this, s] {
          mBuffers.erase(s);
          s->deleteLater();
        });
        ++connections;
        if (s->bytesAvailable() > 0) read(s);
      }
    };
    QObject::connect(mServer.get(), &QTcpServer::newConnection, this, accept);
    // A TLS server offers its connections once their handshake is done.
    QObject::connect(mServer.get(), &QTcpServer::pendingConnectionAvailable, this, accept);
    mListening = mServer->listen(QHostAddress::LocalHost, 0);
  }
  // Connections still open go with the listening server; their last signals
  // must not reach this object's members, which are gone by then.
  ~ScriptedHttpServer() override {
    for (QTcpSocket* s : mServer->findChildren<QTcpSocket*>()) s->disconnect(this);
    mServer.reset();
  }

  bool listening() const { return mListening; }
  quint16 port() const { return mServer->serverPort(); }
  QString origin(const char* scheme = "http") const {
    return QString::fromLatin1(scheme) + QStringLiteral("://127.0.0.1:") + QString::number(port());
  }

  Script script = [](const ReceivedRequest&) { return httpAnswer(404, "Not Found", "missing"); };
  std::vector<ReceivedRequest> requests;
  int connections = 0;
  int tricklesCut = 0;  // connections the other side closed before their trickle had been sent

  // Sends the answer of a request that was held, on the connection it came on.
  void answerHeld(size_t index, const ScriptedAnswer& answer) {
    for (auto& h : mHeld)
      if (h.first == index && h.second) send(h.second, answer);
  }

private:
  void read(QTcpSocket* s) {
    if (auto t = mTunnels.find(s); t != mTunnels.end()) {
      if (t->second) t->second->write(s->readAll());
      return;
    }
    QByteArray& buffer = mBuffers[s];
    buffer += s->readAll();
    qsizetype end;
    // Requests without a body: GET and CONNECT are all the check sends.
    while ((end = buffer.indexOf("\r\n\r\n")) >= 0) {
      const QList<QByteArray> lines = buffer.left(end).split('\n');
      buffer.remove(0, end + 4);
      ReceivedRequest r;
      const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
      r.method = first.value(0);
      r.target = first.value(1);
      for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0) r.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
      }
      requests.push_back(r);
      const ScriptedAnswer answer = script(r);
      if (answer.hold) {
        mHeld.push_back({requests.size() - 1, s});
        continue;
      }
      if (answer.tunnelTo) {
        openTunnel(s, answer.tunnelTo);
        return;
      }
      send(s, answer);
      if (!answer.keepOpen) return;
    }
  }
  void send(QTcpSocket* s, const ScriptedAnswer& answer) {
    s->write(answer.bytes);
    if (!answer.trickle.isEmpty()) {
      startTrickle(s, answer);
      return;
    }
    if (!answer.keepOpen) s->disconnectFromHost();
  }

  // A slow server: one byte every 10 ms, so a long trickle lasts far longer than any wait of a test.
  void startTrickle(QTcpSocket* s, const ScriptedAnswer& answer) {
    auto* timer = new QTimer(s);
    auto sent = std::make_shared<qsizetype>(0);
    QObject::connect(s, &QTcpSocket::disconnected, this, [this, sent, total = answer.trickle.size()] {
      if (*sent < total) ++tricklesCut;
    });
    QObject::connect(timer, &QTimer::timeout, s, [s, timer, sent, answer] {
      s->write(answer.trickle.mid((*sent)++, 1));
      if (*sent < answer.trickle.size()) return;
      timer->stop();
      if (!answer.keepOpen) s->disconnectFromHost();
    });
    timer->start(10);
  }

  void openTunnel(QTcpSocket* client, quint16 port) {
    auto* upstream = new QTcpSocket(client);
    mTunnels[client] = upstream;
    QObject::connect(upstream, &QTcpSocket::readyRead, client,
                     [client, upstream] { client->write(upstream->readAll()); });
    QObject::connect(upstream, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
    QObject::connect(client, &QTcpSocket::disconnected, this, [this, client] { mTunnels.erase(client); });
    QObject::connect(upstream, &QTcpSocket::connected, client,
                     [client] { client->write("HTTP/1.1 200 Connection established\r\n\r\n"); });
    upstream->connectToHost(QHostAddress::LocalHost, port);
  }

  std::unique_ptr<QTcpServer> mServer;
  std::map<QTcpSocket*, QPointer<QTcpSocket>> mTunnels;
  bool mListening = false;
  std::map<QTcpSocket*, QByteArray> mBuffers;
  std::vector<std::pair<size_t, QPointer<QTcpSocket>>> mHeld;
};

}  // namespace tide::test
