#pragma once
// Who may win a prize class: the class's rule ("抽奖范围") and the set of entrants it admits.
// A rule is declared before anything random and shown in words; the set it admits is a function
// of the list, its kept columns (ListColumns.h) or the class's own sub-list file, so anyone with
// those files computes the same set.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace entrants
{

class EntrantList;
class IndexPool;

struct EligibilityRule {
    // New kinds go at the end: the stored form names kinds by these words, not numbers.
    enum class Kind {
        Whole,       // "all": the whole list
        ColumnIn,    // "in": the column holds one of the values
        ColumnNotIn, // "notin": the column holds none of the values
        SubList,     // "sublist": the lines of a separate file that are lines of the list
        CheckedIn,   // "checkin": the entrants checked in on site when check-in was closed
    };
    Kind kind = Kind::Whole;
    QString column;     // a kept column's name, or "第k列" for the k-th word of a plain list's line
    QStringList values; // ColumnIn, ColumnNotIn
    QString subList;    // SubList: the file's path

    bool isWhole() const { return kind == Kind::Whole; }
    bool operator==(const EligibilityRule &) const = default;

    // The rule in words, as the hall and the report see it: "全部名单", "部门 是 销售部、研发部",
    // "部门 不是 管理层", "名单文件 三等奖.txt", "仅已签到".
    QString text() const;
    // The stored form (compact JSON); empty for the whole list, so classes without a rule and
    // older databases read the same.
    QString stored() const;
    // The rule a stored form names; the whole list for an empty or unreadable one.
    static EligibilityRule fromStored(const QString &stored);
};

// The entrants a rule admits over a list.
struct Eligibility {
    bool whole = true;                  // every entrant: `outside` is empty
    std::vector<std::uint64_t> outside; // bit i set: entrant i is outside the rule
    qint64 size = 0;                    // entrants of the list
    qint64 count = 0;                   // entrants inside the rule
    // SubList: its lines that match no entrant, in file order (as the file holds them, decoded).
    QStringList unmatched;
    // Why the rule admits nobody: the column is not in the list, the sub-list cannot be read.
    QString error;

    bool admits(qint64 i) const { return whole || !((outside[size_t(i >> 6)] >> (i & 63)) & 1u); }
    // Lowercase hex SHA-256 of the admitted indices, each as 8 bytes big-endian, ascending: what
    // the draw commits to, recomputable from the list and the rule's files.
    QString digest() const;
};

// Marks every entrant outside the rule taken in `pool` (a stop's fill pool), so a pick from the
// pool is uniform over the entrants inside the rule that are still free. One pass over the set.
void takeOutside(IndexPool &pool, const Eligibility &e);

// "本奖项可抽 212 / 300 人：部门 不是 管理层": what the class editor, the console and the report
// say of a class's rule.
QString countText(const EligibilityRule &rule, const Eligibility &e);

// The columns a rule may name for the list at `listPath`: the kept sheet columns when there are
// some, else one per word of the list's longest line ("第1列", …).
QStringList ruleColumns(const EntrantList &list, const QString &listPath);
// The distinct values of a column over the list, in first-seen order (for choosing them).
QStringList columnValues(const EntrantList &list, const QString &listPath, const QString &column);

// The kept sheet columns of the list at `listPath`, by entrant: `cells[i]` holds entrant i's
// cells in the order of `names` (empty for an entrant no kept row matches). False when the list
// has no kept columns.
bool keptCells(const EntrantList &list, const QString &listPath, QStringList *names,
               std::vector<QStringList> *cells);

// The file a rule reads besides the list: the kept columns of the list at `listPath` for a column
// rule (none for a plain list's words: `present` false), the sub-list file for a sub-list. The
// draw keeps these bytes with the run, and the check evaluates the rule on them. Checked-in
// entrants are read as a sub-list of their lines, which the check-in desk gives (not this).
struct RuleFile {
    bool present = false;
    bool unreadable = false; // it should be there (a sub-list) but cannot be read
    QByteArray bytes;
};
RuleFile ruleFile(const EligibilityRule &rule, const QString &listPath);

// The set `rule` admits over `list`, reading `file` (see ruleFile). One pass over the list, or
// over the kept columns, or over the sub-list and the list.
Eligibility evaluate(const EligibilityRule &rule, const EntrantList &list, const RuleFile &file);
// The same, reading the files beside the list at `listPath`.
Eligibility evaluate(const EligibilityRule &rule, const EntrantList &list, const QString &listPath);

} // namespace entrants
