/*
 * Serves the update check's requests on loopback. Each accepted connection buffers what it reads
 * until the blank line that ends the header arrives, then hands the socket to the handler once.
 * The handler writes a fixed status and body and disconnects, does nothing, or acts as a test
 * supplies. Bytes from every connection are kept, with a count of connections, for the tests to
 * inspect.
 */
#pragma once
// A one-purpose HTTP server on loopback for the update check: once a request is in, it answers
// with a fixed reply, never, or however a handler behaves.
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>

class TinyServer : public QTcpServer {
public:
    enum Mode { Reply, Hang };
    // Called once per connection when the request's header is complete.
    using Handler = std::function<void(QTcpSocket *)>;

    TinyServer(Mode mode, QByteArray status = "200 OK", QByteArray body = {})
        : TinyServer(mode == Hang ? Handler([](QTcpSocket *) {}) : fixedReply(std::move(status), std::move(body)))
    {
    }
    explicit TinyServer(Handler handler)
        : m_handler(std::move(handler))
    {
        // Port 0 lets the system choose a free port, which address() then reports.
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = nextPendingConnection()) {
                ++m_connections;
                // Each connection's buffer lives on the heap and is freed when its socket is
                // destroyed.
                auto *request = new QByteArray;
                connect(s, &QObject::destroyed, [request] { delete request; });
                connect(s, &QTcpSocket::readyRead, s, [this, s, request] {
                    // Checking before appending makes the handler run only on the read that
                    // completes the header, and never again for bytes that come later on the same
                    // connection.
                    const bool had = request->contains("\r\n\r\n");
                    const QByteArray chunk = s->readAll();
                    *request += chunk;
                    // This collects the bytes of all connections in arrival order, so after a
                    // redirect it holds both requests.
                    m_request += chunk;
                    if (!had && request->contains("\r\n\r\n"))
                        m_handler(s);
                });
            }
        });
    }
    QString address() const { return QString("127.0.0.1:%1").arg(serverPort()); }
    QByteArray request() const { return m_request; }
    int connections() const { return m_connections; }

    static Handler fixedReply(QByteArray status, QByteArray body)
    {
        return [status, body](QTcpSocket *s) {
            s->write("HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size()) +
                     "\r\nConnection: close\r\n\r\n" + body);
            s->disconnectFromHost();
        };
    }

private:
    Handler m_handler;
    QByteArray m_request;
    int m_connections = 0;
};
