// Text files in any common encoding: telling the encoding, converting to the ANSI code page,
// counting lines and rewriting without blank lines, each also a few bytes at a time.
#include "TestUtil.h"
#include "platform/Ansi.h"
#include "platform/TextFile.h"

#include <QStringEncoder>

#include <unistd.h>

using namespace platform;

namespace
{

QByteArray utf16(const QString &s, bool bigEndian)
{
    QStringEncoder enc(bigEndian ? QStringConverter::Utf16BE : QStringConverter::Utf16LE);
    return enc.encode(s);
}

const QByteArray kBomUtf8("\xEF\xBB\xBF");
const QByteArray kBomLE("\xFF\xFE");
const QByteArray kBomBE("\xFE\xFF");

// Names inside GBK, and two that only GB18030 holds: 䶮 (U+4DAE) and 𠮷 (U+20BB7).
const QString kNames = QStringLiteral("张三\r\n李四 Li\n䶮\r𠮷 Ji\r\n");

struct Sample {
    const char *what;
    QByteArray bytes;
    TextFormat format;
};

std::vector<Sample> samples()
{
    return {
        {"ascii", "p1\r\np2\r\n", {}},
        {"gbk", toAnsi("张三\r\n李四"), {}},
        {"gb18030 four-byte", toAnsi(kNames), {}},
        {"utf-8", kNames.toUtf8(), {TextEncoding::Utf8, 0}},
        {"utf-8 with mark", kBomUtf8 + kNames.toUtf8(), {TextEncoding::Utf8, 3}},
        {"utf-8 mark only", kBomUtf8, {TextEncoding::Utf8, 3}},
        {"utf-16le", kBomLE + utf16(kNames, false), {TextEncoding::Utf16LE, 2}},
        {"utf-16be", kBomBE + utf16(kNames, true), {TextEncoding::Utf16BE, 2}},
        // Invalid UTF-8 (a lone continuation byte, a sequence cut at the end): GB18030.
        {"invalid", "ab\x80\xE5\xBC", {}},
        {"utf-8 cut at the end", (kNames + "张").toUtf8().chopped(1), {}},
        {"empty", "", {}},
    };
}

} // namespace

TEST(TextFormat, MarkThenUtf8ThenAnsiAlsoFedInPieces)
{
    for (const Sample &s : samples()) {
        EXPECT_EQ(detectFormat(s.bytes), s.format) << s.what;
        // The first four bytes, then one byte at a time: a sequence split between blocks is joined.
        FormatSniffer sniffer;
        sniffer.feed(QByteArrayView(s.bytes).first(qMin<qsizetype>(4, s.bytes.size())));
        for (qsizetype i = 4; i < s.bytes.size(); ++i)
            sniffer.feed(QByteArrayView(s.bytes).sliced(i, 1));
        EXPECT_EQ(sniffer.result(), s.format) << s.what << " in pieces";
    }
}

TEST(TextFormat, EveryEncodingBecomesTheSameAnsiBytes)
{
    const QByteArray ansi = toAnsi(kNames);
    // GBK bytes stay as they were; 𠮷 takes GB18030's four-byte form, and 䶮 comes back too.
    EXPECT_TRUE(ansi.startsWith("\xD5\xC5\xC8\xFD\r\n\xC0\xEE\xCB\xC4 Li\n"));
    EXPECT_TRUE(ansi.endsWith("\r\x95\x34\xB2\x35 Ji\r\n"));
    EXPECT_EQ(fromAnsi(ansi), kNames);

    for (const Sample &s : samples()) {
        const QString name = s.what;
        if (!name.startsWith("utf") || name.contains("only") || name.contains("cut"))
            continue;
        EXPECT_EQ(textToAnsi(s.bytes, s.format), ansi) << s.what;
        EXPECT_EQ(decodeText(s.bytes, s.format), kNames) << s.what;
        EXPECT_EQ(decodeFileText(s.bytes), kNames) << s.what;
        // One byte at a time: surrogate pairs and UTF-8 sequences split between blocks.
        AnsiConverter conv(s.format);
        QByteArray out;
        for (qsizetype i = s.format.bomBytes; i < s.bytes.size(); ++i)
            conv.append(out, QByteArrayView(s.bytes).sliced(i, 1));
        conv.finish(out);
        EXPECT_EQ(out, ansi) << s.what << " in pieces";
    }
    // A character cut off at the end becomes replacement characters, not lost text.
    const QString cut = decodeText(textToAnsi("ab\xE5\xBC", {TextEncoding::Utf8, 0}), {});
    EXPECT_TRUE(cut.startsWith("ab") && cut.endsWith(QChar::ReplacementCharacter)) << cut.toStdString();
}

TEST(TextFormat, LinesAreCountedInCodeUnits)
{
    struct Case {
        QByteArray bytes;
        TextFormat format;
        qint64 lines;
    };
    // 上 is U+4E0A and 不 is U+4E0D: in UTF-16 they hold the bytes 0A and 0D, which are no breaks.
    const QString tricky = QStringLiteral("上\r\n不\n\n");
    const Case cases[] = {
        {"", {}, 0},
        {"a", {}, 1},
        {"a\r\n", {}, 1},
        {"a\r\n\r\n", {}, 2},
        {"a\n\rb", {}, 3},
        {"a\r\rb\r", {}, 3},
        {"0123456\r\n0123456\r\n0123456\r\nx", {}, 4}, // CR LF pairs across eight-byte words
        {QByteArray(40, ' ') + "\r" + QByteArray(7, 'x') + "\n\n", {}, 3},
        {kBomUtf8, {TextEncoding::Utf8, 3}, 0},
        {kBomUtf8 + "a\r\nb", {TextEncoding::Utf8, 3}, 2},
        {kBomLE + utf16(tricky, false), {TextEncoding::Utf16LE, 2}, 3},
        {kBomBE + utf16(tricky, true), {TextEncoding::Utf16BE, 2}, 3},
        {kBomLE + utf16("a\r\nb", false), {TextEncoding::Utf16LE, 2}, 2},
    };
    for (const Case &c : cases) {
        LineCounter whole(c.format);
        whole.feed(c.bytes);
        EXPECT_EQ(whole.lines(), c.lines) << c.bytes.toHex().toStdString();
        for (int block : {1, 3, 9}) {
            LineCounter pieces(c.format);
            for (qsizetype i = 0; i < c.bytes.size(); i += block)
                pieces.feed(QByteArrayView(c.bytes).sliced(i, qMin<qsizetype>(block, c.bytes.size() - i)));
            EXPECT_EQ(pieces.lines(), c.lines) << c.bytes.toHex().toStdString() << " in blocks of " << block;
        }
    }
}

TEST(TextFormat, RewriteDropsBlankLinesAndKeepsTheFilesEncoding)
{
    testutil::TempProgramFolder folder(false);
    const QString in = QStringLiteral("张三\r\n\r\n   \n 𠮷 \r李四");
    const QString out = QStringLiteral("张三\r\n 𠮷 \r\n李四\r\n");
    struct Case {
        const char *what;
        QByteArray before, after;
        TextFormat format;
    };
    const Case cases[] = {
        {"ansi", toAnsi(in), toAnsi(out), {}},
        {"utf-8", in.toUtf8(), out.toUtf8(), {TextEncoding::Utf8, 0}},
        {"utf-8 with mark", kBomUtf8 + in.toUtf8(), kBomUtf8 + out.toUtf8(), {TextEncoding::Utf8, 3}},
        {"utf-16le", kBomLE + utf16(in, false), kBomLE + utf16(out, false), {TextEncoding::Utf16LE, 2}},
        {"utf-16be", kBomBE + utf16(in, true), kBomBE + utf16(out, true), {TextEncoding::Utf16BE, 2}},
        // Bytes that are no valid text are kept as they are.
        {"invalid bytes", "\xFF\x80 \r\n\r\n\x81", "\xFF\x80 \r\n\x81\r\n", {}},
    };
    for (const Case &c : cases) {
        const QString path = folder.file("list.txt");
        ASSERT_TRUE(testutil::writeFile(path, c.before));
        QString kept;
        EXPECT_TRUE(rewriteWithoutBlankLines(path, c.format, nullptr, &kept)) << c.what;
        EXPECT_EQ(testutil::readFile(path), c.after) << c.what;
        // The organiser's bytes as they were, beside the list.
        EXPECT_EQ(testutil::readFile(kept), c.before) << c.what;
    }
    QString error;
    EXPECT_FALSE(rewriteWithoutBlankLines(folder.file("missing.txt"), {}, &error));
    EXPECT_FALSE(error.isEmpty());
}

// Every rewrite keeps the bytes before it: the first copy is never overwritten by a later
// original, and a copy with the same bytes is not made twice.
TEST(TextFormat, OriginalsAreKeptBesideTheListOnce)
{
    QTemporaryDir dir;
    const QString list = dir.filePath("名单.txt");
    const QString first = dir.filePath("名单（原文件）.txt");
    const QString second = dir.filePath("名单（原文件2）.txt");
    ASSERT_TRUE(testutil::writeFile(list, "a\r\n\r\nb\r\n"));
    QString copy;
    ASSERT_TRUE(keepOriginalCopy(list, &copy));
    EXPECT_EQ(copy, first);
    ASSERT_TRUE(keepOriginalCopy(list, &copy));
    EXPECT_EQ(copy, first);
    ASSERT_TRUE(testutil::writeFile(list, "c\n\nd"));
    ASSERT_TRUE(keepOriginalCopy(list, &copy));
    EXPECT_EQ(copy, second);
    EXPECT_EQ(testutil::readFile(first), "a\r\n\r\nb\r\n");
    EXPECT_EQ(testutil::readFile(second), "c\n\nd");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3);

    // No copy, no rewrite: the list stays as it was.
    if (geteuid() != 0) {
        ASSERT_TRUE(testutil::writeFile(list, "e\r\n\r\nf"));
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
        QString error;
        EXPECT_FALSE(rewriteWithoutBlankLines(list, {}, &error));
        EXPECT_TRUE(error.contains("原文件")) << error.toStdString();
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_EQ(testutil::readFile(list), "e\r\n\r\nf");
    }
}

// A spreadsheet or archive chosen as a list is told apart from text, also from text with a stray
// odd byte, in every encoding a list comes in.
TEST(TextFormat, FilesThatAreNoTextAreToldApart)
{
    QByteArray random;
    quint32 x = 12345;
    for (int i = 0; i < 4096; ++i) {
        x = x * 1103515245u + 12345u;
        random += char(qMax(1u, x >> 24)); // any byte but NUL
    }
    QByteArray longUtf8;
    while (longUtf8.size() < kNonTextSampleBytes + 100)
        longUtf8 += QStringLiteral("张三丰\n").toUtf8();
    const struct {
        const char *what;
        QByteArray head;
        NonText kind;
    } cases[] = {
        {"xlsx", QByteArray("PK\x03\x04\x14\x00\x06\x00", 8) + "[Content_Types].xml", NonText::ZipArchive},
        {"empty zip", QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'), NonText::ZipArchive},
        {"xls", QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0", 10), NonText::OfficeDocument},
        {"png", QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), NonText::Binary},
        {"one NUL", QByteArray("张三\r\n\0李四", 9), NonText::Binary},
        {"undecodable", random, NonText::Binary},
        {"gbk", toAnsi(kNames), NonText::None},
        {"utf-8", kNames.toUtf8(), NonText::None},
        {"utf-8 cut by the sample's end", longUtf8.left(kNonTextSampleBytes), NonText::None},
        {"utf-16le", kBomLE + utf16(kNames, false), NonText::None},
        {"utf-16be", kBomBE + utf16(kNames, true), NonText::None},
        {"a stray odd byte", toAnsi(QStringLiteral("张三\r\n李四\r\n王五\r\n赵六\r\n孙七\r\n")) + "\xFF\r\n",
         NonText::None},
        {"tabs and a form feed", "1\t张\f\r\n2\t李\r\n", NonText::None},
        {"empty", "", NonText::None},
    };
    for (const auto &c : cases)
        EXPECT_EQ(int(nonTextKind(c.head)), int(c.kind)) << c.what;
}
