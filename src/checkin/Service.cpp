/*
 * Ties one activity's check-in together. The constructor makes a fresh session key and kiosk
 * secret, wraps a Writer in the Handler's recorder, and builds the Server around that Handler.
 * open and close only start and stop the server. address and kioskAddress build the URLs for the
 * projector and the laptop from the server's current port, which is 0 while the server is stopped.
 */
#include "checkin/Service.h"

#include "checkin/CheckinStore.h"
#include "checkin/Token.h"
#include "store/Query.h"
#include "store/Runner.h"
#include "store/Schema.h"

#include <QUrl>
#include <QUrlQuery>

namespace checkin
{

namespace
{

// The server's own connection, made on its thread at the first arrival.
struct Writer {
    QString file;
    int activity = 0;
    std::unique_ptr<store::Database> db;

    // The connection is made on the first call, which runs on the server's thread. A failed
    // connect returns a Result carrying only the error, and the next arrival tries again.
    CheckinStore::Result write(qsizetype entrant, const QString &line, const QString &device)
    {
        if (!db) {
            auto d = std::make_unique<store::Database>();
            QString error;
            if (!d->connect(store::connectionString(file), &error)) {
                CheckinStore::Result r;
                r.error = error;
                return r;
            }
            db = std::move(d);
        }
        return CheckinStore(db.get()).checkIn(activity, entrant, line, device, store::timestampText());
    }
};

} // namespace

Service::Service(int activity, QString title, std::shared_ptr<const GuestIndex> guests, QString database, Limits limits)
    : m_activity(activity), m_title(std::move(title)), m_guests(std::move(guests)), m_database(std::move(database)),
      m_key(newSessionKey()), m_kiosk(newDeviceCookie())
{
    // The lambda captures the shared pointer, so the Writer and its connection live as long as the
    // Handler's recorder.
    auto writer = std::make_shared<Writer>();
    writer->file = m_database;
    writer->activity = m_activity;
    m_handler = std::make_shared<Handler>(
        m_title, m_guests, m_key, m_kiosk,
        [writer](qsizetype entrant, const QString &line, const QString &device) {
            return writer->write(entrant, line, device);
        },
        limits);
    m_server = std::make_unique<Server>(m_handler);
}

Service::~Service()
{
    close();
}

bool Service::open(const Server::Options &options, QString *error)
{
    return m_server->start(options, error);
}

void Service::close()
{
    m_server->stop();
}

QString Service::address(const QString &host, qint64 now) const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host);
    url.setPort(m_server->port());
    url.setPath(QStringLiteral("/"));
    // The token is for now's slot; the handler also accepts it through the following slot.
    url.setQuery(QStringLiteral("t=") + slotToken(m_key, slotAt(now)));
    return url.toString();
}

QString Service::kioskAddress() const
{
    return QStringLiteral("http://127.0.0.1:%1/?k=%2").arg(m_server->port()).arg(QString::fromLatin1(m_kiosk));
}

} // namespace checkin
