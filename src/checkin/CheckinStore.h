#pragma once
// The check-ins of an activity in the database: one row per arrival, written in its own
// transaction before the guest's phone is told "签到成功", so a crash loses none that a phone
// confirmed. Staff undo an arrival rather than delete it, so the console still shows it.
#include "checkin/Guests.h"
#include "entrants/Eligibility.h"

#include <QString>
#include <QVector>

#include <vector>

namespace store
{
class Database;
}

namespace checkin
{

struct Session {
    enum class State { None, Open, Closed };
    int activity = 0;
    State state = State::None;
    int port = 8080;
    IdentifyBy how;
    QString opened; // "YYYY-MM-DD HH:MM:SS"
    QString closed;
};

struct Arrival {
    qint64 id = 0;
    qsizetype entrant = -1;
    QString line;   // the entrant's line when he checked in
    QString at;     // "YYYY-MM-DD HH:MM:SS"
    QString device; // deviceMark() of the phone, empty when staff checked him in
    bool byHand = false;
    bool undone = false;
    bool deviceFree = false; // staff let this phone check in one more person
};

class CheckinStore
{
public:
    enum class Outcome { CheckedIn, Already, DeviceUsed, Failed };
    struct Result {
        Outcome outcome = Outcome::Failed;
        QString at;        // Already: when he checked in
        QString otherLine; // DeviceUsed: whom this phone checked in
        QString error;     // Failed: why
    };

    explicit CheckinStore(store::Database *db) : m_db(db) {}

    // The activity's session (state None when there has never been one).
    Session session(int activity);
    bool saveSession(const Session &s, QString *error = nullptr);

    // One transaction: refused when the entrant is checked in already, or when the phone
    // `device` checked in someone else (unless staff freed it); `device` empty means staff.
    Result checkIn(int activity, qsizetype entrant, const QString &line, const QString &device, const QString &at);
    bool undo(qint64 arrivalId, QString *error = nullptr);
    // Lets the phone of this arrival check in one more person.
    bool freeDevice(qint64 arrivalId, QString *error = nullptr);
    QVector<Arrival> arrivals(int activity);
    int count(int activity);
    // The entrants checked in and not undone, in list order.
    std::vector<qsizetype> present(int activity);
    // The entrants checked in and not undone as the file a "仅已签到" rule reads: their lines, in
    // list order, in UTF-8 with its byte-order mark (so no reader takes them for GB18030), one
    // per line. Not there while check-in is open or when there never was one: `why` says which.
    entrants::RuleFile presentSet(int activity, QString *why);
    // "清除签到数据": the arrivals and the session go.
    bool clear(int activity, QString *error = nullptr);

private:
    // `column` is one of this class's own flag columns, never outside text.
    bool setFlag(const char *column, qint64 arrivalId, QString *error);

    store::Database *m_db;
};

} // namespace checkin
