#pragma once
// The laptop's side of check-in, without windows: opening an activity's check-in (its list read,
// the guests' index built, the page served), closing, reopening after a restart, staff check-ins
// and undos. One activity's check-in is open at a time: they would share the port.
#include "checkin/CheckinStore.h"
#include "checkin/Service.h"

#include <QHostAddress>
#include <QString>

#include <memory>

namespace store
{
class Database;
}

namespace checkin
{

class Desk
{
public:
    // `db`: the window's connection (staff actions, counts); `dbFile`: the file, for the server's
    // own connection.
    Desk(store::Database *db, QString dbFile) : m_db(db), m_dbFile(std::move(dbFile)), m_store(db) {}

    // Where the page is served: every interface of the laptop, unless tests say loopback.
    void setBind(const QHostAddress &bind) { m_options.bind = bind; }
    const QHostAddress &bind() const { return m_options.bind; }
    void setServerOptions(unsigned perAddress, unsigned timeoutSeconds)
    {
        m_options.perAddress = perAddress;
        m_options.timeoutSeconds = timeoutSeconds;
    }
    void setLimits(const Limits &l) { m_limits = l; }

    // Reads the activity's list and serves its page on `port`; the session is saved as open.
    bool open(int activity, const IdentifyBy &how, int port, QString *error);
    // Stops serving; the session is saved as closed with the time.
    bool close(QString *error = nullptr);
    // After a restart: the check-in that was open when the program ended is served again.
    bool resume(QString *error = nullptr);
    // "清除签到数据" for an activity whose check-in is not open.
    bool clear(int activity, QString *error = nullptr);
    bool checkInByHand(qsizetype entrant, QString *error = nullptr);
    // What a guest may be asked for: the names of the fields of the activity's list.
    QStringList fieldNames(int activity, QString *error = nullptr);

    int servingActivity() const { return m_service ? m_service->activity() : 0; }
    const Service *service() const { return m_service.get(); }
    // The index of the activity being served (also kept after it closed, for the console).
    const GuestIndex *guests() const { return m_guests.get(); }
    CheckinStore &store() { return m_store; }

private:
    bool load(int activity, const IdentifyBy &how, QString *title, QString *error);

    store::Database *m_db;
    QString m_dbFile;
    CheckinStore m_store;
    Server::Options m_options;
    Limits m_limits;
    std::shared_ptr<const GuestIndex> m_guests;
    std::unique_ptr<Service> m_service;
};

} // namespace checkin
