#include "audit/Chain.h"

#include "audit/Digest.h"
#include "store/Query.h"
#include "store/Runner.h"

namespace audit
{

namespace
{

QString num(qint64 n)
{
    return QString::number(n);
}

bool failed(store::Query &qry, QString *error)
{
    if (error)
        *error = qry.lastError();
    return false;
}

} // namespace

bool saveRunSecret(store::Query &qry, int runId, const QByteArray &seed, QString *error)
{
    qry.setSql(QStringLiteral("update w_run set seed=:seed,commitment=:commitment where id=:id"));
    qry.setParam("seed", hex(seed));
    qry.setParam("commitment", commitmentOf(seed));
    qry.setParam("id", runId);
    return qry.execSql() || failed(qry, error);
}

bool readRunSecret(store::Query &qry, int runId, QByteArray &seed, QString &commitment, QString *error)
{
    qry.setSql("select seed,commitment from w_run where id=" + num(runId));
    if (!qry.open())
        return failed(qry, error);
    seed = fromHex256(qry.fieldText("seed"));
    commitment = qry.fieldText("commitment");
    qry.close();
    return true;
}

bool readChain(store::Query &qry, int runId, std::vector<StoredRecord> &out, QString *error)
{
    out.clear();
    qry.setSql("select seq,body,hash from w_audit where runid=" + num(runId) + " order by seq asc,id asc");
    if (!qry.open())
        return failed(qry, error);
    out.reserve(size_t(qry.recordCount()));
    for (; !qry.eof(); qry.next())
        out.push_back({qry.fieldInt("seq"), qry.fieldText("body"), qry.fieldText("hash")});
    qry.close();
    return true;
}

namespace
{

void advance(ChainHead &head, int seq, const QString &text, const Record *r)
{
    head.nextSeq = seq + 1;
    head.hash = recordHash(text);
    if (!r)
        return;
    switch (r->kind) {
    case Kind::Start:
        head.started = true;
        head.listDigest = r->listDigest;
        head.listCount = r->listCount;
        break;
    case Kind::List:
        head.listDigest = r->listDigest;
        head.listCount = r->listCount;
        break;
    case Kind::Stop:
        head.stops = r->stop;
        break;
    case Kind::End:
        head.ended = true;
        break;
    case Kind::Void:
        break;
    }
}

} // namespace

ChainHead headOf(const std::vector<StoredRecord> &records)
{
    ChainHead head;
    for (const StoredRecord &s : records) {
        Record r;
        const bool ok = parseRecord(s.text, r, nullptr);
        advance(head, s.seq, s.text, ok ? &r : nullptr);
    }
    return head;
}

bool readHead(store::Query &qry, int runId, ChainHead &head, QString *error)
{
    std::vector<StoredRecord> records;
    if (!readChain(qry, runId, records, error))
        return false;
    head = headOf(records);
    return true;
}

bool appendRecord(store::Query &qry, int runId, ChainHead &head, Record &rec, QString *error)
{
    rec.run = runId;
    rec.prev = head.hash;
    if (rec.time.isEmpty())
        rec.time = store::timestampText();
    const QString text = recordText(rec);
    const QString hash = recordHash(text);
    qry.setSql(QStringLiteral("insert into w_audit(runid,seq,kind,body,hash) values(:runid,:seq,:kind,:body,:hash)"));
    qry.setParam("runid", runId);
    qry.setParam("seq", head.nextSeq);
    qry.setParam("kind", kindName(rec.kind));
    qry.setParam("body", text);
    qry.setParam("hash", hash);
    if (!qry.execSql())
        return failed(qry, error);
    advance(head, head.nextSeq, text, &rec);
    return true;
}

bool appendVoid(store::Query &qry, int runId, qint64 detailId, QString *error)
{
    qry.setSql("select personline,bingoperson from w_rundetail where runid=" + num(runId) +
               " and id=" + num(detailId));
    if (!qry.open())
        return failed(qry, error);
    if (qry.eof()) {
        if (error)
            *error = QStringLiteral("no such winner in this run");
        return false;
    }
    Record rec;
    rec.kind = Kind::Void;
    rec.detail = detailId;
    rec.line = qry.fieldText("personline").trimmed().toLongLong();
    rec.text = qry.fieldText("bingoperson");
    qry.close();
    ChainHead head;
    if (!readHead(qry, runId, head, error))
        return false;
    return appendRecord(qry, runId, head, rec, error);
}

} // namespace audit
