#pragma once
// A form-mail endpoint on 127.0.0.1 for the crash report's post: records
// every request and answers with the status and page it was given, or not at
// all (a stalled server). It runs on the test's thread: the post waits with
// the event loop running, which serves it.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <utility>

namespace tide::test {

class FormServer {
public:
  struct Request {
    QByteArray head;  // request line and headers
    QByteArray body;
  };

  FormServer() {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        sockets_.append(s);
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { read(s); });
      }
    });
  }
  ~FormServer() {
    for (const QPointer<QTcpSocket>& s : sockets_)
      if (s) s->abort();
  }

  QUrl url() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1/cgi-sys/FormMail.cgi").arg(server_.serverPort()));
  }

  int status = 200;
  QByteArray page;
  bool stall = false;  // read the request, never answer
  QList<Request> requests;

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
    QByteArray& data = buffers_[s];
    data += s->readAll();
    const qsizetype end = data.indexOf("\r\n\r\n");
    if (end < 0) return;
    const QByteArray head = data.left(end);
    qsizetype length = 0;
    for (const QByteArray& line : head.split('\n'))
      if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
    if (data.size() < end + 4 + length) return;
    requests.append({head, data.mid(end + 4, length)});
    if (stall) return;
    QByteArray reply = "HTTP/1.1 " + QByteArray::number(status) + " Answer\r\nContent-Type: text/html\r\n";
    if (status >= 300 && status < 400) reply += "Location: http://127.0.0.1:1/elsewhere\r\n";
    reply += "Content-Length: " + QByteArray::number(page.size()) + "\r\nConnection: close\r\n\r\n" + page;
    s->write(reply);
    s->disconnectFromHost();
  }

  QTcpServer server_;
  QList<QPointer<QTcpSocket>> sockets_;
  QHash<QTcpSocket*, QByteArray> buffers_;
};

}  // namespace tide::test
