/*
 * Reads and writes a run's audit chain and secret through a store::Query. readChain loads the
 * stored records in order, parseChain picks the form each record is parsed in, and headOf folds
 * the results through advance into a ChainHead. appendRecord links a new record to that head's
 * hash, inserts its row and advances the same head, so several records can be appended without
 * reading again. appendDeleted and appendVoid read the head first.
 */
#include "audit/Chain.h"

#include "audit/Digest.h"
#include "store/Query.h"
#include "store/Runner.h"

#include <algorithm>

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

bool saveRunSecret(store::Query &qry, int runId, const QByteArray &seed, const QString &commitment, QString *error)
{
    qry.setSql(QStringLiteral("update w_run set seed=:seed,commitment=:commitment where id=:id"));
    // Stored as lowercase hex; readRunSecret turns it back with fromHex256, which gives empty for
    // anything but 64 hex digits.
    qry.setParam("seed", hex(seed));
    qry.setParam("commitment", commitment);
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

std::vector<ParsedRecord> parseChain(const std::vector<StoredRecord> &records)
{
    std::vector<ParsedRecord> out(records.size());
    bool legacy = false;
    for (size_t i = 0; i < records.size(); ++i) {
        ParsedRecord &p = out[i];
        // The form is settled by the first record alone: the older form when that record parses
        // that way as a Start. Example: start, stop, descriptor, stop are read older, older,
        // older, then strict, because the descriptor ends the older form.
        if (i == 0) {
            Record probe;
            legacy = parseRecord(records[i].text, probe, nullptr, true) && probe.kind == Kind::Start;
        }
        p.ok = parseRecord(records[i].text, p.rec, &p.error, legacy);
        // An older run continued or deleted after the upgrade goes on in the anchored form.
        if (!p.ok && legacy && parseRecord(records[i].text, p.rec, nullptr, false)) {
            p.ok = true;
            p.error.clear();
        }
        if (p.ok && p.rec.kind == Kind::Descriptor)
            legacy = false;
    }
    return out;
}

namespace
{

void advance(ChainHead &head, int seq, const QString &text, const Record *r)
{
    // A record counts as first at seq 0 or while the head has seen none, so run and commitment
    // come from the chain's first record.
    const bool first = seq == 0 || head.nextSeq == 0;
    // Follows the stored seq, not a count: records with seq 0, 1, 2 leave nextSeq 3.
    head.nextSeq = seq + 1;
    // Moves on even for a record that did not parse (r null), so the next record still links to
    // the text as stored.
    head.hash = recordHash(text);
    if (!r)
        return;
    if (first)
        head.run = r->run;
    switch (r->kind) {
    case Kind::Descriptor:
        if (first) {
            head.anchored = true;
            head.commitment = head.hash;
            head.after = r->after;
            head.hasAfter = r->hasAfter;
        }
        head.started = true;
        head.listDigest = r->listDigest;
        head.listCount = r->listCount;
        // A later descriptor after the value was sealed is a choice; once set, choice stays until
        // a Public or Stop clears it.
        head.choice = head.choice || (!first && head.sealed);
        break;
    case Kind::Start:
        head.started = true;
        head.listDigest = r->listDigest;
        head.listCount = r->listCount;
        break;
    case Kind::List:
        head.listDigest = r->listDigest;
        head.listCount = r->listCount;
        break;
    case Kind::Public:
        head.sealed = true;
        head.choice = false;
        break;
    case Kind::Stop:
    case Kind::Aborted:
        // Example: an aborted stop 3 gives stops 3 and retry 3; the Stop 3 that follows keeps
        // stops 3 and sets retry to 0.
        head.stops = std::max(head.stops, r->stop);
        // A stop that could not be recorded is drawn again under its own number.
        head.retry = r->kind == Kind::Aborted ? r->stop : 0;
        if (r->kind == Kind::Stop)
            head.choice = false; // drawn without a new value: the check names this stop
        break;
    case Kind::End:
        head.ended = true;
        break;
    case Kind::Deleted:
        head.deleted = true;
        break;
    case Kind::Void:
        head.choice = head.choice || head.sealed;
        break;
    case Kind::Broken:
        break;
    }
}

} // namespace

ChainHead headOf(const std::vector<StoredRecord> &records)
{
    ChainHead head;
    const std::vector<ParsedRecord> parsed = parseChain(records);
    for (size_t i = 0; i < records.size(); ++i)
        advance(head, records[i].seq, records[i].text, parsed[i].ok ? &parsed[i].rec : nullptr);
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
    // A moved run's records keep the number from its first record; only an empty chain, or one
    // whose first record gave no run, takes runId.
    rec.run = head.nextSeq > 0 && head.run >= 0 ? head.run : runId;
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
    // On failure head is left as it was, but rec already carries the new run, prev and time.
    if (!qry.execSql())
        return failed(qry, error);
    advance(head, head.nextSeq, text, &rec);
    return true;
}

bool appendDeleted(store::Query &qry, int runId, const QString &reason, QString *error)
{
    ChainHead head;
    if (!readHead(qry, runId, head, error))
        return false;
    // Returns true and writes nothing when the chain has no start or is already deleted, so a
    // second call adds no second record.
    if (!head.started || head.deleted)
        return true;
    QByteArray seed;
    QString commitment;
    if (!readRunSecret(qry, runId, seed, commitment, error))
        return false;
    // Digits the hall called out and the operator typed, not sealed yet: the chain keeps them, so a
    // run thrown away after its value was typed says so, and the activity's later runs fail.
    qry.setSql("select typed,typed is not null as pinned from w_run where id=" + num(runId));
    // typed is not null tells a typed empty value from none; when this select fails or finds no
    // row, the deletion goes on without a value record.
    if (qry.open() && !qry.eof() && qry.fieldInt("pinned") == 1) {
        const QString typed = qry.fieldText("typed");
        qry.close();
        // Example: a sealed chain with no choice pending gets nothing, as its value is already
        // there; an unsealed anchored chain gets the typed digits, even none.
        if (head.anchored && isPublicValue(typed) && (!head.sealed || (head.choice && !typed.isEmpty()))) {
            Record value;
            value.kind = Kind::Public;
            value.value = typed;
            if (!appendRecord(qry, runId, head, value, error))
                return false;
        }
    }
    qry.close();
    Record rec;
    rec.kind = Kind::Deleted;
    rec.seed = hex(seed);
    rec.reason = reason;
    return appendRecord(qry, runId, head, rec, error);
}

bool appendVoid(store::Query &qry, int runId, qint64 detailId, QString *error)
{
    qry.setSql("select personline,bingoperson,auditid from w_rundetail where runid=" + num(runId) +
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
    rec.detail = winnerLabel(detailId, qry.fieldText("auditid"));
    rec.line = qry.fieldText("personline").trimmed().toLongLong();
    rec.text = qry.fieldText("bingoperson");
    qry.close();
    ChainHead head;
    if (!readHead(qry, runId, head, error))
        return false;
    return appendRecord(qry, runId, head, rec, error);
}

qint64 winnerLabel(qint64 rowId, const QString &auditId)
{
    bool ok = false;
    // Example: auditId " 42 " gives 42; an empty or non-numeric auditId gives rowId.
    const qint64 label = auditId.trimmed().toLongLong(&ok);
    return ok ? label : rowId;
}

} // namespace audit
