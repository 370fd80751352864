#pragma once
// Who a guest is, from what he types on his phone: the fields of the entrant list the organiser
// chose (for example 工号 and the last four digits of the phone number). The list never leaves
// the laptop: the index answers one typed set of values with at most one person.
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <vector>

namespace entrants
{
class EntrantList;
}

namespace checkin
{

// The fields of the entrants: field 0 is the whole line, fields from 1 on its parts.
class FieldSource
{
public:
    virtual ~FieldSource() = default;
    virtual qsizetype size() const = 0;
    virtual QString field(qsizetype entrant, int field) const = 0;
    // What the organiser picks from: the names of fields 1, 2, …
    virtual QStringList fieldNames() const = 0;
};

// A plain text list: its lines' words, separated by blanks, tabs or ideographic spaces, numbered
// from 1 ("第1列", "第2列", …).
class LineFields : public FieldSource
{
public:
    explicit LineFields(const entrants::EntrantList &list) : m_list(list) {}
    qsizetype size() const override;
    QString field(qsizetype entrant, int field) const override;
    QStringList fieldNames() const override;

private:
    const entrants::EntrantList &m_list;
};

// A list imported from a spreadsheet: the sheet's columns kept beside it, by their names.
class SheetFields : public FieldSource
{
public:
    SheetFields(const entrants::EntrantList &list, QStringList names, std::vector<QStringList> cells)
        : m_list(list), m_names(std::move(names)), m_cells(std::move(cells))
    {
    }
    qsizetype size() const override;
    QString field(qsizetype entrant, int field) const override;
    QStringList fieldNames() const override { return m_names; }

private:
    const entrants::EntrantList &m_list;
    QStringList m_names;
    std::vector<QStringList> m_cells;
};

// One value the guest types: a field, whole or its last `lastChars` characters.
struct Key {
    int field = 1;
    int lastChars = 0;
    QString label; // what the page asks for, e.g. "工号" or "手机号后四位"
    bool operator==(const Key &) const = default;
};

struct IdentifyBy {
    QVector<Key> keys;
    int nameField = 0;    // shown in the question; 0: the whole line
    int detailField = -1; // shown in brackets after the name; -1: nothing
    bool operator==(const IdentifyBy &) const = default;

    bool valid() const { return !keys.isEmpty() && keys.size() <= 4; }
    // Kept with the check-in session in the database.
    QString toText() const;
    static IdentifyBy fromText(const QString &text);
};

// Typed values and field values compare after this: full-width forms made plain, blanks
// dropped, letter case ignored.
QString normalised(const QString &s);

class GuestIndex
{
public:
    enum class Found { Nobody, One, Several };
    struct Match {
        Found found = Found::Nobody;
        qsizetype entrant = -1;
    };

    GuestIndex() = default;
    GuestIndex(const FieldSource &fields, const IdentifyBy &how);

    // `typed` in the order of the keys; an empty or missing value matches nobody.
    Match find(const QStringList &typed) const;
    qsizetype size() const { return m_shown.size(); }
    // "张三（销售部）"
    QString shown(qsizetype entrant) const { return m_shown.value(entrant); }
    // The entrant's whole line, as the check-in keeps it.
    QString line(qsizetype entrant) const { return m_lines.value(entrant); }
    // Entrants whose keys are empty or shared with another: they can only be checked in by staff.
    qsizetype unreachable() const { return m_unreachable; }
    const IdentifyBy &how() const { return m_how; }

private:
    QString keyOf(const QStringList &values) const;

    IdentifyBy m_how;
    QHash<QString, qsizetype> m_byKey; // -1: more than one entrant has these values
    QVector<QString> m_shown;
    QVector<QString> m_lines;
    qsizetype m_unreachable = 0;
};

} // namespace checkin
