// The signed report of a run: drawn by the real engine, written as a PDF, and read back with
// poppler's pdftotext and pdffonts, as someone checking the paper would read it.
#include "ResultsFixture.h"
#include "activity/Activity.h"
#include "audit/Chain.h"
#include "audit/Verify.h"
#include "entrants/Eligibility.h"
#include "platform/Dialogs.h"
#include "results/Export.h"
#include "results/Report.h"
#include "results/ReportPages.h"
#include "results/Tfrmview.h"
#include "run/EngineRig.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

using enginetest::Rig;

namespace
{

QString runTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The report's pages as text, in reading order.
QStringList pdfPages(const QString &path)
{
    QStringList pages = runTool("pdftotext", {"-enc", "UTF-8", path, "-"}).split('\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

QString entrant(int i)
{
    static const QString surnames = QStringLiteral("张王李赵刘陈杨黄周吴");
    static const QString given = QStringLiteral("伟芳娜敏静丽强磊军洋");
    return QString(surnames[i % 10]) + given[(i / 10) % 10] + QStringLiteral("（工号%1）").arg(1000 + i);
}

struct DrawnWinner {
    int id;
    int cls;
    QString person;
};

std::vector<DrawnWinner> winnersOf(Rig &r, int runId)
{
    store::Query q(&r.store.db);
    q.setSql("select id,classid,bingoperson from w_rundetail where runid=" + QString::number(runId) + " order by id");
    EXPECT_TRUE(q.open());
    std::vector<DrawnWinner> out;
    for (; !q.eof(); q.next())
        out.push_back({q.fieldInt("id"), q.fieldInt("classid"), q.fieldText("bingoperson")});
    return out;
}

QString voidTimeOf(Rig &r, int detailId)
{
    store::Query q(&r.store.db);
    q.setSql("select vtime from w_void where detailid=" + QString::number(detailId));
    EXPECT_TRUE(q.open());
    return q.fieldText("vtime");
}

// Three classes drawn from the bottom up, the lowest one long enough to run over a page; one
// winner of the lowest and one of the middle class voided and drawn again; the run ended.
struct DrawnRun {
    Rig r;
    int runId = -1;
    QList<int> voided;

    DrawnRun()
    {
        r.setClasses({{"一等奖", 1, 1}, {"二等奖", 3, 3}, {"三等奖", 60, 20}});
        QStringList lines;
        for (int i = 0; i < 90; ++i)
            lines << entrant(i);
        r.writeEntrants(lines);
        r.exec("update w_bingo set PersonList='" + r.act.s.personList +
               "',title='2024 年会抽奖',Subtitle='感谢一年的付出' where id=1");
        r.activate();
        for (QChar c : QStringLiteral("20240105"))
            r.engine->FormKeyDown(Qt::Key_0 + (c.unicode() - u'0'));
        for (int i = 0; i < 3; ++i)
            r.drawScreen();
        runId = r.engine->runId();
        voidAndRedraw(2, 4);
        r.drawScreen();
        voidAndRedraw(1, 0);
        r.drawScreen();
        r.press(); // after the top class: the run ends
    }
    void voidAndRedraw(int cls, int nth)
    {
        std::vector<DrawnWinner> inClass;
        for (const DrawnWinner &w : winnersOf(r, runId))
            if (w.cls == cls)
                inClass.push_back(w);
        ASSERT_GT(int(inClass.size()), nth);
        ASSERT_TRUE(r.engine->voidWinner(inClass[size_t(nth)].id));
        voided << inClass[size_t(nth)].id;
        r.drawScreen();
    }
};

} // namespace

TEST(Report, AFinishedRunShowsEveryWinnerInOrderWithVoidsAndItsAnchors)
{
    DrawnRun d;
    Rig &r = d.r;
    ASSERT_EQ(r.act.CurClass, -1) << "the run has ended";
    const std::vector<DrawnWinner> drawn = winnersOf(r, d.runId);
    ASSERT_EQ(drawn.size(), 66u); // 60 + 3 + 1, and the two drawn again

    results::RunReport report;
    QString error;
    ASSERT_TRUE(results::loadRunReport(r.store.qry, d.runId, "2024-01-05 22:00:00", report, &error))
        << error.toStdString();
    const QString pdf = r.store.folder.file("报告.pdf");
    ASSERT_TRUE(results::writeReportPdf(pdf, report, &error)) << error.toStdString();

    const QStringList pages = pdfPages(pdf);
    ASSERT_GE(pages.size(), 2);
    const QString text = pages.join('\n');
    EXPECT_TRUE(text.contains("2024 年会抽奖"));
    EXPECT_TRUE(text.contains("感谢一年的付出"));
    EXPECT_TRUE(text.contains("2024-01-05 22:00:00")) << "when the report was made";

    // Classes from the top prize down, each with its prize as the activity names it.
    const QStringList classNames = {"一等奖", "二等奖", "三等奖"};
    QList<qsizetype> headings;
    for (const QString &name : classNames)
        headings << text.indexOf(name);
    EXPECT_TRUE(headings[0] >= 0 && headings[0] < headings[1] && headings[1] < headings[2]) << text.toStdString();
    EXPECT_TRUE(text.contains("奖品：笔记本电脑（价值8000元）"));

    // Every winner under its own class, in drawing order; a voided one with the time of its void.
    headings << text.indexOf("抽奖公正性核对");
    QList<qsizetype> last = {-1, -1, -1};
    for (const DrawnWinner &w : drawn) {
        SCOPED_TRACE(w.person.toStdString());
        const qsizetype at = text.indexOf(w.person, std::max(last[w.cls], headings[w.cls]));
        ASSERT_GT(at, headings[w.cls]) << "missing or out of order";
        EXPECT_LT(at, headings[w.cls + 1]) << "under another class";
        last[w.cls] = at;
        const QString after = text.mid(at + w.person.size(), 40).simplified();
        if (d.voided.contains(w.id)) {
            const QString vtime = voidTimeOf(r, w.id);
            ASSERT_FALSE(vtime.isEmpty());
            EXPECT_TRUE(after.contains("作废") && after.contains(vtime)) << after.toStdString();
        } else {
            EXPECT_FALSE(after.left(8).contains("作废")) << after.toStdString();
        }
    }

    // The long class goes on on the next page under a repeated heading; every page is numbered.
    bool continued = false;
    for (int i = 0; i < pages.size(); ++i) {
        EXPECT_TRUE(pages[i].contains(QStringLiteral("第 %1 页 / 共 %2 页").arg(i + 1).arg(pages.size())));
        continued = continued || (i > 0 && pages[i].contains("三等奖（续）"));
    }
    EXPECT_TRUE(continued);

    // The anchors are the run's own, and the check the report names accepts them as photographed.
    audit::ChainHead head;
    ASSERT_TRUE(audit::readHead(r.store.qry, d.runId, head, &error)) << error.toStdString();
    ASSERT_EQ(head.commitment, r.engine->commitment());
    EXPECT_TRUE(text.contains(head.commitment)) << head.commitment.toStdString();
    EXPECT_TRUE(text.contains(head.hash));
    EXPECT_TRUE(text.contains("20240105"));
    EXPECT_TRUE(text.simplified().contains("clwin-verify --commitment " + head.commitment.left(16) + " --head " +
                                           head.hash.left(16)));
    const audit::VerifyResult check =
        audit::verifyDatabase(r.store.qry, d.runId, {{head.commitment.left(16)}, {head.hash.left(16)}});
    EXPECT_NE(check.outcome, audit::VerifyResult::Outcome::Failed) << check.lines.join('\n').toStdString();
    EXPECT_TRUE(pages.last().contains("主持人签字") && pages.last().contains("监督人签字"));

    // The Chinese face goes inside the file: the paper prints the same on a machine without it.
    const QStringList fonts = runTool("pdffonts", {pdf}).split('\n', Qt::SkipEmptyParts).mid(2);
    ASSERT_FALSE(fonts.isEmpty());
    for (const QString &line : fonts) {
        const QStringList cols = line.split(' ', Qt::SkipEmptyParts);
        // name, type..., encoding, emb, sub, uni, object ID (two fields)
        ASSERT_GE(cols.size(), 7);
        EXPECT_EQ(cols[cols.size() - 5], "yes") << "not embedded: " << line.toStdString();
    }
}

// The result files stand on their own: read back as a spreadsheet program and a text editor see
// them, they hold every winner of the run in drawing order, one complete row each, saying all
// that the report says of a winner and the time of the stop that drew it.
TEST(Report, ResultFilesListEveryWinnerInDrawingOrderWithClassPrizeAndTime)
{
    DrawnRun d;
    Rig &r = d.r;
    const std::vector<DrawnWinner> drawn = winnersOf(r, d.runId);
    results::RunReport report;
    QString error;
    ASSERT_TRUE(results::loadRunReport(r.store.qry, d.runId, "2024-01-05 22:00:00", report, &error))
        << error.toStdString();
    const results::ResultTable table = results::resultTable(report);
    const QString xlsx = r.store.folder.file("结果.xlsx"), txt = r.store.folder.file("结果.txt");
    ASSERT_TRUE(results::writeSheetExport(xlsx, table, &error)) << error.toStdString();
    ASSERT_TRUE(results::writeTextExport(txt, results::textExport(table), &error)) << error.toStdString();

    QVector<QStringList> textRows;
    for (const QString &line : platform::fromAnsi(testutil::readFile(txt)).split("\r\n"))
        textRows << line.split('\t');
    const QVector<QStringList> sheetRows = resultstest::readWorkbook(xlsx)["开奖结果"];

    const QStringList classNames = {"一等奖", "二等奖", "三等奖"};
    const QStringList prizes = {"笔记本电脑（价值8000元）", "平板电脑（价值3000元）", "蓝牙耳机（价值500元）"};
    const QRegularExpression stamp("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$");
    for (const auto &[what, rows] : {std::pair{"text", textRows}, std::pair{"sheet", sheetRows}}) {
        SCOPED_TRACE(what);
        qsizetype header = -1;
        for (qsizetype i = 0; i < rows.size() && header < 0; ++i)
            header = rows[i].value(0) == "序号" ? i : -1;
        ASSERT_GE(header, 0);
        const QString above = [&] {
            QStringList lines;
            for (qsizetype i = 0; i < header; ++i)
                lines << rows[i].join(' ');
            return lines.join('\n');
        }();
        EXPECT_TRUE(above.contains("2024 年会抽奖") && above.contains("感谢一年的付出")) << above.toStdString();
        EXPECT_TRUE(above.contains(report.started)) << above.toStdString();
        EXPECT_EQ(rows[header].mid(0, 7), results::kResultColumns);

        int inClass[3] = {0, 0, 0};
        QString lastTime;
        for (size_t k = 0; k < drawn.size(); ++k) {
            const DrawnWinner &w = drawn[k];
            const QStringList row = rows.value(header + 1 + qsizetype(k));
            SCOPED_TRACE(row.join('|').toStdString());
            EXPECT_EQ(row.value(0), QString::number(k + 1));
            EXPECT_EQ(row.value(1), classNames[w.cls]);
            EXPECT_EQ(row.value(2), QString::number(++inClass[w.cls]));
            EXPECT_EQ(row.value(3), prizes[w.cls]);
            EXPECT_EQ(row.value(4), w.person);
            // The time of the stop: a real time, never earlier than the stop before.
            EXPECT_TRUE(stamp.match(row.value(5)).hasMatch());
            EXPECT_GE(row.value(5), lastTime);
            lastTime = row.value(5);
            const QString mark = d.voided.contains(w.id) ? "作废（" + voidTimeOf(r, w.id) + "）" : QString();
            EXPECT_EQ(row.value(6), mark);
        }
        // Nothing after the last winner.
        for (qsizetype i = header + 1 + qsizetype(drawn.size()); i < rows.size(); ++i)
            EXPECT_EQ(rows[i].join(QString()), "");
    }
}

TEST(Report, ARunWithNothingToShowSaysSo)
{
    // A run just opened: its classes, nothing drawn, the public value not sealed, not ended.
    {
        Rig r;
        r.setClasses({{"一等奖", 1, 1}, {"二等奖", 2, 2}});
        r.writeEntrants(10);
        r.activate();
        results::RunReport report;
        QString error;
        ASSERT_TRUE(results::loadRunReport(r.store.qry, r.engine->runId(), "2024-01-05 22:00:00", report, &error));
        const QString pdf = r.store.folder.file("空.pdf");
        ASSERT_TRUE(results::writeReportPdf(pdf, report, &error)) << error.toStdString();
        const QString text = pdfPages(pdf).join('\n');
        EXPECT_TRUE(text.contains("此次开奖尚无中奖记录"));
        EXPECT_EQ(text.count("本奖项尚未抽取"), 2);
        EXPECT_LT(text.indexOf("一等奖"), text.indexOf("二等奖"));
        EXPECT_TRUE(text.contains("尚未结束"));
        EXPECT_TRUE(text.contains("尚未封存"));
        EXPECT_TRUE(text.contains(r.engine->commitment()));
    }
    // A run drawn by a version that kept no audit: its winners, and no anchors to print.
    {
        resultstest::RunsStore s;
        const int run = s.addRun(1, "2019-12-31 20:00:00");
        s.addWinners(run, {{2, "三等奖", "老甲"}, {2, "三等奖", "老乙"}, {0, "一等奖", "老丙"}});
        results::RunReport report;
        QString error;
        ASSERT_TRUE(results::loadRunReport(s.qry, run, "2024-01-05 22:00:00", report, &error)) << error.toStdString();
        const QString pdf = s.folder.file("旧.pdf");
        ASSERT_TRUE(results::writeReportPdf(pdf, report, &error)) << error.toStdString();
        const QString text = pdfPages(pdf).join('\n');
        EXPECT_TRUE(text.contains("没有承诺和审计记录"));
        EXPECT_FALSE(text.contains("承诺："));
        EXPECT_LT(text.indexOf("老丙"), text.indexOf("老甲"));
        EXPECT_LT(text.indexOf("老甲"), text.indexOf("老乙"));
        EXPECT_EQ(results::reportFileName(report), "年会幸运大抽奖-开奖结果-2019-12-31.pdf");
    }
    results::RunReport missing;
    QString error;
    resultstest::RunsStore s;
    EXPECT_FALSE(results::loadRunReport(s.qry, 4711, "", missing, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(Report, TheViewerButtonsWriteThePdfAndPrintTheSamePages)
{
    DrawnRun d;
    Dialogs::setScripted(true);
    Tfrmview w;
    Dialogs::setModalHandler([](QDialog *) { return int(QDialog::Accepted); });
    w.showRuns(nullptr, d.r.store.qry, 1);
    ASSERT_EQ(w.viewer().selectedRunId().toInt(), d.runId);

    auto *report = w.findChild<QPushButton *>("btnReport");
    auto *print = w.findChild<QPushButton *>("btnPrint");
    ASSERT_TRUE(report && print);
    EXPECT_EQ(report->text(), "导出报告");
    EXPECT_EQ(print->text(), "打印");

    // Cancelled dialogs write nothing.
    QTest::mouseClick(report, Qt::LeftButton);
    QTest::mouseClick(print, Qt::LeftButton);
    EXPECT_TRUE(QDir(d.r.store.folder.path()).entryList({"*.pdf"}).isEmpty());

    const QString chosen = d.r.store.folder.file("签字版");
    Dialogs::queueFileName(chosen);
    QTest::mouseClick(report, Qt::LeftButton);
    const QString printed = d.r.store.folder.file("打印.pdf");
    Dialogs::queueFileName(printed);
    QTest::mouseClick(print, Qt::LeftButton);

    QList<Dialogs::Shown> asked = Dialogs::shown();
    asked.removeIf([](const Dialogs::Shown &s) { return s.kind == "modal"; });
    QStringList kinds;
    for (const Dialogs::Shown &s : asked)
        kinds << s.kind;
    EXPECT_EQ(kinds, QStringList({"save", "print", "save", "print", "message"}));
    EXPECT_EQ(asked[0].text, results::kReportFilter);
    EXPECT_TRUE(asked[1].text.startsWith("2024 年会抽奖")) << asked[1].text.toStdString();
    // Printed to a file: the operator is told so, and where.
    EXPECT_TRUE(asked[4].text.contains("没有送到打印机") && asked[4].text.contains(QDir::toNativeSeparators(printed)))
        << asked[4].text.toStdString();

    // No printer at all: no print dialog that quietly writes a file; the report's export is
    // offered instead, and taken or declined.
    Dialogs::setPrinterInstalled(false);
    Dialogs::clearShown();
    const QString offered = d.r.store.folder.file("没有打印机");
    Dialogs::queueAnswer(QMessageBox::Yes);
    Dialogs::queueFileName(offered);
    QTest::mouseClick(print, Qt::LeftButton);
    Dialogs::queueAnswer(QMessageBox::No);
    QTest::mouseClick(print, Qt::LeftButton);
    kinds.clear();
    for (const Dialogs::Shown &s : Dialogs::shown())
        kinds << s.kind;
    EXPECT_EQ(kinds, QStringList({"message", "save", "message"}));
    EXPECT_TRUE(Dialogs::shown()[0].text.contains("没有安装打印机"));
    EXPECT_EQ(pdfPages(offered + ".pdf").size(), pdfPages(printed).size());
    Dialogs::setScripted(false);

    const QStringList saved = pdfPages(chosen + ".pdf");
    const QStringList onPaper = pdfPages(printed);
    ASSERT_FALSE(saved.isEmpty());
    EXPECT_EQ(onPaper.size(), saved.size());
    for (const DrawnWinner &winner : winnersOf(d.r, d.runId)) {
        EXPECT_TRUE(saved.join('\n').contains(winner.person)) << winner.person.toStdString();
        EXPECT_TRUE(onPaper.join('\n').contains(winner.person)) << winner.person.toStdString();
    }
}

TEST(Report, AClassDrawnByARulePrintsItsRuleAndCount)
{
    Rig r;
    r.setClasses({{"一等奖", 1, 1}, {"二等奖", 2, 2}});
    r.writeEntrants(10);
    r.act.classes[1].rec.Scope =
        entrants::EligibilityRule{entrants::EligibilityRule::Kind::ColumnIn, "第1列", {"p1", "p2", "p3"}, {}}.stored();
    r.activate();
    results::RunReport report;
    QString error;
    ASSERT_TRUE(results::loadRunReport(r.store.qry, r.engine->runId(), "2024-01-05 22:00:00", report, &error));
    const QString pdf = r.store.folder.file("范围.pdf");
    ASSERT_TRUE(results::writeReportPdf(pdf, report, &error)) << error.toStdString();
    const QString text = pdfPages(pdf).join('\n').simplified();
    const qsizetype rule = text.indexOf("抽奖范围：第1列 是 p1、p2、p3（可抽 3 / 10 人）");
    EXPECT_GT(rule, text.indexOf("二等奖")) << text.toStdString();
    EXPECT_EQ(text.count("抽奖范围："), 1) << "一等奖 draws from the whole list and says nothing";
}
