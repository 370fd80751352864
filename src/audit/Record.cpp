/*
 * Turns audit records into text and back. recordText writes current kinds through Writer in one
 * fixed key order, and legacy records, Start and List through Qt's compact JSON; parseRecord reads
 * fields through Reader, which remembers the first bad one, and for non-legacy text then demands
 * that recordText of the result reproduce the input exactly, so each record has a single accepted
 * text. recordHash over that text is what chains store and link. kKinds is the one table naming
 * kinds both ways.
 */
#include "audit/Record.h"

#include "audit/Digest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace audit
{

namespace
{

// The only mapping between Kind and its name: kindName and parseRecord both scan it, so a kind
// left out gets an empty name and is refused when read.
const struct {
    Kind kind;
    const char *name;
} kKinds[] = {{Kind::Descriptor, "descriptor"},
              {Kind::Public, "public"},
              {Kind::Stop, "stop"},
              {Kind::Aborted, "aborted"},
              {Kind::Void, "void"},
              {Kind::End, "end"},
              {Kind::Deleted, "deleted"},
              {Kind::Broken, "broken"},
              {Kind::Start, "start"},
              {Kind::List, "list"}};

// Writes one canonical JSON object: keys in the order they are added, no white space.
class Writer
{
public:
    Writer &key(const char *k)
    {
        // The first key opens the object and each later one is preceded by a comma; keys are not
        // escaped, so only plain literal names may be passed.
        m_out += m_first ? QStringLiteral("{\"") : QStringLiteral(",\"");
        m_first = false;
        m_out += QLatin1String(k);
        m_out += QStringLiteral("\":");
        return *this;
    }
    Writer &text(const char *k, const QString &v)
    {
        key(k);
        m_out += jsonString(v);
        return *this;
    }
    Writer &integer(const char *k, qint64 v)
    {
        key(k);
        m_out += QString::number(v);
        return *this;
    }
    Writer &flag(const char *k, bool v)
    {
        key(k);
        m_out += v ? QStringLiteral("true") : QStringLiteral("false");
        return *this;
    }
    Writer &integers(const char *k, const std::vector<qint64> &v)
    {
        key(k);
        m_out += u'[';
        for (size_t i = 0; i < v.size(); ++i) {
            if (i)
                m_out += u',';
            m_out += QString::number(v[i]);
        }
        m_out += u']';
        return *this;
    }
    Writer &texts(const char *k, const QStringList &v)
    {
        key(k);
        m_out += u'[';
        for (qsizetype i = 0; i < v.size(); ++i) {
            if (i)
                m_out += u',';
            m_out += jsonString(v[i]);
        }
        m_out += u']';
        return *this;
    }
    Writer &raw(const char *k, const QString &v)
    {
        key(k);
        // Inserts v as it stands: the caller must give finished JSON, as classesText and
        // winnersText do.
        m_out += v;
        return *this;
    }
    QString done()
    {
        // An object with no key comes out as "{}"; done appends each time it is called, so a
        // Writer serves one object only.
        m_out += m_first ? QStringLiteral("{}") : QStringLiteral("}");
        return m_out;
    }

private:
    QString m_out;
    bool m_first = true;
};

QJsonArray toArray(const std::vector<qint64> &v)
{
    QJsonArray a;
    for (qint64 x : v)
        a.append(x);
    return a;
}

// Reads a JSON object's fields, remembering the first that is missing or of the wrong type.
class Reader
{
public:
    explicit Reader(const QJsonObject &o) : m_o(o) {}
    QString text(const char *key)
    {
        const QJsonValue v = m_o.value(QLatin1String(key));
        // On a wrong type the key is noted and the converted default still returned, so parsing
        // runs to the end and reports the first bad field.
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
    int small(const char *key)
    {
        const qint64 v = integer(key);
        // Bounds counts and ids to -1 through one billion, so the int cast cannot overflow.
        if (v < -1 || v > 1'000'000'000)
            fail(key);
        return int(v);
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
        // A non-array is noted and yields an empty list; a non-integer element is noted but the
        // loop goes on.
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
    QStringList texts(const char *key)
    {
        QStringList out;
        // array() notes a missing or non-array key and yields an empty array, so no element is
        // read then.
        for (const QJsonValue &x : array(key)) {
            if (!x.isString())
                fail(key);
            out << x.toString();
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
        // Keeps only the first failing key, which parseRecord reports.
        if (m_bad.isEmpty())
            m_bad = QString::fromLatin1(key);
    }
    QString bad() const { return m_bad; }

private:
    static bool isInteger(const QJsonValue &v)
    {
        // JSON numbers arrive as doubles. Only whole values within ±9e15, below 2^53 where every
        // integer is exact, pass: 2.5 fails the round trip through toInteger, and 1e16 the range.
        if (!v.isDouble())
            return false;
        const double d = v.toDouble();
        return d >= -9.0e15 && d <= 9.0e15 && double(v.toInteger()) == d;
    }
    QJsonObject m_o;
    QString m_bad;
};

QString winnersText(const std::vector<RecordWinner> &ws)
{
    QString out = QStringLiteral("[");
    for (size_t i = 0; i < ws.size(); ++i) {
        if (i)
            out += u',';
        // Each winner is an object with keys line, text, preset and detail in that order; no
        // winners give [].
        out += Writer()
                   .integer("line", ws[i].line)
                   .text("text", ws[i].text)
                   .flag("preset", ws[i].preset)
                   .integer("detail", ws[i].detail)
                   .done();
    }
    return out + u']';
}

QString classesText(const std::vector<ClassEntry> &cs)
{
    QString out = QStringLiteral("[");
    for (size_t i = 0; i < cs.size(); ++i) {
        if (i)
            out += u',';
        Writer w;
        w.integer("pos", cs[i].pos).text("name", cs[i].name).integer("total", cs[i].total).integer("screen", cs[i].screen);
        // Rule fields are written only when the class has a rule, all eight together in this
        // order.
        if (cs[i].hasRule())
            w.text("rule", cs[i].rule)
                .text("column", cs[i].column)
                .texts("values", cs[i].values)
                .text("sublist", cs[i].sublist)
                .text("file", cs[i].file)
                .text("eligible", cs[i].eligible)
                .integer("count", cs[i].count)
                .flag("shown", cs[i].shown);
        out += w.done();
    }
    return out + u']';
}

// The older records: Qt's compact JSON, keys in alphabetical order.
QString legacyText(const Record &rec)
{
    // Kinds outside the switch carry only kind, run, prev and time.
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
    default:
        break;
    }
    // Legacy text is never compared back on parse, so its exact spacing and number forms are
    // whatever Qt's compact output gives.
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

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
    // The prev the first record of a chain must carry, as damageIn expects.
    return QString(64, u'0');
}

QString jsonString(const QString &s)
{
    QString out;
    out.reserve(s.size() + 2);
    out += u'"';
    for (QChar c : s) {
        const char16_t u = c.unicode();
        // Only the quote, the backslash and control characters below 0x20 are escaped; everything
        // else, non-ASCII included, is written raw.
        if (u == u'"' || u == u'\\') {
            out += u'\\';
            out += c;
        } else if (u < 0x20) {
            out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    out += u'"';
    return out;
}

QString recordText(const Record &rec)
{
    // Start and List occur only in legacy chains, since parseRecord refuses them otherwise, so
    // they always take the legacy format.
    if (rec.legacy || rec.kind == Kind::Start || rec.kind == Kind::List)
        return legacyText(rec);
    Writer w;
    // Every current record opens with kind, run, prev and time in that order.
    w.text("kind", kindName(rec.kind)).integer("run", rec.run).text("prev", rec.prev).text("time", rec.time);
    switch (rec.kind) {
    case Kind::Descriptor:
        w.text("version", rec.version)
            .integer("activity", rec.activity)
            .text("seedhash", rec.seedHash)
            .text("list", rec.listDigest)
            .integer("count", rec.listCount)
            .text("presets", rec.presetDigest)
            .raw("classes", classesText(rec.classes))
            .flag("repeat", rec.repeatWins)
            .flag("shown", rec.shown)
            .integers("drawn", rec.drawn);
        // after is written only when the descriptor had it, mirroring parseRecord, which sets
        // hasAfter by the key's presence.
        if (rec.hasAfter)
            w.text("after", rec.after);
        break;
    case Kind::Public:
        w.text("value", rec.value);
        break;
    case Kind::Stop:
        w.integer("stop", rec.stop)
            .integer("class", rec.classId)
            .text("classname", rec.className)
            .integer("total", rec.total)
            .integer("before", rec.drawnInClass)
            .integer("screen", rec.screen)
            .integers("presets", rec.classPresets)
            .integers("taken", rec.taken)
            .integer("excluded", rec.excludedCount)
            .raw("winners", winnersText(rec.winners));
        break;
    case Kind::Aborted:
        w.integer("stop", rec.stop)
            .integer("class", rec.classId)
            .integers("winners", rec.abortedLines)
            .text("reason", rec.reason);
        break;
    case Kind::Void:
        w.integer("detail", rec.detail).integer("line", rec.line).text("text", rec.text);
        break;
    case Kind::End:
        w.text("seed", rec.seed);
        break;
    case Kind::Deleted:
        w.text("seed", rec.seed).text("reason", rec.reason);
        break;
    case Kind::Broken:
        w.integer("at", rec.at).text("what", rec.what).text("expected", rec.expected).text("found", rec.found);
        break;
    // Already handled by legacyText above; named so the switch covers every kind.
    case Kind::Start:
    case Kind::List:
        break;
    }
    return w.done();
}

bool parseRecord(const QString &text, Record &out, QString *error, bool legacy)
{
    auto failWith = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &pe);
    // Any JSON that is not an object, a parse error included, is refused with Qt's message.
    if (!doc.isObject())
        return failWith(QStringLiteral("不是有效的记录：") + pe.errorString());
    const QJsonObject o = doc.object();
    Reader r(o);
    Record rec;
    rec.legacy = legacy;
    // A missing kind reads as empty, matches no table entry and is refused below.
    const QString kind = r.text("kind");
    bool known = false;
    for (const auto &k : kKinds) {
        if (kind == QLatin1String(k.name)) {
            rec.kind = k.kind;
            known = true;
        }
    }
    const bool oldKind = rec.kind == Kind::Start || rec.kind == Kind::List;
    const bool newKind = rec.kind == Kind::Descriptor || rec.kind == Kind::Public || rec.kind == Kind::Aborted ||
                         rec.kind == Kind::Deleted || rec.kind == Kind::Broken;
    // The legacy flag splits the kinds: legacy chains may not hold the newer kinds, current ones
    // not Start or List; Stop, Void and End are allowed in both.
    if (!known || (legacy && newKind) || (!legacy && oldKind))
        return failWith(QStringLiteral("未知的记录类型：") + kind);
    rec.run = r.small("run");
    rec.prev = r.text("prev");
    rec.time = r.text("time");
    switch (rec.kind) {
    case Kind::Descriptor: {
        rec.version = r.text("version");
        rec.activity = r.small("activity");
        rec.seedHash = r.text("seedhash");
        rec.listDigest = r.text("list");
        rec.listCount = r.integer("count");
        rec.presetDigest = r.text("presets");
        for (const QJsonValue &v : r.array("classes")) {
            // A non-object element reads as an empty object, so its fields fail too; any failure
            // inside a class is reported under "classes".
            Reader c(v.toObject());
            ClassEntry e;
            e.pos = c.small("pos");
            e.name = c.text("name");
            e.total = c.small("total");
            e.screen = c.small("screen");
            if (v.toObject().contains(QLatin1String("rule"))) {
                e.rule = c.text("rule");
                e.column = c.text("column");
                e.values = c.texts("values");
                e.sublist = c.text("sublist");
                e.file = c.text("file");
                e.eligible = c.text("eligible");
                e.count = c.integer("count");
                e.shown = c.flag("shown");
                // A rule key that leaves hasRule() false would be written back without rule
                // fields, so the text could not round-trip; it is refused here.
                if (!e.hasRule())
                    c.fail("rule");
            }
            if (!v.isObject() || !c.bad().isEmpty())
                r.fail("classes");
            rec.classes.push_back(e);
        }
        rec.repeatWins = r.flag("repeat");
        rec.shown = r.flag("shown");
        rec.drawn = r.integers("drawn");
        // Written by this version on: an older descriptor has no link, and says so by its absence.
        rec.hasAfter = o.contains(QLatin1String("after"));
        // An after present with a non-string value, such as null, fails as "after".
        if (rec.hasAfter)
            rec.after = r.text("after");
        break;
    }
    case Kind::Public:
        rec.value = r.text("value");
        break;
    case Kind::Start:
        rec.activity = r.small("activity");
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
        rec.stop = r.small("stop");
        rec.classId = r.small("class");
        rec.className = r.text("classname");
        if (legacy) {
            rec.fresh = r.text("fresh");
            rec.repeatWins = r.flag("repeat");
        }
        rec.total = r.small("total");
        rec.drawnInClass = r.small("before");
        rec.screen = r.small("screen");
        rec.classPresets = r.integers("presets");
        // excluded is a list of lines in legacy stops and a single count in current ones.
        if (legacy) {
            rec.excluded = r.integers("excluded");
        } else {
            rec.taken = r.integers("taken");
            rec.excludedCount = r.integer("excluded");
        }
        for (const QJsonValue &v : r.array("winners")) {
            Reader w(v.toObject());
            RecordWinner rw;
            rw.line = w.integer("line");
            rw.text = w.text("text");
            rw.preset = w.flag("preset");
            rw.detail = w.integer("detail");
            if (!v.isObject() || !w.bad().isEmpty())
                r.fail("winners");
            rec.winners.push_back(rw);
        }
        break;
    case Kind::Aborted:
        rec.stop = r.small("stop");
        rec.classId = r.small("class");
        rec.abortedLines = r.integers("winners");
        rec.reason = r.text("reason");
        break;
    case Kind::Void:
        rec.detail = r.integer("detail");
        rec.line = r.integer("line");
        rec.text = r.text("text");
        break;
    case Kind::End:
        // A legacy end holds no seed; a current one must.
        if (!legacy)
            rec.seed = r.text("seed");
        break;
    case Kind::Deleted:
        rec.seed = r.text("seed");
        rec.reason = r.text("reason");
        break;
    case Kind::Broken:
        rec.at = r.integer("at");
        rec.what = r.text("what");
        rec.expected = r.text("expected");
        rec.found = r.text("found");
        break;
    }
    // Field errors come before the canonical check, so a bad field is named rather than reported
    // as a format difference.
    if (!r.bad().isEmpty())
        return failWith(QStringLiteral("记录缺少或写错了字段 ") + r.bad());
    // Writing the record back must give the exact input. This refuses extra or repeated keys,
    // another order, white space and other number or escape forms: a space after a colon, a run
    // written 1.0, or a \n escape all fail. Legacy text skips this.
    if (!legacy && recordText(rec) != text)
        return failWith(QStringLiteral("记录不是规范格式（多余或重复的字段、字段顺序或写法不同）"));
    out = std::move(rec);
    return true;
}

QString recordHash(const QString &text)
{
    // Hashes the UTF-8 bytes of the exact text, so any change in spacing or escapes gives another
    // hash; stored hashes and the prev and after links all take this value.
    return hex(sha256(text.toUtf8()));
}

} // namespace audit
