#include "entrants/Duplicates.h"

#include "platform/Ansi.h"
#include "platform/TextFile.h"
#include "entrants/AnsiLines.h"
#include "entrants/LineMemory.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <queue>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace duplicates
{

namespace
{

// Files above this size are not checked rather than exhausting memory; the draw refuses them too.
constexpr qint64 kMaxFileBytes = entrants::EntrantList::kMaxFileBytes;

// Text read as UTF-8 (as the draw reads it): its lines are compared in the code page the draw
// works in.
bool isUtf8(const QByteArray &bytes)
{
    return platform::detectFormat(bytes).encoding == platform::TextEncoding::Utf8;
}

// Lines of UTF-16 text are not split on single bytes; such a list is left as it is.
bool isUtf16(const QByteArray &bytes)
{
    return platform::detectFormat(bytes).isUtf16();
}

bool isBlank(QByteArrayView line)
{
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' '; });
}

// The ideographic space U+3000 in the code page.
constexpr char kIdeoSpace[] = "\xA1\xA1";

// The line without the blanks around it: spaces, tabs and ideographic spaces, which look like
// nothing on a list and so hide a repeat. Characters are walked from the front, so the trail
// byte of a character is never taken for half an ideographic space.
QByteArrayView trimBlanks(QByteArrayView line)
{
    const char *p = line.data();
    const char *const end = p + line.size();
    const char *first = nullptr; // the first character that is not blank
    const char *last = p;        // the end of the last one
    while (p < end) {
        const int n = entrants::ansiCharLength(p, end);
        const bool blank =
            (n == 1 && (*p == ' ' || *p == '\t')) || (n == 2 && p[0] == kIdeoSpace[0] && p[1] == kIdeoSpace[1]);
        if (!blank) {
            if (!first)
                first = p;
            last = p + n;
        }
        p += n;
    }
    return first ? QByteArrayView(first, last - first) : QByteArrayView();
}

// What two lines must share to count as one person listed twice: the draw's comparison (letters
// without regard to case) of the lines without the blanks around them. Only lines whose hashes
// meet are given a key.
std::string repeatKey(QByteArrayView line)
{
    std::string key;
    entrants::foldInto(trimBlanks(line), key);
    return key;
}

} // namespace

Lines splitLines(const QByteArray &bytes)
{
    Lines out;
    const qsizetype n = bytes.size();
    qsizetype start = platform::formatFromBom(bytes).bomBytes;
    for (qsizetype i = start; i < n; ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n')
            continue;
        out.starts << start;
        out.ends << i;
        if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < n) {
        out.starts << start;
        out.ends << n;
    }
    return out;
}

namespace
{

// The repeats among `count` lines given by their comparison keys; `skip` marks lines that are no
// entrants. Sorting (hash, line) pairs keeps memory flat for long lists; equal hashes are
// compared by their keys, so a collision never merges two different people.
template <typename KeyOf, typename Skip, typename TextOf>
QVector<bool> findRepeats(qsizetype count, const KeyOf &key, const Skip &skip, const TextOf &textOf, Report *report,
                          const std::function<void()> &between)
{
    QVector<bool> marks(count, false);
    std::vector<std::pair<size_t, qsizetype>> order;
    order.reserve(size_t(count));
    const std::hash<std::string> hash;
    for (qsizetype i = 0; i < count; ++i) {
        if (skip(i))
            continue;
        order.emplace_back(hash(key(i)), i);
        if (between && (i & 0xFFFF) == 0xFFFF)
            between();
    }
    std::sort(order.begin(), order.end());
    Report r;
    // The repeated people whose repeat comes first in the file: (line of the repeat, first line),
    // at most kExamples of them, the latest repeat on top so that it is the one to go.
    std::priority_queue<std::pair<qsizetype, qsizetype>> examples;
    for (size_t a = 0; a < order.size();) {
        size_t b = a + 1;
        while (b < order.size() && order[b].first == order[a].first)
            ++b;
        if (b - a > 1) {
            // Lines of one hash, in file order: each is a repeat of the first earlier equal key.
            struct Seen {
                std::string key;
                qsizetype firstLine;
                bool counted; // as a repeated person
            };
            std::vector<Seen> seen;
            for (size_t k = a; k < b; ++k) {
                const qsizetype line = order[k].second;
                const std::string kk = key(line);
                auto it = std::find_if(seen.begin(), seen.end(), [&](const Seen &s) { return s.key == kk; });
                if (it == seen.end()) {
                    seen.push_back({kk, line, false});
                    continue;
                }
                marks[line] = true;
                ++r.repeatedLines;
                if (!it->counted) {
                    it->counted = true;
                    ++r.people;
                    examples.emplace(line, it->firstLine);
                    if (examples.size() > size_t(kExamples))
                        examples.pop();
                }
            }
        }
        a = b;
    }
    std::vector<qsizetype> firstLines;
    for (; !examples.empty(); examples.pop())
        firstLines.push_back(examples.top().second);
    for (auto it = firstLines.rbegin(); it != firstLines.rend(); ++it) {
        r.examples << textOf(*it);
    }
    if (report)
        *report = r;
    return marks;
}

} // namespace

QVector<bool> repeatMarks(const QByteArray &bytes, const Lines &lines, Report *report,
                          const std::function<void()> &between)
{
    const bool utf8 = isUtf8(bytes);
    QStringEncoder toAnsi("GB18030");
    const auto raw = [&](qsizetype i) {
        return QByteArrayView(bytes.constData() + lines.starts[i], lines.ends[i] - lines.starts[i]);
    };
    const auto key = [&](qsizetype i) {
        if (!utf8)
            return repeatKey(raw(i));
        const QByteArray ansi = toAnsi(QString::fromUtf8(raw(i)));
        return repeatKey(ansi);
    };
    QStringDecoder fromAnsi("GB18030");
    const auto text = [&](qsizetype i) { return utf8 ? QString::fromUtf8(raw(i)) : QString(fromAnsi(raw(i))); };
    return findRepeats(
        lines.starts.size(), key, [&](qsizetype i) { return isBlank(raw(i)); }, text, report, between);
}

namespace
{

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHigh = 0x8080808080808080ull;

inline std::uint64_t mix(std::uint64_t h, std::uint64_t w)
{
    h ^= w;
    h *= 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
}

// Bytes that may stand around a line's text unseen: space, tab and the bytes of an ideographic
// space.
inline bool blankByte(char c)
{
    return c == ' ' || c == '\t' || c == kIdeoSpace[0];
}

// A 64-bit hash of a line that equal repeat keys (see repeatKey) always share, taken eight bytes
// at a time without walking its characters: every byte 'A'..'Z' is lower-cased, also where it is
// the trail byte of a Chinese character, and blank bytes are stripped from both ends, also where
// one is the trail byte of the last character. Both only merge more lines than the key does (the
// key trims only blank bytes at the ends, and folding keeps every character's bounds), and the
// few lines that meet are compared by their keys.
//
// `readable` is the end of the memory the line lies in: a line's last few bytes are read as one
// word, masked, when the bytes after them (the next line's) may be read too.
std::uint64_t foldHash(QByteArrayView line, const char *readable)
{
    const char *p = line.data();
    qsizetype n = line.size();
    while (n > 0 && blankByte(*p)) {
        ++p;
        --n;
    }
    while (n > 0 && blankByte(p[n - 1]))
        --n;
    std::uint64_t h = 0x243F6A8885A308D3ull ^ std::uint64_t(n);
    for (qsizetype i = 0; i < n; i += 8) {
        std::uint64_t w = 0;
        if (n - i >= 8) {
            std::memcpy(&w, p + i, 8);
        } else if (!entrants::readTail(p + i, n - i, readable, 0, &w)) {
            for (qsizetype k = i; k < n; ++k)
                w |= std::uint64_t(static_cast<unsigned char>(p[k])) << (8 * (k - i));
        }
        // Bytes 'A'..'Z' get 0x20 added: of the low seven bits b, b + 0x3F has its high bit from
        // 'A' on, b + 0x25 from '[' on; no sum carries into the next byte, and bytes with their
        // own high bit set are left alone.
        const std::uint64_t low = w & ~kHigh;
        const std::uint64_t upper = ((low + 0x3F * kOnes) ^ (low + 0x25 * kOnes)) & ~w & kHigh;
        h = mix(h, w | (upper >> 2));
    }
    return mix(h, 0);
}

// An entry of a partition: a line's 32-bit fingerprint above its line number.
inline std::uint32_t printIn(std::uint64_t entry)
{
    const auto f = std::uint32_t(entry >> 32);
    return f ? f : 1u; // 0 marks a free slot below
}

// The entries of one partition: a slice of a block shared by all partitions of a half (one
// mapping in large pages rather than hundreds of small ones faulted in page by page), and what
// does not fit, which only a list with many equal lines gives.
struct Partition : entrants::SetAside<std::uint64_t> {
    template <typename F>
    void forEach(const F &f) const
    {
        for (size_t i = 0; i < used; ++i)
            f(at[i]);
        for (std::uint64_t e : rest)
            f(e);
    }
};

// The partitions of one half of the list, in one block of memory.
class Half
{
public:
    Half(size_t parts, size_t each) : m_parts(parts), m_bytes(parts * each * sizeof(std::uint64_t))
    {
        m_block = static_cast<std::uint64_t *>(entrants::bigmem::allocate(m_bytes));
        for (size_t k = 0; k < parts && m_block; ++k) {
            m_parts[k].at = m_block + k * each;
            m_parts[k].capacity = each;
        }
    }
    Half(const Half &) = delete;
    Half &operator=(const Half &) = delete;
    ~Half() { entrants::bigmem::release(m_block, m_bytes); }
    Partition &operator[](size_t k) { return m_parts[k]; }
    const Partition &operator[](size_t k) const { return m_parts[k]; }

private:
    std::vector<Partition> m_parts;
    size_t m_bytes = 0;
    std::uint64_t *m_block = nullptr; // without it every entry waits in the vector
};

// Fingerprints seen more than once in the two halves of one partition, found with a table that
// stays in the cache.
void repeatedIn(const Partition &a, const Partition &b, std::vector<std::uint32_t> &out)
{
    size_t width = 16;
    while (width < (a.size() + b.size()) * 2)
        width *= 2;
    std::vector<std::uint32_t> table(width, 0);
    const auto enter = [&](std::uint64_t e) {
        const std::uint32_t f = printIn(e);
        for (size_t i = f & (width - 1);; i = (i + 1) & (width - 1)) {
            if (table[i] == 0) {
                table[i] = f;
                return;
            }
            if (table[i] == f) {
                out.push_back(f);
                return;
            }
        }
    };
    a.forEach(enter);
    b.forEach(enter);
}

} // namespace

void check(const entrants::EntrantList &list, Report *report, const std::function<void()> &between)
{
    Report r;
    // As checkFile: a UTF-16 list is left as it is.
    if (list.format().isUtf16()) {
        if (report)
            *report = r;
        return;
    }
    // Two passes over the lines, each on both cores: every line's hash goes to one of 256
    // partitions (by its top bits, keeping the next 32 as its fingerprint, with its line number),
    // then each partition finds its repeated fingerprints in a small table and names their lines.
    // Only those lines are compared by their keys, so a collision never merges two people and a
    // list without repeats (the usual case) costs no key at all.
    const qsizetype n = list.size(); // under 2^32: a list file holds at most 1 GB
    constexpr int kBits = 8;
    constexpr size_t kParts = size_t(1) << kBits;
    const size_t each = size_t(n / 2 / qsizetype(kParts) + 1) * 9 / 8 + 16;
    Half parts[2] = {Half(kParts, each), Half(kParts, each)};
    // The packed lines lie one after the other: all but the last few may be read past their end.
    const char *const readable = n > 0 ? list.line(n - 1).data() + list.line(n - 1).size() : nullptr;
    const auto hashHalf = [&](int half) {
        Half &mine = parts[half];
        const qsizetype from = half == 0 ? 0 : n / 2, to = half == 0 ? n / 2 : n;
        // The loaded list holds no blank lines.
        for (qsizetype i = from; i < to; ++i) {
            const std::uint64_t h = foldHash(list.line(i), readable);
            mine[size_t(h >> (64 - kBits))].push_back((h << kBits & 0xFFFFFFFF00000000ull) | std::uint32_t(i));
        }
    };
    std::vector<std::uint32_t> suspects[2]; // lines whose fingerprint repeats in their partition
    const auto findHalf = [&](int half) {
        std::vector<std::uint32_t> found;
        for (size_t k = size_t(half); k < kParts; k += 2) {
            found.clear();
            repeatedIn(parts[0][k], parts[1][k], found);
            if (!found.empty()) {
                std::sort(found.begin(), found.end());
                const auto keep = [&](std::uint64_t e) {
                    if (std::binary_search(found.begin(), found.end(), printIn(e)))
                        suspects[half].push_back(std::uint32_t(e));
                };
                parts[0][k].forEach(keep);
                parts[1][k].forEach(keep);
            }
        }
    };
    {
        std::thread second(hashHalf, 1);
        hashHalf(0);
        second.join();
    }
    if (between)
        between();
    {
        std::thread second(findHalf, 1);
        findHalf(0);
        second.join();
    }
    std::vector<std::uint32_t> lines = std::move(suspects[0]);
    lines.insert(lines.end(), suspects[1].begin(), suspects[1].end());
    std::sort(lines.begin(), lines.end());
    // The suspect lines in file order: each is a repeat of the first earlier equal key.
    struct Seen {
        qsizetype firstLine;
        bool counted; // as a repeated person
    };
    std::unordered_map<std::string, Seen> seen;
    for (std::uint32_t i : lines) {
        auto [it, first] = seen.try_emplace(repeatKey(list.line(i)), Seen{qsizetype(i), false});
        if (first)
            continue;
        ++r.repeatedLines;
        if (!it->second.counted) {
            it->second.counted = true;
            ++r.people;
            // In file order, the first people counted are those whose repeat comes first.
            if (r.examples.size() < kExamples)
                r.examples << list.text(it->second.firstLine);
        }
    }
    if (report)
        *report = r;
}

namespace
{

bool readList(const QString &path, QByteArray *bytes, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("无法读取抽奖名单“%1”：%2").arg(QFileInfo(path).fileName(), f.errorString());
        return false;
    }
    if (f.size() > kMaxFileBytes) {
        if (error)
            *error = QStringLiteral("抽奖名单“%1”太大，无法检查重复。").arg(QFileInfo(path).fileName());
        return false;
    }
    *bytes = f.readAll();
    return true;
}

} // namespace

bool checkFile(const QString &path, Report *report, QString *error, const std::function<void()> &between)
{
    QByteArray bytes;
    if (!readList(path, &bytes, error))
        return false;
    if (isUtf16(bytes)) {
        if (report)
            *report = Report();
        return true;
    }
    repeatMarks(bytes, splitLines(bytes), report, between);
    return true;
}

bool removeRepeats(const QString &path, qint64 *removed, QString *error, const std::function<void()> &between)
{
    QByteArray bytes;
    if (!readList(path, &bytes, error))
        return false;
    if (isUtf16(bytes)) {
        if (removed)
            *removed = 0;
        return true;
    }
    const Lines lines = splitLines(bytes);
    Report r;
    const QVector<bool> marks = repeatMarks(bytes, lines, &r, between);
    if (removed)
        *removed = r.repeatedLines;
    if (!r.any())
        return true;
    QByteArray out;
    out.reserve(bytes.size());
    out += bytes.left(platform::formatFromBom(bytes).bomBytes);
    for (qsizetype i = 0; i < lines.starts.size(); ++i) {
        if (marks[i])
            continue;
        out.append(bytes.constData() + lines.starts[i], lines.ends[i] - lines.starts[i]);
        out += "\r\n";
    }
    QString why;
    if (!platform::writeFileAtomically(path, out, &why)) {
        if (error)
            *error = QStringLiteral("无法写入抽奖名单“%1”：%2").arg(QFileInfo(path).fileName(), why);
        return false;
    }
    return true;
}

QString question(const Report &report)
{
    // Named, so that two people who share a name can be told from one person listed twice.
    QStringList names;
    for (const QString &line : report.examples) {
        constexpr int kMaxShown = 30;
        names << QStringLiteral("“%1”").arg(line.size() > kMaxShown ? line.left(kMaxShown) + QStringLiteral("…")
                                                                    : line);
    }
    QString who;
    if (!names.isEmpty()) {
        who = QStringLiteral("重复列出的有：") + names.join(QStringLiteral("、"));
        const qint64 more = report.people - names.size();
        who += more > 0 ? QStringLiteral("，另有%1人。\r").arg(more) : QStringLiteral("。\r");
    }
    return QStringLiteral("抽奖名单中有%1行与前面的行重复（%2人被重复列出），重复列出的人中奖机会会加倍。\r")
               .arg(report.repeatedLines)
               .arg(report.people) +
           who + QStringLiteral("是否删除重复的行？（每人保留第一次出现的一行）");
}

} // namespace duplicates
