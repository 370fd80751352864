/*
 * Reads, converts, counts and rewrites text files a block at a time; the loops that read files
 * here take 1 MiB per read. formatFromBom and FormatSniffer decide a TextFormat, and that format
 * then drives AnsiConverter, decodeText, LineCounter and rewriteWithoutBlankLines. Each block-wise
 * step keeps what a block boundary cuts off (a partial UTF-8 sequence, a high surrogate without
 * its pair, or a single odd byte) and joins it to the next block. That way the result matches one
 * pass over the whole text. The line counter and the non-ASCII scan test eight bytes per step with
 * word-wide bit arithmetic.
 */
#include "platform/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <bit>
#include <cstdint>
#include <cstring>

namespace platform {

namespace {

// One read's worth of bytes for every file loop here, and the size at which rewritten output is
// flushed.
constexpr qint64 kBlockBytes = 1 << 20;

constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
// Multiplying a byte by kOnes copies it into all eight byte lanes, as kOnes * c and kOnes * 0x80
// do below.
constexpr std::uint64_t kOnes = 0x0101010101010101ULL;

// The high bit of every byte of `w` that equals `c`; exact, no false hits.
inline std::uint64_t byteMask(std::uint64_t w, unsigned char c)
{
    // Bytes equal to `c` become zero. (x & kLow7) + kLow7 sets a lane's high bit when its low
    // seven bits are non-zero, and the sum never exceeds 0xFE, so no carry crosses lanes. OR-ing
    // in x catches a set high bit. After the complement, only zero lanes keep their high bit.
    const std::uint64_t x = w ^ (kOnes * c);
    return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// Number of bytes flagged in a byteMask result. A multiply rather than std::popcount, which
// without a POPCNT target becomes a library call.
inline int flagged(std::uint64_t mask)
{
    // Shifting by 7 leaves a 1 in the low bit of each flagged lane. Multiplying by kOnes sums all
    // lanes into the top byte, and the count is at most 8, so it cannot overflow.
    return int(((mask >> 7) * kOnes) >> 56);
}

inline std::uint64_t load64(const char *p)
{
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

bool hasNonAscii(QByteArrayView b)
{
    const char *p = b.data();
    const char *const end = p + b.size();
    // A set high bit in any of the eight bytes means a byte of 0x80 or more.
    for (; end - p >= 8; p += 8) {
        if (load64(p) & (kOnes * 0x80))
            return true;
    }
    for (; p < end; ++p) {
        if (static_cast<unsigned char>(*p) >= 0x80)
            return true;
    }
    return false;
}

// Lead bytes C0, C1 and F5 to FF start no valid sequence, so they fall through to 1.
int utf8SequenceLength(unsigned char lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 1; // ASCII, or a byte no sequence starts with: the validator judges it
}

// Length of `b` without a UTF-8 sequence that its end cuts short.
qsizetype completeUtf8Prefix(QByteArrayView b)
{
    qsizetype i = b.size();
    int continuation = 0;
    // At most three continuation bytes are stepped over, because no sequence has more. Example: a
    // text ending E4 B8 stops with continuation 1. The lead E4 needs 3 bytes, more than the 2
    // present, so the cut is at size - 2.
    while (i > 0 && continuation < 3 && (static_cast<unsigned char>(b[i - 1]) & 0xC0) == 0x80) {
        --i;
        ++continuation;
    }
    // All continuation bytes and no lead byte: nothing to hold back, and validation judges the
    // bytes.
    if (i == 0)
        return b.size();
    const auto lead = static_cast<unsigned char>(b[i - 1]);
    if (lead >= 0xC0 && utf8SequenceLength(lead) > continuation + 1)
        return i - 1;
    return b.size();
}

// Length of `b` in whole UTF-16 units, without a high surrogate whose pair is cut off.
qsizetype completeUtf16Prefix(QByteArrayView b, bool bigEndian)
{
    // Clears the low bit, so a trailing odd byte is not counted.
    qsizetype n = b.size() & ~qsizetype(1);
    if (n >= 2) {
        // The high byte of the last unit sits first in big-endian order and second in
        // little-endian order. D8 to DB marks a high surrogate, which needs the unit after it.
        const auto hi = static_cast<unsigned char>(b[n - (bigEndian ? 2 : 1)]);
        if (hi >= 0xD8 && hi <= 0xDB)
            n -= 2;
    }
    return n;
}

QStringConverter::Encoding qtEncoding(TextEncoding e)
{
    switch (e) {
    case TextEncoding::Utf16LE:
        return QStringConverter::Utf16LE;
    case TextEncoding::Utf16BE:
        return QStringConverter::Utf16BE;
    default:
        return QStringConverter::Utf8;
    }
}

inline unsigned unitAt(const char *p, int unit, bool bigEndian)
{
    const auto *b = reinterpret_cast<const unsigned char *>(p);
    if (unit == 1)
        return b[0];
    return bigEndian ? (unsigned(b[0]) << 8 | b[1]) : (unsigned(b[1]) << 8 | b[0]);
}

// The mark is skipped by position, never by the decoder, so a U+FEFF that starts a block is kept.
constexpr auto kDecoderFlags = QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;

} // namespace

TextFormat formatFromBom(QByteArrayView head)
{
    if (head.startsWith("\xEF\xBB\xBF"))
        return {TextEncoding::Utf8, 3};
    if (head.startsWith("\xFF\xFE"))
        return {TextEncoding::Utf16LE, 2};
    if (head.startsWith("\xFE\xFF"))
        return {TextEncoding::Utf16BE, 2};
    return {};
}

TextFormat detectFormat(QByteArrayView bytes)
{
    FormatSniffer s;
    s.feed(bytes);
    return s.result();
}

void FormatSniffer::feed(QByteArrayView block)
{
    // Only the first block can hold the mark, which is why the class needs at least four bytes in
    // its first feed.
    if (!m_started) {
        m_started = true;
        m_bom = formatFromBom(block);
    }
    // A mark decides alone, and invalid UTF-8 cannot become valid again, so later blocks are
    // ignored in either case.
    if (m_bom.bomBytes > 0 || !m_validUtf8 || block.isEmpty())
        return;
    if (!m_carry.isEmpty()) {
        // Complete the sequence the last block cut short, then go on after it.
        const qsizetype need = utf8SequenceLength(static_cast<unsigned char>(m_carry[0])) - m_carry.size();
        const qsizetype take = qMin(need, block.size());
        m_carry.append(block.first(take));
        block = block.sliced(take);
        if (take < need)
            return;
        m_validUtf8 = m_carry.isValidUtf8();
        m_carry.clear();
        if (!m_validUtf8)
            return;
    }
    const qsizetype whole = completeUtf8Prefix(block);
    const QByteArrayView body = block.first(whole);
    // Scanning stops after the first non-ASCII byte. Any invalid UTF-8 byte is 0x80 or more, so an
    // all-ASCII body needs no validation.
    if (!m_nonAscii)
        m_nonAscii = hasNonAscii(body);
    if (m_nonAscii)
        m_validUtf8 = body.isValidUtf8();
    m_carry = block.sliced(whole).toByteArray();
}

TextFormat FormatSniffer::result() const
{
    if (m_bom.bomBytes > 0)
        return m_bom;
    // A carry left at the end means the text stopped inside a sequence, so it is not taken as
    // UTF-8.
    if (m_nonAscii && m_validUtf8 && m_carry.isEmpty())
        return {TextEncoding::Utf8, 0};
    return {};
}

// Both converters are stateless. A character split between blocks is joined through m_carry
// instead of decoder state.
AnsiConverter::AnsiConverter(TextFormat format)
    : m_format(format), m_dec(qtEncoding(format.encoding), kDecoderFlags),
      m_enc("GB18030", QStringConverter::Flag::Stateless)
{
}

void AnsiConverter::convert(QByteArray &out, QByteArrayView whole)
{
    // Only whole characters are decoded; the cut-off tail is held back for the next call.
    const qsizetype n = m_format.isUtf16() ? completeUtf16Prefix(whole, m_format.encoding == TextEncoding::Utf16BE)
                                           : completeUtf8Prefix(whole);
    QByteArray rest = whole.sliced(n).toByteArray();
    if (n > 0) {
        const QString text = m_dec.decode(whole.first(n));
        out.append(m_enc.encode(text));
    }
    m_carry = std::move(rest);
}

void AnsiConverter::append(QByteArray &out, QByteArrayView block)
{
    // ANSI text is already in the target code page and passes through unchanged.
    if (m_format.isAnsi()) {
        out.append(block);
        return;
    }
    if (m_carry.isEmpty()) {
        convert(out, block);
    } else {
        const QByteArray joined = m_carry + block.toByteArray();
        convert(out, joined);
    }
}

void AnsiConverter::finish(QByteArray &out)
{
    if (m_carry.isEmpty())
        return;
    // The leftover is decoded alone, so an incomplete character comes out as a replacement
    // character.
    out.append(m_enc.encode(m_dec.decode(m_carry)));
    m_carry.clear();
}

QByteArray textToAnsi(QByteArrayView bytes, TextFormat format)
{
    // The mark length is capped at the text's size, so a text shorter than its claimed mark yields
    // an empty body instead of an out-of-range slice.
    const QByteArrayView body = bytes.sliced(qMin<qsizetype>(format.bomBytes, bytes.size()));
    QByteArray out;
    if (format.isAnsi())
        return body.toByteArray();
    out.reserve(body.size());
    AnsiConverter conv(format);
    conv.append(out, body);
    conv.finish(out);
    return out;
}

QString decodeText(QByteArrayView bytes, TextFormat format)
{
    const QByteArrayView body = bytes.sliced(qMin<qsizetype>(format.bomBytes, bytes.size()));
    if (format.isAnsi()) {
        QStringDecoder dec("GB18030", QStringConverter::Flag::Stateless);
        return dec.decode(body);
    }
    QStringDecoder dec(qtEncoding(format.encoding), kDecoderFlags);
    return dec.decode(body);
}

bool readAsAnsi(QIODevice &in, TextFormat format, QByteArray &out)
{
    // Nothing here skips a byte-order mark. AnsiConverter expects the text after the mark, so the
    // device must already stand past it.
    AnsiConverter conv(format);
    QByteArray block(kBlockBytes, Qt::Uninitialized);
    for (;;) {
        const qint64 got = in.read(block.data(), kBlockBytes);
        // A negative read is an error, and zero is the end of the device.
        if (got < 0)
            return false;
        if (got == 0)
            break;
        conv.append(out, QByteArrayView(block.constData(), got));
    }
    conv.finish(out);
    return true;
}

LineCounter::LineCounter(TextFormat format) : m_format(format) {}

void LineCounter::feed(QByteArrayView block)
{
    // The remaining mark length is reduced by what this block held, so a mark split over several
    // feeds is still skipped whole.
    if (m_format.bomBytes > 0) {
        const qsizetype skip = qMin<qsizetype>(m_format.bomBytes, block.size());
        block = block.sliced(skip);
        m_format.bomBytes -= int(skip);
    }
    if (block.isEmpty())
        return;
    if (m_format.isUtf16()) {
        feedUnits(block);
        return;
    }
    const char *p = block.data();
    const char *const end = p + block.size();
    // The fast path relies on a shift by 8 moving a lane to the next higher address, which holds
    // only in little-endian order. Otherwise, and for the last few bytes, the byte loop below does
    // the work.
    if constexpr (std::endian::native == std::endian::little) {
        // Eight bytes at a time: breaks = CRs + LFs - CR LF pairs.
        for (; end - p >= 8; p += 8) {
            const std::uint64_t w = load64(p);
            const std::uint64_t cr = byteMask(w, '\r');
            const std::uint64_t lf = byteMask(w, '\n');
            if ((cr | lf) == 0) {
                m_afterCr = false;
                continue;
            }
            // (cr << 8) & lf flags an LF right after a CR in the same word; an LF in the lowest
            // lane pairs with a CR that ended the previous word. Example: "a\r\nb1234" has one CR,
            // one LF and one pair, which gives one break.
            const int pairs = flagged((cr << 8) & lf) + ((m_afterCr && (lf & 0x80)) ? 1 : 0);
            m_breaks += flagged(cr) + flagged(lf) - pairs;
            // Carries whether the top lane is a CR into the next word.
            m_afterCr = (cr >> 63) != 0;
        }
    }
    for (; p < end; ++p) {
        if (*p == '\r') {
            ++m_breaks;
            m_afterCr = true;
        } else {
            if (*p == '\n' && !m_afterCr)
                ++m_breaks;
            m_afterCr = false;
        }
    }
    // The block is non-empty here, so end[-1] is in range.
    m_endsInBreak = end[-1] == '\r' || end[-1] == '\n';
}

void LineCounter::feedUnits(QByteArrayView block)
{
    const bool be = m_format.encoding == TextEncoding::Utf16BE;
    QByteArray joined;
    if (!m_odd.isEmpty()) {
        // The odd byte held from the last block becomes the first half of this block's first unit.
        joined = m_odd + block.toByteArray();
        block = joined;
        m_odd.clear();
    }
    const qsizetype n = block.size() & ~qsizetype(1);
    const auto *p = reinterpret_cast<const unsigned char *>(block.data());
    for (qsizetype i = 0; i < n; i += 2) {
        const unsigned u = be ? (unsigned(p[i]) << 8 | p[i + 1]) : (unsigned(p[i + 1]) << 8 | p[i]);
        if (u == '\r') {
            ++m_breaks;
            m_afterCr = true;
        } else {
            if (u == '\n' && !m_afterCr)
                ++m_breaks;
            m_afterCr = false;
        }
        // Updated per whole unit, so a block holding only one byte leaves the previous answer
        // standing.
        m_endsInBreak = u == '\r' || u == '\n';
    }
    if (n < block.size())
        m_odd = block.sliced(n).toByteArray();
}

qint64 LineCounter::lines() const
{
    // Example: "a\r\nb" has one break and no final break, which gives 2 lines. "a\n" gives 1. An
    // empty text gives 0. A pending odd byte counts as text on a last line.
    return m_breaks + ((m_endsInBreak && m_odd.isEmpty()) ? 0 : 1);
}

bool rewriteWithoutBlankLines(const QString &path, TextFormat format, QString *error, QString *keptCopy)
{
    auto fail = [&](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    QString copy;
    QString why;
    // The copy comes first; if it cannot be made, the file is never opened for writing.
    if (!keepOriginalCopy(path, &copy, &why))
        return fail(why);
    if (keptCopy)
        *keptCopy = copy;
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return fail(in.errorString());
    // QSaveFile writes to a temporary file and replaces `path` only on commit. Any return before
    // commit leaves the old file in place.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return fail(out.errorString());

    const int unit = format.unitBytes();
    const bool be = format.encoding == TextEncoding::Utf16BE;
    // Line breaks and spaces are written as units of the file's own encoding.
    const QByteArray crlf = unit == 1 ? QByteArray("\r\n") : be ? QByteArray("\0\r\0\n", 4) : QByteArray("\r\0\n\0", 4);
    const QByteArray space = unit == 1 ? QByteArray(" ") : be ? QByteArray("\0 ", 2) : QByteArray(" \0", 2);

    QByteArray pending; // written out block by block
    pending.reserve(kBlockBytes + 64);
    bool ok = true;
    auto flush = [&] {
        // After a failed write, `ok` stays false; later flushes only discard, and the error is
        // reported after the loop.
        if (ok && !pending.isEmpty() && out.write(pending) != pending.size())
            ok = false;
        pending.clear();
    };

    // A line's leading spaces are held back until a character shows it is not blank.
    qint64 heldSpaces = 0;
    bool lineHasText = false;
    bool afterCr = false;
    // A line with no text (empty or spaces only) writes nothing at all, not even its break.
    auto endLine = [&] {
        if (lineHasText)
            pending += crlf;
        heldSpaces = 0;
        lineHasText = false;
    };

    QByteArray block(kBlockBytes, Qt::Uninitialized);
    QByteArray carry;   // a unit split between blocks
    bool first = true;
    for (;;) {
        const qint64 got = in.read(block.data(), kBlockBytes);
        if (got < 0)
            return fail(in.errorString());
        if (got == 0)
            break;
        // A unit cut off by the last block is joined to the front of this one.
        QByteArray data = carry;
        data.append(block.constData(), got);
        QByteArrayView rest(data);
        if (first) {
            first = false;
            // The mark is copied unchanged once, ahead of all lines.
            const qsizetype bom = qMin<qsizetype>(format.bomBytes, rest.size());
            pending.append(rest.first(bom));
            rest = rest.sliced(bom);
        }
        const qsizetype n = rest.size() - rest.size() % unit;
        const char *p = rest.data();
        // A line whose text began in an earlier block continues from offset 0 of this block.
        qsizetype run = lineHasText ? 0 : -1; // start of the text of the current line in this block
        for (qsizetype i = 0; i < n; i += unit) {
            const unsigned u = unitAt(p + i, unit, be);
            // An LF straight after a CR completes one break instead of ending an empty line.
            // afterCr survives across blocks, so the pair may be split.
            if (u == '\n' && afterCr) {
                afterCr = false;
                continue;
            }
            afterCr = u == '\r';
            if (u == '\r' || u == '\n') {
                if (run >= 0)
                    pending.append(p + run, i - run);
                run = -1;
                endLine();
            } else if (!lineHasText) {
                if (u == ' ') {
                    ++heldSpaces;
                } else {
                    // The held spaces are put back as units, so the line keeps its original
                    // leading spaces.
                    for (; heldSpaces > 0; --heldSpaces)
                        pending += space;
                    lineHasText = true;
                    run = i;
                }
            }
        }
        // Text still open at the block's end is written now, and the next block continues it from
        // offset 0.
        if (run >= 0)
            pending.append(p + run, n - run);
        carry = rest.sliced(n).toByteArray();
        if (pending.size() >= kBlockBytes)
            flush();
    }
    if (!carry.isEmpty()) {
        // A stray last byte of a UTF-16 file: kept with its line.
        if (!lineHasText) {
            for (; heldSpaces > 0; --heldSpaces)
                pending += space;
            lineHasText = true;
        }
        pending += carry;
    }
    // The last line also gets CR LF, even when the file did not end with a break.
    endLine();
    flush();
    if (!ok) {
        const QString reason = out.errorString();
        // Discards the temporary file, so the old file stays as it was.
        out.cancelWriting();
        return fail(reason);
    }
    if (!out.commit())
        return fail(out.errorString());
    return true;
}

namespace
{

bool sameBytes(const QString &a, const QString &b)
{
    QFile fa(a);
    QFile fb(b);
    // The sizes are compared before either file is opened, which rejects most different files
    // without reading.
    if (fa.size() != fb.size() || !fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    for (;;) {
        const QByteArray x = fa.read(kBlockBytes);
        const QByteArray y = fb.read(kBlockBytes);
        if (x != y)
            return false;
        // Both reads came back empty. A failed read also returns empty data, so the error checks
        // tell the end of both files from a failure.
        if (x.isEmpty())
            return fa.error() == QFileDevice::NoError && fb.error() == QFileDevice::NoError;
    }
}

} // namespace

bool keepOriginalCopy(const QString &path, QString *copy, QString *error)
{
    const QFileInfo fi(path);
    // completeBaseName drops only the last suffix, so "a.b.txt" has the stem "a.b" and the suffix
    // ".txt".
    const QString stem = fi.dir().filePath(fi.completeBaseName());
    const QString suffix = fi.suffix().isEmpty() ? QString() : "." + fi.suffix();
    // A handful of earlier originals at most: a list is rewritten only when it changed.
    for (int n = 1; n < 1000; ++n) {
        const QString name =
            stem + (n == 1 ? QStringLiteral("（原文件）") : QStringLiteral("（原文件%1）").arg(n)) + suffix;
        if (QFileInfo::exists(name)) {
            // A name already holding other bytes is skipped, and the next number is tried.
            if (!sameBytes(path, name))
                continue;
        } else {
            QFile source(path);
            // The name was checked to be free just above, so the copy writes a new file.
            if (!source.copy(name)) {
                if (error)
                    *error = QStringLiteral("无法保存原文件的副本“%1”：%2")
                                 .arg(QFileInfo(name).fileName(), source.errorString());
                return false;
            }
        }
        if (copy)
            *copy = name;
        return true;
    }
    if (error)
        *error = QStringLiteral("无法保存原文件的副本：同名的副本太多");
    return false;
}

NonText nonTextKind(QByteArrayView head)
{
    if (head.startsWith("PK\x03\x04") || head.startsWith("PK\x05\x06") || head.startsWith("PK\x07\x08"))
        return NonText::ZipArchive;
    if (head.startsWith(QByteArrayView("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)))
        return NonText::OfficeDocument;
    const TextFormat bom = formatFromBom(head);
    // UTF-16 text holds zero bytes in ordinary characters, so the NUL test applies only to the
    // other formats.
    if (!bom.isUtf16() && head.contains('\0'))
        return NonText::Binary;
    // A character cut off by the end of the sample is no fault of the file.
    const QByteArrayView body = bom.bomBytes ? head : head.first(completeUtf8Prefix(head));
    // With no mark, the sample's own bytes decide between UTF-8 and ANSI, just as a whole file is
    // judged.
    const QString text = decodeText(body, bom.bomBytes ? bom : detectFormat(body));
    // Example: a sample of 100 characters with 11 bad ones gives 110 > 100, which is Binary. With
    // 10 bad ones it gives 100, which is not more than 100, so the sample counts as text.
    qsizetype bad = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Tab, the line and page breaks, and 0x1A are accepted control characters; any other code
        // below 0x20 counts as bad.
        if (u == QChar::ReplacementCharacter ||
            (u < 0x20 && u != '\t' && u != '\n' && u != '\r' && u != '\f' && u != '\v' && u != 0x1A))
            ++bad;
    }
    // A stray odd byte is a slip in a list; a tenth of its characters meaning nothing is no list.
    return bad * 10 > text.size() ? NonText::Binary : NonText::None;
}

} // namespace platform
