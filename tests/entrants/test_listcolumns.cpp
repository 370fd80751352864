// The columns kept beside an entrant list: a sheet's columns for its lines, and a plain list's
// words.
#include "entrants/ListColumns.h"
#include "entrants/SheetImport.h"
#include "platform/Ansi.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <random>

using namespace listcolumns;

TEST(ListColumns, SheetColumnsFollowTheListLines)
{
    // A header row, a row without a name (no list line, so no columns row), two columns under
    // one title, and rare characters in the values.
    const sheetimport::Table t = sheetimport::parseCsv(QStringLiteral("姓名,部门,部门,入职年份\n"
                                                                      "张三,销售部,华东,2019\n"
                                                                      ",管理层,,2001\n"
                                                                      "䶮 𠀀,管理层,,2015\n"
                                                                      "李四,,华北,\n"));
    const Columns c = sheetimport::keptColumns(t, {0}, true);
    EXPECT_EQ(c.names, (QStringList{"姓名", "部门", "部门(C)", "入职年份"}));
    ASSERT_EQ(c.rows.size(), 3);
    EXPECT_EQ(c.rows[0], (QStringList{"张三", "张三", "销售部", "华东", "2019"}));
    EXPECT_EQ(c.rows[1], (QStringList{"䶮 𠀀", "䶮 𠀀", "管理层", "", "2015"}));
    EXPECT_EQ(c.rows[2], (QStringList{"李四", "李四", "", "华北", ""}));
    QStringList lines;
    for (const QStringList &r : c.rows)
        lines << r.first();
    EXPECT_EQ(lines, sheetimport::entrantLines(t, {0}, true));

    // Without a header the first row is an entrant and the columns go by their letters.
    const Columns bare = sheetimport::keptColumns(t, {0, 1}, false);
    EXPECT_EQ(bare.names, (QStringList{"A", "B", "C", "D"}));
    EXPECT_EQ(bare.rows.size(), 5);
    EXPECT_EQ(bare.rows[2].first(), "管理层");
}

TEST(ListColumns, FileKeepsEveryValueAndIsReplacedOrRemovedWithItsList)
{
    QTemporaryDir dir;
    const QString list = dir.filePath("pl.txt");
    const Columns c{{"部门", "备注"}, {{"张三", "销售部", "𠀀 \"引号\" ,逗号"}, {"䶮", "", "末尾"}, {"", "", ""}}};
    QString error;
    ASSERT_TRUE(write(list, c, &error)) << error.toStdString();
    EXPECT_EQ(pathFor(list), dir.filePath("pl.columns.tsv"));
    QFile f(pathFor(list));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("\t\xE9\x83\xA8")); // UTF-8, an empty first field
    Columns back;
    ASSERT_TRUE(parse(bytes, &back));
    EXPECT_EQ(back.names, c.names);
    EXPECT_EQ(back.rows, c.rows);
    // CR LF from an editor reads the same.
    Columns crlf;
    ASSERT_TRUE(parse(QByteArray(bytes).replace("\n", "\r\n"), &crlf));
    EXPECT_EQ(crlf.rows, c.rows);
    EXPECT_FALSE(parse("姓名\t部门\n", &back)) << "a file without the empty first field is no columns file";
    EXPECT_FALSE(parse("", &back));

    EXPECT_TRUE(removeFor(list));
    EXPECT_FALSE(QFile::exists(pathFor(list)));
    EXPECT_TRUE(removeFor(list)) << "nothing to remove is no failure";
}

TEST(ListColumns, PlainListFieldsAreItsWords)
{
    struct Case {
        QString line;
        QStringList words;
    };
    const QList<Case> cases = {
        {"张三 销售部\t经理", {"张三", "销售部", "经理"}},
        {"  1001   王五  ", {"1001", "王五"}},
        {"赵六　管理层", {"赵六", "管理层"}}, // the full-width blank
        {"𠀀䶮 鿿", {"𠀀䶮", "鿿"}},     // four-byte characters stay whole
        {"啊、", {"啊、"}},                   // B0 A1 A1 A2: A1 A1 across two characters is no blank
        {"", {}},
    };
    for (const Case &c : cases) {
        const QByteArray bytes = platform::toAnsi(c.line);
        QStringList got;
        for (QByteArrayView w : words(bytes))
            got << platform::fromAnsi(w.toByteArray());
        EXPECT_EQ(got, c.words) << c.line.toStdString();
    }
    EXPECT_EQ(wordColumnName(2), "第2列");
}

TEST(ListColumns, AWordIsTheSameWhenTheLineEndIsReadAsOneWord)
{
    // Lines packed one after another, as a loaded list holds them: with the end of that memory
    // given, a line's last bytes are read together with the next line's; a word must be the same
    // as the plain split gives, whatever the next line begins with, and so must a line's first
    // word found without walking its characters.
    std::mt19937 gen(5);
    const char alphabet[] = "ab1  \t\xA1\xB0\xA1\x81\x30";
    QByteArray packed;
    std::vector<std::pair<qsizetype, qsizetype>> lines;
    for (int i = 0; i < 4000; ++i) {
        const qsizetype start = packed.size();
        const int len = int(gen() % 20);
        for (int k = 0; k < len; ++k)
            packed += alphabet[gen() % (sizeof alphabet - 1)];
        lines.emplace_back(start, packed.size() - start);
    }
    const char *const end = packed.constData() + packed.size();
    for (const auto &[start, size] : lines) {
        const QByteArrayView line(packed.constData() + start, size);
        const QVector<QByteArrayView> all = words(line);
        for (int k = 1; k <= 3; ++k) {
            const QByteArray want = all.value(k - 1).toByteArray();
            ASSERT_EQ(word(line, k).toByteArray(), want) << line.toByteArray().toHex().toStdString() << " " << k;
            ASSERT_EQ(word(line, k, end).toByteArray(), want) << line.toByteArray().toHex().toStdString() << " " << k;
        }
    }
}
