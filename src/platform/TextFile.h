#pragma once
// Text files in whatever encoding they come in. Entrant lists and preset files are read as: a
// byte-order mark decides; else bytes that are valid UTF-8 and hold non-ASCII text are UTF-8; else
// the ANSI code page (GB18030). Inside the program their lines are ANSI bytes.
//
// Everything here works a block at a time where a file can be large, so a list of millions of
// lines never needs more than its own size in memory.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

class QIODevice;

namespace platform {

enum class TextEncoding { Ansi, Utf8, Utf16LE, Utf16BE };

struct TextFormat {
    TextEncoding encoding = TextEncoding::Ansi;
    int bomBytes = 0; // length of the byte-order mark at the start of the file; 0 when none

    bool isUtf16() const { return encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE; }
    // Bytes per code unit: line breaks and spaces are whole units.
    int unitBytes() const { return isUtf16() ? 2 : 1; }
    bool isAnsi() const { return encoding == TextEncoding::Ansi; }
    bool operator==(const TextFormat &) const = default;
};

// The format named by a byte-order mark at the start of `head`; ANSI without a mark when there is
// none.
TextFormat formatFromBom(QByteArrayView head);

// The decision over a whole text.
TextFormat detectFormat(QByteArrayView bytes);

// The same decision over a text fed a block at a time. The first block must hold at least the
// first four bytes of the text, or all of it.
class FormatSniffer {
public:
    void feed(QByteArrayView block);
    TextFormat result() const;

private:
    bool m_started = false;
    TextFormat m_bom;
    bool m_nonAscii = false;
    bool m_validUtf8 = true;
    QByteArray m_carry; // an incomplete UTF-8 sequence at the end of the last block
};

// Turns a text of the given format (its byte-order mark already skipped) into ANSI bytes, a block
// at a time; a character split between two blocks is joined.
class AnsiConverter {
public:
    explicit AnsiConverter(TextFormat format);
    void append(QByteArray &out, QByteArrayView block);
    // Ends the text: a character left incomplete at its end becomes a replacement character.
    void finish(QByteArray &out);

private:
    void convert(QByteArray &out, QByteArrayView whole);

    TextFormat m_format;
    QStringDecoder m_dec;
    QStringEncoder m_enc;
    QByteArray m_carry;
};

// The whole text as ANSI bytes; the byte-order mark is dropped.
QByteArray textToAnsi(QByteArrayView bytes, TextFormat format);
// The whole text decoded for display; the byte-order mark is dropped.
QString decodeText(QByteArrayView bytes, TextFormat format);

// Reads the device from its position to its end, appending the text as ANSI bytes to `out`.
// False when a read fails.
bool readAsAnsi(QIODevice &in, TextFormat format, QByteArray &out);

// Counts lines the way the start check does: a CR, an LF or the pair CR LF ends a line, a last
// line without a break counts, a break at the very end does not start another line. Works on
// code units, so UTF-16 text whose characters hold the bytes 0D or 0A counts right.
class LineCounter {
public:
    explicit LineCounter(TextFormat format = {});
    void feed(QByteArrayView block);
    qint64 lines() const;

private:
    void feedUnits(QByteArrayView block);

    TextFormat m_format;
    qint64 m_breaks = 0;
    bool m_afterCr = false;
    bool m_endsInBreak = true; // an empty text has no line
    QByteArray m_odd;          // the first byte of a UTF-16 unit split between blocks
};

// Rewrites a text file without its blank lines (empty or spaces only). Every kept line is written
// as the file holds it, in the file's own encoding and after its byte-order mark, followed by
// CR LF. The file as it was is kept first (keepOriginalCopy), its path in `keptCopy`; without
// that copy the file is not rewritten. Atomic: a failure leaves the old file. False with a
// reason on failure.
bool rewriteWithoutBlankLines(const QString &path, TextFormat format, QString *error = nullptr,
                              QString *keptCopy = nullptr);

// Keeps the bytes of a file the program is about to rewrite (a list without its blank or
// repeated lines) in a copy beside it: "名单.txt" becomes "名单（原文件）.txt", or "（原文件2）" and
// on when that name holds other bytes already; a copy with the same bytes is reused. The
// organiser gets the original back from there. False with a reason when no copy could be made.
bool keepOriginalCopy(const QString &path, QString *copy, QString *error = nullptr);

// What the start of a file says about it being no text at all: a zip archive (an .xlsx or .docx
// is one), an older Office document (.xls, .doc), or other binary data (NUL bytes outside UTF-16,
// or more than a tenth of its characters undecodable or control characters). A list chosen by
// mistake is told apart from a text with a stray odd byte.
enum class NonText { None, ZipArchive, OfficeDocument, Binary };
NonText nonTextKind(QByteArrayView head);
// Bytes from the start of a file that nonTextKind() looks at.
inline constexpr qsizetype kNonTextSampleBytes = 64 * 1024;

} // namespace platform
