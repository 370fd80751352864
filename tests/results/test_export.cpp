#include "ResultsFixture.h"
#include "results/Export.h"
#include "results/ResultGrid.h"

#include <QStringDecoder>

using resultstest::readWorkbook;

namespace
{

// The grid of a run shown as three rows: 一等奖 with B and A, then 二等奖 with C.
struct SampleGrid : results::ResultGrid {
    SampleGrid()
    {
        clearCells(" 奖项", "中奖人");
        setRows({" 一等奖", "", " 二等奖"}, {"B", "A", "C"});
    }
};

// A run without winners: the header row alone.
struct EmptyGrid : results::ResultGrid {
    EmptyGrid() { clearCells(" 奖项", "中奖人"); }
};

} // namespace

TEST(ResultsExport, FileNamesGetTheExtensionUnlessTheyHaveIt)
{
    struct Case {
        QString chosen, text, xlsx, xls; // chosen name; text export; spreadsheet under each filter
    };
    const Case cases[] = {
        {"/d/out", "/d/out.txt", "/d/out.xlsx", "/d/out.xls"},
        {"/d/out.txt", "/d/out.txt", "/d/out.txt.xlsx", "/d/out.txt.xls"},
        {"/d/out.TXT", "/d/out.TXT", "/d/out.TXT.xlsx", "/d/out.TXT.xls"},
        {"/d/out.xls", "/d/out.xls.txt", "/d/out.xls.xlsx", "/d/out.xls"},
        {"/d/out.XlS", "/d/out.XlS.txt", "/d/out.XlS.xlsx", "/d/out.XlS"},
        {"/d/out.doc", "/d/out.doc.txt", "/d/out.doc.xlsx", "/d/out.doc.xls"},
        {"/d/out.xlsx", "/d/out.xlsx.txt", "/d/out.xlsx", "/d/out.xlsx"},
        {"/d/out.XLSX", "/d/out.XLSX.txt", "/d/out.XLSX", "/d/out.XLSX"},
        {"/d/out.txt.bak", "/d/out.txt.bak.txt", "/d/out.txt.bak.xlsx", "/d/out.txt.bak.xls"},
        {"/d.txt/out", "/d.txt/out.txt", "/d.txt/out.xlsx", "/d.txt/out.xls"},
        {"/d.xlsx/out", "/d.xlsx/out.txt", "/d.xlsx/out.xlsx", "/d.xlsx/out.xls"},
        {"/d/结果", "/d/结果.txt", "/d/结果.xlsx", "/d/结果.xls"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(results::textExportName(c.chosen), c.text) << c.chosen.toStdString();
        EXPECT_EQ(results::sheetExportName(c.chosen, results::SheetChoice::Xlsx), c.xlsx) << c.chosen.toStdString();
        EXPECT_EQ(results::sheetExportName(c.chosen, results::SheetChoice::Xls), c.xls) << c.chosen.toStdString();
    }
}

TEST(ResultsExport, TextHasASeparatorPerClassAndAWinnerPerLineInTheAnsiCodePage)
{
    const QByteArray bytes = results::textExport(SampleGrid());
    EXPECT_EQ(bytes, platform::toAnsi("====== 一等奖 ======\r\nB\r\nA\r\n====== 二等奖 ======\r\nC\r\n"));
    // 一等奖 in GBK, not UTF-8.
    EXPECT_TRUE(bytes.contains("\xD2\xBB\xB5\xC8\xBD\xB1"));
    EXPECT_TRUE(results::textExport(EmptyGrid()).isEmpty());
}

// The second text form: the same lines, CR LF kept, in UTF-8 behind a byte-order mark.
TEST(ResultsExport, Utf8TextHasTheSameLinesAsTheCodePageText)
{
    testutil::TempProgramFolder dir(false);
    const QString ansiPath = dir.file("ansi.txt"), utf8Path = dir.file("utf8.txt");
    ASSERT_TRUE(results::writeTextExport(ansiPath, SampleGrid()));
    ASSERT_TRUE(results::writeTextExport(utf8Path, SampleGrid(), nullptr, results::TextChoice::Utf8));
    const QByteArray utf8 = testutil::readFile(utf8Path);
    ASSERT_TRUE(utf8.startsWith("\xEF\xBB\xBF"));
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = strict(utf8.mid(3));
    EXPECT_FALSE(strict.hasError());
    EXPECT_EQ(decoded, platform::fromAnsi(testutil::readFile(ansiPath)));
    EXPECT_EQ(decoded, "====== 一等奖 ======\r\nB\r\nA\r\n====== 二等奖 ======\r\nC\r\n");
    // An empty run: the mark alone, so an editor still knows the encoding.
    EXPECT_EQ(results::textExport(EmptyGrid(), results::TextChoice::Utf8), "\xEF\xBB\xBF");
}

TEST(ResultsExport, TextFileReplacesAnExistingFile)
{
    testutil::TempProgramFolder dir(false);
    const QString path = dir.file("out.txt");
    ASSERT_TRUE(testutil::writeFile(path, QByteArray(4096, 'x')));
    QString error;
    ASSERT_TRUE(results::writeTextExport(path, SampleGrid(), &error)) << error.toStdString();
    EXPECT_EQ(testutil::readFile(path), results::textExport(SampleGrid()));

    ASSERT_TRUE(results::writeTextExport(path, EmptyGrid(), &error));
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(QFileInfo(path).size(), 0);
}

TEST(ResultsExport, SpreadsheetHasOneSheetWithTheGridCells)
{
    testutil::TempProgramFolder dir(false);
    const QString path = dir.file("out.xls");
    ASSERT_TRUE(testutil::writeFile(path, "old contents"));
    QString error;
    ASSERT_TRUE(results::writeSheetExport(path, SampleGrid(), &error)) << error.toStdString();

    const resultstest::Sheets sheets = readWorkbook(path);
    ASSERT_EQ(sheets.keys(), QStringList{"开奖结果"});
    EXPECT_EQ(sheets["开奖结果"], (QVector<QStringList>{{" 一等奖", "B"}, {"", "A"}, {" 二等奖", "C"}}));
}

TEST(ResultsExport, SpreadsheetKeepsEntrantTextAsText)
{
    // Entrant lines are free text: nothing in them may turn into a number or a formula.
    struct Grid : results::ResultGrid {
        Grid() { setRows({" 奖", ""}, {"007", "=1+1"}); }
    } grid;
    testutil::TempProgramFolder dir(false);
    const QString path = dir.file("text.xls");
    ASSERT_TRUE(results::writeSheetExport(path, grid));
    EXPECT_EQ(readWorkbook(path)["开奖结果"], (QVector<QStringList>{{" 奖", "007"}, {"", "=1+1"}}));
}

TEST(ResultsExport, SpreadsheetOfAnEmptyRunHasTheSheetAlone)
{
    testutil::TempProgramFolder dir(false);
    const QString path = dir.file("empty.xls");
    ASSERT_TRUE(results::writeSheetExport(path, EmptyGrid()));
    const resultstest::Sheets sheets = readWorkbook(path);
    ASSERT_EQ(sheets.keys(), QStringList{"开奖结果"});
    for (const QStringList &row : sheets["开奖结果"])
        EXPECT_EQ(row.join(QString()), QString());
}

TEST(ResultsExport, UnwritableFileFailsWithAReasonAndLeavesNoFile)
{
    testutil::TempProgramFolder dir(false);
    ASSERT_TRUE(testutil::writeFile(dir.file("plain"), "a file, not a folder"));
    const QString txt = dir.file("plain/out.txt");
    const QString xls = dir.file("plain/out.xls");
    QString error;
    EXPECT_FALSE(results::writeTextExport(txt, SampleGrid(), &error));
    EXPECT_FALSE(error.isEmpty());
    error.clear();
    EXPECT_FALSE(results::writeSheetExport(xls, SampleGrid(), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(txt));
    EXPECT_FALSE(QFileInfo::exists(xls));
    // Nothing stray was left beside the chosen name either.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"plain"});
}
