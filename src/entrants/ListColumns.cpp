#include "entrants/ListColumns.h"

#include "entrants/LineMemory.h"
#include "platform/Ansi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstring>

namespace listcolumns
{

QString pathFor(const QString &listPath)
{
    const QFileInfo info(listPath);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".columns.tsv"));
}

QByteArray fileBytes(const Columns &columns)
{
    QByteArray out;
    out += '\t';
    out += columns.names.join('\t').toUtf8();
    out += '\n';
    for (const QStringList &row : columns.rows) {
        out += row.join('\t').toUtf8();
        out += '\n';
    }
    return out;
}

bool parse(const QByteArray &bytes, Columns *out)
{
    Columns c;
    qsizetype at = 0;
    bool header = true;
    while (at < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', at);
        if (end < 0)
            end = bytes.size();
        QString line = QString::fromUtf8(bytes.constData() + at, end - at);
        if (line.endsWith('\r'))
            line.chop(1);
        at = end + 1;
        if (header) {
            if (!line.startsWith('\t'))
                return false;
            c.names = line.mid(1).split('\t');
            header = false;
        } else {
            c.rows << line.split('\t');
        }
    }
    if (header)
        return false;
    *out = std::move(c);
    return true;
}

bool write(const QString &listPath, const Columns &columns, QString *error)
{
    const QString path = pathFor(listPath);
    QString reason;
    if (platform::writeFileAtomically(path, fileBytes(columns), &reason))
        return true;
    if (error)
        *error = QStringLiteral("无法写入名单的表格列：%1\r%2").arg(QDir::toNativeSeparators(path), reason);
    return false;
}

bool removeFor(const QString &listPath)
{
    const QString path = pathFor(listPath);
    return !QFileInfo::exists(path) || QFile::remove(path);
}

namespace
{

constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;
// Plain bytes for the part of a word past a line's end.
constexpr std::uint64_t kPlainFill = 0x6161616161616161ULL;

// Nonzero when one of the eight bytes is `c`.
inline std::uint64_t hasByte(std::uint64_t w, unsigned char c)
{
    const std::uint64_t v = w ^ (kOnes * c);
    return (v - kOnes) & ~v & kHighs;
}

// True when none of the eight bytes is a blank (space, tab) or 0x80 and above.
inline bool plainBytes(std::uint64_t w)
{
    return !((w & kHighs) | hasByte(w, ' ') | hasByte(w, '\t'));
}

// Calls `fn(word)` for each word of the line until it returns false. See word() for `readable`.
template <typename Fn> void eachWord(QByteArrayView line, Fn fn, const char *readable = nullptr)
{
    // The full-width blank in GB18030 is this byte twice.
    constexpr unsigned char kWide = 0xA1;
    qsizetype i = 0, start = -1;
    const qsizetype n = line.size();
    while (i < n) {
        // Eight plain bytes at a time (no blank, no byte of a two- or four-byte character): a
        // rule reads one word of each of millions of lines at the start.
        while (i + 8 <= n) {
            std::uint64_t w;
            std::memcpy(&w, line.data() + i, 8);
            if (!plainBytes(w))
                break;
            if (start < 0)
                start = i;
            i += 8;
        }
        // The last few bytes as one word, those past the line made plain: when they are all
        // plain too, the line ends inside the word being read.
        std::uint64_t tail;
        if (i < n && i + 8 > n && entrants::readTail(line.data() + i, n - i, readable, kPlainFill, &tail) &&
            plainBytes(tail)) {
            if (start < 0)
                start = i;
            i = n;
        }
        if (i >= n)
            break;
        const unsigned char b = static_cast<unsigned char>(line[i]);
        int blank = 0, step = 1;
        if (b == ' ' || b == '\t') {
            blank = 1;
        } else if (b >= 0x81 && i + 1 < n) {
            // A two- or four-byte character: never split inside it.
            const unsigned char t = static_cast<unsigned char>(line[i + 1]);
            step = (t >= 0x30 && t <= 0x39 && i + 3 < n) ? 4 : 2;
            if (step == 2 && b == kWide && t == kWide)
                blank = 2;
        }
        if (blank) {
            if (start >= 0 && !fn(line.sliced(start, i - start)))
                return;
            start = -1;
            i += blank;
            continue;
        }
        if (start < 0)
            start = i;
        i += step;
    }
    if (start >= 0)
        fn(line.sliced(start));
}

// True when the line holds no byte a blank is made of (space, tab, 0xA1): then it is one word
// whatever its characters, and a one-word list's lines need no walk over their characters.
bool noBlankBytes(QByteArrayView line, const char *readable)
{
    const auto anyBlankByte = [](std::uint64_t w) {
        return (hasByte(w, ' ') | hasByte(w, '\t') | hasByte(w, 0xA1)) != 0;
    };
    const char *p = line.data();
    const qsizetype n = line.size();
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (anyBlankByte(w))
            return false;
    }
    std::uint64_t tail;
    if (i < n && entrants::readTail(p + i, n - i, readable, kPlainFill, &tail))
        return !anyBlankByte(tail);
    for (; i < n; ++i) {
        const auto b = static_cast<unsigned char>(p[i]);
        if (b == ' ' || b == '\t' || b == 0xA1)
            return false;
    }
    return true;
}

} // namespace

QVector<QByteArrayView> words(QByteArrayView line)
{
    QVector<QByteArrayView> out;
    eachWord(line, [&](QByteArrayView w) {
        out << w;
        return true;
    });
    return out;
}

QByteArrayView word(QByteArrayView line, int k, const char *readable)
{
    QByteArrayView found;
    if (k < 1)
        return found;
    if (k == 1 && noBlankBytes(line, readable))
        return line;
    int at = 0;
    eachWord(
        line,
        [&](QByteArrayView w) {
            if (++at < k)
                return true;
            found = w;
            return false;
        },
        readable);
    return found;
}

QString wordColumnName(int k)
{
    return QStringLiteral("第%1列").arg(k);
}

} // namespace listcolumns
