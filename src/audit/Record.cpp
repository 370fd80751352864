#include "audit/Record.h"

#include "audit/Digest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace audit
{

namespace
{

const struct {
    Kind kind;
    const char *name;
} kKinds[] = {{Kind::Start, "start"}, {Kind::Stop, "stop"}, {Kind::List, "list"}, {Kind::Void, "void"}, {Kind::End, "end"}};

QJsonArray toArray(const std::vector<qint64> &v)
{
    QJsonArray a;
    for (qint64 x : v)
        a.append(x);
    return a;
}

// Reads a JSON reader's fields, remembering the first that is missing or of the wrong type.
class Reader
{
public:
    explicit Reader(const QJsonObject &o) : m_o(o) {}
    QString text(const char *key)
    {
        const QJsonValue v = m_o.value(QLatin1String(key));
        if (!v.isString())
            fail(key);
        return v.toString();
    }
    qint64 integer(const char *key)
    {
        const QJsonValue v = m_o.value(QLatin1String(key));
        if (!isInteger(v))
            fail(key);
        return v.toInteger();
    }
    bool flag(const char *key)
    {
        const QJsonValue v = m_o.value(QLatin1String(key));
        if (!v.isBool())
            fail(key);
        return v.toBool();
    }
    std::vector<qint64> integers(const char *key)
    {
        const QJsonValue v = m_o.value(QLatin1String(key));
        std::vector<qint64> out;
        if (!v.isArray()) {
            fail(key);
            return out;
        }
        for (const QJsonValue &x : v.toArray()) {
            if (!isInteger(x))
                fail(key);
            out.push_back(x.toInteger());
        }
        return out;
    }
    QJsonArray array(const char *key)
    {
        const QJsonValue v = m_o.value(QLatin1String(key));
        if (!v.isArray())
            fail(key);
        return v.toArray();
    }
    void fail(const char *key)
    {
        if (m_bad.isEmpty())
            m_bad = QString::fromLatin1(key);
    }
    QString bad() const { return m_bad; }

private:
    static bool isInteger(const QJsonValue &v) { return v.isDouble() && double(v.toInteger()) == v.toDouble(); }
    QJsonObject m_o;
    QString m_bad;
};

} // namespace

QString kindName(Kind kind)
{
    for (const auto &k : kKinds) {
        if (k.kind == kind)
            return QString::fromLatin1(k.name);
    }
    return {};
}

QString genesisHash()
{
    return QString(64, u'0');
}

QString recordText(const Record &rec)
{
    QJsonObject o;
    o["kind"] = kindName(rec.kind);
    o["run"] = rec.run;
    o["prev"] = rec.prev;
    o["time"] = rec.time;
    switch (rec.kind) {
    case Kind::Start:
        o["activity"] = rec.activity;
        o["commitment"] = rec.commitment;
        o["list"] = rec.listDigest;
        o["count"] = rec.listCount;
        break;
    case Kind::List:
        o["list"] = rec.listDigest;
        o["count"] = rec.listCount;
        o["drawn"] = toArray(rec.drawn);
        break;
    case Kind::Stop: {
        o["stop"] = rec.stop;
        o["class"] = rec.classId;
        o["classname"] = rec.className;
        o["fresh"] = rec.fresh;
        o["repeat"] = rec.repeatWins;
        o["total"] = rec.total;
        o["before"] = rec.drawnInClass;
        o["screen"] = rec.screen;
        o["presets"] = toArray(rec.classPresets);
        o["excluded"] = toArray(rec.excluded);
        QJsonArray ws;
        for (const RecordWinner &w : rec.winners) {
            QJsonObject wo;
            wo["line"] = w.line;
            wo["text"] = w.text;
            wo["preset"] = w.preset;
            wo["detail"] = w.detail;
            ws.append(wo);
        }
        o["winners"] = ws;
        break;
    }
    case Kind::Void:
        o["detail"] = rec.detail;
        o["line"] = rec.line;
        o["text"] = rec.text;
        break;
    case Kind::End:
        break;
    }
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

bool parseRecord(const QString &text, Record &out, QString *error)
{
    auto failWith = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &pe);
    if (!doc.isObject())
        return failWith(QStringLiteral("不是有效的记录：") + pe.errorString());
    const QJsonObject o = doc.object();
    Reader r(o);
    Record rec;
    const QString kind = r.text("kind");
    bool known = false;
    for (const auto &k : kKinds) {
        if (kind == QLatin1String(k.name)) {
            rec.kind = k.kind;
            known = true;
        }
    }
    if (!known)
        return failWith(QStringLiteral("未知的记录类型：") + kind);
    rec.run = int(r.integer("run"));
    rec.prev = r.text("prev");
    rec.time = r.text("time");
    switch (rec.kind) {
    case Kind::Start:
        rec.activity = int(r.integer("activity"));
        rec.commitment = r.text("commitment");
        rec.listDigest = r.text("list");
        rec.listCount = r.integer("count");
        break;
    case Kind::List:
        rec.listDigest = r.text("list");
        rec.listCount = r.integer("count");
        rec.drawn = r.integers("drawn");
        break;
    case Kind::Stop:
        rec.stop = int(r.integer("stop"));
        rec.classId = int(r.integer("class"));
        rec.className = r.text("classname");
        rec.fresh = r.text("fresh");
        rec.repeatWins = r.flag("repeat");
        rec.total = int(r.integer("total"));
        rec.drawnInClass = int(r.integer("before"));
        rec.screen = int(r.integer("screen"));
        rec.classPresets = r.integers("presets");
        rec.excluded = r.integers("excluded");
        for (const QJsonValue &v : r.array("winners")) {
            if (!v.isObject()) {
                r.fail("winners");
                break;
            }
            Reader w(v.toObject());
            RecordWinner rw;
            rw.line = w.integer("line");
            rw.text = w.text("text");
            rw.preset = w.flag("preset");
            rw.detail = w.integer("detail");
            if (!w.bad().isEmpty())
                r.fail("winners");
            rec.winners.push_back(rw);
        }
        break;
    case Kind::Void:
        rec.detail = r.integer("detail");
        rec.line = r.integer("line");
        rec.text = r.text("text");
        break;
    case Kind::End:
        break;
    }
    if (!r.bad().isEmpty())
        return failWith(QStringLiteral("记录缺少或写错了字段 ") + r.bad());
    out = std::move(rec);
    return true;
}

QString recordHash(const QString &text)
{
    return hex(sha256(text.toUtf8()));
}

} // namespace audit
