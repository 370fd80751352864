// The entrant list: number generator, pl.txt writer, file preview, the dialog TfrmPersonList with
// its result rules, and the preset-winners switch behind F3/F6.
#include "TestUtil.h"

#include "activity/Activity.h"
#include "config/SheetImportPage.h"
#include "config/TfrmPersonList.h"
#include "entrants/ListColumns.h"
#include "entrants/PersonList.h"
#include "entrants/PresetList.h"
#include "entrants/PresetSwitch.h"
#include "platform/Dialogs.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <climits>

using namespace personlist;

namespace {

// Drains a NumberGenerator into one string by calling appendLines with at most `chunk` lines per
// call until atEnd. With the default of a million, every range used here comes out in one call, so
// a small chunk compared against the default shows that the joins between chunks add or drop
// nothing.
QString generateAll(qint64 min, qint64 max, int width, qint64 chunk = 1000000)
{
    NumberGenerator gen(min, max, width);
    QString out;
    while (!gen.atEnd())
        gen.appendLines(out, chunk);
    return out;
}

// Converts a UTF-8 literal through platform::toAnsi. Expected file bytes for Chinese names are
// built with it, so the writer tests pass exactly when entrantListBytes encodes the same way.
QByteArray gbk(const char *utf8)
{
    return platform::toAnsi(QString::fromUtf8(utf8));
}

} // namespace

// ---- generator ---------------------------------------------------------------------------------

struct GenCase {
    // Inclusive bounds as given to NumberGenerator; an empty `lines` list stands for no output
    // when min is above max.
    qint64 min, max;
    int width;
    QStringList lines;
};

TEST(NumberGenerator, LinesFollowRangeAndPadding)
{
    // Twenty characters in all, matching width 20, the largest value the width spin box allows in
    // the dialog test.
    const QString nineteenZerosAnd7 = QString(19, '0') + "7";
    const std::vector<GenCase> cases = {
        {1, 3, 3, {"001", "002", "003"}},
        {5, 5, 0, {"5"}},                // min = max: one line
        {9, 8, 0, {}},                   // min > max: nothing
        {123, 123, 2, {"123"}},          // wider than the padding: not cut
        {7, 7, 20, {nineteenZerosAnd7}}, // widest padding
        {0, 0, 0, {"0"}},
        {98, 101, 0, {"98", "99", "100", "101"}},
        {2147483646, 2147483647, 0, {"2147483646", "2147483647"}},
    };
    // Lines are joined with '\n' and no trailing break, so {"001","002","003"} must come out as
    // "001\n002\n003" and the empty case as an empty string.
    for (const GenCase &c : cases) {
        // Labels a failure with its case, for example "1..3 w3".
        SCOPED_TRACE(QString("%1..%2 w%3").arg(c.min).arg(c.max).arg(c.width).toStdString());
        EXPECT_EQ(generateAll(c.min, c.max, c.width), c.lines.join('\n'));
        // lineCount must agree with the generated text, including 0 for 9..8 and 2 for the two
        // lines at the top of the int range.
        EXPECT_EQ(lineCount(c.min, c.max), quint64(c.lines.size()));
    }
}

// 300 − 10 + 1 = 291 lines; 10 and 300 are also the dialog's default spin box values.
TEST(NumberGenerator, DefaultsGive291LinesAndChunksJoinSeamlessly)
{
    const QString whole = generateAll(10, 300, 0);
    const QStringList lines = whole.split('\n');
    ASSERT_EQ(lines.size(), 291);
    EXPECT_EQ(lines.first(), "10");
    EXPECT_EQ(lines.last(), "300");
    // Chunks that end mid-way and across a change of digit count give the same text.
    EXPECT_EQ(generateAll(10, 300, 0, 7), whole);
    // With width 3 and chunks of 13, 95..1005 crosses 99→100, where the one padding zero stops,
    // and 999→1000, where lines grow past the width and are not cut.
    EXPECT_EQ(generateAll(95, 1005, 3, 13), generateAll(95, 1005, 3));

    NumberGenerator gen(1, 10, 0);
    QString out;
    // appendLines returns how many lines it actually added: 4 of 4, then only the remaining 6 of
    // the 100 asked, then 0 once atEnd; produced() counts the lines so far.
    EXPECT_EQ(gen.appendLines(out, 4), 4);
    EXPECT_EQ(gen.produced(), 4u);
    EXPECT_EQ(gen.appendLines(out, 100), 6);
    EXPECT_TRUE(gen.atEnd());
    EXPECT_EQ(gen.appendLines(out, 100), 0);
}

TEST(NumberGenerator, FullRangeCountsWithoutOverflowAndIsRefused)
{
    // 0..INT_MAX holds INT_MAX + 1 = 2147483648 lines, one more than an int can hold, so the count
    // is an unsigned 64-bit value.
    EXPECT_EQ(lineCount(0, INT_MAX), 2147483648ull);
    NumberGenerator gen(0, INT_MAX, 0);
    EXPECT_EQ(gen.total(), 2147483648ull);

    QString message;
    // Even a machine with a petabyte cannot hold it in a text box.
    EXPECT_FALSE(checkGenerationSize(0, INT_MAX, 0, quint64(1) << 50, &message));
    EXPECT_TRUE(message.contains("2147483648")) << message.toStdString();
    // Twenty million lines need more than half of 4 GB.
    message.clear();
    // 4 << 30 bytes is 4 GiB; this refusal states the needed size in MB.
    EXPECT_FALSE(checkGenerationSize(1, 20000000, 0, quint64(4) << 30, &message));
    EXPECT_TRUE(message.contains("MB")) << message.toStdString();
    // A million lines fit in 1 GB; an empty range always does.
    EXPECT_TRUE(checkGenerationSize(1, 1000000, 0, quint64(1) << 30, nullptr));
    // Nine to eight is empty, so it passes even with a zero-byte budget and the widest padding.
    EXPECT_TRUE(checkGenerationSize(9, 8, 20, 0, nullptr));
}

// ---- writer ------------------------------------------------------------------------------------

TEST(EntrantListFile, LinesEndInCrLfInGbk)
{
    // Each case pairs editor text with the exact bytes of pl.txt. Every line, the last included,
    // ends in CR LF. A final '\n' adds no empty line ("a\n" gives "a\r\n"). An empty middle line
    // stays. Empty text gives no bytes at all.
    const struct {
        QString text;
        QByteArray bytes;
    } cases[] = {
        {"", ""},
        {"1", "1\r\n"},
        {"001\n002", "001\r\n002\r\n"},
        {"a\n", "a\r\n"},
        {"a\n\nb", "a\r\n\r\nb\r\n"},
        {QString::fromUtf8("张三\n李四"), gbk("张三") + "\r\n" + gbk("李四") + "\r\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(entrantListBytes(c.text), c.bytes) << c.text.toStdString();
}

TEST(EntrantListFile, WritesIntoActivityFolderOrReportsAndKeepsOldFile)
{
    testutil::TempProgramFolder folder(false);
    // The generated list of activity 3 lives at 3/pl.txt under the program folder.
    EXPECT_EQ(generatedListPath(3), folder.file("3/pl.txt"));

    QString error;
    // A successful write turns "7\n8" into "7\r\n8\r\n".
    ASSERT_TRUE(writeEntrantList(generatedListPath(3), "7\n8", &error)) << error.toStdString();
    EXPECT_EQ(testutil::readFile(folder.file("3/pl.txt")), "7\r\n8\r\n");

    // A folder standing where the file goes cannot be replaced.
    QDir().mkpath(folder.file("4/pl.txt"));
    // The write fails, names the file in the error and leaves the directory in place.
    EXPECT_FALSE(writeEntrantList(generatedListPath(4), "1", &error));
    EXPECT_TRUE(error.contains("pl.txt")) << error.toStdString();
    EXPECT_TRUE(QFileInfo(folder.file("4/pl.txt")).isDir());
}

// ---- preview -----------------------------------------------------------------------------------

TEST(FilePreviewTest, DecodesGbkAndUtf8WithMark)
{
    testutil::TempProgramFolder folder(false);
    const QString gbkFile = folder.file("gbk.txt");
    const QString utf8File = folder.file("utf8.txt");
    ASSERT_TRUE(testutil::writeFile(gbkFile, gbk("张三\r\n李四\r\n")));
    // The UTF-8 file starts with the byte-order mark and its last line has no break. The preview
    // must drop the mark and give the same shape as the GBK file.
    ASSERT_TRUE(testutil::writeFile(utf8File, "\xEF\xBB\xBF" + QString::fromUtf8("王五\r\n赵六").toUtf8()));

    FilePreview p;
    QString error;
    ASSERT_TRUE(readPreview(gbkFile, &p, &error));
    // CR LF become '\n' and the trailing break is dropped.
    EXPECT_EQ(p.text, QString::fromUtf8("张三\n李四"));
    EXPECT_EQ(p.lineCount, 2);
    // complete is true when the whole file fits in the preview.
    EXPECT_TRUE(p.complete);

    ASSERT_TRUE(readPreview(utf8File, &p, &error));
    EXPECT_EQ(p.text, QString::fromUtf8("王五\n赵六"));
    EXPECT_EQ(p.lineCount, 2);
}

TEST(FilePreviewTest, LargeFileShowsFirstPartAndCountsAllLines)
{
    testutil::TempProgramFolder folder(false);
    // Long GBK lines, so the byte limit cuts first and must not split a character.
    const qint64 lines = 40000;
    QByteArray bytes;
    for (qint64 i = 0; i < lines; ++i)
        bytes += gbk("抽奖人") + QByteArray::number(i) + "\r\n";
    // Proves the file is larger than kPreviewMaxBytes, so the byte limit is what cuts the preview
    // short.
    ASSERT_GT(bytes.size(), kPreviewMaxBytes);
    ASSERT_TRUE(testutil::writeFile(folder.file("big.txt"), bytes));

    FilePreview p;
    QString error;
    int betweenCalls = 0;
    // The optional callback is called between parts of the read; counting its calls shows this
    // file is read in more than one step.
    ASSERT_TRUE(readPreview(folder.file("big.txt"), &p, &error, [&] { ++betweenCalls; }));
    // lineCount counts every line of the file, not only those shown.
    EXPECT_EQ(p.lineCount, lines);
    EXPECT_FALSE(p.complete);
    EXPECT_GT(betweenCalls, 0);
    const QStringList shown = p.text.split('\n');
    // shownLines matches the lines actually in text. The last shown line must be whole, "抽奖人N"
    // with N its own index, so neither a line nor a character was cut in half.
    EXPECT_EQ(shown.size(), p.shownLines);
    EXPECT_LE(shown.size(), kPreviewMaxLines);
    EXPECT_EQ(shown.first(), QString::fromUtf8("抽奖人0"));
    EXPECT_EQ(shown.last(), QString::fromUtf8("抽奖人%1").arg(shown.size() - 1));

    // A file with more short lines than the line limit.
    QByteArray many;
    // Each line is two bytes, one digit and '\n'. The expected shownLines shows that the line
    // limit cuts here, while lineCount still counts all kPreviewMaxLines + 5.
    for (int i = 0; i < kPreviewMaxLines + 5; ++i)
        many += QByteArray::number(i % 10) + "\n";
    ASSERT_TRUE(testutil::writeFile(folder.file("many.txt"), many));
    ASSERT_TRUE(readPreview(folder.file("many.txt"), &p, &error));
    EXPECT_EQ(p.shownLines, kPreviewMaxLines);
    EXPECT_EQ(p.lineCount, kPreviewMaxLines + 5);
    EXPECT_FALSE(p.complete);
}

TEST(FilePreviewTest, UnreadableFileIsReported)
{
    testutil::TempProgramFolder folder(false);
    FilePreview p;
    // The preset text shows that a failed read leaves the preview untouched; the error names the
    // missing file.
    p.text = "kept";
    QString error;
    EXPECT_FALSE(readPreview(folder.file("missing.txt"), &p, &error));
    EXPECT_TRUE(error.contains("missing.txt"));
    // A directory with a file-like name also fails to read.
    QDir().mkpath(folder.file("dir.txt"));
    EXPECT_FALSE(readPreview(folder.file("dir.txt"), &p, &error));
    EXPECT_EQ(p.text, "kept");
}

// ---- dialog ------------------------------------------------------------------------------------

class PersonListDialog : public ::testing::Test {
protected:
    // In scripted mode Dialogs records each shown dialog in shown() and takes file names and
    // answers from the queues filled by queueFileName and queueAnswer. TearDown switches this off
    // again.
    void SetUp() override { Dialogs::setScripted(true); }
    void TearDown() override { Dialogs::setScripted(false); }

    // Runs the dialog through choose(); `actions` play the user's part, then OK or Cancel.
    bool run(int activityId, const QString &current, const std::function<void()> &actions, bool ok, QString *newPath)
    {
        // The handler stands in for the modal loop. It shows the dialog, plays `actions`, clicks
        // OK or Cancel and returns whatever result the dialog then holds, so an OK that does not
        // close leaves the previous result in place. The reference captures are used only while
        // choose runs.
        Dialogs::setModalHandler([&](QDialog *d) {
            d->show();
            actions();
            QTest::mouseClick(ok ? dlg.btnOK : dlg.btnCancel, Qt::LeftButton);
            return d->result();
        });
        // choose returns true only when the dialog was accepted, and then writes the new path to
        // newPath; on Cancel the path stays as it was.
        return dlg.choose(nullptr, activityId, current, newPath);
    }

    // Switches to the generate page, sets min, max and padding width (se1), then presses Generate.
    // That click can process events while numbers are made, which the stop test relies on.
    void generate(int min, int max, int width)
    {
        dlg.pcMain->setCurrentWidget(dlg.tsGenerate);
        dlg.seMin->setValue(min);
        dlg.seMax->setValue(max);
        dlg.se1->setValue(width);
        QTest::mouseClick(dlg.btnGenerate, Qt::LeftButton);
    }

    // The queued name is what the scripted file chooser opened by btnFile returns.
    void chooseFile(const QString &path)
    {
        dlg.pcMain->setCurrentWidget(dlg.tsFile);
        Dialogs::queueFileName(path);
        QTest::mouseClick(dlg.btnFile, Qt::LeftButton);
    }

    // Declared before dlg, so the temporary program folder exists before the dialog is built and
    // is removed only after the dialog is destroyed.
    testutil::TempProgramFolder folder{false};
    TfrmPersonList dlg;
};

TEST_F(PersonListDialog, ControlsCaptionsAndAccessibleNames)
{
    EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("抽奖号码选择"));
    // Three pages in this order: generate, text file, spreadsheet.
    ASSERT_EQ(dlg.pcMain->count(), 3);
    EXPECT_EQ(dlg.pcMain->tabText(0), QString::fromUtf8("生成号码"));
    EXPECT_EQ(dlg.pcMain->tabText(1), QString::fromUtf8("选择号码文件"));
    EXPECT_EQ(dlg.pcMain->tabText(2), QString::fromUtf8("从表格导入"));

    // All three spin boxes start at 0. Min and max go up to INT_MAX, the padding width to 20. The
    // defaults are 10, 300 and 0, and each box takes its label as accessible name.
    const struct {
        const char *name, *label;
        int max, value;
    } spins[] = {{"seMin", "号码最小：", INT_MAX, 10},
                 {"seMax", "号码最大：", INT_MAX, 300},
                 {"se1", "号码位数（前补0）：", 20, 0}};
    for (const auto &s : spins) {
        auto *se = dlg.findChild<QSpinBox *>(s.name);
        ASSERT_NE(se, nullptr) << s.name;
        EXPECT_EQ(se->minimum(), 0);
        EXPECT_EQ(se->maximum(), s.max);
        EXPECT_EQ(se->value(), s.value);
        EXPECT_EQ(se->accessibleName(), QString::fromUtf8(s.label));
    }
    auto *edtFile = dlg.findChild<QLineEdit *>("edtFile");
    ASSERT_NE(edtFile, nullptr);
    EXPECT_TRUE(edtFile->isReadOnly());
    EXPECT_EQ(edtFile->accessibleName(), QString::fromUtf8("选择文件："));
    // Every label tied to a control as buddy must give that control its own text as accessible
    // name.
    for (QLabel *lbl : dlg.findChildren<QLabel *>()) {
        if (lbl->buddy()) {
            EXPECT_EQ(lbl->buddy()->accessibleName(), lbl->text());
        }
    }
    EXPECT_EQ(dlg.btnFile->toolTip(), QString::fromUtf8("导入或者生成抽奖号码"));
    EXPECT_EQ(dlg.btnFile->accessibleName(), dlg.btnFile->toolTip());
    EXPECT_EQ(dlg.btnOK->text(), QString::fromUtf8("确定"));
    EXPECT_EQ(dlg.btnCancel->text(), QString::fromUtf8("取消"));
    EXPECT_EQ(dlg.lblHint->text(),
              QString::fromUtf8("(文件格式要求：每行一个抽奖人，可以是号码，也可以是姓名或其他信息)\n"
                                "(抽奖进行中请不要改变抽奖名单。以免发生错乱)"));
    // The preview of a chosen file is read-only, while generated lines can be edited.
    EXPECT_TRUE(dlg.memPreview->isReadOnly());
    EXPECT_FALSE(dlg.memNumbers->isReadOnly());
}

TEST_F(PersonListDialog, ShowResetsContentAndLoadsExistingList)
{
    const QString list = folder.file("list.txt");
    ASSERT_TRUE(testutil::writeFile(list, gbk("张三\r\n李四\r\n")));
    dlg.seMin->setValue(5); // generator inputs are kept between showings

    QString path;
    run(
        2, list,
        [&] {
            // When the current list exists, the dialog opens on the file page with that path and
            // its preview, and OK would keep that file.
            EXPECT_EQ(dlg.pcMain->currentWidget(), dlg.tsFile);
            EXPECT_EQ(dlg.edtFile->text(), list);
            EXPECT_EQ(dlg.memPreview->toPlainText(), QString::fromUtf8("张三\n李四"));
            EXPECT_EQ(dlg.resultKind(), TfrmPersonList::ResultKind::ChosenFile);
            // Generated, then cancelled, so only the spin values carry over to the next showing.
            generate(1, 3, 0);
        },
        false, &path);

    // Shown again for an activity whose list is gone: everything emptied, the inputs kept.
    run(
        2, folder.file("gone.txt"),
        [&] {
            EXPECT_TRUE(dlg.memNumbers->toPlainText().isEmpty());
            EXPECT_TRUE(dlg.memPreview->toPlainText().isEmpty());
            EXPECT_EQ(dlg.seMin->value(), 1);
            EXPECT_EQ(dlg.seMax->value(), 3);
            // With no readable current list nothing is loaded, so OK would apply the generated
            // lines, here none.
            EXPECT_EQ(dlg.resultKind(), TfrmPersonList::ResultKind::Generated);
        },
        false, &path);
}

TEST_F(PersonListDialog, LastActionDecidesWhatOkApplies)
{
    const QString existing = folder.file("existing.txt");
    const QString other = folder.file("other.txt");
    ASSERT_TRUE(testutil::writeFile(existing, "a\r\n"));
    ASSERT_TRUE(testutil::writeFile(other, "b\r\n"));
    const QString pl = folder.file("2/pl.txt");

    // expectedPl tells a null QByteArray, meaning pl.txt must not exist, from QByteArray(""),
    // meaning pl.txt is written with zero bytes.
    const struct {
        const char *what;
        QString current;
        std::function<void()> actions;
        QString expectedPath;
        QByteArray expectedPl; // null: no pl.txt written
    } cases[] = {
        {"existing list, lines typed", existing, [&] { dlg.memNumbers->setPlainText("typed"); }, existing,
         QByteArray()},
        {"existing list, generate", existing, [&] { generate(1, 3, 3); }, pl, "001\r\n002\r\n003\r\n"},
        {"generate, then choose", existing,
         [&] {
             // The later action wins: generating then choosing a file returns that file and writes
             // no pl.txt.
             generate(1, 3, 0);
             chooseFile(other);
         },
         other, QByteArray()},
        {"double click on the file field", existing,
         [&] {
             // A double click on the read-only file field opens the same chooser as btnFile.
             dlg.pcMain->setCurrentWidget(dlg.tsFile);
             Dialogs::queueFileName(other);
             QTest::mouseDClick(dlg.edtFile, Qt::LeftButton);
         },
         other, QByteArray()},
        {"choose, then generate", existing,
         [&] {
             // Here generation is the last action, so OK writes "4\r\n" to pl.txt and returns its
             // path.
             chooseFile(other);
             generate(4, 4, 0);
         },
         pl, "4\r\n"},
        {"no list, nothing done", folder.file("gone.txt"), [] {}, pl, QByteArray("")},
        {"min > max", existing, [&] { generate(9, 8, 0); }, pl, QByteArray("")},
        {"generated lines edited", existing,
         [&] {
             // Lines appended after generating become part of what OK writes, the added name as
             // its converted bytes.
             generate(1, 2, 0);
             dlg.memNumbers->appendPlainText(QString::fromUtf8("张三"));
         },
         pl, "1\r\n2\r\n" + gbk("张三") + "\r\n"},
    };
    // With no list and no action, or with the empty range 9..8, OK still writes pl.txt with zero
    // bytes and returns its path; typing alone keeps the existing file.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Removed before each case so the exists check sees only what this case wrote.
        QFile::remove(pl);
        QString path;
        ASSERT_TRUE(run(2, c.current, c.actions, true, &path));
        EXPECT_EQ(path, c.expectedPath);
        EXPECT_EQ(QFile::exists(pl), !c.expectedPl.isNull());
        if (!c.expectedPl.isNull()) {
            EXPECT_EQ(testutil::readFile(pl), c.expectedPl);
        }
    }
    // The chosen file itself is never rewritten.
    EXPECT_EQ(testutil::readFile(other), "b\r\n");
}

TEST_F(PersonListDialog, CancelChangesNothing)
{
    const QString pl = folder.file("1/pl.txt");
    ASSERT_TRUE(testutil::writeFile(pl, "old\r\n"));
    QString path = "unchanged";
    EXPECT_FALSE(run(
        1, pl, [&] { generate(1, 50, 0); }, false, &path));
    // Cancel leaves newPath untouched and the old pl.txt as it was, though 50 numbers were
    // generated.
    EXPECT_EQ(path, "unchanged");
    EXPECT_EQ(testutil::readFile(pl), "old\r\n");
}

TEST_F(PersonListDialog, ReadAndWriteFailuresAreReportedAndChangeNothing)
{
    const QString list = folder.file("list.txt");
    ASSERT_TRUE(testutil::writeFile(list, "x\r\n"));
    // A directory named bad.txt cannot be read as a list.
    QDir().mkpath(folder.file("bad.txt"));

    // Choosing a file that cannot be read: a message, the earlier choice stays.
    QString path;
    ASSERT_TRUE(run(
        1, list, [&] { chooseFile(folder.file("bad.txt")); }, true, &path));
    // OK still returns the earlier list, since the failed choice was not taken.
    EXPECT_EQ(path, list);
    ASSERT_FALSE(Dialogs::shown().isEmpty());
    EXPECT_TRUE(Dialogs::shown().last().text.contains("bad.txt"));
    EXPECT_EQ(dlg.memPreview->toPlainText(), "x");

    // pl.txt cannot be written: a message, the dialog stays open, Cancel then leaves all as it was.
    QDir().mkpath(folder.file("1/pl.txt"));
    Dialogs::clearShown();
    bool stayedOpen = false;
    Dialogs::setModalHandler([&](QDialog *d) {
        d->show();
        generate(1, 3, 0);
        // -1 is neither Accepted nor Rejected; if it is still there after the click, OK did not
        // close the dialog.
        d->setResult(-1);
        QTest::mouseClick(dlg.btnOK, Qt::LeftButton);
        stayedOpen = d->result() == -1;
        QTest::mouseClick(dlg.btnCancel, Qt::LeftButton);
        return d->result();
    });
    path = "unchanged";
    // The write failed and Cancel closed the dialog, so choose returns false.
    EXPECT_FALSE(dlg.choose(nullptr, 1, list, &path));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(path, "unchanged");
    ASSERT_EQ(Dialogs::shown().size(), 2); // the dialog, the message
    EXPECT_TRUE(Dialogs::shown().last().text.contains("pl.txt"));
}

// A spreadsheet picked on the text-file page by mistake is refused with the reason and a pointer
// to "从表格导入", never shown as garbage and never written; an activity that already names one
// cannot keep it through OK either.
TEST_F(PersonListDialog, FilesThatAreNoTextAreRefusedAndLeftAlone)
{
    const QString list = folder.file("list.txt");
    ASSERT_TRUE(testutil::writeFile(list, "x\r\n"));
    const QString sheet = QStringLiteral(CLWIN_TEST_DATA "/sheets/entrants.xlsx");
    const QByteArray sheetBytes = testutil::readFile(sheet);
    ASSERT_FALSE(sheetBytes.isEmpty());
    QString path;
    ASSERT_TRUE(run(
        1, list, [&] { chooseFile(sheet); }, true, &path));
    // The sheet is refused, so OK keeps the current list and its preview.
    EXPECT_EQ(path, list);
    EXPECT_EQ(dlg.memPreview->toPlainText(), "x");
    ASSERT_EQ(Dialogs::shown().size(), 3); // the dialog, the file chooser, the reason
    const QString said = Dialogs::shown()[2].text;
    EXPECT_TRUE(said.contains("entrants.xlsx") && said.contains("不是文本文件") && said.contains("从表格导入"))
        << said.toStdString();
    // The sheet file is left byte for byte as it was.
    EXPECT_EQ(testutil::readFile(sheet), sheetBytes);

    // A list file of binary data that repeats itself: no repeat question, no rewrite, no OK.
    const QString binary = folder.file("data.txt");
    // The length 14 is given because the embedded '\0' would otherwise end the literal. The two
    // lines are identical, so a text list would raise the repeated-lines question.
    const QByteArray bytes = QByteArray("ab\0cd\r\nab\0cd\r\n", 14);
    ASSERT_TRUE(testutil::writeFile(binary, bytes));
    Dialogs::clearShown();
    bool stayedOpen = false;
    Dialogs::setModalHandler([&](QDialog *d) {
        d->show();
        d->setResult(-1);
        QTest::mouseClick(dlg.btnOK, Qt::LeftButton);
        stayedOpen = d->result() == -1;
        QTest::mouseClick(dlg.btnCancel, Qt::LeftButton);
        return d->result();
    });
    path = "unchanged";
    // With the current list not text, OK is refused and only Cancel closes, so choose returns
    // false.
    EXPECT_FALSE(dlg.choose(nullptr, 1, binary, &path));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(path, "unchanged");
    EXPECT_TRUE(dlg.lblPreviewInfo->text().contains("不是文本文件"));
    // Only the dialog and the refusal naming data.txt; no repeat question is asked.
    ASSERT_EQ(Dialogs::shown().size(), 2);
    EXPECT_TRUE(Dialogs::shown()[1].text.contains("data.txt")) << Dialogs::shown()[1].text.toStdString();
    EXPECT_EQ(testutil::readFile(binary), bytes);
}

TEST_F(PersonListDialog, TooLargeRangeIsRefusedWithMessage)
{
    QString path;
    // An empty current path, so nothing is loaded.
    run(
        1, QString(),
        [&] {
            generate(1, 5, 0);
            // The second range is refused, and the lines from the first stay.
            generate(0, INT_MAX, 0);
            EXPECT_EQ(dlg.memNumbers->toPlainText(), "1\n2\n3\n4\n5");
        },
        false, &path);
    // The dialog and one message.
    ASSERT_EQ(Dialogs::shown().size(), 2);
    EXPECT_EQ(Dialogs::shown().last().caption, QString::fromUtf8("提示"));
    EXPECT_TRUE(Dialogs::shown().last().text.contains("2147483648"));
}

TEST_F(PersonListDialog, LongGenerationShowsProgressAndCanBeStopped)
{
    const QString list = folder.file("list.txt");
    ASSERT_TRUE(testutil::writeFile(list, "x\r\n"));
    bool progressShown = false;
    bool okDisabled = false;
    QString path;
    ASSERT_TRUE(run(
        1, list,
        [&] {
            // The click on "停止" arrives while the numbers are being made.
            QTimer::singleShot(0, &dlg, [&] {
                // While the numbers are being made, the progress bar is visible and OK is
                // disabled.
                progressShown = dlg.pbGenerate->isVisibleTo(&dlg);
                okDisabled = !dlg.btnOK->isEnabled();
                QTest::mouseClick(dlg.btnStop, Qt::LeftButton);
            });
            // The zero-delay timer can only fire once events are processed, which happens inside
            // this generate call while 200000 lines are made, so its checks see the running state.
            generate(1, 200000, 0);
            // A stopped generation leaves no lines, clears generating() and enables OK again.
            EXPECT_TRUE(dlg.memNumbers->toPlainText().isEmpty());
            EXPECT_FALSE(dlg.generating());
            EXPECT_TRUE(dlg.btnOK->isEnabled());
        },
        true, &path));
    EXPECT_TRUE(progressShown);
    EXPECT_TRUE(okDisabled);
    EXPECT_EQ(path, list); // the stopped generation did not become the result
    // No pl.txt is written for the stopped run.
    EXPECT_FALSE(QFile::exists(folder.file("1/pl.txt")));

    // Let it run to the end this time.
    ASSERT_TRUE(run(
        1, list, [&] { generate(1, 20000, 6); }, true, &path));
    const QByteArray written = testutil::readFile(folder.file("1/pl.txt"));
    EXPECT_TRUE(written.startsWith("000001\r\n000002\r\n"));
    EXPECT_TRUE(written.endsWith("\r\n020000\r\n"));
    // One '\n' per line, the last included, gives 20000.
    EXPECT_EQ(written.count('\n'), 20000);
}

TEST_F(PersonListDialog, EntrantListCommandRefusedWhileDrawInProgress)
{
    ActivityModel activity;
    activity.id = 1;
    activity.s.personList = "before.txt";
    // CurClass 0 is the state in which the refusal is tested; -1 below is the state in which the
    // dialog opens.
    activity.CurClass = 0;
    // Refused: the call returns false, one error message is shown, and personList is untouched.
    EXPECT_FALSE(dlg.entrantListCommand(nullptr, activity));
    ASSERT_EQ(Dialogs::shown().size(), 1);
    const Dialogs::Shown shown = Dialogs::shown().first();
    EXPECT_EQ(shown.kind, "message");
    EXPECT_EQ(shown.caption, QString::fromUtf8("警告"));
    EXPECT_EQ(shown.icon, Dialogs::Icon::Error);
    EXPECT_EQ(shown.text,
              QString::fromUtf8("抽奖进行中，如果要修改抽奖名单\r请先点\"清除当前抽奖\"中止当前正在进行的抽奖，"
                                "抽奖名单修改后将重新开奖。"));
    EXPECT_EQ(activity.s.personList, "before.txt");

    // With no run in progress the dialog opens, and OK replaces the path.
    activity.CurClass = -1;
    Dialogs::clearShown();
    Dialogs::setModalHandler([&](QDialog *d) {
        d->show();
        generate(1, 2, 0);
        QTest::mouseClick(dlg.btnOK, Qt::LeftButton);
        return d->result();
    });
    // OK replaces personList with the generated list path, and the only record is the dialog
    // itself.
    EXPECT_TRUE(dlg.entrantListCommand(nullptr, activity));
    ASSERT_EQ(Dialogs::shown().size(), 1);
    EXPECT_EQ(Dialogs::shown().first().kind, "modal");
    EXPECT_EQ(activity.s.personList, folder.file("1/pl.txt"));
}

// ---- spreadsheet import and repeated lines --------------------------------------------------------

TEST_F(PersonListDialog, SpreadsheetColumnsBecomeTheActivityList)
{
    const QString sheet = QStringLiteral(CLWIN_TEST_DATA "/sheets/entrants.xlsx");
    QString path;
    ASSERT_TRUE(run(
        3, QString(),
        [&] {
            dlg.pcMain->setCurrentWidget(dlg.tsSheet);
            Dialogs::queueFileName(sheet);
            QTest::mouseClick(dlg.tsSheet->btnSheet, Qt::LeftButton);
            EXPECT_EQ(dlg.resultKind(), TfrmPersonList::ResultKind::Imported);
            EXPECT_EQ(dlg.tsSheet->edtSheet->text(), sheet);
            // The first non-empty column by default; its title "姓名" is seen as a header row.
            ASSERT_EQ(dlg.tsSheet->lstColumns->count(), 3);
            EXPECT_EQ(dlg.tsSheet->lstColumns->item(1)->text(), QString::fromUtf8("B列：部门"));
            // chosenColumns holds zero-based indexes, so {0} is column A.
            EXPECT_EQ(dlg.tsSheet->chosenColumns(), QList<int>{0});
            EXPECT_TRUE(dlg.tsSheet->cbHeader->isChecked());
            EXPECT_EQ(dlg.tsSheet->memSheet->toPlainText(), QString::fromUtf8("张三\n李四\n王五\n赵 六"));
            EXPECT_EQ(dlg.tsSheet->lblSheetInfo->text(), QString::fromUtf8("共4人"));
            // The organiser can take the header row in after all.
            dlg.tsSheet->cbHeader->setChecked(false);
            EXPECT_EQ(dlg.tsSheet->memSheet->toPlainText(), QString::fromUtf8("姓名\n张三\n李四\n王五\n赵 六"));
            EXPECT_EQ(dlg.tsSheet->lblSheetInfo->text(), QString::fromUtf8("共5人"));
            // Name and department, without the header.
            dlg.tsSheet->lstColumns->item(1)->setCheckState(Qt::Checked);
            dlg.tsSheet->cbHeader->setChecked(true);
            EXPECT_EQ(dlg.tsSheet->lblSheetInfo->text(), QString::fromUtf8("共5人"));
        },
        true, &path));
    EXPECT_EQ(path, folder.file("3/pl.txt"));
    // The chosen cells of a row are joined with one space, an empty cell dropped, and each line
    // ends in CR LF.
    EXPECT_EQ(testutil::readFile(path), gbk("张三 销售部\r\n李四 研发部\r\n王五 研发部\r\n赵 六 市场部\r\n行政部\r\n"));
    // Every column of the sheet is kept beside the list, one row per list line.
    listcolumns::Columns kept;
    // listcolumns::pathFor names the side file that keeps every sheet column beside the list.
    ASSERT_TRUE(listcolumns::parse(testutil::readFile(listcolumns::pathFor(path)), &kept));
    EXPECT_EQ(kept.names.mid(0, 2), (QStringList{"姓名", "部门"}));
    ASSERT_EQ(kept.rows.size(), 5);
    // Each kept row starts with its list line, then the sheet's cells, so rows[1] is "李四 研发部"
    // followed by the name and the department.
    EXPECT_EQ(kept.rows[1].mid(0, 3), (QStringList{"李四 研发部", "李四", "研发部"}));

    // Nothing chosen: OK says so and keeps the dialog open; generating afterwards wins.
    ASSERT_TRUE(run(
        3, path,
        [&] {
            dlg.pcMain->setCurrentWidget(dlg.tsSheet);
            Dialogs::queueFileName(sheet);
            QTest::mouseClick(dlg.tsSheet->btnSheet, Qt::LeftButton);
            // Unchecking the only chosen column leaves nothing to import.
            dlg.tsSheet->lstColumns->item(0)->setCheckState(Qt::Unchecked);
            Dialogs::clearShown();
            dlg.setResult(-1);
            QTest::mouseClick(dlg.btnOK, Qt::LeftButton);
            // Still -1: OK was refused and the dialog stayed open.
            EXPECT_EQ(dlg.result(), -1);
            ASSERT_EQ(Dialogs::shown().size(), 1);
            EXPECT_EQ(Dialogs::shown().first().caption, QString::fromUtf8("提示"));
            generate(1, 2, 0);
        },
        true, &path));
    // Generating afterwards replaces the list, and the side file from the import is removed.
    EXPECT_EQ(testutil::readFile(path), "1\r\n2\r\n");
    EXPECT_FALSE(QFile::exists(listcolumns::pathFor(path))) << "numbers are not read with the sheet's columns";
}

TEST_F(PersonListDialog, UnreadableSpreadsheetIsReportedAndChangesNothing)
{
    const QString list = folder.file("list.txt");
    const QString broken = folder.file("broken.xlsx");
    ASSERT_TRUE(testutil::writeFile(list, "x\r\n"));
    // The content is not a zip archive, which an .xlsx file is.
    ASSERT_TRUE(testutil::writeFile(broken, "no zip"));
    QString path;
    ASSERT_TRUE(run(
        1, list,
        [&] {
            dlg.pcMain->setCurrentWidget(dlg.tsSheet);
            Dialogs::queueFileName(broken);
            QTest::mouseClick(dlg.tsSheet->btnSheet, Qt::LeftButton);
            // Nothing was loaded, so the result kind stays on the chosen file.
            EXPECT_FALSE(dlg.tsSheet->loaded());
            EXPECT_EQ(dlg.resultKind(), TfrmPersonList::ResultKind::ChosenFile);
        },
        true, &path));
    EXPECT_EQ(path, list);
    ASSERT_FALSE(Dialogs::shown().isEmpty());
    EXPECT_EQ(Dialogs::shown().last().kind, "message");
    EXPECT_TRUE(Dialogs::shown().last().text.contains("broken.xlsx")) << Dialogs::shown().last().text.toStdString();
}

TEST_F(PersonListDialog, RepeatedLinesAreOfferedForRemoval)
{
    const QString list = folder.file("list.txt");
    // "张三" appears twice, and "Zhao" differs from "zhao" only in letter case, which the message
    // below counts as a repeat.
    const QByteArray repeated = gbk("张三\r\n李四\r\n张三\r\nzhao\r\nZhao\r\n");
    for (const bool remove : {false, true}) {
        SCOPED_TRACE(remove ? "remove" : "keep");
        ASSERT_TRUE(testutil::writeFile(list, repeated));
        Dialogs::clearShown();
        // The queued answer plays the user's reply to the repeated-lines question.
        Dialogs::queueAnswer(remove ? QMessageBox::Yes : QMessageBox::No);
        QString path;
        ASSERT_TRUE(run(1, list, [] {}, true, &path));
        EXPECT_EQ(path, list);
        // The dialog, the question and, after a removal, where the list as it was is kept.
        ASSERT_EQ(Dialogs::shown().size(), remove ? 3 : 2);
        const Dialogs::Shown asked = Dialogs::shown()[1];
        EXPECT_EQ(asked.caption, QString::fromUtf8("确认"));
        // Two lines repeat earlier ones and two people are listed more than once, named in the
        // spelling first seen.
        EXPECT_TRUE(asked.text.contains(QString::fromUtf8("有2行与前面的行重复（2人被重复列出）"))) << asked.text.toStdString();
        EXPECT_TRUE(asked.text.contains(QString::fromUtf8("重复列出的有：“张三”、“zhao”。")))
            << asked.text.toStdString();
        // Removal keeps the first of each, "张三", "李四", "zhao"; keeping leaves the bytes alone.
        EXPECT_EQ(testutil::readFile(list), remove ? gbk("张三\r\n李四\r\nzhao\r\n") : repeated);
        // A copy of the list as it was is kept beside it only when lines were removed.
        EXPECT_EQ(QFile::exists(folder.file("list（原文件）.txt")), remove);
    }
    EXPECT_EQ(testutil::readFile(folder.file("list（原文件）.txt")), repeated);
    // The last message names that copy by its native path.
    EXPECT_TRUE(Dialogs::shown().last().text.contains(QDir::toNativeSeparators(folder.file("list（原文件）.txt"))));

    // A list without repeats asks nothing.
    Dialogs::clearShown();
    QString path;
    ASSERT_TRUE(run(1, QString(), [&] { generate(1, 5, 0); }, true, &path));
    // Only the dialog is recorded, since 1..5 has no repeats.
    EXPECT_EQ(Dialogs::shown().size(), 1);
}

// ---- preset-winners switch -----------------------------------------------------------------------

class PresetKeys : public ::testing::Test {
protected:
    // The helpers work on names inside the temporary program folder.
    void put(const QString &name, const QByteArray &bytes)
    {
        ASSERT_TRUE(testutil::writeFile(folder.file(name), bytes));
    }
    QByteArray get(const QString &name) { return testutil::readFile(folder.file(name)); }
    bool has(const QString &name) { return QFile::exists(folder.file(name)); }

    void putAll()
    {
        // Files for activities 1 and 2 and the shared ones, each with a ".txt.txt" twin. Every
        // file's content names the file, so a copy shows where it came from.
        for (const char *name :
             {"bingo1.txt", "bingo1.txt.txt", "tmp1.txt", "tmp1.txt.txt", "bingo2.txt", "bingo2.txt.txt", "tmp2.txt",
              "tmp2.txt.txt", "bingo.txt", "bingo.txt.txt", "tmp.txt", "tmp.txt.txt"})
            put(name, QByteArray(name) + " content\r\n");
    }

    testutil::TempProgramFolder folder{false};
};

TEST_F(PresetKeys, F6ActivatesParkedFiles)
{
    putAll();
    // F6 copies the parked tmp2.txt over bingo2.txt and keeps tmp2.txt; true means the key was
    // handled.
    EXPECT_TRUE(PresetSwitch::handlePresetKey(Qt::Key_F6, 2));
    EXPECT_EQ(get("bingo2.txt"), "tmp2.txt content\r\n");
    EXPECT_EQ(get("tmp2.txt"), "tmp2.txt content\r\n");
    EXPECT_EQ(get("bingo.txt"), "bingo.txt content\r\n"); // shared file: activity 1 only
    EXPECT_EQ(get("bingo1.txt"), "bingo1.txt content\r\n");

    // For activity 1 the shared tmp.txt is copied over bingo.txt as well.
    EXPECT_TRUE(PresetSwitch::handlePresetKey(Qt::Key_F6, 1));
    EXPECT_EQ(get("bingo1.txt"), "tmp1.txt content\r\n");
    EXPECT_EQ(get("bingo.txt"), "tmp.txt content\r\n");
    EXPECT_TRUE(has("tmp1.txt"));
    EXPECT_TRUE(has("tmp.txt"));

    // No parked file: the active one stays as it is.
    QFile::remove(folder.file("tmp2.txt"));
    put("bingo2.txt", "hand made\r\n");
    PresetSwitch::activate(folder.path(), 2);
    // Without a parked file, the hand-made active file is left as it is.
    EXPECT_EQ(get("bingo2.txt"), "hand made\r\n");
    // A parked file that cannot be copied leaves the active one as it was, not gone.
    QDir().mkpath(folder.file("tmp2.txt"));
    PresetSwitch::activate(folder.path(), 2);
    EXPECT_EQ(get("bingo2.txt"), "hand made\r\n");
}

TEST_F(PresetKeys, F3WipesActivityFilesAndSharedOnlyOnActivity1)
{
    putAll();
    // F3 for activity 2 deletes its four files, the ".txt.txt" twins included, and leaves activity
    // 1 and the shared files.
    EXPECT_TRUE(PresetSwitch::handlePresetKey(Qt::Key_F3, 2));
    for (const char *name : {"bingo2.txt", "bingo2.txt.txt", "tmp2.txt", "tmp2.txt.txt"})
        EXPECT_FALSE(has(name)) << name;
    for (const char *name : {"bingo1.txt", "tmp1.txt", "bingo.txt", "bingo.txt.txt", "tmp.txt", "tmp.txt.txt"})
        EXPECT_TRUE(has(name)) << name;

    // Wiping activity 1 also removes the shared files.
    PresetSwitch::wipe(folder.path(), 1);
    for (const char *name : {"bingo1.txt", "bingo1.txt.txt", "tmp1.txt", "tmp1.txt.txt", "bingo.txt", "bingo.txt.txt",
                             "tmp.txt", "tmp.txt.txt"})
        EXPECT_FALSE(has(name)) << name;
    // Nothing left to restore.
    PresetSwitch::activate(folder.path(), 1);
    // After a wipe there is nothing to copy, so no active file appears.
    EXPECT_FALSE(has("bingo1.txt"));
    EXPECT_FALSE(has("bingo.txt"));
}

// Files copied from Windows keep their letter case; the run window finds them all the same, so
// the keys must act on them too.
TEST_F(PresetKeys, KeysActOnNamesInAnyLetterCase)
{
    put("Tmp2.TXT", "parked\r\n");
    put("Bingo2.TXT", "old\r\n");
    PresetSwitch::activate(folder.path(), 2);
    // findFile locates the active file whatever its case. It now holds the parked content, and the
    // old mixed-case name is gone.
    EXPECT_EQ(testutil::readFile(entrants::PresetList::findFile(2)), "parked\r\n");
    EXPECT_FALSE(has("Bingo2.TXT"));

    for (const char *name : {"Bingo1.TXT", "BINGO1.txt.TXT", "TMP1.txt", "Bingo.Txt", "tmp.TXT.txt"})
        put(name, "x\r\n");
    // Wiping activity 1 removes every case variant and leaves findFile(1) empty.
    PresetSwitch::wipe(folder.path(), 1);
    for (const char *name : {"Bingo1.TXT", "BINGO1.txt.TXT", "TMP1.txt", "Bingo.Txt", "tmp.TXT.txt"})
        EXPECT_FALSE(has(name)) << name;
    EXPECT_TRUE(entrants::PresetList::findFile(1).isEmpty());
    EXPECT_TRUE(has("Tmp2.TXT")); // another activity's parked file stays
}

TEST_F(PresetKeys, OtherKeysDoNothing)
{
    putAll();
    // Other keys, F5 and A here, return false and touch no file.
    EXPECT_FALSE(PresetSwitch::handlePresetKey(Qt::Key_F5, 1));
    EXPECT_FALSE(PresetSwitch::handlePresetKey(Qt::Key_A, 1));
    EXPECT_EQ(get("bingo1.txt"), "bingo1.txt content\r\n");
    EXPECT_TRUE(has("tmp1.txt"));
}
