/*
 * Turns an entrant list into numbered fields and matches what a guest types to one entrant.
 * LineFields splits each line on blanks, and SheetFields reads cells kept from a spreadsheet. For
 * every entrant, GuestIndex copies the shown name, the whole line and a key built from the chosen
 * fields, then maps each key to its entrant, with -1 for a key two entrants share. find normalises
 * the typed values the same way before the lookup, and IdentifyBy is stored as compact JSON.
 */
#include "checkin/Guests.h"

#include "entrants/AnsiLines.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace checkin
{

namespace
{

QStringList wordsOf(const QString &line)
{
    // \x{3000} is the ideographic space, and skipping empty parts keeps leading blanks from making
    // an empty first word.
    static const QRegularExpression blanks(QStringLiteral("[\\s\\x{3000}]+"));
    return line.split(blanks, Qt::SkipEmptyParts);
}

} // namespace

qsizetype LineFields::size() const
{
    return m_list.size();
}

QString LineFields::field(qsizetype entrant, int field) const
{
    const QString line = m_list.text(entrant);
    if (field <= 0)
        return line.trimmed();
    // A line with fewer words than field gives an empty string.
    return wordsOf(line).value(field - 1);
}

QStringList LineFields::fieldNames() const
{
    // Only the first 200 lines are counted, so a longer line further down adds no column names.
    qsizetype most = 0;
    for (qsizetype i = 0; i < m_list.size() && i < 200; ++i)
        most = std::max(most, wordsOf(m_list.text(i)).size());
    QStringList names;
    for (qsizetype i = 1; i <= most; ++i)
        names << QStringLiteral("第%1列").arg(i);
    return names;
}

qsizetype SheetFields::size() const
{
    return m_list.size();
}

QString SheetFields::field(qsizetype entrant, int field) const
{
    if (field <= 0)
        return m_list.text(entrant).trimmed();
    // Expects one row of cells for each entrant; a row shorter than field gives an empty value.
    return m_cells[size_t(entrant)].value(field - 1).trimmed();
}

QString IdentifyBy::toText() const
{
    QJsonArray ks;
    for (const Key &k : keys)
        ks.append(QJsonObject{{"field", k.field}, {"last", k.lastChars}, {"label", k.label}});
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"keys", ks}, {"name", nameField}, {"detail", detailField}})
                                 .toJson(QJsonDocument::Compact));
}

IdentifyBy IdentifyBy::fromText(const QString &text)
{
    IdentifyBy how;
    const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
    for (const QJsonValue &v : o.value("keys").toArray()) {
        const QJsonObject k = v.toObject();
        // Missing values fall back to field 1, last 0, name 0 and detail -1, and a negative last
        // becomes 0. Text that is not a JSON object gives no keys, so valid() is false.
        how.keys.append(
            Key{k.value("field").toInt(1), std::max(0, k.value("last").toInt(0)), k.value("label").toString()});
    }
    how.nameField = o.value("name").toInt(0);
    how.detailField = o.value("detail").toInt(-1);
    return how;
}

QString normalised(const QString &s)
{
    // For example, "ＡＢ １２" becomes "ab12": compatibility normalisation makes the full-width forms
    // plain, case folding lowers the letters, and the spaces are removed.
    QString n = s.normalized(QString::NormalizationForm_KC).toCaseFolded();
    n.removeIf([](QChar c) { return c.isSpace(); });
    return n;
}

GuestIndex::GuestIndex(const FieldSource &fields, const IdentifyBy &how) : m_how(how)
{
    const qsizetype n = fields.size();
    m_shown.reserve(n);
    m_lines.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const QString name = fields.field(i, how.nameField);
        const QString detail = how.detailField >= 0 ? fields.field(i, how.detailField) : QString();
        m_shown.append(detail.isEmpty() ? name : name + QStringLiteral("（") + detail + QStringLiteral("）"));
        m_lines.append(fields.field(i, 0));
        QStringList values;
        for (const Key &k : how.keys)
            values << fields.field(i, k.field);
        const QString key = keyOf(values);
        if (key.isEmpty())
            continue;
        // A key found a second time is set to -1 and stays -1 however often it recurs.
        auto it = m_byKey.find(key);
        if (it == m_byKey.end())
            m_byKey.insert(key, i);
        else
            it.value() = -1;
    }
    // A second pass is needed because a shared key is known only once every entrant has been seen.
    for (qsizetype i = 0; i < n; ++i) {
        QStringList values;
        for (const Key &k : how.keys)
            values << fields.field(i, k.field);
        const QString key = keyOf(values);
        if (key.isEmpty() || m_byKey.value(key, -1) < 0)
            ++m_unreachable;
    }
}

QString GuestIndex::keyOf(const QStringList &values) const
{
    if (values.size() != m_how.keys.size() || m_how.keys.isEmpty())
        return {};
    QStringList parts;
    for (qsizetype k = 0; k < values.size(); ++k) {
        QString v = normalised(values[k]);
        const int last = m_how.keys[k].lastChars;
        // A field shorter than lastChars gives an empty key, so that entrant can only be checked
        // in by staff. For example, "13800001234" with lastChars 4 keys as "1234".
        if (last > 0) {
            if (v.size() < last)
                return {};
            v = v.right(last);
        }
        if (v.isEmpty())
            return {};
        parts << v;
    }
    // The 0x1f separator keeps ("ab", "c") and ("a", "bc") from becoming the same key.
    return parts.join(QChar(0x1f));
}

GuestIndex::Match GuestIndex::find(const QStringList &typed) const
{
    if (typed.size() != m_how.keys.size())
        return {};
    // What the guest types is compared whole: "后四位" means he types four characters.
    QStringList values;
    for (qsizetype k = 0; k < typed.size(); ++k) {
        const QString v = normalised(typed[k]);
        const int last = m_how.keys[k].lastChars;
        // Unlike the index, a typed value with more characters than lastChars is refused rather
        // than cut: "01234" typed for a four-character key finds nobody.
        if (v.isEmpty() || (last > 0 && v.size() != last))
            return {};
        values << v;
    }
    const QString key = values.join(QChar(0x1f));
    const auto it = m_byKey.constFind(key);
    if (it == m_byKey.cend())
        return {};
    if (it.value() < 0)
        return {Found::Several, -1};
    return {Found::One, it.value()};
}

} // namespace checkin
