#include "audit/Evidence.h"

#include "audit/Digest.h"
#include "store/Query.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <set>

namespace audit
{

namespace
{

const QString kFormat = QStringLiteral("clwin-audit");
constexpr int kVersion = 1;

} // namespace

bool loadRunEvidence(store::Query &qry, int runId, RunEvidence &out, QString *error)
{
    out = RunEvidence();
    out.runId = runId;
    qry.setSql("select bingoid,btime,curclass,curbingonum,seed,commitment from w_run where id=" +
               QString::number(runId));
    if (!qry.open()) {
        if (error)
            *error = qry.lastError();
        return false;
    }
    if (qry.eof()) {
        if (error)
            *error = QStringLiteral("没有编号为 %1 的抽奖记录").arg(runId);
        return false;
    }
    out.activity = qry.fieldInt("bingoid");
    out.started = qry.fieldText("btime");
    out.ended = qry.fieldInt("curclass") == -1;
    out.seed = fromHex256(qry.fieldText("seed"));
    out.commitment = qry.fieldText("commitment");
    if (!readChain(qry, runId, out.records, error))
        return false;
    qry.setSql("select id,classid,classname,bingoperson,personline from w_rundetail where runid=" +
               QString::number(runId) + " order by id asc");
    if (!qry.open()) {
        if (error)
            *error = qry.lastError();
        return false;
    }
    for (; !qry.eof(); qry.next()) {
        out.rows.push_back({qry.fieldText("id").toLongLong(), qry.fieldInt("classid"), qry.fieldText("classname"),
                            qry.fieldText("bingoperson"), qry.fieldText("personline")});
    }
    qry.close();
    // The voids as the program reads them; a database from before voiding has no such table.
    qry.setSql("select detailid from w_void where runid=" + QString::number(runId));
    if (qry.open()) {
        std::set<qint64> voided;
        for (; !qry.eof(); qry.next())
            voided.insert(qry.fieldText("detailid").toLongLong());
        for (DetailRow &row : out.rows)
            row.voided = voided.count(row.id) > 0;
    }
    qry.close();
    out.haveRows = true;
    return true;
}

QByteArray auditExportJson(const RunEvidence &ev)
{
    const ChainHead head = headOf(ev.records);
    QJsonObject o;
    o["format"] = kFormat;
    o["version"] = kVersion;
    o["run"] = ev.runId;
    o["activity"] = ev.activity;
    o["started"] = ev.started;
    o["ended"] = ev.ended;
    o["commitment"] = ev.commitment;
    // Before the end the seed stays secret: with it the remaining stops could be simulated.
    if (ev.ended && !ev.seed.isEmpty())
        o["seed"] = hex(ev.seed);
    QJsonObject list;
    list["digest"] = head.listDigest;
    list["count"] = head.listCount;
    o["list"] = list;
    QJsonArray records;
    for (const StoredRecord &r : ev.records)
        records.append(r.text);
    o["records"] = records;
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

bool readAuditExport(const QByteArray &json, RunEvidence &out, QString *error)
{
    out = RunEvidence();
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    const QJsonObject o = doc.object();
    if (!doc.isObject() || o.value("format").toString() != kFormat) {
        if (error)
            *error = QStringLiteral("不是澄朗抽奖软件的审计记录文件");
        return false;
    }
    if (o.value("version").toInt() != kVersion) {
        if (error)
            *error = QStringLiteral("审计记录文件的版本无法识别");
        return false;
    }
    out.runId = o.value("run").toInt(-1);
    out.activity = o.value("activity").toInt();
    out.started = o.value("started").toString();
    out.ended = o.value("ended").toBool();
    out.commitment = o.value("commitment").toString();
    if (o.contains("seed")) {
        out.seed = fromHex256(o.value("seed").toString());
        if (out.seed.isEmpty()) // present but malformed: keep it so the check fails on it
            out.seed = o.value("seed").toString().toUtf8();
    }
    int seq = 0;
    for (const QJsonValue &v : o.value("records").toArray()) {
        const QString text = v.toString();
        out.records.push_back({seq++, text, recordHash(text)});
    }
    return true;
}

} // namespace audit
