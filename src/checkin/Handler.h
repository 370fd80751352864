#pragma once
// What the check-in page answers, apart from the sockets: the server (Server.h) hands every
// request here already parsed by the HTTP library, so this can be tested and fuzzed alone. The
// page can only check a guest in; everything else is done on the laptop.
#include "checkin/CheckinStore.h"
#include "checkin/Guests.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

namespace checkin
{

inline constexpr char kCookieName[] = "clwin_device";

struct Request {
    QByteArray method; // "GET", "POST", …
    QByteArray path;
    QHash<QByteArray, QByteArray> args; // the address's and the form's values
    QByteArray cookie;                  // the device cookie's value, if sent
    QByteArray peer;                    // the client's address
    qint64 now = 0;                     // seconds since 1970
};

struct Response {
    int status = 200;
    QByteArray body;
    QByteArray setCookie; // a new device cookie's value, to be set
};

struct Limits {
    int requestsPerMinute = 60; // per address
    int findsPerMinute = 10;    // per address: guessing 工号 and digits takes many tries
    int maxAddresses = 4096;    // addresses remembered; beyond it the oldest are forgotten
};

class Handler
{
public:
    // Writes one arrival; called on the server's thread. `device` empty: the laptop's own page.
    using Recorder = std::function<CheckinStore::Result(qsizetype entrant, const QString &line, const QString &device)>;

    Handler(QString title, std::shared_ptr<const GuestIndex> guests, QByteArray key, QByteArray kioskSecret,
            Recorder record, Limits limits = {});

    Response handle(const Request &r);

private:
    bool allowed(const QByteArray &peer, qint64 now, bool find);
    Response formPage(const Request &r, const QByteArray &device, qint64 issued, const QString &note, int status = 200);
    Response message(int status, const QString &heading, const QString &text, const QString &cls = {});
    Response find(const Request &r, const QByteArray &device, bool kiosk);
    Response confirm(const Request &r, const QByteArray &device, bool kiosk);

    QString m_title;
    std::shared_ptr<const GuestIndex> m_guests;
    QByteArray m_key;
    QByteArray m_kiosk;
    Recorder m_record;
    Limits m_limits;

    struct Window {
        qint64 since = 0;
        int requests = 0;
        int finds = 0;
        qint64 lastSeen = 0;
    };
    std::mutex m_mutex;
    QHash<QByteArray, Window> m_windows;
};

} // namespace checkin
