#pragma once
// One activity's check-in while it is open: the key of its codes, the guests' index, the page's
// server and its own connection to the database (the server answers on a thread of its own).
#include "checkin/Guests.h"
#include "checkin/Handler.h"
#include "checkin/Server.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace checkin
{

class Service
{
public:
    // `database`: the file the arrivals are written to.
    Service(int activity, QString title, std::shared_ptr<const GuestIndex> guests, QString database,
            Limits limits = {});
    ~Service();

    bool open(const Server::Options &options, QString *error = nullptr);
    void close();
    bool isOpen() const { return m_server->running(); }
    quint16 port() const { return m_server->port(); }
    int activity() const { return m_activity; }
    const GuestIndex &guests() const { return *m_guests; }

    // The address the code on the projector shows now, for `host` ("192.168.1.20").
    QString address(const QString &host, qint64 now) const;
    // The laptop's own page, for guests without a phone: no token that expires, no device limit.
    QString kioskAddress() const;

private:
    int m_activity;
    QString m_title;
    std::shared_ptr<const GuestIndex> m_guests;
    QString m_database;
    QByteArray m_key;
    QByteArray m_kiosk;
    std::shared_ptr<Handler> m_handler;
    std::unique_ptr<Server> m_server;
};

} // namespace checkin
