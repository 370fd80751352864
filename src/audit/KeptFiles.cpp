/*
 * Stores and fetches files in w_auditfile by digest, hex-encoding bytes into a text column;
 * keepFile frames lines into bytes and hands them to keepBytes.
 */
#include "audit/KeptFiles.h"

#include "store/Query.h"

namespace audit
{

bool keepFile(store::Query &qry, const QString &digest, const std::vector<QByteArray> &lines, QString *error)
{
    QByteArray bytes;
    // Every line, the last too, gets one LF; no lines give empty bytes.
    for (const QByteArray &l : lines)
        bytes += l + '\n';
    return keepBytes(qry, digest, bytes, error);
}

bool keepBytes(store::Query &qry, const QString &digest, const QByteArray &bytes, QString *error)
{
    qry.close();
    // Hex: the store binds text, and a preset file's bytes are GB18030.
    qry.setSql(QStringLiteral("insert into w_auditfile(digest,body) select :d,:b where not exists "
                              "(select 1 from w_auditfile where digest=:d)"));
    // A digest already kept is left as it is and the insert succeeds without writing.
    qry.setParam("d", digest);
    qry.setParam("b", QString::fromLatin1(bytes.toHex()));
    const bool ok = qry.execSql();
    if (!ok && error)
        *error = qry.lastError();
    qry.close();
    return ok;
}

bool keptFile(store::Query &qry, const QString &digest, QByteArray &bytes)
{
    qry.close();
    qry.setSql(QStringLiteral("select body from w_auditfile where digest=:d"));
    qry.setParam("d", digest);
    // False also when the query fails; bytes is then untouched.
    const bool found = qry.open() && !qry.eof();
    if (found)
        bytes = QByteArray::fromHex(qry.fieldText("body").toLatin1());
    qry.close();
    return found;
}

} // namespace audit
