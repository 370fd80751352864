/*
 * Runs check-in for one activity at a time: it reads the activity's list, builds a GuestIndex from
 * the list's fields, starts a Service for it and records the session through CheckinStore. open
 * drops any service of the same activity, loads the list, opens the new service, and keeps the
 * service only after the session is saved as Open. close stops serving before it saves the session
 * as Closed, and resume reopens the lowest-numbered activity whose session is still stored as
 * Open.
 */
#include "checkin/Desk.h"

#include "activity/ActivityStore.h"
#include "entrants/AnsiLines.h"
#include "entrants/Eligibility.h"
#include "store/Query.h"
#include "store/Runner.h"

#include <QFileInfo>

namespace checkin
{

namespace
{

// Fails when the activity has no list path, when the file does not load, or when it holds no
// lines. The title is set before these checks, so it is filled in even on failure.
bool readList(store::Database *db, int activity, entrants::EntrantList &list, QString *title, QString *error,
              QString *path = nullptr)
{
    store::Query qry(db);
    ActivityModel model;
    ActivityStore(qry).load(activity, model);
    if (title)
        *title = model.s.title;
    // The lines as the draw will number them (blank lines skipped); the file is left as it is.
    if (model.s.personList.isEmpty() ||
        list.loadKeepingFile(model.s.personList) != entrants::EntrantList::Load::Loaded || list.isEmpty()) {
        if (error)
            *error = QStringLiteral("无法读取本活动的号码文件：%1").arg(model.s.personList);
        return false;
    }
    if (path)
        *path = model.s.personList;
    return true;
}

// A list imported from a spreadsheet is asked by the sheet's columns (工号, 手机, …), a plain list
// by its words.
std::unique_ptr<FieldSource> fieldsOf(const entrants::EntrantList &list, const QString &path)
{
    QStringList names;
    std::vector<QStringList> cells;
    // The returned source refers to list, so it must be used while list is still alive.
    if (entrants::keptCells(list, path, &names, &cells))
        return std::make_unique<SheetFields>(list, names, std::move(cells));
    return std::make_unique<LineFields>(list);
}

} // namespace

QStringList Desk::fieldNames(int activity, QString *error)
{
    entrants::EntrantList list;
    QString path;
    if (!readList(m_db, activity, list, nullptr, error, &path))
        return {};
    return fieldsOf(list, path)->fieldNames();
}

bool Desk::load(int activity, const IdentifyBy &how, QString *title, QString *error)
{
    if (!how.valid()) {
        *error = QStringLiteral("请先选择来宾在手机上输入哪些信息");
        return false;
    }
    entrants::EntrantList list;
    QString path;
    if (!readList(m_db, activity, list, title, error, &path))
        return false;
    // GuestIndex copies what it needs from the fields, so the local list may go away once this
    // returns.
    m_guests = std::make_shared<const GuestIndex>(*fieldsOf(list, path), how);
    return true;
}

bool Desk::open(int activity, const IdentifyBy &how, int port, QString *error)
{
    QString ignored;
    // why points at the caller's string or at a local one, so the steps below can set it without
    // null checks.
    QString &why = error ? *error : ignored;
    if (m_service && m_service->activity() != activity) {
        why = QStringLiteral("另一个活动的签到正在进行，请先结束它");
        return false;
    }
    // Reopening the same activity first stops its current service, which frees the port.
    m_service.reset();
    QString title;
    if (!load(activity, how, &title, &why))
        return false;
    auto service = std::make_unique<Service>(activity, title, m_guests, m_dbFile, m_limits);
    Server::Options o = m_options;
    o.port = quint16(port);
    if (!service->open(o, &why))
        return false;
    Session s = m_store.session(activity);
    s.activity = activity;
    s.state = Session::State::Open;
    // The port saved is the one the service reports, not necessarily the one asked for.
    s.port = service->port();
    s.how = how;
    // A session that was opened before keeps its first opening time; the closing time is cleared.
    if (s.opened.isEmpty())
        s.opened = store::timestampText();
    s.closed.clear();
    // If saving fails, the new service is destroyed on return and nothing is served.
    if (!m_store.saveSession(s, &why))
        return false;
    m_service = std::move(service);
    return true;
}

bool Desk::close(QString *error)
{
    if (!m_service)
        return true;
    const int activity = m_service->activity();
    m_service.reset(); // nothing is served from here on
    // The stored session is reread so that its port, fields and opening time are kept.
    Session s = m_store.session(activity);
    s.state = Session::State::Closed;
    s.closed = store::timestampText();
    return m_store.saveSession(s, error);
}

bool Desk::resume(QString *error)
{
    store::Query q(m_db);
    // When no session is stored as Open, there is nothing to resume and this counts as success.
    q.setSql(QStringLiteral("select mid from w_checkinsession where state=1 order by mid"));
    if (!q.open() || q.eof())
        return true;
    const int activity = q.fieldInt("mid");
    q.close();
    const Session s = m_store.session(activity);
    return open(activity, s.how, s.port, error);
}

bool Desk::clear(int activity, QString *error)
{
    if (m_service && m_service->activity() == activity) {
        if (error)
            *error = QStringLiteral("请先结束签到");
        return false;
    }
    return m_store.clear(activity, error);
}

bool Desk::checkInByHand(qsizetype entrant, QString *error)
{
    // Returns false without an error when nothing is served or the entrant is outside the index.
    if (!m_service || !m_guests || entrant < 0 || entrant >= m_guests->size())
        return false;
    const CheckinStore::Result r =
        m_store.checkIn(m_service->activity(), entrant, m_guests->line(entrant), {}, store::timestampText());
    if (r.outcome == CheckinStore::Outcome::Failed && error)
        *error = r.error;
    // An entrant who was already checked in counts as success.
    return r.outcome == CheckinStore::Outcome::CheckedIn || r.outcome == CheckinStore::Outcome::Already;
}

} // namespace checkin
