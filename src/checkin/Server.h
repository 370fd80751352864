#pragma once
// The check-in page served over HTTP on the venue's network, by libmicrohttpd with its limits
// set: connections in all and per address, a time-out for slow clients, and a memory limit per
// connection that bounds the request line and headers. Form bodies above a few kilobytes are
// refused. Nothing is served while check-in is closed: the server only runs while it is open.
#include <QByteArray>
#include <QHostAddress>
#include <QString>

#include <memory>

struct MHD_Daemon;

namespace checkin
{

class Handler;

class Server
{
public:
    struct Options {
        QHostAddress bind = QHostAddress(QHostAddress::AnyIPv4);
        quint16 port = 8080; // 0: any free port
        unsigned connections = 256;
        unsigned perAddress = 32;
        unsigned timeoutSeconds = 15;
        size_t memoryPerConnection = 32 * 1024;
    };
    static constexpr qsizetype kMaxBodyBytes = 4096;

    explicit Server(std::shared_ptr<Handler> handler);
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    bool start(const Options &options, QString *error = nullptr);
    void stop();
    bool running() const { return m_daemon != nullptr; }
    quint16 port() const { return m_port; }

private:
    std::shared_ptr<Handler> m_handler;
    MHD_Daemon *m_daemon = nullptr;
    quint16 m_port = 0;
};

} // namespace checkin
