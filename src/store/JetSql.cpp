/*
 * Rewrites one Jet statement as SQLite text by trying three shapes in order. An ALTER TABLE ...
 * ADD with a column list becomes one ALTER per column, and a CREATE TABLE keeps its shape with
 * each column type mapped by columnDefinition. Anything else only has a leading TOP N moved to a
 * trailing LIMIT.
 */
#include "store/JetSql.h"

#include <QRegularExpression>

namespace store {
namespace {

// Jet column type -> SQLite column definition for column `name`.
QString columnDefinition(const QString &name, const QString &type)
{
    // Matching is on the trimmed, lower-cased type, but an unknown type keeps its original text,
    // so "x Double" becomes "x Double".
    const QString t = type.trimmed().toLower();
    // INTEGER affinity alone turns "12" into 12 yet stores "ab" as text; the CHECK makes such a
    // value fail the write instead.
    if (t == "long" || t == "integer" || t == "int" || t == "short" || t == "byte")
        return QString("%1 INTEGER CHECK (typeof(%1) IN ('integer','null'))").arg(name);
    if (t == "counter" || t == "autoincrement")
        return QString("%1 INTEGER PRIMARY KEY AUTOINCREMENT").arg(name);
    // A prefix match, so "text(50)" and "varchar(20)" both become plain TEXT and lose their
    // length.
    if (t.startsWith("text") || t.startsWith("varchar") || t.startsWith("char") || t == "memo")
        return QString("%1 TEXT").arg(name);
    return QString("%1 %2").arg(name, type.trimmed());
}

QStringList translateAlterAdd(const QRegularExpressionMatch &m)
{
    const QString table = m.captured(1);
    QStringList out;
    const QStringList cols = m.captured(2).split(',', Qt::SkipEmptyParts);
    for (const QString &c : cols) {
        const QString col = c.trimmed();
        // The first whitespace splits name from type; a column given without a type is added as
        // written.
        const int sp = col.indexOf(QRegularExpression("\\s"));
        if (sp < 0) {
            out << QString("ALTER TABLE %1 ADD COLUMN %2").arg(table, col);
            continue;
        }
        out << QString("ALTER TABLE %1 ADD COLUMN %2").arg(table, columnDefinition(col.left(sp), col.mid(sp + 1)));
    }
    return out;
}

QString translateCreate(const QRegularExpressionMatch &m)
{
    QStringList defs;
    for (const QString &c : m.captured(2).split(',', Qt::SkipEmptyParts)) {
        const QString col = c.trimmed();
        const int sp = col.indexOf(QRegularExpression("\\s"));
        defs << (sp < 0 ? col : columnDefinition(col.left(sp), col.mid(sp + 1)));
    }
    return QString("CREATE TABLE %1 (%2)").arg(m.captured(1), defs.join(", "));
}

QString translateTop(const QString &sql)
{
    // Example: "select distinct top 5 a from t order by a;" becomes "select distinct a from t
    // order by a limit 5". The trailing ';' and spaces are chopped so the LIMIT ends the
    // statement.
    static const QRegularExpression top("^(\\s*select\\s+)(distinct\\s+)?top\\s+(\\d+)\\s+",
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = top.match(sql);
    if (!m.hasMatch())
        return sql;
    QString rest = sql.mid(m.capturedEnd());
    while (rest.endsWith(';') || (!rest.isEmpty() && rest.back().isSpace()))
        rest.chop(1);
    return m.captured(1) + m.captured(2) + rest + " limit " + m.captured(3);
}

} // namespace

QStringList translateJet(const QString &jet)
{
    // The lazy column list followed by \s*;?\s*$ keeps a closing semicolon out of the last
    // column's type.
    static const QRegularExpression alter("^\\s*alter\\s+table\\s+(\\w+)\\s+add\\s+(?:column\\s+)?(.+?)\\s*;?\\s*$",
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch am = alter.match(jet);
    if (am.hasMatch())
        return translateAlterAdd(am);
    // The greedy (.+) runs to the last ')', so parentheses inside a type such as text(50) stay in
    // the column list.
    static const QRegularExpression create("^\\s*create\\s+table\\s+(\\w+)\\s*\\((.+)\\)\\s*;?\\s*$",
                                           QRegularExpression::CaseInsensitiveOption |
                                               QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch cm = create.match(jet);
    if (cm.hasMatch())
        return {translateCreate(cm)};
    return {translateTop(jet)};
}

} // namespace store
