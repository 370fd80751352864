// Entrant lists from spreadsheets and CSV files, read from files that other programs wrote.
#include "entrants/SheetImport.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace sheetimport;

namespace
{

// Builds the path of a checked-in sample in the sheets folder of the test data. CLWIN_TEST_DATA is
// a string literal, so it joins the folder text at compile time; the file name is appended at run
// time as UTF-8.
QString fixture(const char *name)
{
    return QStringLiteral(CLWIN_TEST_DATA "/sheets/") + QString::fromUtf8(name);
}

// Writes bytes to name inside the temporary directory and returns the path. A failed open counts
// only as a non-fatal expectation failure and the path is still returned, so the later read fails
// on its own terms.
QString write(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

// One readTable call, then the columns that entrantLines joins in the order given, whether it
// drops the first row, and the lines it should return.
struct SheetCase {
    const char *file;
    QList<int> columns;
    bool skipHeader;
    QStringList expected;
};

// The names as every sample sheet holds them. The last one has a space, which is what a quoted
// line break becomes in the CSV cases below.
const QStringList kNames = {"张三", "李四", "王五", "赵 六"};
// Lines for columns 0 and 1, with non-empty cells joined by one space. The last entry has an empty
// name cell, so only "行政部" remains, with no leading space. The sheet's empty row gives no line at
// all.
const QStringList kNameAndDepartment = {"张三 销售部", "李四 研发部", "王五 研发部", "赵 六 市场部", "行政部"};
// Numbers print without a decimal part ("1001", not "1001.0"). The 11-digit phone number prints in
// full, not in exponent form.
const QStringList kNameAndNumber = {"张三 1001", "李四 1002", "王五 1003", "赵 六 A7", "13800138000"};

} // namespace

// entrants.xlsx was written as Excel writes (shared strings, rich text with a phonetic run,
// formulas with cached results, a merged department cell, an empty row, a cell with a line
// break, a list that is not the workbook's first sheet part); gnumeric saved it again as .xlsx
// and as .xls (tests/data/sheets/make_sheets.sh).
TEST(SheetImport, ReadsTheFirstSheetOfFilesOtherProgramsWrote)
{
    // All three files are expected to give the same lists, so Excel's .xlsx and gnumeric's
    // re-saved .xlsx and .xls must read to the same table. With skipHeader false, the title cell
    // "姓名" comes first.
    const QList<SheetCase> cases = {
        {"entrants.xlsx", {0}, true, kNames},
        {"entrants.xlsx", {0}, false, QStringList{"姓名"} + kNames},
        {"entrants.xlsx", {0, 1}, true, kNameAndDepartment},
        {"entrants.xlsx", {0, 2}, true, kNameAndNumber},
        {"entrants-gnumeric.xlsx", {0, 1}, true, kNameAndDepartment},
        {"entrants-gnumeric.xlsx", {0, 2}, true, kNameAndNumber},
        {"entrants.xls", {0, 2}, true, kNameAndNumber},
        // Columns are joined in the order chosen.
        {"entrants.xls", {2, 0}, true, {"1001 张三", "1002 李四", "1003 王五", "A7 赵 六", "13800138000"}},
    };
    for (const SheetCase &c : cases) {
        Table t;
        QString error;
        // ASSERT stops the whole test at the first file that cannot be read, and the error text
        // goes into the failure message.
        ASSERT_TRUE(readTable(fixture(c.file), &t, &error)) << c.file << error.toStdString();
        EXPECT_EQ(firstNonEmptyColumn(t), 0) << c.file;
        EXPECT_EQ(entrantLines(t, c.columns, c.skipHeader), c.expected) << c.file;
    }
}

// Without gnumeric's converter FreeXL reads the .xls: plain text and number cells, but no formula
// results and no rich text.
TEST(SheetImport, XlsWithoutTheConverterKeepsTextAndNumbers)
{
    Table t;
    QString error;
    ASSERT_TRUE(readXlsDirect(fixture("entrants.xls"), &t, &error)) << error.toStdString();
    // The raw table keeps the title as row 0 and the sheet's empty row, so the last name sits in
    // row 5 and the row with only a department and a number is row 6.
    EXPECT_EQ(t.cell(1, 0), "张三");
    EXPECT_EQ(t.cell(5, 0), "赵 六");
    EXPECT_EQ(t.cell(1, 2), "1001");
    EXPECT_EQ(t.cell(6, 2), "13800138000");
    EXPECT_EQ(t.cell(6, 1), "行政部");
}

TEST(SheetImport, RefusesWhatItCannotRead)
{
    QTemporaryDir dir;
    // CSV text saved under an .xlsx or .xls name fails because its content is not the format its
    // extension names. A .txt file is refused as well.
    const QString notZip = write(dir, "名单.xlsx", "姓名\r\n张三\r\n");
    const QString notXls = write(dir, "名单.xls", "姓名\r\n张三\r\n");
    const QString text = write(dir, "名单.txt", "张三\r\n");
    // An empty CSV, or one of nothing but separators, says it is empty (not "choose a column").
    const QString empty = write(dir, "空.csv", "");
    // One row of two separators, then one of spaces around a comma. Once the fields are trimmed,
    // every cell is empty, so this file counts as empty like the zero-byte one.
    const QString commas = write(dir, "逗号.csv", ",,\r\n , \r\n");
    for (const QString &csv : {empty, commas}) {
        Table t;
        QString error;
        EXPECT_FALSE(readTable(csv, &t, &error));
        EXPECT_TRUE(error.contains("是空的")) << error.toStdString();
    }
    // Besides the mismatched files, two paths that do not exist must also fail with a message.
    for (const QString &path : {notZip, notXls, text, dir.filePath("没有.xlsx"), dir.filePath("没有.csv")}) {
        Table t;
        // The table starts with a stale row: a failed read must leave rows empty, not keep the
        // earlier content.
        t.rows << QStringList{"旧"};
        QString error;
        EXPECT_FALSE(readTable(path, &t, &error)) << path.toStdString();
        EXPECT_FALSE(error.isEmpty()) << path.toStdString();
        EXPECT_TRUE(t.rows.isEmpty()) << path.toStdString();
    }
}

TEST(SheetImport, CsvFieldsWithQuotesCommasAndLineBreaks)
{
    struct Case {
        const char *csv;
        QVector<QStringList> rows;
    };
    // Cases, in order: CR LF and LF line ends, with and without a final newline; a quoted comma; a
    // doubled quote giving one quote; a quoted CR LF giving one space; a blank line giving one row
    // with one empty field; spaces and a tab trimmed; and an empty quoted field.
    const QList<Case> cases = {
        {"a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},     {"a,b\nc,d", {{"a", "b"}, {"c", "d"}}},
        {"\"王, 五\",研发部\n", {{"王, 五", "研发部"}}},  {"\"说\"\"好\"\"\",x\n", {{"说\"好\"", "x"}}},
        {"\"赵\r\n六\",市场部\n", {{"赵 六", "市场部"}}}, {"a,,c\n\n,b\n", {{"a", "", "c"}, {""}, {"", "b"}}},
        {"  张三  ,\t李四\n", {{"张三", "李四"}}},        {"\"\",x\n", {{"", "x"}}},
    };
    // parseCsv takes text that is already decoded. Detecting the byte encoding is left to
    // readTable, as the next test shows.
    for (const Case &c : cases)
        EXPECT_EQ(parseCsv(QString::fromUtf8(c.csv)).rows, c.rows) << c.csv;
}

TEST(SheetImport, CsvInEveryEncodingGivesTheSameList)
{
    const QString text = QStringLiteral("姓名,部门\r\n张三,销售部\r\n\"王, 五\",研发部\r\n");
    QStringEncoder gb("GB18030");
    // The four files are UTF-8 with and without a BOM, GB18030 without a BOM, and UTF-16LE with a
    // BOM. readTable has to tell each one apart from its bytes alone.
    QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    const QList<QPair<const char *, QByteArray>> files = {
        {"utf8.csv", text.toUtf8()},
        {"utf8bom.csv", "\xEF\xBB\xBF" + text.toUtf8()},
        {"gb18030.csv", gb(text)},
        {"utf16.csv", utf16(text)},
    };
    QTemporaryDir dir;
    for (const auto &[name, bytes] : files) {
        Table t;
        QString error;
        ASSERT_TRUE(readTable(write(dir, name, bytes), &t, &error)) << name;
        EXPECT_EQ(entrantLines(t, {0, 1}, true), (QStringList{"张三 销售部", "王, 五 研发部"})) << name;
    }
}

TEST(SheetImport, ColumnsAndNumbers)
{
    // Columns are letters in base 26 with no zero digit. 25 is Z and 26 is AA. AA to ZZ adds 676
    // columns, so ZZ is 26 + 676 − 1 = 701 and AAA is 702.
    for (const auto &[column, name] :
         QList<QPair<int, QString>>{{0, "A"}, {25, "Z"}, {26, "AA"}, {701, "ZZ"}, {702, "AAA"}}) {
        EXPECT_EQ(columnName(column), name);
        // columnOfReference reads the letters of a cell reference like "AA12". A reference with no
        // letters gives −1.
        EXPECT_EQ(columnOfReference(name + "12"), column);
    }
    EXPECT_EQ(columnOfReference("12"), -1);

    // Integral values print with no decimal point, even at 11 digits. 0.1 + 0.2 is stored as
    // 0.30000000000000004 and prints as "0.3". 1e20 switches to exponent form.
    for (const auto &[v, text] : QList<QPair<double, QString>>{{13800138000.0, "13800138000"},
                                                               {7.0, "7"},
                                                               {-3.0, "-3"},
                                                               {3.5, "3.5"},
                                                               {0.1 + 0.2, "0.3"},
                                                               {1e20, "1e+20"}})
        EXPECT_EQ(numberText(v), text) << v;

    Table t;
    // Rows differ in length and one is empty. Column 2 has text in row 0 and column 1 only in row
    // 2, and the result is 1: the lowest column with text in any row, not the first one found in
    // the top row.
    t.rows = {{"", "", "x"}, {}, {"", "甲", ""}};
    EXPECT_EQ(firstNonEmptyColumn(t), 1);
    EXPECT_EQ(entrantLines(t, {firstNonEmptyColumn(t)}, false), QStringList{"甲"});
    // A table with no rows has no such column and gives −1.
    EXPECT_EQ(firstNonEmptyColumn(Table()), -1);
}

// A header row is found for the organiser: titles over the chosen columns, never an entrant.
TEST(SheetImport, HeaderRowIsRecognised)
{
    struct Case {
        const char *what;
        QVector<QStringList> rows;
        QList<int> columns;
        bool header;
    };
    // Only the first four cases count as a header. This needs a title-like cell over every chosen
    // column, text below it (a single row is not enough), and a first row that is not just more
    // names or numbers. A title word inside a long cell does not count.
    const Case cases[] = {
        {"known titles", {{"姓名", "部门"}, {"张三", "销售部"}, {"李四", "研发部"}}, {0, 1}, true},
        {"a compound title", {{"员工姓名"}, {"张三"}, {"李四"}}, {0}, true},
        {"a Latin title", {{"Name"}, {"Zhang San"}, {"Li Si"}}, {0}, true},
        {"a text over numbers", {{"参会人"}, {"1001 张三"}, {"1002 李四"}}, {0}, true},
        {"numbers only", {{"1001"}, {"1002"}, {"1003"}}, {0}, false},
        {"names only", {{"张三"}, {"李四"}, {"王五"}}, {0}, false},
        {"a title over one chosen column, an entrant's cell over the other",
         {{"姓名", "13800138000"}, {"张三", "13900139000"}},
         {0, 1},
         false},
        {"an empty cell in a chosen column", {{"姓名", ""}, {"张三", "1001"}}, {0, 1}, false},
        {"the title only in a column not chosen", {{"张三", "部门"}, {"李四", "销售部"}}, {0}, false},
        {"a name that contains a title word is too long to be a title",
         {{"华东区域市场营销与客户服务中心部门经理"}, {"张三"}},
         {0},
         false},
        {"a single row", {{"姓名"}}, {0}, false},
    };
    for (const Case &c : cases) {
        Table t;
        t.rows = c.rows;
        EXPECT_EQ(looksLikeHeader(t, c.columns), c.header) << c.what;
    }
}
