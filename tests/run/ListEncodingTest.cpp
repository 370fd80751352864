// Entrant lists and preset files in every common encoding: the same names in the dialog's
// preview, on screen, in the winner records and the export, and again on resume; masking and
// presets work on the lines as before.
#include "EngineRig.h"
#include "entrants/PersonList.h"
#include "results/Export.h"
#include "results/ResultGrid.h"

#include <QFileInfo>
#include <QStringEncoder>

using namespace enginetest;

namespace
{

using Encode = QByteArray (*)(const QString &);

QByteArray utf16(const QString &s, bool bigEndian)
{
    QStringEncoder enc(bigEndian ? QStringConverter::Utf16BE : QStringConverter::Utf16LE);
    return enc.encode(s);
}

QByteArray asUtf8(const QString &s)
{
    return s.toUtf8();
}
QByteArray asUtf8Bom(const QString &s)
{
    return "\xEF\xBB\xBF" + s.toUtf8();
}
QByteArray asUtf16LE(const QString &s)
{
    return "\xFF\xFE" + utf16(s, false);
}
QByteArray asUtf16BE(const QString &s)
{
    return "\xFE\xFF" + utf16(s, true);
}
QByteArray asAnsi(const QString &s)
{
    return platform::toAnsi(s);
}
// GBK text holding a line of bytes that no encoding accepts: still GB18030, still one entrant.
QByteArray asAnsiWithJunk(const QString &s)
{
    QByteArray b = platform::toAnsi(s);
    b.replace("JUNK", "A\x80\xFF" "B");
    return b;
}

struct ListCase {
    const char *what;
    Encode encode;
    QStringList names;  // the entrants, in file order
    QString preset;     // fixed in advance for the class
    QString presetMask; // the preset winner on screen with byte positions 1 to 2 masked
};

const QStringList kRare{"张三", "李四 Li", "䶮", "𠮷 Ji", "13812345678", "Wang Wu"};
const QStringList kGbk{"张三", "李四 Li", "王五", "13812345678", "Wang Wu"};

// The file's text: mixed line ends and one all-space line after the second entrant.
QString fileText(const QStringList &names)
{
    const QString breaks[] = {"\r\n", "\n", "\r"};
    QString text;
    for (qsizetype i = 0; i < names.size(); ++i) {
        text += names[i] + breaks[i % 3];
        if (i == 1)
            text += QStringLiteral("   \r\n");
    }
    return text;
}

} // namespace

TEST(ListEncoding, NamesSurviveFromFileToScreenRecordsExportAndResume)
{
    const QString junkName = platform::fromAnsi("A\x80\xFF" "B");
    const ListCase cases[] = {
        {"utf-8", asUtf8, kRare, "𠮷 Ji", "**** Ji"},
        {"utf-8 with mark", asUtf8Bom, kRare, "𠮷 Ji", "**** Ji"},
        {"utf-16le", asUtf16LE, kRare, "䶮", "**"},
        {"utf-16be", asUtf16BE, kRare, "𠮷 Ji", "**** Ji"},
        {"gbk", asAnsi, kGbk, "李四 Li", "**四 Li"},
        {"gb18030", asAnsi, kRare, "𠮷 Ji", "**** Ji"},
        {"invalid bytes", asAnsiWithJunk, {"张三", "李四 Li", "JUNK", "Wang Wu"}, "wang wu", "**ng Wu"},
    };
    for (const ListCase &c : cases) {
        SCOPED_TRACE(c.what);
        QStringList names = c.names;
        names.replaceInStrings("JUNK", junkName);
        Rig r;
        r.setClasses({{"一等奖", 2, 1}});
        ASSERT_TRUE(testutil::writeFile(r.act.s.personList, c.encode(fileText(c.names))));
        ASSERT_TRUE(testutil::writeFile(r.store.folder.file("bingo1.txt"), c.encode("[一等奖]\r\n" + c.preset + "\r\n")));

        // The dialog's preview shows the file as it is, blank line included.
        personlist::FilePreview preview;
        ASSERT_TRUE(personlist::readPreview(r.act.s.personList, &preview, nullptr));
        QStringList shown = names;
        shown.insert(2, "   ");
        EXPECT_EQ(preview.text, shown.join('\n'));
        EXPECT_EQ(preview.lineCount, shown.size());

        r.act.s.mask = true;
        r.act.s.maskFromText = "1";
        r.act.s.maskToText = "2";
        r.activate();
        // Every preset line matched: the one notice says the blank line left the file, whose
        // bytes as they were are kept beside it.
        ASSERT_EQ(r.view.texts().size(), 1) << r.view.texts().join('|').toStdString();
        EXPECT_TRUE(r.view.texts()[0].contains("1个空行")) << r.view.texts()[0].toStdString();
        EXPECT_EQ(testutil::readFile(QFileInfo(r.act.s.personList).path() + "/" +
                                     QFileInfo(r.act.s.personList).completeBaseName() + "（原文件）." +
                                     QFileInfo(r.act.s.personList).suffix()),
                  c.encode(fileText(c.names)));
        const entrants::EntrantList &entrants = r.engine->entrants();
        ASSERT_EQ(entrants.size(), names.size());
        for (qsizetype i = 0; i < names.size(); ++i)
            EXPECT_EQ(entrants.text(i), names[i]);
        // The blank line is gone from the file, which keeps its own encoding.
        EXPECT_EQ(testutil::readFile(r.act.s.personList), c.encode(QStringList(c.names).join("\r\n") + "\r\n"));

        r.drawScreen();
        EXPECT_EQ(r.view.screen, c.presetMask + "\n\r");
        store::Query q(&r.store.db);
        q.setSql("select bingoperson,personline from w_rundetail");
        ASSERT_TRUE(q.open());
        const QString recorded = q.fieldText("bingoperson");
        const qint64 index = q.fieldText("personline").toLongLong();
        EXPECT_EQ(recorded.compare(c.preset, Qt::CaseInsensitive), 0) << recorded.toStdString();
        EXPECT_EQ(recorded, names[index]);

        results::ResultGrid grid;
        grid.clearCells(" 奖项", "中奖人");
        grid.setRows({" 一等奖"}, {recorded});
        EXPECT_EQ(results::textExport(grid), platform::toAnsi("====== 一等奖 ======\r\n" + recorded + "\r\n"));
        EXPECT_EQ(platform::fromAnsi(results::textExport(grid)).section("\r\n", 1, 1), recorded);

        // Reopened: the winner is found again, drawn and no longer a preset.
        r.engine = std::make_unique<run::DrawEngine>(r.act, r.store.qry, r.view, r.clock, r.rng);
        r.activate();
        EXPECT_TRUE(r.engine->isDrawn(index));
        EXPECT_EQ(r.engine->presets().lines(), std::vector<QByteArray>{platform::toAnsi("[一等奖]")});
    }
}
