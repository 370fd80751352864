// Entrant lines, the lookup rule, masking, the screen text, the index pool and the preset file.
#include "TestUtil.h"
#include "entrants/AnsiLines.h"
#include "entrants/IndexPool.h"
#include "entrants/PresetList.h"

#include <QCryptographicHash>
#include <QFileInfo>

#include <cstring>
#include <random>
#include <set>

using namespace entrants;

namespace
{

QByteArray gbk(const QString &s)
{
    return platform::toAnsi(s);
}

std::vector<QByteArray> linesOf(const EntrantList &l)
{
    std::vector<QByteArray> out;
    for (qsizetype i = 0; i < l.size(); ++i)
        out.push_back(l.line(i).toByteArray());
    return out;
}

// The reading rule spelled out byte by byte, to hold the fast splitter against.
std::pair<std::vector<QByteArray>, qsizetype> plainSplit(const QByteArray &in)
{
    std::vector<QByteArray> lines;
    qsizetype dropped = 0;
    QByteArray line;
    auto end = [&] {
        if (line.count(' ') == line.size())
            ++dropped;
        else
            lines.push_back(line);
        line.clear();
    };
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == '\r' || in[i] == '\n') {
            end();
            if (in[i] == '\r' && i + 1 < in.size() && in[i + 1] == '\n')
                ++i;
        } else {
            line += in[i];
        }
    }
    if (!line.isEmpty())
        end();
    return {lines, dropped};
}

// Peak resident memory since the last reset, in bytes; -1 where the system cannot tell.
qint64 residentPeak(bool reset)
{
    if (reset) {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
            return -1;
    }
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// The lines of `in` as splitLinesInTwo() packs and indexes them, and what it says of them.
std::pair<std::vector<QByteArray>, SplitResult> splitInTwo(QByteArray in)
{
    LineIndex offsets;
    const SplitResult r = splitLinesInTwo(in.data(), in.size(), offsets);
    std::vector<QByteArray> lines;
    for (size_t i = 0; i + 1 < offsets.size(); ++i)
        lines.push_back(in.mid(offsets[i], offsets[i + 1] - offsets[i]));
    EXPECT_EQ(r.packedSize, offsets.empty() ? 0 : qsizetype(offsets[offsets.size() - 1]));
    return {lines, r};
}

} // namespace

TEST(EntrantLines, FastSplitAgreesWithThePlainRule)
{
    // Runs long and short, so breaks fall at every place of the eight-byte words the splitter
    // reads, and blank lines both inside one word and across several.
    std::mt19937 gen(11);
    const char alphabet[] = "aaaaaaa   \r\n\xD5";
    for (int round = 0; round < 5000; ++round) {
        QByteArray in;
        const int len = int(gen() % 120);
        const int spread = 1 + int(gen() % 13);
        for (int i = 0; i < len; ++i)
            in += alphabet[gen() % spread];
        EntrantList l;
        const qsizetype dropped = l.setContent(in);
        const auto [lines, plainDropped] = plainSplit(in);
        ASSERT_EQ(linesOf(l), lines) << in.toHex().toStdString();
        ASSERT_EQ(dropped, plainDropped) << in.toHex().toStdString();

        // The same text split as two halves at once, joined at a break near the middle.
        const auto [twoLines, two] = splitInTwo(in);
        ASSERT_EQ(twoLines, lines) << in.toHex().toStdString();
        ASSERT_EQ(two.dropped, plainDropped) << in.toHex().toStdString();
    }

    // Halves whose lines grow short past the part their number of lines is guessed from: a half
    // then outgrows the room set aside for its line ends, and the join must still be exact.
    const auto part = [](int longLines, int shortLines) {
        QByteArray t;
        for (int i = 0; i < longLines; ++i)
            t += QByteArray(1000, 'x') + "\r\n";
        for (int i = 0; i < shortLines; ++i)
            t += i % 7 ? QByteArray("a") + QByteArray::number(i) + "\n" : QByteArray("  \n");
        return t;
    };
    const QByteArray shapes[] = {
        part(70, 40000) + part(70, 40000), // both halves overrun
        part(0, 40000) + part(70, 30000),  // only the second
        part(70, 40000) + part(0, 3000),   // only the first
    };
    for (const QByteArray &in : shapes) {
        const auto [twoLines, two] = splitInTwo(in);
        const auto [lines, plainDropped] = plainSplit(in);
        EXPECT_EQ(twoLines, lines);
        EXPECT_EQ(two.dropped, plainDropped);
    }
}

TEST(EntrantLines, ALongListsDigestIsTheSameWhenMovedOrClearedWhileComputed)
{
    // Long enough for both halves and the digest's own thread; the digest is the SHA-256 of the
    // kept lines each followed by LF, whatever the line ends were.
    QByteArray text;
    QCryptographicHash expected(QCryptographicHash::Sha256);
    for (int i = 0; i < 600'000; ++i) {
        const QByteArray line = "entrant " + QByteArray::number(qint64(i) * 7919);
        text += line + (i % 3 ? "\r\n" : "\n");
        if (i % 1000 == 0)
            text += "   \r\n";
        expected.addData(line + '\n');
    }
    const QString want = QString::fromLatin1(expected.result().toHex());

    EntrantList first;
    first.setContent(text);
    EntrantList moved(std::move(first)); // at once, before the digest can be done
    EXPECT_EQ(first.size(), 0);
    EntrantList assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.size(), 600'000);
    EXPECT_EQ(assigned.digest(), want);

    // Read from a file long enough to be read as two halves at once.
    ASSERT_GT(text.size(), 8 << 20);
    testutil::TempProgramFolder folder(false);
    const QString path = folder.file("long.txt");
    ASSERT_TRUE(testutil::writeFile(path, text));
    EntrantList fromFile;
    ASSERT_EQ(fromFile.loadKeepingFile(path), EntrantList::Load::Loaded);
    EXPECT_EQ(fromFile.size(), 600'000);
    EXPECT_EQ(fromFile.line(599'999), "entrant " + QByteArray::number(qint64(599'999) * 7919));
    EXPECT_EQ(fromFile.digest(), want);

    // Dropped or replaced while its digest is still being computed: nothing is read after it goes.
    for (int round = 0; round < 3; ++round) {
        EntrantList gone;
        gone.setContent(text);
        if (round == 1)
            gone.clear();
        if (round == 2)
            gone.setContent("a\nb\n");
    }
}

TEST(EntrantLines, MemoryMadeReadyIsTakenFirstAndKeptWhenGivenBack)
{
    using namespace entrants::bigmem;
    constexpr size_t MB = size_t(1) << 20;
    dropReady();
    keepReady(8 * MB);
    ASSERT_EQ(readyBytes(), 8 * MB);
    // A load takes its memory from what was made ready...
    auto *a = static_cast<char *>(allocate(3 * MB));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(readyBytes(), 5 * MB);
    std::memset(a, 'x', 3 * MB);
    // ...grows it past the ready block's next part without touching that part, and shrinks it,
    // its contents intact...
    a = static_cast<char *>(resize(a, 3 * MB, 6 * MB));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a[0], 'x');
    EXPECT_EQ(a[3 * MB - 1], 'x');
    auto *b = static_cast<char *>(allocate(5 * MB)); // the rest of the ready block
    EXPECT_EQ(readyBytes(), 0u);
    std::memset(b, 'y', 5 * MB);
    EXPECT_EQ(a[3 * MB - 1], 'x');
    a = static_cast<char *>(resize(a, 6 * MB, 1 * MB));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a[MB - 1], 'x');
    // ...and what is given back is kept for the next start, up to what was made ready.
    release(a, 1 * MB);
    release(b, 5 * MB);
    EXPECT_EQ(readyBytes(), 6 * MB);
    void *big = allocate(16 * MB); // more than any kept block: a fresh one
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(readyBytes(), 6 * MB);
    release(big, 16 * MB); // past the limit: back to the system
    EXPECT_EQ(readyBytes(), 6 * MB);
    dropReady();
    EXPECT_EQ(readyBytes(), 0u);
    release(allocate(MB), MB);
    EXPECT_EQ(readyBytes(), 0u) << "nothing is kept once the ready memory was dropped";
}

TEST(EntrantLines, AListWithAByteOrderMarkLoadsNearItsOwnSize)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's own bookkeeping makes resident memory no measure here";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the address sanitizer's own bookkeeping makes resident memory no measure here";
#endif
#endif
    testutil::TempProgramFolder folder(false);
    const QString path = folder.file("bom.txt");
    qsizetype count = 0;
    {
        QByteArray bytes("\xEF\xBB\xBF");
        bytes.reserve(40 << 20);
        for (; bytes.size() < (40 << 20); ++count)
            bytes += "entrant number " + QByteArray::number(1000000 + count) + " of the list\r\n";
        ASSERT_TRUE(testutil::writeFile(path, bytes));
    }
    const qint64 size = QFileInfo(path).size();
    const qint64 before = residentPeak(true);
    if (before < 0)
        GTEST_SKIP() << "no peak resident memory to read";
    EntrantList l;
    ASSERT_EQ(l.load(path), EntrantList::Load::Loaded);
    EXPECT_EQ(l.size(), count);
    EXPECT_EQ(l.text(7), "entrant number 1000007 of the list");
    // The lines themselves, their index of four bytes a line, and a few blocks of reading.
    EXPECT_LT(residentPeak(false) - before, size * 3 / 2);
}

TEST(EntrantLines, SplitsAtEveryKindOfBreakAndDropsBlankLines)
{
    struct Case {
        QByteArray in;
        std::vector<QByteArray> lines;
        qsizetype dropped;
    };
    const Case cases[] = {
        {"a\r\nb\r\n", {"a", "b"}, 0},
        {"a\nb", {"a", "b"}, 0}, // last line without a break counts
        {"a\rb\r", {"a", "b"}, 0},
        {"a\n\rb", {"a", "b"}, 1},            // LF then CR: two breaks, an empty line between
        {"a\r\n\r\n", {"a"}, 1},              // an empty last line is a line, and blank
        {"  \r\n a b \r\n   ", {" a b "}, 2}, // spaces-only lines go, inner and outer spaces stay
        {"", {}, 0},
        {"\r\n\n\r", {}, 3},
        {"x\ty\r\n", {"x\ty"}, 0}, // only spaces make a line blank
    };
    for (const Case &c : cases) {
        EntrantList l;
        EXPECT_EQ(l.setContent(c.in), c.dropped) << c.in.toStdString();
        EXPECT_EQ(linesOf(l), c.lines) << c.in.toStdString();
    }
}

TEST(EntrantLines, OnlyADroppedBlankLineRewritesTheFile)
{
    testutil::TempProgramFolder folder(false);
    const QString clean = folder.file("clean.txt");
    const QString blanks = folder.file("blanks.txt");
    const QByteArray cleanBytes = gbk("张三\n李四");
    ASSERT_TRUE(testutil::writeFile(clean, cleanBytes));
    ASSERT_TRUE(testutil::writeFile(blanks, gbk("张三\n\n   \r李四 \r\n")));

    EntrantList l;
    EXPECT_EQ(l.load(clean), EntrantList::Load::Loaded);
    EXPECT_FALSE(l.rewritten());
    EXPECT_EQ(testutil::readFile(clean), cleanBytes); // not even normalised to CR LF

    EXPECT_EQ(l.load(blanks), EntrantList::Load::Loaded);
    EXPECT_TRUE(l.rewritten());
    EXPECT_EQ(testutil::readFile(blanks), gbk("张三\r\n李四 \r\n"));
    EXPECT_EQ(l.text(1), QString("李四 "));

    EXPECT_EQ(l.load(folder.file("none.txt")), EntrantList::Load::Missing);
    EXPECT_EQ(l.size(), 0);
}

TEST(EntrantLines, Utf8FileWithMarkIsHeldAsAnsiAndRewrittenAsUtf8)
{
    testutil::TempProgramFolder folder(false);
    const QString path = folder.file("u.txt");
    ASSERT_TRUE(testutil::writeFile(path, "\xEF\xBB\xBF" + QString("王五\n\n赵六").toUtf8()));
    EntrantList l;
    ASSERT_EQ(l.load(path), EntrantList::Load::Loaded);
    EXPECT_EQ(linesOf(l), (std::vector<QByteArray>{gbk("王五"), gbk("赵六")}));
    EXPECT_EQ(testutil::readFile(path), "\xEF\xBB\xBF" + QString("王五\r\n赵六\r\n").toUtf8());
}

TEST(EntrantLines, BinaryAndHugeLinesLoadWithoutHarm)
{
    QByteArray junk;
    std::mt19937 gen(7);
    for (int i = 0; i < 200000; ++i)
        junk.append(char(gen() & 0xFF));
    EntrantList l;
    l.setContent(junk);
    EXPECT_GT(l.size(), 0);
    for (qsizetype i = 0; i < l.size(); ++i) {
        EXPECT_FALSE(l.line(i).contains('\r'));
        EXPECT_FALSE(l.line(i).contains('\n'));
    }
    // One enormous line: held whole, shown cut short.
    EntrantList big;
    big.setContent(QByteArray(5'000'000, 'x'));
    ASSERT_EQ(big.size(), 1);
    EXPECT_EQ(big.line(0).size(), 5'000'000);
    EXPECT_LT(big.text(0).size(), 1000);
}

TEST(LookupRule, FoldsOnlySingleByteAsciiLetters)
{
    EXPECT_EQ(foldKey("Zhang San"), foldKey("zhang san"));
    EXPECT_NE(foldKey("Zhang San"), foldKey("Zhang San ")); // spaces count
    // 丄 is 81 41 and 乤 is 81 61: their trail bytes are 'A' and 'a', yet they are different.
    EXPECT_NE(foldKey(QByteArray("\x81\x41")), foldKey(QByteArray("\x81\x61")));
    EXPECT_EQ(foldKey(gbk("张A")), foldKey(gbk("张a")));
}

TEST(LookupRule, SectionHeaderNeedsARealClosingBracket)
{
    EXPECT_TRUE(isSectionHeader(gbk("[一等奖]")));
    EXPECT_TRUE(isSectionHeader("[]"));
    EXPECT_FALSE(isSectionHeader(gbk(" [一等奖]")));
    // 乚 is 81 5D: a line "[乚" ends in the byte "]" but not in the character.
    EXPECT_FALSE(isSectionHeader(QByteArray("[\x81\x5D")));
}

TEST(Masking, ReplacesBytePositionsWithoutCuttingCharacters)
{
    struct Case {
        QByteArray line;
        int from, to;
        QByteArray shown;
    };
    const Case cases[] = {
        {"13812345678", 4, 7, "138****5678"},
        {"13812345678", 4, 20, "138********"},
        {"13812345678", 5, 4, "13812345678"},   // an empty range masks nothing
        {"13812345678", 0, 2, "**812345678"},   // a position below 1 counts from 1
        {"13812345678", 12, 15, "13812345678"}, // wholly past the end
        {gbk("张三丰"), 3, 4, gbk("张") + "**" + gbk("丰")},
        {gbk("张三丰"), 2, 3, "****" + gbk("丰")}, // the range touches 张 and 三: both go whole
        {gbk("A张B"), 3, 3, "A**B"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(maskPositions(c.line, c.from, c.to), c.shown) << c.line.toStdString() << " " << c.from << "-" << c.to;
}

TEST(ScreenText, ArrangesEntrantsInColumns)
{
    EntrantList l;
    l.setContent("e0\ne1\ne2\ne3\ne4\ne5\ne6\n13812345678");
    EXPECT_EQ(screenText(l, {0, 1, 2, 3, 4, 5, 6}, 3, false, 0, 0), "e0    e1    e2\n\re3    e4    e5\n\re6    ");
    EXPECT_EQ(screenText(l, {1, 0}, 1, false, 0, 0), "e1\n\re0\n\r");
    EXPECT_EQ(screenText(l, {7, 0}, 2, true, 4, 7), "138****5678    e0\n\r");
}

TEST(IndexPool, AgreesWithAPlainSetUnderRandomUse)
{
    std::mt19937_64 gen(42);
    for (qint64 size : {1, 63, 64, 65, 1000, 4097}) {
        IndexPool pool;
        pool.reset(size);
        std::set<qint64> taken;
        for (int step = 0; step < 4000; ++step) {
            const qint64 i = qint64(gen() % quint64(size + 2)) - 1; // out-of-range indices too
            const bool inRange = i >= 0 && i < size;
            if (gen() % 3) {
                EXPECT_EQ(pool.take(i), inRange && taken.insert(i).second);
            } else {
                EXPECT_EQ(pool.release(i), inRange && taken.erase(i) == 1);
            }
            ASSERT_EQ(pool.freeCount(), size - qint64(taken.size()));
            if (pool.freeCount() > 0) {
                const qint64 rank = qint64(gen() % quint64(pool.freeCount()));
                qint64 expected = -1;
                for (qint64 k = 0, seen = 0; k < size; ++k) {
                    if (!taken.count(k) && seen++ == rank) {
                        expected = k;
                        break;
                    }
                }
                ASSERT_EQ(pool.freeAt(rank), expected) << "size " << size << " rank " << rank;
            }
        }
    }
}

TEST(PresetFile, IsFoundInTheOrderOfItsNames)
{
    testutil::TempProgramFolder folder(false);
    EXPECT_TRUE(PresetList::findFile(3).isEmpty());
    const QStringList names{"bingo.txt.txt", "bingo.txt", "bingo3.txt.txt", "bingo3.txt"};
    for (const QString &name : names) {
        ASSERT_TRUE(testutil::writeFile(folder.file(name), "x"));
        EXPECT_EQ(QFileInfo(PresetList::findFile(3)).fileName(), name);
    }
    EXPECT_EQ(QFileInfo(PresetList::findFile(2)).fileName(), "bingo.txt"); // the shared file serves others
}

TEST(PresetFile, NamesAreMatchedWithoutRegardToCase)
{
    testutil::TempProgramFolder folder(false);
    ASSERT_TRUE(testutil::writeFile(folder.file("BINGO.TXT"), "shared"));
    EXPECT_EQ(QFileInfo(PresetList::findFile(1)).fileName(), "BINGO.TXT");
    ASSERT_TRUE(testutil::writeFile(folder.file("Bingo1.txt.TXT"), "doubled"));
    EXPECT_EQ(QFileInfo(PresetList::findFile(1)).fileName(), "Bingo1.txt.TXT");
    ASSERT_TRUE(testutil::writeFile(folder.file("Bingo1.TXT"), "own"));
    EXPECT_EQ(QFileInfo(PresetList::findFile(1)).fileName(), "Bingo1.TXT");
    // The path it gives is one the reader opens.
    PresetList presets;
    ASSERT_TRUE(presets.load(PresetList::findFile(1)));
    ASSERT_EQ(presets.size(), 1);
    EXPECT_EQ(presets.lines().front(), "own");
}

TEST(PresetFile, DropsUnknownLinesFromTheEndAndKeepsHeaders)
{
    EntrantList entrants;
    entrants.setContent(gbk("张三\nBob Lee\n李四\nBob Lee\n王五\n"));
    PresetList p;
    p.setLines({gbk("stray"), gbk("[二等奖]"), gbk("bob lee"), gbk("李四 "), gbk("[一等奖]"), gbk("王五"),
                gbk("[无此奖]"), gbk("张三"), gbk("nobody")});
    const auto dropped = p.matchEntrants(entrants);
    EXPECT_EQ(dropped, (std::vector<QByteArray>{gbk("nobody"), gbk("李四 "), gbk("stray")}));
    EXPECT_EQ(p.lines(), (std::vector<QByteArray>{gbk("[二等奖]"), gbk("bob lee"), gbk("[一等奖]"), gbk("王五"),
                                                  gbk("[无此奖]"), gbk("张三")}));
    EXPECT_EQ(p.section(gbk("二等奖")), (std::vector<QByteArray>{gbk("bob lee")}));
    EXPECT_EQ(p.section(gbk("一等奖")), (std::vector<QByteArray>{gbk("王五")}));
    EXPECT_TRUE(p.section(gbk("三等奖")).empty());
    EXPECT_EQ(p.firstEntrant(gbk("BOB LEE")), 1); // first of two equal lines
    // Every entrant named in the file is kept out of the random draw, both copies of a
    // duplicate and those in sections of no class included.
    auto named = p.namedEntrants();
    std::sort(named.begin(), named.end());
    EXPECT_EQ(named, (std::vector<qint64>{0, 1, 3, 4}));

    EXPECT_TRUE(p.removeFirst(gbk("王五")));
    EXPECT_FALSE(p.removeFirst(gbk("王五")));
    EXPECT_TRUE(p.section(gbk("一等奖")).empty());
    named = p.namedEntrants();
    std::sort(named.begin(), named.end());
    EXPECT_EQ(named, (std::vector<qint64>{0, 1, 3}));
}

TEST(PresetFile, HeadersOnlyOrGarbageOnly)
{
    EntrantList entrants;
    entrants.setContent("a\nb\n");
    PresetList headers;
    headers.setLines({"[x]", "[y]"});
    EXPECT_TRUE(headers.matchEntrants(entrants).empty());
    EXPECT_EQ(headers.size(), 2);

    PresetList garbage;
    garbage.setLines({"\x01\x02", "zz", QByteArray("\x81")});
    EXPECT_EQ(garbage.matchEntrants(entrants).size(), 3u);
    EXPECT_TRUE(garbage.isEmpty());
}
