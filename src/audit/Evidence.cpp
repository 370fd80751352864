/*
 * Collects a run's evidence from the database, writes it as a JSON export and reads such an export
 * back. loadRunEvidence fills a RunEvidence from the w_run row, the chain and the earlier chains
 * it leads to, the winner rows with their voids, and the kept files the descriptors name.
 * auditExportJson builds the text by hand so each record that is a JSON object goes in verbatim.
 * readAuditExport then uses jsonMembers and jsonElements, built on Scan, to take each record's
 * bytes back exactly, since a record's hash is taken over its text.
 */
#include "audit/Evidence.h"

#include "audit/ClassRule.h"
#include "audit/Digest.h"
#include "audit/History.h"
#include "audit/KeptFiles.h"
#include "store/Query.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cstring>
#include <set>

namespace audit
{

namespace
{

const QString kFormat = QStringLiteral("clwin-audit");
constexpr int kVersion = 2;

// A small scanner over JSON text that finds where each value ends, so a record's exact text can
// be taken from the file. The text was parsed by QJsonDocument first: only valid JSON gets here.
class Scan
{
public:
    explicit Scan(const QByteArray &t) : m_t(t) {}
    void space()
    {
        // Only the four JSON whitespace characters are skipped.
        while (m_p < m_t.size() && (m_t[m_p] == ' ' || m_t[m_p] == '\t' || m_t[m_p] == '\n' || m_t[m_p] == '\r'))
            ++m_p;
    }
    bool at(char c)
    {
        space();
        return m_p < m_t.size() && m_t[m_p] == c;
    }
    bool eat(char c)
    {
        if (!at(c))
            return false;
        ++m_p;
        return true;
    }
    // Skips one value; its source text in [from, m_p).
    bool value()
    {
        space();
        if (m_p >= m_t.size())
            return false;
        const char c = m_t[m_p];
        if (c == '"')
            return string();
        if (c == '{' || c == '[') {
            const char close = c == '{' ? '}' : ']';
            ++m_p;
            // An empty object or array ends at once; otherwise members or elements are taken until
            // no comma follows.
            if (eat(close))
                return true;
            do {
                if (c == '{') {
                    if (!string() || !eat(':'))
                        return false;
                }
                if (!value())
                    return false;
            } while (eat(','));
            return eat(close);
        }
        // Numbers, true, false and null run to the next delimiter or whitespace without being
        // checked; the earlier QJsonDocument parse covers them.
        while (m_p < m_t.size() && !strchr(",]} \t\r\n", m_t[m_p]))
            ++m_p;
        return true;
    }
    bool string()
    {
        space();
        if (m_p >= m_t.size() || m_t[m_p] != '"')
            return false;
        for (++m_p; m_p < m_t.size(); ++m_p) {
            // A backslash skips the byte after it, so an escaped quote does not end the string;
            // other escapes pass as plain bytes.
            if (m_t[m_p] == '\\')
                ++m_p;
            else if (m_t[m_p] == '"') {
                ++m_p;
                return true;
            }
        }
        return false;
    }
    qsizetype pos() const { return m_p; }
    const QByteArray &text() const { return m_t; }

private:
    // Held by reference: the array scanned must outlive the Scan.
    const QByteArray &m_t;
    qsizetype m_p = 0;
};

} // namespace

bool jsonMembers(const QByteArray &json, std::vector<std::pair<QString, QByteArray>> &out)
{
    out.clear();
    QJsonParseError pe;
    // The whole text must parse as a JSON object before Scan runs.
    if (!QJsonDocument::fromJson(json, &pe).isObject())
        return false;
    Scan s(json);
    if (!s.eat('{'))
        return false;
    std::set<QString> seen;
    if (s.eat('}'))
        return true;
    do {
        s.space();
        const qsizetype k0 = s.pos();
        if (!s.string() || !s.eat(':'))
            return false;
        // The key's quoted text, without the colon just eaten, is parsed inside brackets so its
        // escapes are undone; whitespace before the colon stays inside, which JSON allows.
        // Example: a key written as "a\"b" becomes a"b.
        const QString key = QJsonDocument::fromJson("[" + json.mid(k0, s.pos() - k0 - 1) + "]").array().at(0).toString();
        s.space();
        const qsizetype v0 = s.pos();
        if (!s.value())
            return false;
        // A key repeated anywhere in the object makes the call fail; out then holds the members
        // read before it.
        if (!seen.insert(key).second)
            return false;
        // The value's text starts after leading whitespace and ends with the value itself, with no
        // trailing whitespace.
        out.emplace_back(key, json.mid(v0, s.pos() - v0));
    } while (s.eat(','));
    return s.eat('}');
}

bool jsonElements(const QByteArray &json, std::vector<QByteArray> &out)
{
    // No JSON check here: callers pass slices of text already validated as a whole.
    out.clear();
    Scan s(json);
    if (!s.eat('['))
        return false;
    if (s.eat(']'))
        return true;
    do {
        s.space();
        const qsizetype v0 = s.pos();
        if (!s.value())
            return false;
        out.push_back(json.mid(v0, s.pos() - v0));
    } while (s.eat(','));
    return s.eat(']');
}

bool loadRunEvidence(store::Query &qry, int runId, RunEvidence &out, QString *error)
{
    // Reset first, so every field not read below keeps its default.
    out = RunEvidence();
    out.runId = runId;
    qry.setSql("select bingoid,btime,curclass,curbingonum,seed,commitment,listdigest from w_run where id=" +
               QString::number(runId));
    if (!qry.open()) {
        if (error)
            *error = qry.lastError();
        return false;
    }
    // A missing w_run row is not yet a failure: the chain alone can still make the evidence.
    if (!qry.eof()) {
        out.rowPresent = true;
        out.activity = qry.fieldInt("bingoid");
        out.started = qry.fieldText("btime");
        out.ended = qry.fieldInt("curclass") == -1;
        out.seed = fromHex256(qry.fieldText("seed"));
        out.commitment = qry.fieldText("commitment");
        out.listDigestStored = qry.fieldText("listdigest");
    }
    qry.close();
    if (!readChain(qry, runId, out.records, error) || !loadEarlier(qry, runId, out.records, out.earlier, error))
        return false;
    // Only a run with neither its row nor any record fails here.
    if (!out.rowPresent && out.records.empty()) {
        if (error)
            *error = QStringLiteral("没有编号为 %1 的抽奖记录").arg(runId);
        return false;
    }
    // A database from before moved runs has no auditid column: its rows go by their ids.
    const QString rowsOf = " from w_rundetail where runid=" + QString::number(runId) + " order by id asc";
    qry.setSql("select id,auditid,classid,classname,bingoperson,personline" + rowsOf);
    if (!qry.open()) {
        qry.setSql("select id,classid,classname,bingoperson,personline" + rowsOf);
        if (!qry.open()) {
            if (error)
                *error = qry.lastError();
            return false;
        }
    }
    std::vector<qint64> rowIds;
    for (; !qry.eof(); qry.next()) {
        rowIds.push_back(qry.fieldText("id").toLongLong());
        // hasField tells which of the two selects ran; without auditid, winnerLabel gets an empty
        // text and the row id stands.
        out.rows.push_back({winnerLabel(rowIds.back(), qry.hasField("auditid") ? qry.fieldText("auditid") : QString()),
                            qry.fieldInt("classid"), qry.fieldText("classname"), qry.fieldText("bingoperson"),
                            qry.fieldText("personline")});
    }
    qry.close();
    // The voids as the program reads them (by row id); a database from before voiding has no such table.
    qry.setSql("select detailid from w_void where runid=" + QString::number(runId));
    if (qry.open()) {
        std::set<qint64> voided;
        for (; !qry.eof(); qry.next())
            voided.insert(qry.fieldText("detailid").toLongLong());
        // rowIds runs parallel to out.rows, so each row is matched by its row id while it is shown
        // by its label; when the w_void select fails, voided stays as the rows were built.
        for (size_t k = 0; k < out.rows.size(); ++k)
            out.rows[k].voided = voided.count(rowIds[k]) > 0;
    }
    qry.close();
    out.haveRows = true;
    // The files the rules read, as kept with the run. They are filed under the digest of what is
    // there now: bytes changed since no longer pass for the file the descriptor names.
    std::set<QString> named;
    // Every descriptor counts, later ones included, and a digest named twice is fetched once.
    for (const ParsedRecord &p : parseChain(out.records)) {
        if (!p.ok || p.rec.kind != Kind::Descriptor)
            continue;
        for (const ClassEntry &c : p.rec.classes) {
            if (!c.file.isEmpty())
                named.insert(c.file);
        }
    }
    for (const QString &digest : named) {
        QByteArray bytes;
        // A file that is not kept is left out, and admittedBy reports it as not at hand.
        if (keptFile(qry, digest, bytes))
            out.ruleFiles[fileDigest(bytes)] = bytes;
    }
    return true;
}

QByteArray auditExportJson(const RunEvidence &ev, const QString &listFile, const QString &presetFile,
                           const QStringList &ruleFiles)
{
    // The head is worked out from the records themselves, not from w_run.
    const ChainHead head = headOf(ev.records);
    QString out = QStringLiteral("{\n");
    out += QStringLiteral("  \"format\": \"%1\",\n  \"version\": %2,\n").arg(kFormat).arg(kVersion);
    out += QStringLiteral("  \"run\": %1,\n  \"activity\": %2,\n").arg(ev.runId).arg(ev.activity);
    out += QStringLiteral("  \"started\": ") + jsonString(ev.started) + QStringLiteral(",\n");
    // An anchored chain's commitment is its first descriptor's hash; an older run's comes from its
    // w_run column.
    out += QStringLiteral("  \"commitment\": ") + jsonString(head.anchored ? head.commitment : ev.commitment) +
           QStringLiteral(",\n");
    // Empty when there are no records, since the head's hash is then only the genesis value.
    out += QStringLiteral("  \"head\": ") + jsonString(head.nextSeq > 0 ? head.hash : QString()) +
           QStringLiteral(",\n");
    if (!ruleFiles.isEmpty()) {
        QStringList names;
        for (const QString &f : ruleFiles)
            names << jsonString(f);
        out += QStringLiteral("  \"ruleFiles\": [") + names.join(QStringLiteral(", ")) + QStringLiteral("],\n");
    }
    out += QStringLiteral("  \"listFile\": ") + jsonString(listFile) + QStringLiteral(",\n");
    out += QStringLiteral("  \"presetFile\": ") + jsonString(presetFile) + QStringLiteral(",\n");
    // An older run keeps its seed beside the chain once it has ended.
    if (!head.anchored && ev.ended && !ev.seed.isEmpty())
        out += QStringLiteral("  \"seed\": \"%1\",\n").arg(hex(ev.seed));
    // A record that is no JSON object is kept as a string, so the check can name it.
    const auto recordsText = [](const std::vector<StoredRecord> &records, const QString &indent) {
        QString text = QStringLiteral("[");
        for (size_t i = 0; i < records.size(); ++i) {
            const QString &t = records[i].text;
            // Each record is parsed only to choose between writing it verbatim and quoting it with
            // jsonString.
            const bool object = QJsonDocument::fromJson(t.toUtf8()).isObject();
            text += (i ? QStringLiteral(",\n") : QStringLiteral("\n")) + indent + QStringLiteral("  ") +
                    (object ? t : jsonString(t));
        }
        // An empty list is written as []; otherwise the closing bracket goes on its own line at
        // the given indent.
        return text + (records.empty() ? QStringLiteral("]") : QStringLiteral("\n") + indent + QStringLiteral("]"));
    };
    // The activity's earlier runs this one leads back to, newest first: the check follows the link.
    if (!ev.earlier.empty()) {
        out += QStringLiteral("  \"earlier\": [");
        for (size_t c = 0; c < ev.earlier.size(); ++c)
            out += (c ? QStringLiteral(",\n    ") : QStringLiteral("\n    ")) +
                   recordsText(ev.earlier[c], QStringLiteral("    "));
        out += QStringLiteral("\n  ],\n");
    }
    out += QStringLiteral("  \"records\": ") + recordsText(ev.records, QStringLiteral("  ")) + QStringLiteral("\n}\n");
    return out.toUtf8();
}

bool readAuditExport(const QByteArray &json, RunEvidence &out, QString *error)
{
    out = RunEvidence();
    const auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    std::vector<std::pair<QString, QByteArray>> members;
    // jsonMembers both checks that the file is one JSON object and refuses duplicate keys, before
    // any value is read.
    if (!jsonMembers(json, members))
        return fail(QStringLiteral("不是澄朗抽奖软件的审计记录文件（不是有效的 JSON 对象，或有重复的键）"));
    const QJsonObject o = QJsonDocument::fromJson(json).object();
    if (o.value("format").toString() != kFormat)
        return fail(QStringLiteral("不是澄朗抽奖软件的审计记录文件"));
    const int version = o.value("version").toInt();
    // Version 1 and 2 files are both read; version 1 accepts records only as strings and states
    // ended itself.
    if (version != 1 && version != kVersion)
        return fail(QStringLiteral("审计记录文件的版本无法识别"));
    out.runId = o.value("run").toInt(-1);
    out.activity = o.value("activity").toInt();
    out.started = o.value("started").toString();
    out.commitment = o.value("commitment").toString();
    if (o.contains("seed")) {
        out.seed = fromHex256(o.value("seed").toString());
        if (out.seed.isEmpty()) // present but malformed: keep it so the check fails on it
            out.seed = o.value("seed").toString().toUtf8();
    }
    if (version == 1)
        out.ended = o.value("ended").toBool();
    QByteArray records;
    // The raw bytes of the records member, for jsonElements to split; the parsed object only
    // confirms below that it is an array.
    for (const auto &[k, v] : members) {
        if (k == QLatin1String("records"))
            records = v;
    }
    std::vector<QByteArray> items;
    if (!o.value("records").isArray() || !jsonElements(records, items))
        return fail(QStringLiteral("审计记录文件缺少记录列表"));
    const auto readRecords = [&](const std::vector<QByteArray> &elements, std::vector<StoredRecord> &into) {
        int seq = 0;
        for (const QByteArray &item : elements) {
            QString text;
            // Example: a version 1 file with an object record fails with that record's position,
            // as does a number or array in any version.
            if (item.startsWith('{') && version == kVersion) {
                text = QString::fromUtf8(item);
            } else if (item.startsWith('"')) {
                // A quoted record is decoded through a one-element array, undoing its escapes.
                text = QJsonDocument::fromJson("[" + item + "]").array().at(0).toString();
            } else {
                return fail(QStringLiteral("审计记录文件的第%1条记录既不是对象也不是文本").arg(seq + 1));
            }
            // seq is the position in the list, from 0; the stored hash is left empty, since the
            // export carries none.
            into.push_back({seq++, text, QString()});
        }
        return true;
    };
    if (!readRecords(items, out.records))
        return false;
    // Duplicate keys were refused, so at most one earlier member is found.
    for (const auto &[k, v] : members) {
        if (k != QLatin1String("earlier"))
            continue;
        std::vector<QByteArray> runs;
        if (!o.value("earlier").isArray() || !jsonElements(v, runs))
            return fail(QStringLiteral("审计记录文件中之前的抽奖（earlier）不是列表"));
        for (const QByteArray &run : runs) {
            std::vector<QByteArray> recs;
            out.earlier.emplace_back();
            // Each earlier run must itself be an array of records, read like the main list with
            // its own seq from 0.
            if (!run.startsWith('[') || !jsonElements(run, recs) || !readRecords(recs, out.earlier.back()))
                return fail(QStringLiteral("审计记录文件中之前的抽奖（earlier）不是记录的列表"));
        }
    }
    if (version == kVersion)
        out.ended = headOf(out.records).ended;
    return true;
}

} // namespace audit
