/*
 * Works out which entrants of a list a prize class's rule admits, as a bit set in which a set bit
 * means "outside", and stores and restores the rule as compact JSON. ruleFile reads any extra
 * bytes a rule needs, and evaluate hands them to columnRule or subListRule. Each of those first
 * sets every entrant inside or every entrant outside, then flips the matching entrants, keeping
 * `count` in step. digest and takeOutside read the finished set, bounded by `size`, so the padding
 * bits past the last entrant never count.
 */
#include "entrants/Eligibility.h"

#include "entrants/AnsiLines.h"
#include "entrants/IndexPool.h"
#include "entrants/ListColumns.h"
#include "platform/Ansi.h"
#include "platform/Sha256.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <bit>
#include <cstring>
#include <string_view>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace entrants
{

namespace
{

struct KindName {
    EligibilityRule::Kind kind;
    const char *name;
};
// The same table serves both directions: stored() writes the word for a kind, and fromStored()
// keeps the default Whole when no word matches.
constexpr KindName kKinds[] = {{EligibilityRule::Kind::Whole, "all"},
                               {EligibilityRule::Kind::ColumnIn, "in"},
                               {EligibilityRule::Kind::ColumnNotIn, "notin"},
                               {EligibilityRule::Kind::SubList, "sublist"},
                               {EligibilityRule::Kind::CheckedIn, "checkin"}};

// The k of "第k列", 0 when the name is no such word column.
int wordColumn(const QString &name)
{
    if (!name.startsWith(QStringLiteral("第")) || !name.endsWith(QStringLiteral("列")))
        return 0;
    bool ok = false;
    // For "第12列" (size 4), mid(1, 2) gives "12".
    const int k = name.mid(1, name.size() - 2).toInt(&ok);
    // The name must be exactly what wordColumnName gives for k. A spelling that parses to the same
    // number but reads differently yields 0.
    return ok && k > 0 && listcolumns::wordColumnName(k) == name ? k : 0;
}

// False when listPath is empty, when the columns file cannot be opened, or when parse rejects its
// bytes.
bool readKeptColumns(const QString &listPath, listcolumns::Columns *out)
{
    const QString path = listcolumns::pathFor(listPath);
    QFile f(path);
    if (listPath.isEmpty() || !f.open(QIODevice::ReadOnly))
        return false;
    return listcolumns::parse(f.readAll(), out);
}

// Each kept row's entrant: by position while the rows and the list agree line for line, else the
// first entrant with the row's line not yet given a row (a list edited or shortened since).
std::vector<qint64> rowEntrants(const listcolumns::Columns &c, const EntrantList &list)
{
    // -1 stands for a row that matches no entrant. Callers skip such rows.
    std::vector<qint64> out(size_t(c.rows.size()), -1);
    bool aligned = c.rows.size() == list.size();
    for (qsizetype r = 0; aligned && r < c.rows.size(); ++r) {
        // A row's first cell is the list line it came from. The loop stops at the first mismatch.
        // The positions it wrote are then reset row by row in the second pass.
        aligned = !c.rows[r].isEmpty() && platform::toAnsi(c.rows[r].first()) == list.line(r).toByteArray();
        out[size_t(r)] = r;
    }
    if (aligned)
        return out;
    // Built from the last line back, so back() is the lowest unused index. With lines "A","B","A",
    // byLine["A"] is [2,0]: the first "A" row gets 0, the second gets 2, and a third gets -1.
    std::unordered_map<std::string, std::vector<qint64>> byLine;
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        const QByteArrayView l = list.line(i);
        byLine[std::string(l.data(), size_t(l.size()))].push_back(i);
    }
    for (qsizetype r = 0; r < c.rows.size(); ++r) {
        out[size_t(r)] = -1;
        if (c.rows[r].isEmpty())
            continue;
        const QByteArray key = platform::toAnsi(c.rows[r].first());
        auto it = byLine.find(std::string(key.constData(), size_t(key.size())));
        if (it == byLine.end() || it->second.empty())
            continue;
        out[size_t(r)] = it->second.back();
        it->second.pop_back();
    }
    return out;
}

// The bit is set and `count` lowered only when the bit was still clear, so marking an entrant
// twice changes nothing.
void setOutside(Eligibility &e, qint64 i)
{
    std::uint64_t &w = e.outside[size_t(i >> 6)];
    const std::uint64_t bit = std::uint64_t(1) << (i & 63);
    if (!(w & bit)) {
        w |= bit;
        --e.count;
    }
}

void startAllInside(Eligibility &e, qint64 n)
{
    e.whole = false;
    e.outside.assign(size_t((n + 63) / 64), 0);
    e.count = n;
}

void startAllOutside(Eligibility &e, qint64 n)
{
    e.whole = false;
    // The padding bits past n in the last word are set too. digest masks them, and takeOutside
    // bounds its loop by size.
    e.outside.assign(size_t((n + 63) / 64), ~std::uint64_t(0));
    e.count = 0;
}

void setInside(Eligibility &e, qint64 i)
{
    std::uint64_t &w = e.outside[size_t(i >> 6)];
    const std::uint64_t bit = std::uint64_t(1) << (i & 63);
    if (w & bit) {
        w &= ~bit;
        ++e.count;
    }
}

// Equal bytes, for the short words of a column: eight to sixteen bytes as two words that may
// overlap, rather than a call per line. An empty word has no bytes (nor an address) to compare.
inline bool sameBytes(const char *a, const char *b, size_t n)
{
    // The two words overlap for n between 8 and 16. For n = 10 they cover bytes 0–7 and 2–9, which
    // together span every byte.
    if (n >= 8 && n <= 16) {
        std::uint64_t a0, a1, b0, b1;
        std::memcpy(&a0, a, 8);
        std::memcpy(&b0, b, 8);
        std::memcpy(&a1, a + n - 8, 8);
        std::memcpy(&b1, b + n - 8, 8);
        return ((a0 ^ b0) | (a1 ^ b1)) == 0;
    }
    // The n == 0 test comes first so that memcmp never sees the pointers of an empty word.
    return n == 0 || std::memcmp(a, b, n) == 0;
}

void columnRule(const EligibilityRule &rule, const EntrantList &list, const RuleFile &file, Eligibility &e)
{
    const qint64 n = list.size();
    const bool in = rule.kind == EligibilityRule::Kind::ColumnIn;
    // ColumnIn starts with nobody and admits matches; ColumnNotIn starts with everybody.
    in ? startAllOutside(e, n) : startAllInside(e, n);
    const auto mark = [&](qint64 i) { in ? setInside(e, i) : setOutside(e, i); };

    listcolumns::Columns kept;
    if (file.present) {
        if (!listcolumns::parse(file.bytes, &kept)) {
            e.error = QStringLiteral("名单的列文件无法读取");
            // On any error the set starts over with everybody outside. This holds even for
            // ColumnNotIn, which had started with everybody inside.
            startAllOutside(e, n);
            return;
        }
        // Cell 0 of each row holds the line, so column c sits at cell c + 1. value() gives an
        // empty string for a short row, which matches only when "" is one of the values.
        const int c = int(kept.names.indexOf(rule.column));
        if (c < 0) {
            e.error = QStringLiteral("名单中没有“%1”这一列").arg(rule.column);
            startAllOutside(e, n);
            return;
        }
        const QSet<QString> values(rule.values.cbegin(), rule.values.cend());
        const std::vector<qint64> entrants = rowEntrants(kept, list);
        for (qsizetype r = 0; r < kept.rows.size(); ++r) {
            const qint64 i = entrants[size_t(r)];
            if (i >= 0 && values.contains(kept.rows[r].value(c + 1)))
                mark(i);
        }
        return;
    }
    const int k = wordColumn(rule.column);
    if (k == 0) {
        e.error = QStringLiteral("名单中没有“%1”这一列").arg(rule.column);
        startAllOutside(e, n);
        return;
    }
    // One pass over a list of millions: no copy of a word, and a few values are compared in
    // place rather than hashed.
    std::vector<QByteArray> wanted;
    for (const QString &v : rule.values)
        wanted.push_back(platform::toAnsi(v));
    std::unordered_set<std::string_view> values;
    for (const QByteArray &a : wanted)
        values.emplace(a.constData(), size_t(a.size()));
    constexpr size_t kCompareInPlace = 8;
    const auto found = [&](QByteArrayView w) {
        // Up to eight values are compared one by one. The size is checked before the bytes, and
        // more values go through the hash set instead.
        if (wanted.size() <= kCompareInPlace) {
            for (const QByteArray &a : wanted) {
                if (a.size() == w.size() && sameBytes(a.constData(), w.data(), size_t(w.size())))
                    return true;
            }
            return false;
        }
        return values.count(std::string_view(w.data(), size_t(w.size()))) > 0;
    };
    // Each entrant is looked at once, so a match flips its bit from where the rule started it.
    // A long list is read as two halves at once, split at a word of the set so that no word is
    // written by both.
    // The lines lie one after the other: all but the last few may be read past their end.
    const char *const readable = n > 0 ? list.line(n - 1).data() + list.line(n - 1).size() : nullptr;
    const auto scan = [&](qint64 from, qint64 to) {
        qint64 matched = 0;
        for (qint64 i = from; i < to; ++i) {
            if (found(listcolumns::word(list.line(i), k, readable))) {
                // XOR is enough because each entrant is visited once. For ColumnIn a started bit
                // of 1 becomes 0, meaning inside. For ColumnNotIn a 0 becomes 1, meaning outside.
                // `count` is left alone here and set from `matched` at the end.
                e.outside[size_t(i >> 6)] ^= std::uint64_t(1) << (i & 63);
                ++matched;
            }
        }
        return matched;
    };
    constexpr qint64 kTwoThreads = qint64(1) << 20;
    // Below 2^20 entrants there is one scan. For n = 1,500,000, n/2 = 750,000 rounds down to
    // 749,952, a multiple of 64, so the two halves never share a word of `outside`.
    const qint64 mid = n >= kTwoThreads ? (n / 2) & ~qint64(63) : n;
    qint64 matched = 0, secondMatched = 0;
    std::thread second;
    if (mid < n) {
        try {
            // The thread writes secondMatched by reference. It is read only after join.
            second = std::thread([&] { secondMatched = scan(mid, n); });
        } catch (const std::system_error &) {
            // When no thread can be made, this thread scans the upper half first and then the
            // lower half.
            matched = scan(mid, n); // no thread to be had
        }
    }
    matched += scan(0, mid);
    if (second.joinable())
        second.join();
    matched += secondMatched;
    e.count = in ? matched : n - matched;
}

void subListRule(const EligibilityRule &rule, const EntrantList &list, const RuleFile &file, Eligibility &e)
{
    const qint64 n = list.size();
    // A sub-list admits nobody until one of its lines matches an entrant.
    startAllOutside(e, n);
    if (!file.present) {
        e.error = QStringLiteral("无法读取本奖项的名单文件：%1").arg(rule.subList);
        return;
    }
    EntrantList sub; // the same reading rules as the list, without the rewrite
    sub.setContent(file.bytes);
    // The lookup rule, as for preset winners: each line takes the first equal entrant that no
    // earlier line took, so a name twice in both files admits both.
    std::unordered_map<std::string, std::vector<qint64>> byKey;
    std::string key;
    // Built in reverse, so back() is the lowest unclaimed index. `key` is reused as the buffer
    // that foldInto writes.
    for (qint64 i = n - 1; i >= 0; --i) {
        foldInto(list.line(i), key);
        byKey[key].push_back(i);
    }
    for (qsizetype j = 0; j < sub.size(); ++j) {
        foldInto(sub.line(j), key);
        auto it = byKey.find(key);
        // A line with no entrant left is reported, not dropped. A name twice in the sub-list but
        // once in the list puts its second occurrence here.
        if (it == byKey.end() || it->second.empty()) {
            e.unmatched << sub.text(j);
            continue;
        }
        setInside(e, it->second.back());
        it->second.pop_back();
    }
}

} // namespace

QString EligibilityRule::text() const
{
    switch (kind) {
    case Kind::Whole:
        // Whole leaves the switch and takes the final return.
        break;
    case Kind::ColumnIn:
        return column + QStringLiteral(" 是 ") + values.join(QStringLiteral("、"));
    case Kind::ColumnNotIn:
        return column + QStringLiteral(" 不是 ") + values.join(QStringLiteral("、"));
    case Kind::SubList:
        return QStringLiteral("名单文件 ") + QFileInfo(subList).fileName();
    case Kind::CheckedIn:
        return QStringLiteral("仅已签到");
    }
    return QStringLiteral("全部名单");
}

QString EligibilityRule::stored() const
{
    // A Whole rule yields an empty string, so fromStored reads it back as Whole.
    if (isWhole())
        return {};
    QJsonObject o;
    for (const KindName &k : kKinds) {
        if (k.kind == kind)
            o.insert(QStringLiteral("kind"), QString::fromLatin1(k.name));
    }
    // CheckedIn stores only its kind word.
    if (kind == Kind::SubList) {
        o.insert(QStringLiteral("file"), subList);
    } else if (kind != Kind::CheckedIn) {
        o.insert(QStringLiteral("column"), column);
        o.insert(QStringLiteral("values"), QJsonArray::fromStringList(values));
    }
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

EligibilityRule EligibilityRule::fromStored(const QString &stored)
{
    EligibilityRule r;
    // Text that is not a JSON object gives an empty object. The kind is then empty, and the rule
    // stays Whole.
    const QJsonObject o = QJsonDocument::fromJson(stored.toUtf8()).object();
    const QString kind = o.value(QStringLiteral("kind")).toString();
    for (const KindName &k : kKinds) {
        if (kind == QLatin1String(k.name))
            r.kind = k.kind;
    }
    if (r.kind == Kind::SubList) {
        r.subList = o.value(QStringLiteral("file")).toString();
    } else if (r.kind != Kind::Whole && r.kind != Kind::CheckedIn) {
        r.column = o.value(QStringLiteral("column")).toString();
        for (const QJsonValue &v : o.value(QStringLiteral("values")).toArray())
            r.values << v.toString();
    }
    return r;
}

QString Eligibility::digest() const
{
    platform::Sha256 h;
    const qint64 n = size;
    // 4096 bytes hold 512 indices of 8 bytes each.
    char buf[8 * 512];
    int used = 0;
    // A word of the set at a time: its admitted entrants are its clear bits.
    for (qint64 base = 0; base < n; base += 64) {
        std::uint64_t admitted = whole ? ~std::uint64_t(0) : ~outside[size_t(base >> 6)];
        // This masks the padding past n. With n - base = 10, only the low 10 bits remain.
        if (n - base < 64)
            admitted &= (std::uint64_t(1) << (n - base)) - 1;
        // This shortcut applies only when all 512 bytes fit in the buffer. Otherwise the bit loop
        // below writes the same bytes, so the hash does not depend on the path taken.
        if (admitted == ~std::uint64_t(0) && used + 8 * 64 <= int(sizeof buf)) {
            // A word of the set with all its entrants admitted: no bit to look for.
            for (int b = 0; b < 64; ++b)
                qToBigEndian(quint64(base + b), buf + used + 8 * b);
            used += 8 * 64;
            if (used == int(sizeof buf)) {
                h.add(QByteArrayView(buf, used));
                used = 0;
            }
            continue;
        }
        // admitted &= admitted - 1 clears the lowest set bit, and countr_zero names that bit.
        // Indices therefore come out in ascending order.
        for (; admitted; admitted &= admitted - 1) {
            qToBigEndian(quint64(base + std::countr_zero(admitted)), buf + used);
            used += 8;
            if (used == int(sizeof buf)) {
                h.add(QByteArrayView(buf, used));
                used = 0;
            }
        }
    }
    // The last partial buffer is added here. With no admitted entrants, the hash covers no bytes.
    h.add(QByteArrayView(buf, used));
    return QString::fromLatin1(h.result().toHex());
}

void takeOutside(IndexPool &pool, const Eligibility &e)
{
    if (e.whole)
        return;
    // The bound is the smaller of the two sizes, so bits past either the set or the pool are
    // ignored. This includes the padding bits.
    const qint64 n = qMin(e.size, pool.size());
    for (size_t w = 0; w < e.outside.size(); ++w) {
        for (std::uint64_t bits = e.outside[w]; bits; bits &= bits - 1) {
            const qint64 i = qint64(w) * 64 + std::countr_zero(bits);
            if (i < n)
                pool.take(i);
        }
    }
}

QString countText(const EligibilityRule &rule, const Eligibility &e)
{
    QString out = QStringLiteral("本奖项可抽 %1 / %2 人：%3").arg(e.count).arg(e.size).arg(rule.text());
    if (!e.error.isEmpty())
        out += QStringLiteral("（%1）").arg(e.error);
    return out;
}

bool keptCells(const EntrantList &list, const QString &listPath, QStringList *names, std::vector<QStringList> *cells)
{
    listcolumns::Columns kept;
    if (!readKeptColumns(listPath, &kept))
        return false;
    *names = kept.names;
    // Every entrant starts with an empty cell list. Only entrants that some row matches get cells.
    cells->assign(size_t(list.size()), QStringList());
    const std::vector<qint64> entrants = rowEntrants(kept, list);
    for (qsizetype r = 0; r < kept.rows.size(); ++r)
        if (entrants[size_t(r)] >= 0)
            (*cells)[size_t(entrants[size_t(r)])] = kept.rows[r].mid(1);
    return true;
}

QStringList ruleColumns(const EntrantList &list, const QString &listPath)
{
    listcolumns::Columns kept;
    if (readKeptColumns(listPath, &kept))
        return kept.names;
    // Without kept columns, there is one "第k列" per word of the longest line.
    int most = 0;
    for (qsizetype i = 0; i < list.size(); ++i)
        most = qMax(most, int(listcolumns::words(list.line(i)).size()));
    QStringList out;
    for (int k = 1; k <= most; ++k)
        out << listcolumns::wordColumnName(k);
    return out;
}

QStringList columnValues(const EntrantList &list, const QString &listPath, const QString &column)
{
    QStringList out;
    QSet<QString> seen;
    const auto add = [&](const QString &v) {
        if (!seen.contains(v)) {
            seen.insert(v);
            out << v;
        }
    };
    listcolumns::Columns kept;
    if (readKeptColumns(listPath, &kept)) {
        const int c = int(kept.names.indexOf(column));
        if (c >= 0) {
            for (const QStringList &row : kept.rows)
                add(row.value(c + 1));
        }
        // With kept columns but an unknown column name, the result is empty. The words of the
        // lines are not tried.
        return out;
    }
    const int k = wordColumn(column);
    if (k > 0) {
        for (qsizetype i = 0; i < list.size(); ++i)
            add(platform::fromAnsi(listcolumns::word(list.line(i), k).toByteArray()));
    }
    return out;
}

RuleFile ruleFile(const EligibilityRule &rule, const QString &listPath)
{
    RuleFile out;
    QString path;
    if (rule.kind == EligibilityRule::Kind::CheckedIn)
        return out; // the check-in desk gives the lines
    if (rule.kind == EligibilityRule::Kind::SubList) {
        path = rule.subList;
        // A sub-list counts as unreadable until its bytes are actually read.
        out.unreadable = true; // until read
    } else if (rule.kind != EligibilityRule::Kind::Whole && !listPath.isEmpty()) {
        path = listcolumns::pathFor(listPath);
        // With no columns file, the list is a plain list. `present` and `unreadable` both stay
        // false, and the rule reads the words of the lines.
        if (!QFileInfo::exists(path))
            return out; // a plain list: the rule reads the words of its lines
        out.unreadable = true;
    }
    QFile f(path);
    // An empty path (Whole, or an empty listPath) returns the default. So does a file over
    // kMaxFileBytes or one that cannot be opened, which leaves `unreadable` as set above.
    if (path.isEmpty() || QFileInfo(path).size() > EntrantList::kMaxFileBytes || !f.open(QIODevice::ReadOnly))
        return out;
    out.bytes = f.readAll();
    out.present = true;
    out.unreadable = false;
    return out;
}

Eligibility evaluate(const EligibilityRule &rule, const EntrantList &list, const RuleFile &file)
{
    Eligibility e;
    e.size = list.size();
    // Whole keeps this default: `whole` is true and every entrant is counted.
    e.count = e.size;
    switch (rule.kind) {
    case EligibilityRule::Kind::Whole:
        break;
    case EligibilityRule::Kind::ColumnIn:
    case EligibilityRule::Kind::ColumnNotIn:
        // This happens when a columns file exists but cannot be read. Everybody is outside, and no
        // parse is tried.
        if (file.unreadable) {
            e.error = QStringLiteral("名单的列文件无法读取");
            startAllOutside(e, e.size);
            break;
        }
        columnRule(rule, list, file, e);
        break;
    case EligibilityRule::Kind::SubList:
        subListRule(rule, list, file, e);
        break;
    case EligibilityRule::Kind::CheckedIn:
        subListRule(rule, list, file, e);
        // subListRule has already written an error naming rule.subList. For check-in it is
        // replaced with a message that there is no check-in data.
        if (!file.present)
            e.error = QStringLiteral("没有签到数据");
        break;
    }
    return e;
}

Eligibility evaluate(const EligibilityRule &rule, const EntrantList &list, const QString &listPath)
{
    return evaluate(rule, list, ruleFile(rule, listPath));
}

} // namespace entrants
