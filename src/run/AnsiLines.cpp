#include "run/AnsiLines.h"

#include "platform/Ansi.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include <cstring>

namespace run
{

namespace
{

QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace

int ansiCharLength(const char *p, const char *end)
{
    const auto b0 = static_cast<unsigned char>(*p);
    if (b0 < 0x81 || b0 == 0xFF || end - p < 2)
        return 1;
    const auto b1 = static_cast<unsigned char>(p[1]);
    if (b1 >= 0x30 && b1 <= 0x39) {
        // GB18030 four-byte form: lead, digit, lead, digit.
        if (end - p >= 4 && static_cast<unsigned char>(p[2]) >= 0x81 && static_cast<unsigned char>(p[3]) >= 0x30 &&
            static_cast<unsigned char>(p[3]) <= 0x39)
            return 4;
        return 1;
    }
    if (b1 >= 0x40 && b1 != 0x7F && b1 != 0xFF)
        return 2;
    return 1; // a stray lead byte: stands alone
}

void foldInto(QByteArrayView line, std::string &out)
{
    out.assign(line.data(), size_t(line.size()));
    char *p = out.data();
    char *const end = p + out.size();
    while (p < end) {
        const int n = ansiCharLength(p, end);
        if (n == 1 && *p >= 'A' && *p <= 'Z')
            *p = char(*p + ('a' - 'A'));
        p += n;
    }
}

std::string foldKey(QByteArrayView line)
{
    std::string s;
    foldInto(line, s);
    return s;
}

bool isSectionHeader(QByteArrayView line)
{
    if (line.size() < 2 || line.front() != '[' || line.back() != ']')
        return false;
    // The closing "]" must be a character of its own, not the trail byte of a Chinese one.
    const char *p = line.data();
    const char *const end = p + line.size();
    const char *last = p;
    while (p < end) {
        last = p;
        p += ansiCharLength(p, end);
    }
    return last == end - 1;
}

QByteArray maskPositions(QByteArrayView line, int from, int to)
{
    QByteArray out(line.data(), line.size());
    if (from < 1)
        from = 1;
    if (to < from || from > line.size())
        return out;
    const qsizetype first = from - 1;
    const qsizetype last = qMin<qsizetype>(to, line.size()) - 1;
    const char *const base = line.data();
    const char *const end = base + line.size();
    qsizetype pos = 0;
    while (pos <= last) {
        const int n = ansiCharLength(base + pos, end);
        if (pos + n - 1 >= first)
            std::memset(out.data() + pos, '*', size_t(n));
        pos += n;
    }
    return out;
}

qsizetype splitLines(QByteArray &buf, std::vector<std::uint32_t> &offsets)
{
    offsets.clear();
    offsets.push_back(0);
    char *const data = buf.data();
    const qsizetype size = buf.size();
    qsizetype out = 0;   // write position of the packed lines
    qsizetype start = 0; // start of the line being read
    qsizetype dropped = 0;
    auto finishLine = [&](qsizetype end) {
        bool blank = true;
        for (qsizetype k = start; k < end; ++k) {
            if (data[k] != ' ') {
                blank = false;
                break;
            }
        }
        if (blank) {
            ++dropped;
            return;
        }
        const qsizetype len = end - start;
        if (out != start)
            std::memmove(data + out, data + start, size_t(len));
        out += len;
        offsets.push_back(std::uint32_t(out));
    };
    // The next CR and the next LF are each searched once over the text, so a file with only one
    // kind of break is still read in one pass.
    auto find = [&](char c, qsizetype from) {
        const void *hit = std::memchr(data + from, c, size_t(size - from));
        return hit ? static_cast<const char *>(hit) - data : size;
    };
    qsizetype nextCr = find('\r', 0);
    qsizetype nextLf = find('\n', 0);
    qsizetype i = 0;
    while (i < size) {
        if (nextCr < i)
            nextCr = find('\r', i);
        if (nextLf < i)
            nextLf = find('\n', i);
        const qsizetype brk = qMin(nextCr, nextLf);
        if (brk >= size)
            break;
        finishLine(brk);
        i = brk + 1;
        if (data[brk] == '\r' && i < size && data[i] == '\n')
            ++i;
        start = i;
    }
    if (start < size)
        finishLine(size);
    buf.truncate(out);
    return dropped;
}

EntrantList::Load EntrantList::load(const QString &path)
{
    clear();
    QFileInfo fi(path);
    if (path.isEmpty() || !fi.isFile())
        return Load::Missing;
    if (fi.size() > kMaxFileBytes)
        return Load::TooLarge;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Load::Unreadable;
    QByteArray raw = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return Load::Unreadable;
    f.close();

    const QString rawDigest = sha256Hex(raw);
    const bool bom = platform::hasUtf8Bom(raw);
    QByteArray utf8Body;
    if (bom)
        utf8Body = raw.mid(3);
    const qsizetype dropped = setContent(std::move(raw));
    if (dropped > 0) {
        // Written in the file's own encoding: the packed lines for an ANSI file, the lines of the
        // UTF-8 body for a file that has the mark.
        QByteArray out;
        if (bom) {
            std::vector<std::uint32_t> offs;
            splitLines(utf8Body, offs);
            out.reserve(3 + utf8Body.size() + 2 * qsizetype(offs.size()));
            out += "\xEF\xBB\xBF";
            for (size_t k = 0; k + 1 < offs.size(); ++k) {
                out.append(utf8Body.constData() + offs[k], qsizetype(offs[k + 1] - offs[k]));
                out += "\r\n";
            }
        } else {
            out.reserve(m_buf.size() + 2 * size());
            for (qsizetype k = 0; k < size(); ++k) {
                out.append(line(k));
                out += "\r\n";
            }
        }
        // A failed rewrite leaves the old file; the indices of this showing are still those of
        // the lines without blanks, as they will be at the next reading.
        m_rewritten = platform::writeFileAtomically(path, out);
        if (m_rewritten) {
            m_digest = sha256Hex(out);
            return Load::Loaded;
        }
    }
    m_digest = rawDigest;
    return Load::Loaded;
}

qsizetype EntrantList::setContent(QByteArray bytes)
{
    m_rewritten = false;
    m_digest.clear();
    if (platform::hasUtf8Bom(bytes)) {
        // Breaks and spaces keep their places through the conversion, so splitting after it
        // finds the same lines.
        bytes = platform::toAnsi(QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3));
    }
    m_buf = std::move(bytes);
    const qsizetype dropped = splitLines(m_buf, m_offsets);
    m_buf.squeeze();
    return dropped;
}

void EntrantList::clear()
{
    m_digest.clear();
    m_buf.clear();
    m_offsets.clear();
    m_rewritten = false;
}

QString EntrantList::text(qsizetype i) const
{
    LineDecoder dec;
    return dec(line(i));
}

QString LineDecoder::operator()(QByteArrayView line)
{
    if (line.size() <= kMaxShownBytes)
        return m_dec.decode(line);
    // Cut at a character boundary so the shown part decodes cleanly.
    const char *p = line.data();
    const char *const end = p + line.size();
    const char *const limit = p + kMaxShownBytes;
    while (p < limit)
        p += ansiCharLength(p, end);
    QString s = m_dec.decode(QByteArrayView(line.data(), p - line.data()));
    return s + QStringLiteral("…");
}

QString screenText(const EntrantList &entrants, const std::vector<qint64> &picks, int columns, bool mask, int maskFrom,
                   int maskTo)
{
    if (columns < 1)
        columns = 1;
    LineDecoder dec;
    QString text;
    for (size_t i = 0; i < picks.size(); ++i) {
        const qint64 idx = picks[i];
        if (idx >= 0 && idx < entrants.size()) {
            const QByteArrayView line = entrants.line(idx);
            text += mask ? dec(maskPositions(line, maskFrom, maskTo)) : dec(line);
        }
        text += ((i + 1) % size_t(columns) == 0) ? QStringLiteral("\n\r") : QStringLiteral("    ");
    }
    return text;
}

} // namespace run
