/*
 * Builds, checks, writes and previews entrant lists without any widget. NumberGenerator turns a
 * range into zero-padded decimal lines a chunk at a time, and checkGenerationSize first weighs the
 * range against an int-addressed text box and half of the machine's free memory. writeEntrantList
 * encodes a text box's text in the ANSI code page with CR LF line ends and replaces the file
 * atomically. readPreview reads the whole file once to count lines and sniff the encoding, but
 * decodes and shows only its first block. notTextRefusal gives the message for files that are not
 * text.
 */
#include "entrants/PersonList.h"

#include "entrants/Duplicates.h"
#include "platform/Ansi.h"
#include "platform/ProgramFolder.h"
#include "platform/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <climits>

namespace personlist {

namespace {

// Counts decimal digits by repeated division, e.g. 1000 gives 4; 0 and any negative value give 1.
int digitCount(qint64 v)
{
    int n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

// Writes the padded digits of v ending just before `end`; returns the start.
QChar *writeNumber(QChar *end, qint64 v, int width)
{
    // Fills backwards from `end`; the do-while writes "0" for zero. For v = 42 and width 5 the
    // result is "00042". The caller's buffer must hold max(digits, width) characters before `end`.
    QChar *p = end;
    do {
        *--p = QChar(u'0' + char16_t(v % 10));
        v /= 10;
    } while (v > 0);
    while (end - p < width)
        *--p = QChar(u'0');
    return p;
}

} // namespace

quint64 lineCount(qint64 min, qint64 max)
{
    if (max < min)
        return 0;
    // Subtracted in 64 bits before converting, so 0..2147483647 gives 2147483648.
    return quint64(max - min) + 1;
}

QString formatNumber(qint64 v, int width)
{
    QChar buf[32];
    // The clamp keeps the padding inside the 32-character buffer; a qint64 has at most 19 digits.
    const int w = std::clamp(width, 0, 30);
    QChar *start = writeNumber(buf + 32, v, w);
    return QString(start, buf + 32 - start);
}

NumberGenerator::NumberGenerator(qint64 min, qint64 max, int width)
    : m_next(min), m_width(std::clamp(width, 0, 30)), m_total(lineCount(min, max))
{
}

qint64 NumberGenerator::appendLines(QString &out, qint64 maxLines)
{
    // A negative maxLines counts as 0, and the chunk never goes past the lines left, so a finished
    // generator appends nothing.
    const qint64 n = qint64(std::min<quint64>(quint64(std::max<qint64>(maxLines, 0)), m_total - m_produced));
    if (n <= 0)
        return 0;
    // Room for the widest line of this chunk, then trimmed to what was written.
    const int widest = std::max(digitCount(m_next + n - 1), m_width) + 1;
    const qsizetype oldSize = out.size();
    // The largest number of the chunk is its last, so every line fits in `widest`. For m_next =
    // 98, n = 5 and width 0, digitCount(102) = 3 gives 4 per line and 20 characters reserved.
    out.resize(oldSize + n * widest);
    QChar *dst = out.data() + oldSize;
    QChar buf[32];
    for (qint64 i = 0; i < n; ++i) {
        // A separator goes before each line except the first of the whole run, across chunks, so
        // none follows the last.
        if (m_produced + quint64(i) > 0)
            *dst++ = QChar(u'\n');
        const QChar *start = writeNumber(buf + 32, m_next + i, m_width);
        const qsizetype len = buf + 32 - start;
        std::copy(start, start + len, dst);
        dst += len;
    }
    // Drops the reserved room that was not used, such as the missing first separator and shorter
    // numbers.
    out.truncate(dst - out.constData());
    m_next += n;
    m_produced += quint64(n);
    return n;
}

int longestLine(qint64 min, qint64 max, int width)
{
    // The larger end has at least as many digits as any number in a non-negative range.
    return std::max(digitCount(std::max(min, max)), std::clamp(width, 0, 30));
}

quint64 estimatedMemory(quint64 lines, int lineChars)
{
    // A text box keeps a block of about 250 bytes per line beside the characters; the text is
    // copied once more as UTF-16 and once as the bytes written.
    const quint64 perLine = 256 + 6 * quint64(lineChars + 1);
    // Saturates instead of overflowing. For 10-character lines perLine is 256 + 66 = 322.
    if (lines > ULLONG_MAX / perLine)
        return ULLONG_MAX;
    return lines * perLine;
}

quint64 availableMemory()
{
    QFile f(QStringLiteral("/proc/meminfo"));
    if (f.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = f.readAll().split('\n');
        for (const QByteArray &line : lines) {
            if (line.startsWith("MemAvailable:")) {
                bool ok = false;
                // Skips the 13 characters of "MemAvailable:" and takes the first field, which is
                // in kB.
                const quint64 kb = line.mid(13).trimmed().split(' ').value(0).toULongLong(&ok);
                if (ok)
                    return kb * 1024;
            }
        }
    }
    // Used when the file cannot be read or has no parsable MemAvailable line: 1 GiB.
    return quint64(1) << 30;
}

bool checkGenerationSize(qint64 min, qint64 max, int width, quint64 availableBytes, QString *message)
{
    const quint64 lines = lineCount(min, max);
    if (lines == 0)
        return true;
    const int chars = longestLine(min, max, width);
    // A text box addresses its characters with int positions.
    const quint64 totalChars = lines * quint64(chars + 1);
    if (totalChars >= quint64(INT_MAX)) {
        if (message)
            *message = QStringLiteral("号码范围太大：共%1个号码，超出号码框能容纳的范围。\r请缩小号码范围后再生成。")
                           .arg(lines);
        return false;
    }
    const quint64 needed = estimatedMemory(lines, chars);
    // Half of what is available, leaving room for the rest of the program.
    if (needed > availableBytes / 2) {
        if (message)
            *message = QStringLiteral("号码范围太大：共%1个号码，生成约需%2MB内存，超过本机可用内存（%3MB）的一半。"
                                      "\r请缩小号码范围后再生成。")
                           .arg(lines)
                           .arg(needed / (1024 * 1024))
                           .arg(availableBytes / (1024 * 1024));
        return false;
    }
    return true;
}

QByteArray entrantListBytes(const QString &text)
{
    if (text.isEmpty())
        return {};
    QByteArray bytes = platform::toAnsi(text);
    // No GB18030 trail byte is 0x0A, so the line feeds can be widened after encoding.
    if (!bytes.endsWith('\n'))
        bytes.append('\n');
    // The final LF is added first, so every line, the last included, ends in CR LF.
    bytes.replace("\n", "\r\n");
    return bytes;
}

QString generatedListPath(int activityId)
{
    return platform::programFolder() + QString::number(activityId) + QStringLiteral("/pl.txt");
}

bool writeEntrantList(const QString &path, const QString &text, QString *error)
{
    QString reason;
    const QString folder = QFileInfo(path).absolutePath();
    // mkpath also succeeds when the folder already exists.
    bool ok = QDir().mkpath(folder);
    if (!ok)
        reason = QStringLiteral("无法建立文件夹 %1").arg(QDir::toNativeSeparators(folder));
    else
        ok = platform::writeFileAtomically(path, entrantListBytes(text), &reason);
    if (!ok && error)
        *error = QStringLiteral("无法写入抽奖名单文件：%1\r%2").arg(QDir::toNativeSeparators(path), reason);
    return ok;
}

bool readPreview(const QString &path, FilePreview *out, QString *error, const std::function<void()> &between)
{
    QFile f(path);
    if (QFileInfo(path).isDir() || !f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("无法读取文件：%1\r%2")
                         .arg(QDir::toNativeSeparators(path),
                              QFileInfo(path).isDir() ? QStringLiteral("这是一个文件夹") : f.errorString());
        return false;
    }

    FilePreview p;
    QByteArray head = f.read(kPreviewMaxBytes);
    // An empty head without an error is an empty file, which goes on to a preview of no lines.
    if (head.isEmpty() && f.error() != QFileDevice::NoError) {
        if (error)
            *error = QStringLiteral("无法读取文件：%1\r%2").arg(QDir::toNativeSeparators(path), f.errorString());
        return false;
    }
    // A spreadsheet picked here by mistake would show as garbage with a line count, and be
    // rewritten at the start.
    const QString refusal =
        notTextRefusal(path, platform::nonTextKind(head.first(qMin(head.size(), platform::kNonTextSampleBytes))));
    if (!refusal.isEmpty()) {
        if (error)
            *error = refusal;
        return false;
    }
    // True when the head already holds the whole file, so nothing of it is cut.
    const bool wholeFile = f.atEnd();

    // The whole file is read to count its lines and to tell its encoding, which the run window
    // decides on all of its bytes too.
    platform::FormatSniffer sniffer;
    // The counter starts from any byte order mark in the head. Both the sniffer and the counter
    // then see every byte in order.
    platform::LineCounter counter(platform::formatFromBom(head));
    sniffer.feed(head);
    counter.feed(head);
    while (!f.atEnd()) {
        if (between)
            between();
        // `between` runs before each 4 MB block, not before the head.
        const QByteArray block = f.read(4 * 1024 * 1024);
        if (block.isEmpty()) {
            if (f.error() != QFileDevice::NoError) {
                if (error)
                    *error =
                        QStringLiteral("无法读取文件：%1\r%2").arg(QDir::toNativeSeparators(path), f.errorString());
                return false;
            }
            break;
        }
        sniffer.feed(block);
        counter.feed(block);
    }
    p.lineCount = counter.lines();

    // Only the head is decoded, but with the encoding judged on the whole file.
    QString text = platform::decodeText(head, sniffer.result());
    // CR LF is replaced before lone CR, so one CR LF does not become two line ends.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QChar(u'\r'), QChar(u'\n'));
    // The shown part ends at a line end, so no character is cut.
    if (!wholeFile) {
        // A partial head may end inside a line or a character; everything after its last line end
        // is dropped.
        const qsizetype lastEnd = text.lastIndexOf(QChar(u'\n'));
        if (lastEnd >= 0)
            text.truncate(lastEnd + 1);
    }
    qsizetype pos = -1;
    // Finds the end of line kPreviewMaxLines; when the text has fewer line ends, pos ends at -1
    // and the text stays whole.
    for (qint64 n = 0; n < kPreviewMaxLines; ++n) {
        pos = text.indexOf(QChar(u'\n'), pos + 1);
        if (pos < 0)
            break;
    }
    if (pos >= 0)
        text.truncate(pos + 1);
    // An unterminated last line still counts: "a\nb" and "a\nb\n" both give 2.
    p.shownLines = text.count(QChar(u'\n')) + ((text.isEmpty() || text.endsWith(QChar(u'\n'))) ? 0 : 1);
    if (text.endsWith(QChar(u'\n')))
        text.chop(1);
    p.text = text;
    p.complete = p.shownLines >= p.lineCount;
    *out = p;
    return true;
}

QString notTextRefusal(const QString &path, platform::NonText kind)
{
    const QString name = QFileInfo(path).fileName();
    QString what;
    switch (kind) {
    case platform::NonText::None:
        return {};
    case platform::NonText::ZipArchive:
        what = QStringLiteral("“%1”不是文本文件，而是压缩文件（Excel的.xlsx表格也是压缩文件）。").arg(name);
        break;
    case platform::NonText::OfficeDocument:
        what = QStringLiteral("“%1”不是文本文件，而是Excel 97-2003表格（.xls）或其他Office文档。").arg(name);
        break;
    case platform::NonText::Binary:
        what = QStringLiteral("“%1”不是文本文件（其中有大量无法识别的内容）。").arg(name);
        break;
    }
    return what + QStringLiteral("\r抽奖名单须是每行一人的文本文件；表格请在“抽奖号码选择”的“从表格导入”页导入。\r"
                                 "这个文件没有被改动。");
}

QString notTextRefusal(const QString &path)
{
    QFile f(path);
    // An unreadable file gets no refusal here, because the reader reports its own error.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return notTextRefusal(path, platform::nonTextKind(f.read(platform::kNonTextSampleBytes)));
}

bool removeRepeatsKeepingOriginal(const QString &path, QString *keptCopy, QString *error,
                                  const std::function<void()> &between)
{
    QString why;
    // The copy is kept first; when it fails, the list is left as it was.
    if (!platform::keepOriginalCopy(path, keptCopy, &why)) {
        if (error)
            *error = QStringLiteral("未删除重复的行：") + why;
        return false;
    }
    return duplicates::removeRepeats(path, nullptr, error, between);
}

} // namespace personlist
