/*
 * Packs one activity into an archive and unpacks such an archive into an existing activity. The
 * activity's settings row, classes, runs with their winners, voids and audit records, check-ins
 * and the files they name all pass through ActivityData. Export reads the database through one
 * reused query, finds each named file, adds it under files/<key>/ and writes activity.json last,
 * once every member name is known. Import checks the whole archive and JSON before writing
 * anything, extracts to a temporary folder, plans where each file goes, moves files with Moves,
 * then rewrites the activity's rows in one transaction. The Col tables drive the columns in both
 * directions, and Moves undoes the file changes unless the commit succeeds.
 */
#include "transfer/ActivityTransfer.h"

#include "activity/ActivityStore.h"
#include "audit/Chain.h"
#include "entrants/Eligibility.h"
#include "entrants/ListColumns.h"
#include "entrants/PresetList.h"
#include "magic/AnimationFiles.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"
#include "platform/Sha256.h"
#include "run/DrawEngine.h"
#include "store/Query.h"
#include "store/Runner.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <map>
#include <set>

namespace transfer
{

namespace
{

// One carried column: integer columns travel as JSON numbers or null, all others as strings.
struct Col {
    const char *name;
    bool integer;
};

// The columns carried, per table; ids and the links between rows are made anew at the import.
const std::vector<Col> kBingoCols = {
    {"title", false},      {"Subtitle", false},      {"TitleFont", false},   {"SubTitleFont", false},
    {"PersonList", false}, {"BkImg", false},         {"Movie", false},       {"music1", false},
    {"music2", false},     {"speed", true},          {"rebingo", true},      {"MaskFrom", true},
    {"MaskTo", true},      {"listFont", false},      {"listwidth", true},    {"Hidebtn", true},
    {"Hidebingolist", true}, {"HideClass", true},    {"HideClassName", true}, {"Hidetitle", true},
    {"photosize", true},   {"photowidth", true},     {"photoheight", true},
};
// Classes keep their order in the archive; import numbers their file keys by position (pic0, sub0,
// ...), so that order matters.
const std::vector<Col> kClassCols = {
    {"classid", true},    {"ClassName", false},     {"Prize", false},      {"Pic", false},
    {"MemoPrize", false}, {"TotalNum", true},       {"ScreenNum", true},   {"Cols", true},
    {"ClassFont", false}, {"ClassNamefont", false}, {"showpicname", true}, {"scope", false},
};
// Neither the run's own id nor its activity is carried; import gives each run a fresh row under
// the target activity.
const std::vector<Col> kRunCols = {
    {"btime", false},     {"curclass", true},  {"curbingonum", true}, {"listdigest", false},
    {"listcount", true},  {"matchdigest", false}, {"seed", false},    {"commitment", false},
};
// A winner's row id and run link are not carried; import assigns new ids and keeps the old
// identity in auditid.
const std::vector<Col> kWinnerCols = {
    {"classid", true}, {"classname", false}, {"bingoperson", false}, {"personline", true}};

// The file fields of the activity and where the file of each goes in the archive.
const char *const kFileFields[][2] = {
    {"list", "PersonList"}, {"bkimg", "BkImg"}, {"music1", "music1"}, {"music2", "music2"}};

// Above this magnitude a double no longer holds every integer (2^53+1 rounds away), so integers
// above it could not survive the trip through JSON numbers.
constexpr double kMaxExactInt = 9007199254740992.0; // 2^53
// Upper bounds on array sizes, checked before any element is read.
constexpr int kMaxClasses = 100000;
constexpr int kMaxCheckins = 10000000; // more guests than any hall holds
// One day, 86,400,000 ms, which still fits an int.
constexpr int kMaxMovieDurationMs = 24 * 3600 * 1000;

// Returns false so callers can write return fail(...); the message is dropped when error is null.
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

QString num(qint64 n)
{
    return QString::number(n);
}

// Text columns keep whatever fieldText returned. Integer columns are parsed from trimmed text, and
// become null when the field cannot be read or is not a whole number: " 180 " gives 180, while ""
// or "1.5" gives null.
QJsonObject rowObject(const store::Query &qry, const std::vector<Col> &cols)
{
    QJsonObject o;
    for (const Col &c : cols) {
        bool ok = false;
        const QString text = qry.fieldText(c.name, &ok);
        if (!c.integer) {
            o[c.name] = text;
            continue;
        }
        bool isNum = false;
        const qint64 n = text.trimmed().toLongLong(&isNum);
        // The number goes out as a double; values above 2^53 would lose precision here and then
        // fail rowShape on import.
        o[c.name] = ok && isNum ? QJsonValue(double(n)) : QJsonValue();
    }
    return o;
}

// Requires exactly the listed keys. Because the size must equal the column count and each name
// must be found, any extra key is rejected. Each value may be null or must have its column's type.
bool rowShape(const QJsonValue &v, const std::vector<Col> &cols)
{
    if (!v.isObject())
        return false;
    const QJsonObject o = v.toObject();
    if (o.size() != qsizetype(cols.size()))
        return false;
    for (const Col &c : cols) {
        const auto it = o.constFind(QLatin1String(c.name));
        if (it == o.constEnd())
            return false;
        const QJsonValue x = it.value();
        if (x.isNull())
            continue;
        // An integer column must hold a whole number below 2^53 in magnitude: 3.5 and 1e16 are
        // rejected, while -7 passes.
        if (c.integer ? !(x.isDouble() && std::abs(x.toDouble()) < kMaxExactInt && x.toDouble() == double(qint64(x.toDouble())))
                      : !x.isString())
            return false;
    }
    return true;
}

// Null or absent binds SQL NULL. The cast to qint64 is exact because rowShape already required
// whole numbers.
QVariant bound(const QJsonValue &v, bool integer)
{
    if (v.isNull() || v.isUndefined())
        return QVariant();
    return integer ? QVariant(qint64(v.toDouble())) : QVariant(v.toString());
}

// Runs a statement with the row's columns as parameters; the names in the text are the columns'.
bool insertRow(store::Query &qry, const QString &table, const std::vector<Col> &cols, const QJsonObject &row,
               const std::vector<std::pair<QString, QVariant>> &extra)
{
    // Column names double as parameter names (":title" binds title). Extra pairs such as mid or
    // runid are appended after the carried columns.
    QStringList names, params;
    for (const Col &c : cols) {
        names << c.name;
        params << QStringLiteral(":") + c.name;
    }
    for (const auto &[name, value] : extra) {
        names << name;
        params << ":" + name;
    }
    // The query object is shared with every other step, so any open result set is closed before
    // the statement is replaced.
    qry.close();
    qry.setSql("insert into " + table + "(" + names.join(u',') + ") values(" + params.join(u',') + ")");
    for (const Col &c : cols)
        qry.setParam(c.name, bound(row.value(QLatin1String(c.name)), c.integer));
    for (const auto &[name, value] : extra)
        qry.setParam(name, value);
    return qry.execSql();
}

// Reuses the shared query for a select. Callers read the result before the next open or close
// replaces it.
bool open(store::Query &qry, const QString &sql)
{
    qry.close();
    qry.setSql(sql);
    return qry.open();
}

// A name for a member of files/: the file's own name, without anything a path could read into.
QString memberFileName(const QString &path)
{
    // Only the last path component is kept. Control characters, DEL, colons and slashes become
    // '_', so "a/b:c.wav" gives "b_c.wav". An empty result, "." or ".." becomes "file", so the
    // member name never climbs out of its folder.
    QString name = QFileInfo(path).fileName();
    for (QChar &c : name) {
        if (c.unicode() < 0x20 || c == u':' || c == u'\\' || c == u'/' || c.unicode() == 0x7f)
            c = u'_';
    }
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("file");
    return name;
}

// Where the program finds a file the activity names: as written, or relative to the program folder.
QString resolved(const QString &name)
{
    // An empty name resolves to nothing. A name that is a file as written comes back as an
    // absolute path; otherwise it is tried under the program folder; failing both gives an empty
    // string.
    if (name.isEmpty())
        return {};
    if (QFileInfo(name).isFile())
        return QFileInfo(name).absoluteFilePath();
    if (QFileInfo(platform::programFolder() + name).isFile())
        return platform::programFolder() + name;
    return {};
}

// Hex SHA-256 of the file's bytes, or an empty string when the file cannot be opened or fully
// read.
QString fileSha(const QString &path)
{
    QFile f(path);
    platform::Sha256 sha;
    if (!f.open(QIODevice::ReadOnly) || !sha.add(f))
        return {};
    return QString::fromLatin1(sha.result().toHex());
}

// A name in `folder` not taken yet: `name`, else "stem-2.ext", "stem-3.ext", ...
QString freeName(const QString &folder, const QString &name, const std::set<QString> &taken)
{
    // Names in taken are stored lowercased and compared the same way, so "BK.wav" counts as taken
    // after "bk.wav". Example: "bk.wav" already present gives "bk-2.wav", then "bk-3.wav". For
    // "a.b.wav" the stem is "a.b".
    const QFileInfo fi(name);
    const QString stem = fi.completeBaseName();
    const QString ext = fi.suffix().isEmpty() ? QString() : "." + fi.suffix();
    QString candidate = name;
    for (int n = 2; QFileInfo::exists(folder + candidate) || taken.count(candidate.toLower()); ++n)
        candidate = stem + "-" + QString::number(n) + ext;
    return candidate;
}

// Files moved into place, undone in reverse when anything after fails.
class Moves
{
public:
    // Every early return in importActivity destroys the Moves object, so the destructor restores
    // the files unless keep() ran first.
    ~Moves() { undo(); }
    // Only a successful rename is recorded, so undo never tries to move back a file that never
    // moved.
    bool move(const QString &from, const QString &to)
    {
        if (!QFile::rename(from, to))
            return false;
        m_done.emplace_back(from, to);
        return true;
    }
    // A file about to be changed in place: its bytes (or its absence) come back on undo.
    void keepCopy(const QString &path)
    {
        // Records whether the file existed and its bytes when readable. Undo then deletes a file
        // that was absent, or rewrites the saved bytes over one that existed.
        QFile f(path);
        m_copies.push_back({path, f.exists(), {}});
        if (f.open(QIODevice::ReadOnly))
            m_copies.back().bytes = f.readAll();
    }
    // Walks up from the path to the first ancestor that exists, then creates the missing folders
    // outermost first. With only P present, "P/imported/x" makes "P/imported", then
    // "P/imported/x". Each created folder is recorded for undo.
    bool makeFolder(const QString &path)
    {
        QStringList made;
        for (QString p = QDir::cleanPath(path); !QFileInfo::exists(p); p = QFileInfo(p).path())
            made.prepend(p);
        for (const QString &p : made) {
            if (!QDir().mkdir(p))
                return false;
            m_folders.push_back(p);
        }
        return true;
    }
    // Forgets every record, so a later undo or the destructor changes nothing; importActivity
    // calls this only after the commit.
    void keep()
    {
        m_done.clear();
        m_folders.clear();
        m_copies.clear();
    }
    // Works in reverse of the order things were done: saved copies are restored, renames are
    // reversed, then folders are removed innermost first. The folders come last because rmdir only
    // removes a folder once it is empty.
    void undo()
    {
        for (auto it = m_copies.rbegin(); it != m_copies.rend(); ++it) {
            QFile f(it->path);
            if (!it->existed)
                f.remove();
            else if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                f.write(it->bytes);
        }
        for (auto it = m_done.rbegin(); it != m_done.rend(); ++it)
            QFile::rename(it->second, it->first);
        for (auto it = m_folders.rbegin(); it != m_folders.rend(); ++it)
            QDir().rmdir(*it);
        keep();
    }

private:
    // Pairs of (original path, new path) for each rename that succeeded.
    std::vector<std::pair<QString, QString>> m_done;
    // Created folders, outermost first; undo walks them backwards.
    std::vector<QString> m_folders;
    struct Copy {
        QString path;
        bool existed = false;
        QByteArray bytes;
    };
    std::vector<Copy> m_copies;
};

} // namespace

// ---- activity.json ------------------------------------------------------------------------------

QByteArray activityJson(const ActivityData &data)
{
    // Builds the top-level object that parseActivityJson reads back with the same keys.
    QJsonArray classes, runs;
    for (const QJsonObject &c : data.classes)
        classes.append(c);
    for (const ActivityData::Run &r : data.runs) {
        QJsonArray winners, audit;
        for (const ActivityData::Winner &w : r.winners)
            winners.append(QJsonObject{{"label", double(w.label)}, {"row", w.row}, {"void", w.voided}});
        for (const ActivityData::Audit &a : r.audit)
            audit.append(QJsonObject{{"seq", a.seq}, {"kind", a.kind}, {"body", a.body}, {"hash", a.hash}});
        // A deleted run writes a null row; its records alone travel.
        runs.append(QJsonObject{{"row", r.deleted ? QJsonValue() : QJsonValue(r.row)},
                                {"current", r.current},
                                {"winners", winners},
                                {"audit", audit}});
    }
    // Every member path in files was filled in by exportActivity before this is called.
    QJsonObject top{{"bingo", data.bingo}, {"classes", classes}, {"runs", runs}, {"files", data.files}};
    // movieDuration and checkins are written only when present, because the parser treats an
    // absent key as "not carried".
    if (data.movieDurationMs >= 0)
        top["movieDuration"] = data.movieDurationMs;
    if (!data.checkins.empty()) {
        QJsonArray checkins;
        for (const QJsonObject &c : data.checkins)
            checkins.append(c);
        top["checkins"] = checkins;
    }
    return QJsonDocument(top).toJson(QJsonDocument::Compact);
}

// Resets out first, so a failure leaves no partial data from an earlier parse. When members is
// given, every file the JSON names must also be an entry of that archive.
bool parseActivityJson(const QByteArray &json, ActivityData &out, QString *error, const ArchiveReader *members)
{
    out = ActivityData();
    const QString bad = QStringLiteral("活动数据（activity.json）不对：");
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    if (pe.error != QJsonParseError::NoError || !doc.isObject())
        return fail(error, bad + QStringLiteral("不是 JSON 对象"));
    const QJsonObject top = doc.object();
    // The settings row must have exactly the bingo columns, each null or of its column's type.
    if (!rowShape(top.value("bingo"), kBingoCols))
        return fail(error, bad + QStringLiteral("活动设置不完整"));
    out.bingo = top.value("bingo").toObject();
    if (!top.value("classes").isArray() || !top.value("runs").isArray() || !top.value("files").isObject())
        return fail(error, bad + QStringLiteral("缺少奖项、抽奖或文件"));
    const QJsonArray classes = top.value("classes").toArray();
    if (classes.size() > kMaxClasses)
        return fail(error, bad + QStringLiteral("奖项太多"));
    for (const QJsonValue &c : classes) {
        // Files from before eligibility rules carry no scope: the whole list.
        QJsonObject row = c.toObject();
        if (c.isObject() && !row.contains(QLatin1String("scope")))
            row.insert(QLatin1String("scope"), QJsonValue());
        if (!rowShape(row, kClassCols))
            return fail(error, bad + QStringLiteral("奖项不完整"));
        out.classes.push_back(row);
    }
    // Set once a run marked current has been seen, so a second current run is refused.
    bool current = false;
    for (const QJsonValue &rv : top.value("runs").toArray()) {
        const QJsonObject ro = rv.toObject();
        ActivityData::Run run;
        // A null row marks a deleted run. It must not be current, must have no winners and must
        // keep at least one audit record, matching what export writes for such runs.
        run.deleted = ro.value("row").isNull();
        if (!rv.isObject() || !(run.deleted || rowShape(ro.value("row"), kRunCols)) || !ro.value("current").isBool() ||
            !ro.value("winners").isArray() || !ro.value("audit").isArray() ||
            (run.deleted && (ro.value("current").toBool() || !ro.value("winners").toArray().isEmpty() ||
                             ro.value("audit").toArray().isEmpty())))
            return fail(error, bad + QStringLiteral("抽奖记录不完整"));
        run.row = ro.value("row").toObject();
        run.current = ro.value("current").toBool();
        if (run.current && current)
            return fail(error, bad + QStringLiteral("不止一次当前抽奖"));
        current = current || run.current;
        // Labels must be unique within a run; the second insert of the same label fails the check.
        std::set<qint64> labels;
        for (const QJsonValue &wv : ro.value("winners").toArray()) {
            const QJsonObject wo = wv.toObject();
            // A missing or non-numeric label reads as -1, which fails the label >= 0 test.
            const double label = wo.value("label").toDouble(-1);
            const QJsonValue v = wo.value("void");
            if (!wv.isObject() || !(label >= 0 && label < kMaxExactInt && label == double(qint64(label))) ||
                !rowShape(wo.value("row"), kWinnerCols) || !(v.isNull() || v.isString()) ||
                !labels.insert(qint64(label)).second)
                return fail(error, bad + QStringLiteral("中奖记录不对"));
            run.winners.push_back({qint64(label), wo.value("row").toObject(), v});
        }
        for (const QJsonValue &av : ro.value("audit").toArray()) {
            const QJsonObject ao = av.toObject();
            const double seq = ao.value("seq").toDouble(-1);
            // Each seq must be a whole number in [0, 1e9), so it fits an int.
            if (!av.isObject() || !(seq >= 0 && seq < 1e9 && seq == double(int(seq))) || !ao.value("kind").isString() ||
                !ao.value("body").isString() || !ao.value("hash").isString())
                return fail(error, bad + QStringLiteral("审计记录不对"));
            run.audit.push_back({int(seq), ao.value("kind").toString(), ao.value("body").toString(), ao.value("hash").toString()});
        }
        out.runs.push_back(std::move(run));
    }
    // Files written before the duration travelled have none: the animation then keeps what the
    // target folder says.
    const QJsonValue duration = top.value("movieDuration");
    // Only a whole number of milliseconds from 0 to one day is accepted; a string or 1.5 is
    // refused.
    if (!duration.isUndefined()) {
        const double ms = duration.toDouble(-1);
        if (!duration.isDouble() || !(ms >= 0 && ms <= kMaxMovieDurationMs && ms == double(int(ms))))
            return fail(error, bad + QStringLiteral("动画时长不对"));
        out.movieDurationMs = int(ms);
    }
    const QJsonValue checkins = top.value("checkins");
    if (!checkins.isUndefined()) {
        if (!checkins.isArray() || checkins.toArray().size() > kMaxCheckins)
            return fail(error, bad + QStringLiteral("签到记录不对"));
        for (const QJsonValue &cv : checkins.toArray()) {
            const QJsonObject co = cv.toObject();
            const double entrant = co.value("entrant").toDouble(-1);
            // Each check-in entrant must be a whole number in [0, 2^53).
            bool shaped = cv.isObject() && entrant >= 0 && entrant < kMaxExactInt && entrant == double(qint64(entrant));
            for (const char *text : {"line", "arrived", "device"})
                shaped = shaped && co.value(QLatin1String(text)).isString();
            for (const char *flag : {"byhand", "undone", "devicefree"})
                shaped = shaped && co.value(QLatin1String(flag)).isBool();
            // Exactly seven keys, the entrant plus the three strings and three flags checked
            // above, so no extra key passes.
            if (!shaped || co.size() != 7)
                return fail(error, bad + QStringLiteral("签到记录不对"));
            out.checkins.push_back(co);
        }
    }
    out.files = top.value("files").toObject();
    // Allowed keys are presets, movie, columns, the four file fields, and picN or subN where N
    // indexes an existing class. With 3 classes, "pic2" passes and "pic3" fails.
    for (auto it = out.files.constBegin(); it != out.files.constEnd(); ++it) {
        const QString key = it.key();
        bool known =
            key == QLatin1String("presets") || key == QLatin1String("movie") || key == QLatin1String("columns");
        for (const auto &f : kFileFields)
            known = known || key == QLatin1String(f[0]);
        bool isNum = false;
        const int pic = key.startsWith(QLatin1String("pic")) ? key.mid(3).toInt(&isNum) : -1;
        // Comparing against "pic" plus the number rejects spellings that toInt would still accept,
        // such as "pic02" or "pic+1".
        known = known || (isNum && pic >= 0 && pic < int(out.classes.size()) && key == "pic" + QString::number(pic));
        const int sub = key.startsWith(QLatin1String("sub")) ? key.mid(3).toInt(&isNum) : -1;
        known = known || (isNum && sub >= 0 && sub < int(out.classes.size()) && key == "sub" + QString::number(sub));
        const QString member = it.value().toString();
        // Each value must be a string under files/ that safeMemberName accepts and, when an
        // archive is given, an entry in it.
        if (!known || !it.value().isString() || !member.startsWith(QLatin1String("files/")) || !safeMemberName(member) ||
            (members && !members->entry(member)))
            return fail(error, bad + QStringLiteral("文件“%1”不在清单中").arg(key));
    }
    return true;
}

// ---- export -------------------------------------------------------------------------------------

bool exportActivity(store::Query &qry, int activity, const QString &zipPath, QString *error, bool *unfinished)
{
    const QString n = num(activity);
    const QString dbError = QStringLiteral("无法读取数据库：");
    ActivityData d;
    // The activity row must exist; an empty result is reported as a read error.
    if (!open(qry, "select * from w_bingo where id=" + n) || qry.eof())
        return fail(error, dbError + qry.lastError());
    d.bingo = rowObject(qry, kBingoCols);
    // The run id stored on the activity row marks which run is current.
    const int currentRun = qry.fieldInt("runid");
    if (!open(qry, "select * from w_bingoclass where mid=" + n + " order by id asc"))
        return fail(error, dbError + qry.lastError());
    for (; !qry.eof(); qry.next())
        d.classes.push_back(rowObject(qry, kClassCols));
    // Run ids are gathered first because reading each run reuses the same query and would end this
    // result set.
    std::vector<int> runIds;
    if (!open(qry, "select id from w_run where bingoid=" + n + " order by id asc"))
        return fail(error, dbError + qry.lastError());
    for (; !qry.eof(); qry.next())
        runIds.push_back(qry.fieldInt("id"));
    // Reported through unfinished: the current run has a curclass other than -1.
    bool carriesSeed = false;
    for (int id : runIds) {
        ActivityData::Run run;
        if (!open(qry, "select * from w_run where id=" + num(id)) || qry.eof())
            return fail(error, dbError + qry.lastError());
        run.row = rowObject(qry, kRunCols);
        run.current = id == currentRun;
        carriesSeed = carriesSeed || (run.current && qry.fieldInt("curclass") != -1);
        std::map<qint64, QString> voids;
        // When the void table cannot be read, winners go out with no voids rather than failing the
        // export.
        if (open(qry, "select detailid,vtime from w_void where runid=" + num(id))) {
            for (; !qry.eof(); qry.next())
                voids[qry.fieldText("detailid").toLongLong()] = qry.fieldText("vtime");
        }
        if (!open(qry, "select * from w_rundetail where runid=" + num(id) + " order by id asc"))
            return fail(error, dbError + qry.lastError());
        for (; !qry.eof(); qry.next()) {
            const qint64 rowId = qry.fieldText("id").toLongLong();
            const auto v = voids.find(rowId);
            // The label comes from audit::winnerLabel, using the row id and the stored auditid.
            run.winners.push_back({audit::winnerLabel(rowId, qry.fieldText("auditid")), rowObject(qry, kWinnerCols),
                                   v == voids.end() ? QJsonValue() : QJsonValue(v->second)});
        }
        // Records ordered by seq, ties broken by insertion id.
        if (!open(qry, "select seq,kind,body,hash from w_audit where runid=" + num(id) + " order by seq asc,id asc"))
            return fail(error, dbError + qry.lastError());
        for (; !qry.eof(); qry.next())
            run.audit.push_back({qry.fieldInt("seq"), qry.fieldText("kind"), qry.fieldText("body"), qry.fieldText("hash")});
        d.runs.push_back(std::move(run));
    }
    // Runs cleared or deleted earlier: only their records are left, and they go along, so a move
    // never hides a draw that was thrown away. Their activity is the one their first record names.
    std::vector<int> gone;
    // These runs may belong to any activity; each is kept only when its first record's body names
    // this activity.
    if (!open(qry, "select distinct runid from w_audit where runid not in (select id from w_run) order by runid"))
        return fail(error, dbError + qry.lastError());
    for (; !qry.eof(); qry.next())
        gone.push_back(qry.fieldInt("runid"));
    for (int id : gone) {
        ActivityData::Run run;
        run.deleted = true;
        if (!open(qry, "select seq,kind,body,hash from w_audit where runid=" + num(id) + " order by seq asc,id asc"))
            return fail(error, dbError + qry.lastError());
        for (; !qry.eof(); qry.next())
            run.audit.push_back({qry.fieldInt("seq"), qry.fieldText("kind"), qry.fieldText("body"), qry.fieldText("hash")});
        // The first record's body is parsed as JSON and its "activity" field is compared with the
        // activity id.
        if (!run.audit.empty() &&
            QJsonDocument::fromJson(run.audit.front().body.toUtf8()).object().value("activity").toInt() == activity)
            d.runs.push_back(std::move(run));
    }
    // The check-ins travel with the activity: a spare laptop knows who is in the hall.
    if (open(qry, "select entrant,line,arrived,device,byhand,undone,devicefree from w_checkin where mid=" + n +
                      " order by id asc")) {
        for (; !qry.eof(); qry.next())
            d.checkins.push_back(QJsonObject{{"entrant", double(qry.fieldInt("entrant"))},
                                             {"line", qry.fieldText("line")},
                                             {"arrived", qry.fieldText("arrived")},
                                             {"device", qry.fieldText("device")},
                                             {"byhand", qry.fieldInt("byhand") != 0},
                                             {"undone", qry.fieldInt("undone") != 0},
                                             {"devicefree", qry.fieldInt("devicefree") != 0}});
    }
    qry.close();

    // The files the activity uses, where the program finds them now.
    std::vector<std::pair<QString, QString>> files; // key, path
    // A file that cannot be found now is left out; the row still carries its old name.
    for (const auto &f : kFileFields) {
        const QString found = resolved(d.bingo.value(QLatin1String(f[1])).toString());
        if (!found.isEmpty())
            files.emplace_back(f[0], found);
    }
    const QString presets = entrants::PresetList::findFile(activity);
    if (!presets.isEmpty())
        files.emplace_back(QStringLiteral("presets"), presets);
    // The duration is recorded only when the animation file itself is found, so import never
    // writes a duration without its file.
    const QString movie = magic::ResolveAnimationFile(d.bingo.value("Movie").toString());
    if (!movie.isEmpty()) {
        files.emplace_back(QStringLiteral("movie"), movie);
        d.movieDurationMs = magic::animationDuration(d.bingo.value("Movie").toString());
    }
    // Keys use the class's position, so import can match picK and subK back to class K.
    for (size_t k = 0; k < d.classes.size(); ++k) {
        const QString found = resolved(d.classes[k].value("Pic").toString());
        if (!found.isEmpty())
            files.emplace_back("pic" + num(qint64(k)), found);
        // A class drawn from a list file of its own takes that file along.
        const auto rule = entrants::EligibilityRule::fromStored(d.classes[k].value("scope").toString());
        const QString sub = rule.kind == entrants::EligibilityRule::Kind::SubList ? resolved(rule.subList) : QString();
        if (!sub.isEmpty())
            files.emplace_back("sub" + num(qint64(k)), sub);
    }
    // The sheet's columns kept beside the list, which column rules read.
    if (const QString list = resolved(d.bingo.value("PersonList").toString()); !list.isEmpty()) {
        const QString columns = listcolumns::pathFor(list);
        if (QFileInfo(columns).isFile())
            files.emplace_back(QStringLiteral("columns"), columns);
    }

    ArchiveWriter w;
    if (!w.open(zipPath, error))
        return false;
    for (const auto &[key, path] : files) {
        // The key is part of the member path, so two files with the same name under different keys
        // never collide.
        const QString member = "files/" + key + "/" + memberFileName(path);
        // The member names go into d.files before activityJson runs, so the JSON names exactly
        // what was added.
        d.files[key] = member;
        if (!w.addFile(member, path, error))
            return false;
    }
    // activity.json is added last, then the archive is finished with the program version and a
    // timestamp.
    if (!w.addBytes(kActivityName, activityJson(d), error) ||
        !w.finish(run::DrawEngine::kProgramVersion, store::timestampText(), error))
        return false;
    // Written only when the export succeeds.
    if (unfinished)
        *unfinished = carriesSeed;
    return true;
}

// ---- import -------------------------------------------------------------------------------------

bool importActivity(store::Query &qry, int activity, const QString &zipPath, QString *error)
{
    const QString n = num(activity);
    ActivityStore st(qry);
    // Import is refused while this activity has a run in progress.
    if (st.hasRunInProgress(activity))
        return fail(error, QString::fromUtf8(kRunInProgressText));
    // The target activity must already exist exactly once; import replaces its contents and never
    // creates it.
    if (!open(qry, "select count(*) as c from w_bingo where id=" + n) || qry.fieldInt("c") != 1)
        return fail(error, QStringLiteral("数据库中没有活动 %1").arg(activity));

    // Everything the file says, checked before anything is written.
    ArchiveReader reader;
    QByteArray json;
    ActivityData d;
    // The archive is opened and checked, and activity.json is read and parsed against this reader,
    // so every named member is known to exist.
    if (!reader.openFile(zipPath, error) || !reader.check(error) || !reader.readAll(kActivityName, json, error) ||
        !parseActivityJson(json, d, error, &reader))
        return false;
    // A run already present is refused: one whose commitment matches a stored run, or whose first
    // record's body matches a stored seq-0 body. A failing count query also counts as present. An
    // empty commitment skips only the first test.
    for (const ActivityData::Run &r : d.runs) {
        const QString commitment = r.row.value("commitment").toString();
        qry.close();
        qry.setSql(QStringLiteral("select count(*) as c from w_run where commitment=:c"));
        qry.setParam("c", commitment);
        bool twice = !commitment.isEmpty() && (!qry.open() || qry.fieldInt("c") > 0);
        if (!r.audit.empty()) {
            qry.close();
            qry.setSql(QStringLiteral("select count(*) as c from w_audit where seq=0 and body=:b"));
            qry.setParam("b", r.audit.front().body);
            twice = twice || !qry.open() || qry.fieldInt("c") > 0;
        }
        if (twice)
            return fail(error, QStringLiteral("文件中的抽奖（承诺 %1…）已在这台电脑的数据库中：同一次抽奖不能导入两次")
                                   .arg(commitment.left(16)));
    }
    const QString folder = platform::programFolder();
    // The preset file goes to bingo<N>.txt; one the program would take for every activity
    // (bingo.txt) would change the draw of a file that has none.
    const QString presetsNow = entrants::PresetList::findFile(activity);
    // The activity's own preset files may be either name; both are looked up case-insensitively.
    const QString ownPresets = platform::findFileNoCase(folder, "bingo" + n + ".txt");
    const QString ownPresets2 = platform::findFileNoCase(folder, "bingo" + n + ".txt.txt");
    // Example: for activity 7, a file without presets, and a folder whose preset file is bingo.txt
    // rather than bingo7.txt, the import is refused.
    if (!d.files.contains("presets") && !presetsNow.isEmpty() && presetsNow != ownPresets && presetsNow != ownPresets2)
        return fail(error, QStringLiteral("导出的活动没有内定名单，而这个程序文件夹中的 %1 会用于所有活动：请先移走它，再导入")
                               .arg(QFileInfo(presetsNow).fileName()));

    // The members, extracted beside the database and checked against the manifest.
    QTemporaryDir tmp(folder + ".import-XXXXXX");
    if (!tmp.isValid())
        return fail(error, QStringLiteral("无法在程序文件夹中写入：") + folder);
    std::map<QString, QString> extracted; // key → temporary file
    int k = 0;
    for (auto it = d.files.constBegin(); it != d.files.constEnd(); ++it) {
        // Extracted files are numbered 0, 1, 2..., so member names never collide in the temporary
        // folder.
        const QString path = tmp.filePath(num(k++));
        if (!reader.extract(it.value().toString(), path, error))
            return false;
        extracted[it.key()] = path;
    }
    // Members nothing names are checked too: a file that fails anywhere is refused whole.
    for (const ManifestEntry &e : reader.entries()) {
        bool named = e.name == QLatin1String(kActivityName);
        for (auto it = d.files.constBegin(); it != d.files.constEnd() && !named; ++it)
            named = it.value().toString() == e.name;
        if (!named && !reader.read(e.name, [](QByteArrayView) { return true; }, error))
            return false;
    }

    // Where each goes. A relative name the program folder already holds with the same content
    // (the program's own sounds and pictures) is kept as it is.
    const QString stamp = QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss");
    // The target is imported/<stamp>; when that exists, "-2", "-3" and so on are appended.
    QString target = folder + "imported/" + stamp;
    for (int i = 2; QFileInfo::exists(target); ++i)
        target = folder + "imported/" + stamp + "-" + num(i);
    target += "/";
    std::set<QString> taken;
    std::vector<std::pair<QString, QString>> placements; // temporary file → destination
    std::map<QString, QString> newValue;                  // key → what the database names
    // A key with no extracted file changes nothing. A relative old name whose file here has the
    // same SHA-256 keeps that name and places nothing. Otherwise the file gets a free name in the
    // target folder, and the database will name it by that full path.
    const auto place = [&](const QString &key, const QString &oldValue) {
        const auto it = extracted.find(key);
        if (it == extracted.end())
            return;
        const QString here = resolved(oldValue);
        // Example: music1 "ok.wav" with an identical ok.wav in the program folder stays "ok.wav"
        // and is not copied.
        if (!oldValue.isEmpty() && QFileInfo(oldValue).isRelative() && !here.isEmpty() && fileSha(here) == fileSha(it->second)) {
            newValue[key] = oldValue;
            return;
        }
        const QString name = freeName(target, memberFileName(d.files.value(key).toString()), taken);
        // Recorded lowercased, so later placements in the same folder avoid it as freeName
        // expects.
        taken.insert(name.toLower());
        placements.emplace_back(it->second, target + name);
        newValue[key] = target + name;
    };
    for (const auto &f : kFileFields)
        place(f[0], d.bingo.value(QLatin1String(f[1])).toString());
    for (size_t c = 0; c < d.classes.size(); ++c) {
        place("pic" + num(qint64(c)), d.classes[c].value("Pic").toString());
        // A class's own list file is matched through the subList of its stored scope.
        place("sub" + num(qint64(c)),
              entrants::EligibilityRule::fromStored(d.classes[c].value("scope").toString()).subList);
    }
    // The columns go beside the list wherever it went, under the name the list's gives them.
    if (extracted.count("columns") && newValue.count("list")) {
        // A list kept under its relative name lives in the program folder, so its path is built
        // from there before the columns path is derived.
        const QString listHere =
            QFileInfo(newValue["list"]).isRelative() ? folder + newValue["list"] : newValue["list"];
        const QString columns = listcolumns::pathFor(listHere);
        // The columns name is reserved too, so no later file in the target folder takes it.
        taken.insert(QFileInfo(columns).fileName().toLower());
        placements.emplace_back(extracted["columns"], columns);
    }
    std::vector<std::pair<QString, QString>> asides; // the activity's own preset file, kept aside
    // The existing bingoN.txt and bingoN.txt.txt are renamed aside whether or not the archive
    // carries presets, so the imported activity only ever uses its own preset file.
    for (const QString &own : {ownPresets, ownPresets2}) {
        if (own.isEmpty())
            continue;
        QString aside = own + QStringLiteral(".导入前");
        // A taken aside name gets a number: ".导入前", then ".导入前2", ".导入前3".
        for (int i = 2; QFileInfo::exists(aside); ++i)
            aside = own + QStringLiteral(".导入前") + num(i);
        asides.emplace_back(own, aside);
    }
    if (extracted.count("presets"))
        placements.emplace_back(extracted["presets"], folder + "bingo" + n + ".txt");
    QString movieName = d.bingo.value("Movie").toString();
    QString magicFolder;
    // The animation goes into the animation folder under the stem of its member name, or "导入" when
    // that stem is empty.
    if (extracted.count("movie")) {
        magicFolder = magic::magicFolder();
        if (!magicFolder.endsWith(u'/'))
            magicFolder += u'/';
        QString stem = QFileInfo(d.files.value("movie").toString()).completeBaseName();
        if (stem.isEmpty())
            stem = QStringLiteral("导入");
        movieName = stem;
        // Names tried are stem, then stem-导入, stem-导入2 and so on: at i=2 the suffix is "-导入", at
        // i=3 it is "-导入2".
        for (int i = 2;; ++i) {
            const QString existing = magicFolder + movieName + ".swf";
            if (!QFileInfo::exists(existing))
                break;
            // The same animation is here already, playing as long as at home: it serves. With
            // another duration it is placed again under a new name, so neither activity changes.
            if (fileSha(existing) == fileSha(extracted["movie"]) &&
                (d.movieDurationMs < 0 || magic::animationDuration(movieName) == d.movieDurationMs)) {
                // Without the extracted entry, no placement and no duration write follow, and the
                // row names the existing animation.
                extracted.erase("movie");
                break;
            }
            movieName = stem + QStringLiteral("-导入") + (i > 2 ? num(i - 1) : QString());
        }
        if (extracted.count("movie"))
            placements.emplace_back(extracted["movie"], magicFolder + movieName + ".swf");
    }

    // The files into place, then the database in one transaction; either failing undoes both.
    Moves moves;
    const QString cannotWrite = QStringLiteral("无法把文件放入程序文件夹：");
    // The target folder is created only when something is placed; the animation folder only when a
    // movie goes there.
    if ((!placements.empty() && !moves.makeFolder(target)) || (!magicFolder.isEmpty() && !moves.makeFolder(magicFolder)))
        return fail(error, cannotWrite + target);
    // Asides move before placements so the preset file can take bingoN.txt.
    for (const auto &[from, to] : asides) {
        if (!moves.move(from, to))
            return fail(error, cannotWrite + from);
    }
    for (const auto &[from, to] : placements) {
        if (!moves.move(from, to))
            return fail(error, cannotWrite + to);
    }
    // A duration is written only for a movie actually placed with a known duration; the durations
    // file is saved first so undo can restore or remove it.
    if (extracted.count("movie") && d.movieDurationMs >= 0) {
        const QString durations = magic::durationsFile();
        moves.keepCopy(durations);
        if (!platform::IniFile(durations).writeString("movie", movieName, QString::number(d.movieDurationMs)))
            return fail(error, cannotWrite + durations);
    }

    // The settings row takes the new file names, and Movie takes the chosen animation name, which
    // is the carried name when no animation was placed.
    QJsonObject bingo = d.bingo;
    for (const auto &f : kFileFields) {
        if (newValue.count(f[0]))
            bingo[f[1]] = newValue[f[0]];
    }
    bingo["Movie"] = movieName;
    // An open transaction is reported as busy rather than joined.
    if (qry.inTransaction() || !qry.beginTransaction())
        return fail(error, store::busyText(qry));
    bool ok = true;
    {
        QStringList sets;
        for (const Col &c : kBingoCols)
            sets << QString::fromLatin1(c.name) + "=:" + c.name;
        qry.close();
        // runid is reset to -1 here and set to the imported current run once the runs exist.
        qry.setSql("update w_bingo set " + sets.join(u',') + ",runid=-1 where id=" + n);
        for (const Col &c : kBingoCols)
            qry.setParam(c.name, bound(bingo.value(QLatin1String(c.name)), c.integer));
        ok = qry.execSql();
    }
    qry.close();
    // The target's classes are replaced by the archive's, inserted in file order.
    qry.setSql("delete from w_bingoclass where mid=" + n);
    ok = ok && qry.execSql();
    for (size_t c = 0; ok && c < d.classes.size(); ++c) {
        QJsonObject row = d.classes[c];
        const QString key = "pic" + num(qint64(c));
        if (newValue.count(key))
            row["Pic"] = newValue[key];
        // A class's list file that moved gets its new path written back into the scope text.
        if (newValue.count("sub" + num(qint64(c)))) {
            auto rule = entrants::EligibilityRule::fromStored(row.value("scope").toString());
            rule.subList = newValue["sub" + num(qint64(c))];
            row["scope"] = rule.stored();
        }
        ok = insertRow(qry, "w_bingoclass", kClassCols, row, {{"mid", activity}});
    }
    // Winner rows get ids above every id their records name, so a row drawn here later never takes
    // a number the chain already gives another winner.
    qint64 nextId = 0;
    // Example: the largest stored id is 40 and the labels are 12 and 57; the winners then get ids
    // 58 and 59.
    if (ok && open(qry, "select max(id) as n from w_rundetail"))
        nextId = qry.fieldText("n").toLongLong();
    for (const ActivityData::Run &r : d.runs) {
        for (const ActivityData::Winner &w : r.winners)
            nextId = std::max(nextId, w.label);
    }
    int current = -1;
    for (const ActivityData::Run &r : d.runs) {
        if (!ok)
            break;
        // The run row gets a fresh id, read back through lastInsertId.
        ok = insertRow(qry, "w_run", kRunCols, r.row, {{"bingoid", activity}});
        const int runId = int(qry.lastInsertId());
        // A deleted run's row is inserted and removed at once; its id still carries the imported
        // records.
        if (ok && r.deleted) {
            // The row only takes a number no later run can get; the records stay under it.
            qry.close();
            qry.setSql("delete from w_run where id=" + num(runId));
            ok = qry.execSql();
        }
        if (r.current)
            current = runId;
        for (const ActivityData::Winner &w : r.winners) {
            const qint64 id = ++nextId;
            // Each winner's id is set explicitly, and auditid keeps the label its records use.
            ok = ok && insertRow(qry, "w_rundetail", kWinnerCols, w.row, {{"id", id}, {"runid", runId}, {"auditid", w.label}});
            // A voided winner gets its void row pointing at the new winner id, with the carried
            // void time.
            if (ok && w.voided.isString()) {
                qry.close();
                qry.setSql(QStringLiteral("insert into w_void(runid,detailid,vtime) values(:r,:d,:t)"));
                qry.setParam("r", runId);
                qry.setParam("d", id);
                qry.setParam("t", w.voided.toString());
                ok = qry.execSql();
            }
        }
        for (const ActivityData::Audit &a : r.audit) {
            if (!ok)
                break;
            qry.close();
            qry.setSql(QStringLiteral("insert into w_audit(runid,seq,kind,body,hash) values(:r,:s,:k,:b,:h)"));
            qry.setParam("r", runId);
            qry.setParam("s", a.seq);
            qry.setParam("k", a.kind);
            qry.setParam("b", a.body);
            qry.setParam("h", a.hash);
            ok = qry.execSql();
        }
    }
    if (ok) {
        qry.close();
        // current stays -1 when no run was marked current.
        qry.setSql("update w_bingo set runid=" + num(current) + " where id=" + n);
        ok = qry.execSql();
    }
    // The tab's own check-ins give way to the file's; check-in itself is started again here.
    for (const char *sql : {"delete from w_checkin where mid=", "delete from w_checkinsession where mid="}) {
        if (!ok)
            break;
        qry.close();
        qry.setSql(QString::fromUtf8(sql) + n);
        ok = qry.execSql();
    }
    for (const QJsonObject &c : d.checkins) {
        if (!ok)
            break;
        qry.close();
        qry.setSql(QStringLiteral("insert into w_checkin(mid,entrant,line,arrived,device,byhand,undone,devicefree) "
                                  "values(:m,:e,:l,:a,:d,:h,:u,:f)"));
        qry.setParam("m", activity);
        qry.setParam("e", qint64(c.value("entrant").toDouble()));
        qry.setParam("l", c.value("line").toString());
        qry.setParam("a", c.value("arrived").toString());
        qry.setParam("d", c.value("device").toString());
        qry.setParam("h", c.value("byhand").toBool() ? 1 : 0);
        qry.setParam("u", c.value("undone").toBool() ? 1 : 0);
        qry.setParam("f", c.value("devicefree").toBool() ? 1 : 0);
        ok = qry.execSql();
    }
    // The error is taken before close, which could otherwise replace it.
    const QString why = qry.lastError();
    qry.close();
    if (ok)
        ok = qry.commit();
    // On any failure the transaction is rolled back, and the Moves destructor then undoes the file
    // changes.
    if (!ok) {
        if (qry.inTransaction())
            qry.rollback();
        return fail(error, QStringLiteral("无法写入数据库：") + (why.isEmpty() ? qry.lastError() : why));
    }
    // Only after a successful commit are the moved files and written durations made permanent.
    moves.keep();
    return true;
}

} // namespace transfer
