#include "entrants/AnsiLines.h"

#include "entrants/PersonList.h"
#include "platform/Ansi.h"
#include "platform/Sha256.h"

#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include <cerrno>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace entrants
{

QString contentDigest(const char *packed, const std::uint32_t *offsets, qsizetype lines)
{
    // Lines are short: copied with their LF into one buffer and hashed a block at a time, a call
    // per line would cost more than the hashing itself.
    platform::Sha256 h;
    constexpr qsizetype kBlock = 1 << 16;
    QByteArray buf(kBlock, Qt::Uninitialized);
    char *const b = buf.data();
    qsizetype used = 0;
    const char *const packedEnd = packed + (lines > 0 ? offsets[size_t(lines)] : 0);
    for (qsizetype i = 0; i < lines; ++i) {
        const char *p = packed + offsets[size_t(i)];
        const qsizetype n = qsizetype(offsets[size_t(i) + 1] - offsets[size_t(i)]);
        if (n + 1 > kBlock - used) {
            h.add(QByteArrayView(b, used));
            used = 0;
        }
        if (n + 1 > kBlock) {
            h.add(QByteArrayView(p, n));
            h.add(QByteArrayView("\n", 1));
            continue;
        }
        // A short line goes over as one 16-byte copy rather than a call per line; what it takes
        // past the line is overwritten by the LF and the lines after it.
        if (n < 16 && packedEnd - p >= 16 && kBlock - used >= 16)
            std::memcpy(b + used, p, 16);
        else
            std::memcpy(b + used, p, size_t(n));
        used += n;
        b[used++] = '\n';
    }
    h.add(QByteArrayView(b, used));
    return QString::fromLatin1(h.result().toHex());
}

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

namespace
{

constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
constexpr std::uint64_t kOnes = 0x0101010101010101ULL;

// The high bit of every byte of `w` that equals `c`.
inline std::uint64_t byteMask(std::uint64_t w, unsigned char c)
{
    const std::uint64_t x = w ^ (kOnes * c);
    return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// High bits of the bytes from..to-1 of a word.
inline std::uint64_t spanMask(unsigned from, unsigned to)
{
    const std::uint64_t upTo = to >= 8 ? ~std::uint64_t(0) : (std::uint64_t(1) << (8 * to)) - 1;
    return upTo & ~((std::uint64_t(1) << (8 * from)) - 1) & kHigh;
}

// Lines expected in `size` bytes, from the line length of the first part.
size_t estimateLines(const char *data, qsizetype size)
{
    const qsizetype sample = qMin<qsizetype>(size, 64 * 1024);
    // LF ends a line (a CR LF counts once); CR alone only where there is no LF.
    qsizetype breaks = std::count(data, data + sample, '\n');
    if (breaks == 0)
        breaks = std::count(data, data + sample, '\r');
    if (breaks == 0)
        return 16;
    return size_t(double(size) / double(sample) * double(breaks) * 1.05) + 16;
}

// Up to `count` bytes of the file from `from` on; fewer at its end, -1 on an error.
qint64 readAt(int fd, char *to, qint64 from, qint64 count)
{
    qint64 got = 0;
    while (got < count) {
        const ssize_t n = ::pread(fd, to + got, size_t(count - got), off_t(from + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += n;
    }
    return got;
}

// The file's `size` bytes into `to`; a long file's two halves at once, so that copying from the
// page cache and faulting the memory in share both cores. Fewer bytes when the file shrank.
qint64 readWhole(int fd, char *to, qint64 size)
{
    constexpr qint64 kTwoThreads = 8 << 20;
    if (size < kTwoThreads)
        return readAt(fd, to, 0, size);
    const qint64 mid = size / 2;
    qint64 second = -1;
    std::thread worker;
    try {
        worker = std::thread([&] { second = readAt(fd, to + mid, mid, size - mid); });
    } catch (const std::system_error &) {
        return readAt(fd, to, 0, size);
    }
    const qint64 first = readAt(fd, to, 0, mid);
    worker.join();
    if (first < 0 || second < 0)
        return -1;
    return first < mid ? first : mid + second;
}

// Where the ends of the kept lines go: an index, or a fixed stretch of one (below).
template <typename Out>
SplitResult splitInto(char *data, qsizetype size, Out &offsets)
{
    qsizetype out = 0;      // end of the kept lines, packed
    qsizetype w = 0;        // end of the line being read, packed after them
    bool text = false;      // the line being read holds a character other than a space
    bool afterCr = false;   // the last byte read was a CR that ended a line
    qsizetype dropped = 0;
    auto endLine = [&] {
        if (text) {
            out = w;
            offsets.push_back(std::uint32_t(out));
        } else {
            ++dropped;
            w = out;
        }
        text = false;
    };

    qsizetype i = 0;
    std::uint64_t seen = 0; // every byte read, or-ed together
    if constexpr (std::endian::native == std::endian::little) {
        // Eight bytes at a time: the bytes between breaks are moved down with one 8-byte store
        // each. A store reaches at most into the next word, which is already read, so no byte is
        // lost; the last words are left to the plain loop below.
        if (size >= 16) {
            std::uint64_t word;
            std::memcpy(&word, data, 8);
            for (; i + 16 <= size; i += 8) {
                std::uint64_t next;
                std::memcpy(&next, data + i + 8, 8);
                seen |= word;
                const std::uint64_t cr = byteMask(word, '\r');
                const std::uint64_t lf = byteMask(word, '\n');
                const std::uint64_t content = ~(cr | lf | byteMask(word, ' ')) & kHigh;
                std::uint64_t brk = cr | lf;
                unsigned cur = 0;
                while (brk) {
                    const unsigned k = unsigned(std::countr_zero(brk)) >> 3;
                    brk &= brk - 1;
                    if (k > cur) {
                        const std::uint64_t part = word >> (8 * cur);
                        std::memcpy(data + w, &part, 8);
                        text = text || (content & spanMask(cur, k)) != 0;
                        w += k - cur;
                        afterCr = false;
                    }
                    if (afterCr && ((lf >> (8 * k)) & 0x80)) {
                        afterCr = false; // the LF of a CR LF
                    } else {
                        endLine();
                        afterCr = ((cr >> (8 * k)) & 0x80) != 0;
                    }
                    cur = k + 1;
                }
                if (cur < 8) {
                    const std::uint64_t part = word >> (8 * cur);
                    std::memcpy(data + w, &part, 8);
                    text = text || (content & spanMask(cur, 8)) != 0;
                    w += 8 - cur;
                    afterCr = false;
                }
                word = next;
            }
            // The stores may have run into this word: put its bytes back before reading on.
            std::memcpy(data + i, &word, 8);
        }
    }
    for (; i < size; ++i) {
        const char c = data[i];
        seen |= static_cast<unsigned char>(c);
        if (c == '\r' || c == '\n') {
            if (c == '\n' && afterCr) {
                afterCr = false;
                continue;
            }
            endLine();
            afterCr = c == '\r';
        } else {
            data[w++] = c;
            text = text || c != ' ';
            afterCr = false;
        }
    }
    if (w > out) // a last line without a break
        endLine();
    return {out, dropped, (seen & kHigh) != 0};
}

// Line ends written into a stretch of an index's memory that was set aside for them.
using Stretch = SetAside<std::uint32_t>;

} // namespace

qint64 memoryToLoad(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const qint64 size = f.size();
    const QByteArray head = f.read(64 * 1024);
    const auto lines =
        qint64(estimateLines(head.constData(), head.size())) * (size / qMax<qsizetype>(head.size(), 1) + 1);
    // Four bytes a line of index, nine of the repeat check's partitions, and some room.
    return size + lines * 13 + (4 << 20);
}

void keepMemoryReadyFor(const QString &path)
{
    if (path.isEmpty())
        return;
    try {
        // Even the file's first bytes are read on that thread: a list on a slow share must not
        // hold up the window that named it.
        std::thread([path] {
            const sched_param none{};
            pthread_setschedparam(pthread_self(), SCHED_IDLE, &none);
            constexpr qint64 kWorthIt = 16 << 20;
            const qint64 bytes = qMin<qint64>(memoryToLoad(path), qint64(personlist::availableMemory() / 4));
            if (bytes >= kWorthIt)
                bigmem::keepReady(size_t(bytes));
        }).detach();
    } catch (const std::system_error &) {
        // No thread to be had: the start faults its memory in itself.
    }
}

SplitResult splitLines(char *data, qsizetype size, LineIndex &offsets)
{
    offsets.clear();
    offsets.reserve(estimateLines(data, size));
    offsets.push_back(0);
    return splitInto(data, size, offsets);
}

SplitResult splitLinesInTwo(char *data, qsizetype size, LineIndex &offsets)
{
    // The second half starts after the first break from the middle on (a CR LF stays whole), so
    // each half is split exactly as the whole would be there.
    qsizetype mid = size / 2;
    while (mid < size && data[mid] != '\n' && data[mid] != '\r')
        ++mid;
    if (mid >= size)
        return splitLines(data, size, offsets);
    mid += (data[mid] == '\r' && mid + 1 < size && data[mid + 1] == '\n') ? 2 : 1;
    if (mid >= size)
        return splitLines(data, size, offsets);

    // Both halves write their line ends straight into one index: the first half from its start,
    // the second into a stretch set aside after room for the first, so that joining moves the
    // second half's ends down once instead of copying them out of an index of their own.
    const size_t firstRoom = estimateLines(data, mid);
    const size_t secondRoom = estimateLines(data + mid, size - mid);
    offsets.clear();
    offsets.reserve(firstRoom + secondRoom);
    std::uint32_t *const index = offsets.data();
    Stretch first{index, 0, firstRoom, {}};
    Stretch second{index + firstRoom, 0, secondRoom, {}};
    first.push_back(0);
    SplitResult b;
    std::exception_ptr failed;
    std::thread worker([&] {
        try {
            b = splitInto(data + mid, size - mid, second);
        } catch (...) {
            failed = std::current_exception();
        }
    });
    SplitResult a;
    try {
        a = splitInto(data, mid, first);
    } catch (...) {
        worker.join();
        throw;
    }
    worker.join();
    if (failed)
        std::rethrow_exception(failed);
    std::memmove(data + a.packedSize, data + mid, size_t(b.packedSize));
    const auto shift = std::uint32_t(a.packedSize);
    if (first.rest.empty()) {
        // The usual case: each end moves down to follow the first half's, shifted as it goes
        // (the target lies below the source, so a forward walk never overwrites an unread end).
        offsets.setSize(first.used + second.used);
        for (size_t k = 0; k < second.used; ++k)
            index[first.used + k] = index[firstRoom + k] + shift;
    } else {
        // The first half overran its room into the second's: set the second's ends aside first.
        const std::vector<std::uint32_t> secondEnds(index + firstRoom, index + firstRoom + second.used);
        offsets.setSize(first.used);
        for (std::uint32_t v : first.rest)
            offsets.push_back(v);
        for (std::uint32_t v : secondEnds)
            offsets.push_back(v + shift);
    }
    for (std::uint32_t v : second.rest)
        offsets.push_back(v + shift);
    return {a.packedSize + b.packedSize, a.dropped + b.dropped, a.nonAscii || b.nonAscii};
}

void EntrantList::split()
{
    // Below a few megabytes a second thread costs more than it saves.
    constexpr qsizetype kTwoThreads = 4 << 20;
    const SplitResult r = m_bytes.size() >= kTwoThreads
                              ? splitLinesInTwo(m_bytes.data(), m_bytes.size(), m_offsets)
                              : splitLines(m_bytes.data(), m_bytes.size(), m_offsets);
    m_bytes.truncate(r.packedSize);
    m_offsets.shrinkToFit();
    m_dropped = r.dropped;
    m_nonAscii = r.nonAscii;
}

EntrantList::Load EntrantList::load(const QString &path)
{
    const Load result = loadKeepingFile(path);
    finishLoad();
    return result;
}

EntrantList::Load EntrantList::loadKeepingFile(const QString &path)
{
    try {
        return read(path);
    } catch (const std::bad_alloc &) {
        // Too large for the memory there is: refused like a file above the size limit.
        clear();
        return Load::TooLarge;
    }
}

void EntrantList::finishLoad()
{
    if (m_pendingRewrite.isEmpty())
        return;
    const QString path = m_pendingRewrite;
    m_pendingRewrite.clear();
    // A failed rewrite leaves the old file; the indices of this showing are still those of the
    // lines without blanks, as they will be at the next reading.
    m_rewritten = platform::rewriteWithoutBlankLines(path, m_format, &m_rewriteError, &m_keptCopy);
}

EntrantList::Load EntrantList::read(const QString &path)
{
    clear();
    QFileInfo fi(path);
    if (path.isEmpty() || !fi.isFile())
        return Load::Missing;
    if (fi.size() > kMaxFileBytes)
        return Load::TooLarge;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return Load::Unreadable;
    const qint64 fileSize = f.size();
    auto fail = [this] {
        clear();
        return Load::Unreadable;
    };

    char head[4];
    const qint64 headBytes = f.read(head, sizeof head);
    platform::TextFormat format = platform::formatFromBom(QByteArrayView(head, qMax<qint64>(headBytes, 0)));
    if (headBytes < 0 || !f.seek(format.bomBytes))
        return fail();
    if (format.bomBytes == 0) {
        // One read into memory sized from the file, split in place: an ANSI file is done then.
        char *data = m_bytes.allocate(fileSize);
        if (!data)
            throw std::bad_alloc();
        const qint64 got = readWhole(f.handle(), data, fileSize);
        if (got < 0)
            return fail();
        m_bytes.truncate(got);
        split();
        // Valid UTF-8 with non-ASCII text is read again as UTF-8. Lines are valid UTF-8 each
        // exactly when the whole file is: no UTF-8 sequence holds a line break or a space.
        bool utf8 = m_nonAscii;
        for (qsizetype i = 0; utf8 && i < size(); ++i)
            utf8 = line(i).isValidUtf8();
        if (utf8) {
            format = {platform::TextEncoding::Utf8, 0};
            m_bytes.release();
            m_offsets.release();
            if (!f.seek(0))
                return fail();
        }
    }
    if (!format.isAnsi()) {
        // Converted a block at a time, so the file's bytes and the converted lines are never
        // held at once.
        QByteArray converted;
        converted.reserve(fileSize);
        if (!platform::readAsAnsi(f, format, converted))
            return fail();
        m_bytes.adopt(std::move(converted));
        split();
    }
    f.close();
    startDigest();
    m_format = format;
    if (m_dropped > 0)
        m_pendingRewrite = path;
    return Load::Loaded;
}

qsizetype EntrantList::setContent(QByteArray bytes)
{
    clear();
    m_format = platform::detectFormat(bytes);
    if (!m_format.isAnsi())
        bytes = platform::textToAnsi(bytes, m_format);
    m_bytes.adopt(std::move(bytes));
    split();
    startDigest();
    return m_dropped;
}

EntrantList::EntrantList(EntrantList &&other) noexcept
    : m_bytes(std::move(other.m_bytes)), m_offsets(std::move(other.m_offsets)),
      m_dropped(std::exchange(other.m_dropped, 0)), m_nonAscii(std::exchange(other.m_nonAscii, false)),
      m_digest(std::move(other.m_digest)), m_digestJob(std::move(other.m_digestJob)),
      m_format(std::exchange(other.m_format, {})), m_rewritten(std::exchange(other.m_rewritten, false)),
      m_pendingRewrite(std::move(other.m_pendingRewrite)), m_keptCopy(std::move(other.m_keptCopy)),
      m_rewriteError(std::move(other.m_rewriteError))
{
}

EntrantList &EntrantList::operator=(EntrantList &&other) noexcept
{
    if (this != &other) {
        clear();
        m_bytes = std::move(other.m_bytes);
        m_offsets = std::move(other.m_offsets);
        m_dropped = std::exchange(other.m_dropped, 0);
        m_nonAscii = std::exchange(other.m_nonAscii, false);
        m_digest = std::move(other.m_digest);
        m_digestJob = std::move(other.m_digestJob);
        m_format = std::exchange(other.m_format, {});
        m_rewritten = std::exchange(other.m_rewritten, false);
        m_pendingRewrite = std::move(other.m_pendingRewrite);
        m_keptCopy = std::move(other.m_keptCopy);
        m_rewriteError = std::move(other.m_rewriteError);
    }
    return *this;
}

EntrantList::~EntrantList()
{
    waitForDigest();
}

void EntrantList::startDigest()
{
    // The job reads the lines where they lie; moving the list moves neither the bytes nor the
    // index, and nothing changes them until clear(), which waits for it first.
    const char *packed = m_bytes.data();
    const std::uint32_t *offsets = m_offsets.data();
    const qsizetype lines = size();
    constexpr qsizetype kOwnThread = 1 << 20;
    if (m_bytes.size() < kOwnThread) {
        m_digest = contentDigest(packed, offsets, lines);
        return;
    }
    try {
        m_digestJob =
            std::async(std::launch::async, [packed, offsets, lines] { return contentDigest(packed, offsets, lines); });
    } catch (const std::system_error &) {
        m_digest = contentDigest(packed, offsets, lines); // no thread to be had
    }
}

void EntrantList::waitForDigest() const
{
    if (!m_digestJob.valid())
        return;
    try {
        m_digest = m_digestJob.get();
    } catch (...) {
        m_digest.clear(); // computed again when asked for
    }
}

QString EntrantList::digest() const
{
    waitForDigest();
    if (m_digest.isEmpty() && !m_offsets.empty())
        m_digest = contentDigest(m_bytes.data(), m_offsets.data(), size());
    return m_digest;
}

void EntrantList::clear()
{
    waitForDigest();
    m_digest.clear();
    m_bytes.release();
    m_offsets.release();
    m_dropped = 0;
    m_nonAscii = false;
    m_format = {};
    m_rewritten = false;
    m_pendingRewrite.clear();
    m_keptCopy.clear();
    m_rewriteError.clear();
}

QString EntrantList::text(qsizetype i) const
{
    LineDecoder dec;
    return dec(line(i));
}

QString LineDecoder::operator()(QByteArrayView line)
{
    if (line.size() <= kMaxShownBytes) {
        // Bytes below 0x80 are ASCII in GB18030: numbers and Latin names need no converter,
        // which a roll of a hundred names would otherwise call a hundred times a tick.
        const bool ascii =
            std::all_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (ascii)
            return QString::fromLatin1(line);
        return m_dec.decode(line);
    }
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

} // namespace entrants
