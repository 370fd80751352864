// Repeated lines of an entrant list: counted as the draw compares lines, removed keeping the first.
#include "entrants/AnsiLines.h"
#include "entrants/Duplicates.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

QByteArray readAll(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

QString write(const QTemporaryDir &dir, const QByteArray &bytes)
{
    const QString path = dir.filePath("list.txt");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

} // namespace

TEST(Duplicates, CountsLinesAsTheDrawComparesThem)
{
    struct Case {
        const char *bytes;
        qint64 repeated;
        qint64 people;
    };
    const QList<Case> cases = {
        {"a\r\nb\r\nc\r\n", 0, 0},
        {"a\r\nb\r\nA\r\nb\r\nb", 3, 2},                                  // letters without regard to case
        {"张三\n张 三\n张三\r张三", 2, 1},                                // a space inside makes another text
        {"\r\n\r\n  \r\n\r\n", 0, 0},                                     // blank lines are no entrants
        {"\x81\x41\r\n\x81\x61\r\n", 0, 0},                               // GBK trail bytes that look like letters
        {"\xEF\xBB\xBFZhang\xE4\xB8\x89\r\nzhang\xE4\xB8\x89\r\n", 1, 1}, // UTF-8 with a mark
        {"Zhang\xE4\xB8\x89\nzhang\xE4\xB8\x89\n", 1, 1},                 // UTF-8 without one
        // The first line's end is read as one word, the last line's byte by byte: the same text.
        {"Wang Wu\r\nli si\r\nzhao liu\r\nWANG WU", 1, 1},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        duplicates::Report r;
        QString error;
        ASSERT_TRUE(duplicates::checkFile(write(dir, c.bytes), &r, &error)) << c.bytes;
        EXPECT_EQ(r.repeatedLines, c.repeated) << c.bytes;
        EXPECT_EQ(r.people, c.people) << c.bytes;
        // The start command counts them on the list it loaded for the draw: the same answer.
        entrants::EntrantList list;
        ASSERT_EQ(list.loadKeepingFile(dir.filePath("list.txt")), entrants::EntrantList::Load::Loaded);
        duplicates::Report loaded;
        duplicates::check(list, &loaded);
        EXPECT_EQ(loaded.repeatedLines, c.repeated) << c.bytes;
        EXPECT_EQ(loaded.people, c.people) << c.bytes;
    }
}

// Blanks around a name hide a repeat on screen and on paper: spaces, tabs and ideographic spaces
// at either end are named as repeats, for the organiser to decide; blanks inside a name still
// make another text.
TEST(Duplicates, NamesRepeatsThatDifferOnlyInBlanksAround)
{
    struct Case {
        QByteArray bytes;
        qint64 repeated;
        QStringList examples;
    };
    const QList<Case> cases = {
        // 张三 in GBK, then with a trailing space, a tab, and ideographic spaces (A1 A1) around it.
        {"\xD5\xC5\xC8\xFD\r\n\xD5\xC5\xC8\xFD \r\n\xD5\xC5\xC8\xFD\t\r\n\xA1\xA1\xD5\xC5\xC8\xFD\xA1\xA1\r\n",
         3,
         {"张三"}},
        {"张三　\n 张三\n张三\n", 2, {"张三　"}}, // UTF-8, U+3000; named as its first line reads
        {"Li Lei\r\n\tli lei \r\n", 1, {"Li Lei"}},
        {"张三\n张\t三\n张　三\n张 三\n", 0, {}},
        // 啊 is B0 A1: its trail byte and a stray A1 after it are no ideographic space, but the
        // same character followed by one is.
        {"\xB0\xA1\r\n\xB0\xA1\xA1\r\n", 0, {}},
        {"\xB0\xA1\r\n\xB0\xA1\xA1\xA1\r\n", 1, {"啊"}},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        duplicates::Report fromFile;
        QString error;
        ASSERT_TRUE(duplicates::checkFile(write(dir, c.bytes), &fromFile, &error));
        EXPECT_EQ(fromFile.repeatedLines, c.repeated) << c.bytes.toHex().constData();
        EXPECT_EQ(fromFile.examples, c.examples) << c.bytes.toHex().constData();
        entrants::EntrantList list;
        ASSERT_EQ(list.loadKeepingFile(dir.filePath("list.txt")), entrants::EntrantList::Load::Loaded);
        duplicates::Report loaded;
        duplicates::check(list, &loaded);
        EXPECT_EQ(loaded.repeatedLines, c.repeated) << c.bytes.toHex().constData();
        EXPECT_EQ(loaded.examples, c.examples) << c.bytes.toHex().constData();
    }
}

// A long list, split between the two cores and over many partitions, counts as the file check
// does: repeats in other letter case, in Chinese, and a line long enough to span several words.
TEST(Duplicates, ALongListCountsAsTheFileCheck)
{
    QByteArray bytes;
    for (int i = 0; i < 30000; ++i) {
        const int k = i % 25000;
        QByteArray line = (i >= 25000 && k % 2 ? "NAME" : "name") + QByteArray::number(k);
        if (k % 7 == 0)
            line += "\xD5\xC5\xC8\xFD"; // 张三 in GBK
        if (k % 11 == 0)
            line += " and a long tail of words";
        bytes += line + "\r\n";
    }
    QTemporaryDir dir;
    const QString path = write(dir, bytes);
    duplicates::Report fromFile, fromList;
    QString error;
    ASSERT_TRUE(duplicates::checkFile(path, &fromFile, &error));
    entrants::EntrantList list;
    ASSERT_EQ(list.loadKeepingFile(path), entrants::EntrantList::Load::Loaded);
    duplicates::check(list, &fromList);
    EXPECT_EQ(fromFile.repeatedLines, 5000);
    EXPECT_EQ(fromFile.people, 5000);
    EXPECT_EQ(fromList.repeatedLines, fromFile.repeatedLines);
    EXPECT_EQ(fromList.people, fromFile.people);
}

// One line copied thousands of times fills its partition far beyond its share of the list: every
// copy is still counted.
TEST(Duplicates, ManyCopiesOfOneLineAreAllCounted)
{
    QByteArray bytes;
    for (int i = 0; i < 40000; ++i)
        bytes += (i % 4 ? QByteArray("same person") : "person " + QByteArray::number(i)) + "\n";
    entrants::EntrantList list;
    list.setContent(bytes);
    duplicates::Report r;
    duplicates::check(list, &r);
    EXPECT_EQ(r.repeatedLines, 29999);
    EXPECT_EQ(r.people, 1);
    EXPECT_EQ(r.examples, QStringList{QStringLiteral("same person")});
}

// The question names the first people listed twice, as their first line reads, and how many more.
TEST(Duplicates, QuestionNamesTheFirstRepeatedPeople)
{
    struct Case {
        QByteArray bytes;
        QStringList examples;
        QString named; // what the question says about them
    };
    const QList<Case> cases = {
        // Six people repeated; their repeats come in the order a, b, d, e, f, g.
        {"a\r\nb\r\nA\r\nc\r\nb\r\nd\r\nd\r\ne\r\nE\r\nf\r\nF\r\ng\r\ng\r\n",
         {"a", "b", "d", "e", "f"},
         "\r重复列出的有：“a”、“b”、“d”、“e”、“f”，另有1人。\r是否删除"},
        // The repeat of 李四 comes before the second repeat of 张三; GBK is shown decoded.
        {"\xd5\xc5\xc8\xfd\r\n\xc0\xee\xcb\xc4\r\n\xc0\xee\xcb\xc4\r\n\xd5\xc5\xc8\xfd\r\n\xd5\xc5\xc8\xfd\r\n",
         {"李四", "张三"},
         "\r重复列出的有：“李四”、“张三”。\r是否删除"},
        {"\xEF\xBB\xBF" + QString(40, u'长').toUtf8() + "\n" + QString(40, u'长').toUtf8() + "\n",
         {QString(40, u'长')},
         "“" + QString(30, u'长') + "…”。"},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        duplicates::Report r;
        QString error;
        ASSERT_TRUE(duplicates::checkFile(write(dir, c.bytes), &r, &error));
        EXPECT_EQ(r.examples, c.examples);
        // The start asks it of the list it loaded: the same people.
        entrants::EntrantList list;
        ASSERT_EQ(list.loadKeepingFile(dir.filePath("list.txt")), entrants::EntrantList::Load::Loaded);
        duplicates::Report loaded;
        duplicates::check(list, &loaded);
        EXPECT_EQ(loaded.examples, c.examples);
        const QString q = duplicates::question(r);
        EXPECT_TRUE(q.contains(c.named)) << q.toStdString();
        EXPECT_TRUE(q.startsWith(
            QString("抽奖名单中有%1行与前面的行重复（%2人被重复列出）").arg(r.repeatedLines).arg(r.people)));
    }
    // Nothing repeated: nobody named.
    duplicates::Report none;
    ASSERT_TRUE(duplicates::checkFile(write(dir, "a\r\nb\r\n"), &none, nullptr));
    EXPECT_TRUE(none.examples.isEmpty());
}

TEST(Duplicates, RemovalKeepsTheFirstOfEachAndEverythingElse)
{
    QTemporaryDir dir;
    struct Case {
        QByteArray before;
        QByteArray after;
        qint64 removed;
    };
    const QList<Case> cases = {
        {"b\r\na\r\nB\r\n\r\na\nc", "b\r\na\r\n\r\nc\r\n", 2},
        {"a\r\na \r\n\tb\r\nb\r\n", "a\r\n\tb\r\n", 2}, // blanks around: the first line stays as it was
        {"\xEF\xBB\xBF\xE5\xBC\xA0\r\n\xE6\x9D\x8E\r\n\xE5\xBC\xA0", "\xEF\xBB\xBF\xE5\xBC\xA0\r\n\xE6\x9D\x8E\r\n", 1},
        // Nothing repeated: the file is not touched, line ends and all.
        {"a\nb\n", "a\nb\n", 0},
    };
    for (const Case &c : cases) {
        const QString path = write(dir, c.before);
        qint64 removed = -1;
        QString error;
        ASSERT_TRUE(duplicates::removeRepeats(path, &removed, &error)) << error.toStdString();
        EXPECT_EQ(removed, c.removed);
        EXPECT_EQ(readAll(path), c.after);
    }
}

TEST(Duplicates, UnreadableFileIsSaidSo)
{
    QTemporaryDir dir;
    duplicates::Report r;
    QString error;
    EXPECT_FALSE(duplicates::checkFile(dir.filePath("missing.txt"), &r, &error));
    EXPECT_FALSE(error.isEmpty());
    error.clear();
    EXPECT_FALSE(duplicates::removeRepeats(dir.filePath("missing.txt"), nullptr, &error));
    EXPECT_FALSE(error.isEmpty());
}
