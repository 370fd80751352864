#include "entrants/Duplicates.h"

#include "platform/Ansi.h"
#include "platform/TextFile.h"
#include "entrants/AnsiLines.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <functional>
#include <queue>
#include <string>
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

QVector<bool> repeatMarks(const QByteArray &bytes, const Lines &lines, Report *report,
                          const std::function<void()> &between)
{
    const qsizetype count = lines.starts.size();
    QVector<bool> marks(count, false);
    const bool utf8 = isUtf8(bytes);
    QStringEncoder toAnsi("GB18030");
    const auto key = [&](qsizetype i) {
        const QByteArrayView raw(bytes.constData() + lines.starts[i], lines.ends[i] - lines.starts[i]);
        if (!utf8)
            return entrants::foldKey(raw);
        const QByteArray ansi = toAnsi(QString::fromUtf8(raw));
        return entrants::foldKey(ansi);
    };
    // Sorting (hash, line) pairs keeps memory flat for long lists; equal hashes are compared by
    // their keys, so a collision never merges two different people.
    std::vector<std::pair<size_t, qsizetype>> order;
    order.reserve(size_t(count));
    const std::hash<std::string> hash;
    for (qsizetype i = 0; i < count; ++i) {
        const QByteArrayView raw(bytes.constData() + lines.starts[i], lines.ends[i] - lines.starts[i]);
        if (isBlank(raw))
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
    QStringDecoder fromAnsi("GB18030");
    for (auto it = firstLines.rbegin(); it != firstLines.rend(); ++it) {
        const QByteArrayView raw(bytes.constData() + lines.starts[*it], lines.ends[*it] - lines.starts[*it]);
        r.examples << (utf8 ? QString::fromUtf8(raw) : QString(fromAnsi(raw)));
    }
    if (report)
        *report = r;
    return marks;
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
