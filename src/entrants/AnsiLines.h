#pragma once
// Entrant lines as bytes of the ANSI code page (GB18030), the lookup rule on those bytes, and the
// masking of shown winners. Nothing here decodes text except to show it.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include "platform/TextFile.h"
#include "entrants/LineMemory.h"

#include <cstdint>
#include <future>
#include <string>
#include <vector>

namespace entrants
{

// Length in bytes of the GB18030 character that starts at `p` (1, 2, or 4 for a GB18030 four-byte
// sequence), never reaching past `end`.
int ansiCharLength(const char *p, const char *end);

// The lookup key of a line: ASCII letters of single-byte characters lower-cased, every other
// byte as it is. Trail bytes of Chinese characters are never folded, so two different
// characters cannot compare equal. Spaces are kept: they count.
void foldInto(QByteArrayView line, std::string &out);
std::string foldKey(QByteArrayView line);

// A section header of the preset-winners file: first character "[", last character "]".
bool isSectionHeader(QByteArrayView line);

// The line with the byte positions `from`..`to` (counted from 1) replaced by "*". Positions past
// the end are ignored; a `from` below 1 counts from 1. A character that the range touches is
// masked whole, one "*" per byte, so a Chinese character is never cut in half on screen.
QByteArray maskPositions(QByteArrayView line, int from, int to);

// Splits text into lines ending at CR, LF or CR LF (a last line without a break counts), and
// drops blank lines (empty or spaces only). The kept lines are packed in place at the start of
// `data`, without breaks; line i is data[offsets[i], offsets[i+1]). `size` must be below 4 GiB.
struct SplitResult {
    qsizetype packedSize = 0; // bytes of the kept lines
    qsizetype dropped = 0;    // blank lines
    bool nonAscii = false;    // a byte above 0x7F was seen
};
SplitResult splitLines(char *data, qsizetype size, LineIndex &offsets);
// The same result, the two halves of the text split at once on two threads (the halves meet at
// a line break) and joined. Falls back to splitLines() when no break lies past the middle.
SplitResult splitLinesInTwo(char *data, qsizetype size, LineIndex &offsets);

// The memory a start takes to load the list at `path` and look for its repeats (the file's bytes,
// the line index and the repeat check's partitions), estimated from the file's size and its
// first lines; 0 for a missing file.
qint64 memoryToLoad(const QString &path);
// Has that memory faulted in on a thread of the lowest priority, for a list long enough for it
// to matter (see bigmem::keepReady), and no more than a quarter of the free memory.
void keepMemoryReadyFor(const QString &path);

// The entrant lines of an activity: one entry per non-blank line of the entrant list file, in
// file order; an entrant's index is its position here.
class EntrantList
{
public:
    // TooLarge: above kMaxFileBytes, or more than the memory there is.
    enum class Load { Missing, Loaded, TooLarge, Unreadable };
    // Files above this size are refused rather than exhausting memory.
    static constexpr qint64 kMaxFileBytes = qint64(1) << 30;

    EntrantList() = default;
    // Moving hands over the lines and a digest still being computed; the lines stay where they
    // are in memory, so the computation goes on.
    EntrantList(EntrantList &&other) noexcept;
    EntrantList &operator=(EntrantList &&other) noexcept;
    EntrantList(const EntrantList &) = delete;
    EntrantList &operator=(const EntrantList &) = delete;
    ~EntrantList();

    // Reads the file in the encoding it comes in (see platform/TextFile.h) and holds its lines
    // as ANSI bytes: the file's size plus four bytes a line. When blank lines were dropped, the
    // file is rewritten without them (lines ended by CR LF, in the file's own encoding) so that
    // file and indices agree from now on.
    Load load(const QString &path);
    // The same, but a file with blank lines is rewritten only by finishLoad(): the start command
    // reads the list once for its checks, and the file changes only once the draw is going ahead.
    Load loadKeepingFile(const QString &path);
    // Rewrites the file loaded by loadKeepingFile() without its blank lines, when it had any.
    void finishLoad();
    // The same on bytes already read; returns the number of blank lines dropped.
    qsizetype setContent(QByteArray bytes);
    // The encoding the last load or setContent found.
    platform::TextFormat format() const { return m_format; }
    void clear();

    qsizetype size() const { return m_offsets.empty() ? 0 : qsizetype(m_offsets.size()) - 1; }
    bool isEmpty() const { return size() == 0; }
    QByteArrayView line(qsizetype i) const
    {
        return QByteArrayView(m_bytes.data() + m_offsets[i], qsizetype(m_offsets[i + 1] - m_offsets[i]));
    }
    // The line decoded for display.
    QString text(qsizetype i) const;
    bool rewritten() const { return m_rewritten; }
    // After finishLoad(): where the file's bytes before the rewrite were kept, or why the file
    // was left as it was.
    const QString &keptCopy() const { return m_keptCopy; }
    const QString &rewriteError() const { return m_rewriteError; }
    // Blank lines dropped, and the file's lines as the start check counts them (blank ones too).
    qsizetype blankLines() const { return m_dropped; }
    qint64 fileLines() const { return qint64(size()) + m_dropped; }
    // The list's fingerprint over its content, not its file: lowercase hex SHA-256 of the lines
    // as held (GB18030 bytes), each followed by one LF. The same list saved in another encoding
    // or with other line ends has the same digest. Empty when nothing was loaded. A long list's
    // digest is computed on a second thread while the start checks read the lines; asking for it
    // waits for it.
    QString digest() const;

private:
    Load read(const QString &path);
    void split();
    void startDigest();
    void waitForDigest() const;

    LineBytes m_bytes;
    LineIndex m_offsets;
    qsizetype m_dropped = 0;
    bool m_nonAscii = false;
    mutable QString m_digest;
    // Declared after the lines it reads, so that it is waited for before they go.
    mutable std::future<QString> m_digestJob;
    platform::TextFormat m_format;
    bool m_rewritten = false;
    QString m_pendingRewrite; // the file that finishLoad() rewrites
    QString m_keptCopy;
    QString m_rewriteError;
};

// The content digest of packed lines (see EntrantList::digest): `lines` lines, line i is
// packed[offsets[i], offsets[i+1]).
QString contentDigest(const char *packed, const std::uint32_t *offsets, qsizetype lines);

// Decodes ANSI lines for display, cutting lines too long to be shown sensibly.
class LineDecoder
{
public:
    static constexpr qsizetype kMaxShownBytes = 512;
    QString operator()(QByteArrayView line);

private:
    QStringDecoder m_dec{"GB18030", QStringDecoder::Flag::Stateless};
};

// The text of a screen of entrants: each line (masked when `mask` is on), followed by a row
// break "\n\r" after every `columns`-th entry and four spaces otherwise; the last entry is
// followed by its separator too.
QString screenText(const EntrantList &entrants, const std::vector<qint64> &picks, int columns, bool mask, int maskFrom,
                   int maskTo);

} // namespace entrants
