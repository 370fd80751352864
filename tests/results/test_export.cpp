/*
 * Checks the results export: the names given to a chosen file, and the text built from a
 * ResultGrid or a ResultTable, either in the ANSI code page or in UTF-8 after a byte-order mark.
 * It also checks the text and spreadsheet files written from them. Grids are filled by small
 * subclasses through clearCells and setRows, and tables come from sampleTable. Spreadsheets are
 * read back with readWorkbook, so ssconvert has to be present. Each test makes its own temporary
 * folder and files.
 */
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
        // Class labels and winners go in parallel lists; the empty label puts A under the 一等奖 of
        // the row before, as the expected text of the text test shows.
        clearCells(" 奖项", "中奖人");
        setRows({" 一等奖", "", " 二等奖"}, {"B", "A", "C"});
    }
};

// A run without winners: the header row alone.
struct EmptyGrid : results::ResultGrid {
    // Only the header cells are set, so the text export comes out empty.
    EmptyGrid() { clearCells(" 奖项", "中奖人"); }
};

// A run as the result files give it: 三等奖 drawn first (A, then B voided), then 二等奖 (C).
results::ResultTable sampleTable()
{
    results::ResultTable t;
    t.heading = {"年会抽奖", "开奖时间：2024-01-05 19:00:01"};
    // Each row holds the seven columns of kHeader in order; only B carries a void mark, and C has
    // no prize.
    t.rows = {{1, "三等奖", 1, "蓝牙耳机（价值500元）", "A", "2024-01-05 19:01:00", ""},
              {2, "三等奖", 2, "蓝牙耳机（价值500元）", "B", "2024-01-05 19:01:00", "作废（2024-01-05 19:02:00）"},
              {3, "二等奖", 1, "", "C", "2024-01-05 19:03:00", ""}};
    return t;
}

// The header row expected in every sheet, the empty run's sheet included.
const QStringList kHeader = {"序号", "奖项", "奖项内序号", "奖品", "中奖人", "抽出时间", "作废"};

} // namespace

TEST(ResultsExport, FileNamesGetTheExtensionUnlessTheyHaveIt)
{
    struct Case {
        QString chosen, text, xlsx, xls; // chosen name; text export; spreadsheet under each filter
    };
    // Text keeps a final .txt in any letter case. Under Xlsx only .xlsx is kept, while under Xls
    // both .xls and .xlsx are. Only the last suffix of the file name counts, so /d/out.txt.bak
    // gets .txt and /d.txt/out does too; /d/out.xls under Xlsx becomes /d/out.xls.xlsx.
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
    // An empty grid gives no bytes at all, not even a separator.
    EXPECT_TRUE(results::textExport(EmptyGrid()).isEmpty());
}

// The second text form: the same lines, CR LF kept, in UTF-8 behind a byte-order mark.
TEST(ResultsExport, Utf8TextHasTheSameLinesAsTheCodePageText)
{
    testutil::TempProgramFolder dir(false);
    const QString ansiPath = dir.file("ansi.txt"), utf8Path = dir.file("utf8.txt");
    ASSERT_TRUE(results::writeTextExport(ansiPath, results::textExport(SampleGrid())));
    ASSERT_TRUE(results::writeTextExport(utf8Path, results::textExport(SampleGrid(), results::TextChoice::Utf8)));
    const QByteArray utf8 = testutil::readFile(utf8Path);
    ASSERT_TRUE(utf8.startsWith("\xEF\xBB\xBF"));
    // A stateless decoder flags any invalid sequence through hasError; the mark is cut off first
    // with mid(3) so it is not decoded as a character.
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
    // The 4096-byte file is longer than the export, so a match afterwards shows the file was
    // replaced and not written over from its start.
    ASSERT_TRUE(testutil::writeFile(path, QByteArray(4096, 'x')));
    QString error;
    ASSERT_TRUE(results::writeTextExport(path, results::textExport(SampleGrid()), &error)) << error.toStdString();
    EXPECT_EQ(testutil::readFile(path), results::textExport(SampleGrid()));

    // An empty export still leaves a file of zero bytes rather than removing the old one.
    ASSERT_TRUE(results::writeTextExport(path, results::textExport(EmptyGrid()), &error));
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(QFileInfo(path).size(), 0);
}

// The complete text: the titles, a header line and one line per winner, cells between tabs.
TEST(ResultsExport, CompleteTextHasTheTitlesAHeaderAndOneLinePerWinner)
{
    // Empty prize and void cells still take their tab, so every row has six tabs and ends with CR
    // LF.
    const QString expected =
        "年会抽奖\r\n开奖时间：2024-01-05 19:00:01\r\n"
        "序号\t奖项\t奖项内序号\t奖品\t中奖人\t抽出时间\t作废\r\n"
        "1\t三等奖\t1\t蓝牙耳机（价值500元）\tA\t2024-01-05 19:01:00\t\r\n"
        "2\t三等奖\t2\t蓝牙耳机（价值500元）\tB\t2024-01-05 19:01:00\t作废（2024-01-05 19:02:00）\r\n"
        "3\t二等奖\t1\t\tC\t2024-01-05 19:03:00\t\r\n";
    EXPECT_EQ(results::textExport(sampleTable()), platform::toAnsi(expected));
    EXPECT_EQ(results::textExport(sampleTable(), results::TextChoice::Utf8), "\xEF\xBB\xBF" + expected.toUtf8());

    // A tab or a line break inside a cell would split the row: it becomes a blank.
    results::ResultTable t;
    t.rows = {{1, "一\t等奖", 1, "两行\r\n奖品", "名字", "", ""}};
    // Without titles, part 0 of the split is the header line and part 1 the first row. The tab in
    // the class becomes one space, and the CR LF in the prize becomes two spaces.
    EXPECT_EQ(platform::fromAnsi(results::textExport(t)).split("\r\n").value(1), "1\t一 等奖\t1\t两行  奖品\t名字\t\t");
}

TEST(ResultsExport, SpreadsheetHasTheTitlesAHeaderRowAndOneRowPerWinner)
{
    testutil::TempProgramFolder dir(false);
    const QString path = dir.file("out.xls");
    // A file already at the path must be replaced by the workbook.
    ASSERT_TRUE(testutil::writeFile(path, "old contents"));
    QString error;
    ASSERT_TRUE(results::writeSheetExport(path, sampleTable(), &error)) << error.toStdString();

    const resultstest::Sheets sheets = readWorkbook(path);
    ASSERT_EQ(sheets.keys(), QStringList{"开奖结果"});
    QVector<QStringList> rows = sheets["开奖结果"];
    // Trailing empty cells are removed so each row compares by its filled cells; the blank row
    // after the titles becomes an empty list.
    for (QStringList &row : rows) {
        while (!row.isEmpty() && row.last().isEmpty())
            row.removeLast();
    }
    EXPECT_EQ(rows, (QVector<QStringList>{
                        {"年会抽奖"},
                        {"开奖时间：2024-01-05 19:00:01"},
                        {},
                        kHeader,
                        {"1", "三等奖", "1", "蓝牙耳机（价值500元）", "A", "2024-01-05 19:01:00"},
                        {"2", "三等奖", "2", "蓝牙耳机（价值500元）", "B", "2024-01-05 19:01:00",
                         "作废（2024-01-05 19:02:00）"},
                        {"3", "二等奖", "1", "", "C", "2024-01-05 19:03:00"},
                    }));
}

TEST(ResultsExport, SpreadsheetKeepsEntrantTextAsText)
{
    // Entrant lines are free text: nothing in them may turn into a number or a formula.
    results::ResultTable t;
    // Read as a number, 007 would lose its zeros, and read as a formula, =1+1 would show 2.
    t.rows = {{1, "奖", 1, "", "007", "", ""}, {2, "奖", 2, "", "=1+1", "", ""}};
    testutil::TempProgramFolder dir(false);
    const QString path = dir.file("text.xls");
    ASSERT_TRUE(results::writeSheetExport(path, t));
    const QVector<QStringList> rows = readWorkbook(path)["开奖结果"];
    // Three rows: the header and the two winners, with no title rows since the table has no
    // heading.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[1].value(4), "007");
    EXPECT_EQ(rows[2].value(4), "=1+1");
}

TEST(ResultsExport, SpreadsheetOfAnEmptyRunHasTheHeaderRowAlone)
{
    testutil::TempProgramFolder dir(false);
    const QString path = dir.file("empty.xls");
    ASSERT_TRUE(results::writeSheetExport(path, results::ResultTable()));
    const resultstest::Sheets sheets = readWorkbook(path);
    ASSERT_EQ(sheets.keys(), QStringList{"开奖结果"});
    // An empty table gives one row: no titles, no blank row, only kHeader.
    ASSERT_EQ(sheets["开奖结果"].size(), 1);
    EXPECT_EQ(sheets["开奖结果"][0], kHeader);
}

TEST(ResultsExport, UnwritableFileFailsWithAReasonAndLeavesNoFile)
{
    testutil::TempProgramFolder dir(false);
    // A plain file where a folder is expected makes both writes fail at their paths.
    ASSERT_TRUE(testutil::writeFile(dir.file("plain"), "a file, not a folder"));
    const QString txt = dir.file("plain/out.txt");
    const QString xls = dir.file("plain/out.xls");
    QString error;
    EXPECT_FALSE(results::writeTextExport(txt, results::textExport(sampleTable()), &error));
    EXPECT_FALSE(error.isEmpty());
    error.clear();
    EXPECT_FALSE(results::writeSheetExport(xls, sampleTable(), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(txt));
    EXPECT_FALSE(QFileInfo::exists(xls));
    // Nothing stray was left beside the chosen name either.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"plain"});
}
