// Preset winners: loading and matching, placing them on a screen, and keeping them out of the
// random fill.
#include "EngineRig.h"

#include <set>

using namespace enginetest;
using run::DrawEngine;

namespace
{

// Message shown for each preset line that matches no entrant; %1 is the line exactly as written,
// so a trailing space such as "李四 " shows in it.
const QString kMismatch =
    "bingo内的\"%1\"与抽奖名单不匹配，请检查两者文字是否完全相同！\r(提醒：多一个空格或大小写也会使文字不匹配)";

// Keeps the second member of each record pair, the entrant's line index, which is what these tests
// compare.
std::vector<int> persons(const std::vector<std::pair<int, int>> &recs)
{
    std::vector<int> out;
    for (const auto &r : recs)
        out.push_back(r.second);
    return out;
}

} // namespace

// bingo1.txt is read and bingo.txt is not. Of its seven lines, "赵六" above the first header and "李四
// " with its trailing space are mismatches, reported last line first. "zhang san" matches "Zhang
// San". Four lines remain: the seven, less the two mismatches and the blank.
TEST(PresetLoad, MismatchesAreReportedFromTheEndAndMatchesIgnoreLetterCase)
{
    Rig r;
    r.setClasses({{"一等奖", 1, 1}});
    r.writeEntrants(QStringList{"Zhang San", "李四", "王五"});
    r.writePresets("bingo1.txt", {"赵六", "[一等奖]", "zhang san", "", "李四 ", "王五", "[空]"});
    r.writePresets("bingo.txt", {"[一等奖]", "王五"}); // the numbered file comes first
    r.activate();
    EXPECT_EQ(r.view.texts(), (QStringList{kMismatch.arg("李四 "), kMismatch.arg("赵六")}));
    for (size_t k = 0; k < r.view.messages.size(); ++k)
        EXPECT_EQ(r.view.messages[k].caption, "提醒");
    EXPECT_EQ(r.engine->presets().size(), 4);
    // Class presets keep the bytes as written in the file, not the entrant's own text.
    EXPECT_EQ(r.engine->classPresets(), (std::vector<QByteArray>{"zhang san", platform::toAnsi("王五")}));
}

// 500 unmatched lines with no header: only the last 20 get a box each, starting from x499, and one
// summary counts the other 480.
TEST(PresetLoad, AFileOfGarbageGivesABoundedNumberOfBoxes)
{
    Rig r;
    r.setClasses({{"一等奖", 1, 1}});
    r.writeEntrants(5);
    QStringList garbage;
    for (int i = 0; i < 500; ++i)
        garbage << "x" + QString::number(i);
    r.writePresets("bingo.txt", garbage);
    r.activate();
    ASSERT_EQ(r.view.messages.size(), 21u); // 20 lines, one summary
    EXPECT_EQ(r.view.messages[0].text, kMismatch.arg("x499"));
    EXPECT_TRUE(r.view.messages[20].text.contains("480"));
    EXPECT_TRUE(r.engine->presets().isEmpty());
    r.drawScreen();
    // With no presets left, the draw still fills the class's one place by chance.
    EXPECT_EQ(r.records().size(), 1u);
}

TEST(PresetDraw, ATightClassTakesItsPresetsInOneScreen)
{
    Rig r;
    r.setClasses({{"一等奖", 3, 3}});
    r.writeEntrants(12);
    r.writePresets("bingo.txt", {"[一等奖]", "p4", "p9", "[其他]", "p0", "p1"});
    r.activate();
    r.drawScreen();
    // Entrants p0 and p1 sit under another class's header, so they are also kept out of this draw.
    const std::vector<int> won = persons(r.records());
    ASSERT_EQ(won.size(), 3u);
    // free is at most 1 at every slot, so both presets win; the third place is random and never
    // an entrant named in the file.
    EXPECT_EQ(std::set<int>(won.begin(), won.begin() + 2), (std::set<int>{4, 9}));
    // The random third place must avoid both sections' names.
    EXPECT_FALSE(std::set<int>({0, 1, 4, 9}).count(won[2]));
    EXPECT_TRUE(r.engine->classPresets().empty());
}

// The six entrants minus p0 (above the first header) and p1 (under an unknown class) leave exactly
// four, all of which must win.
TEST(PresetDraw, NoSectionForTheClassStillKeepsEveryNamedEntrantOut)
{
    Rig r;
    r.setClasses({{"一等奖", 4, 4}});
    r.writeEntrants(6);
    r.writePresets("bingo.txt", {"p0", "[特别奖]", "p1"}); // above the first header, and a class not in the list
    r.activate();
    r.drawScreen();
    const std::vector<int> won = persons(r.records());
    EXPECT_EQ(std::set<int>(won.begin(), won.end()), (std::set<int>{2, 3, 4, 5}));
}

TEST(PresetDraw, AnEntrantInTwoSectionsWinsAgainOnlyWhenRepeatWinsAreOn)
{
    for (const int rebingo : {0, 1}) {
        SCOPED_TRACE(rebingo);
        Rig r;
        r.setClasses({{"一等奖", 1, 1}, {"二等奖", 3, 3}});
        r.writeEntrants(10);
        r.writePresets("bingo.txt", {"[二等奖]", "p5", "p6", "[一等奖]", "p5"});
        r.act.s.rebingo = rebingo;
        r.activate();
        // Only the 二等奖 section is listed here, so that class is drawn first. The p5 under [一等奖]
        // waits for the second screen.
        EXPECT_EQ(r.engine->classPresets(), (std::vector<QByteArray>{"p5", "p6"}));
        r.drawScreen();
        r.drawScreen();
        const auto recs = r.records();
        ASSERT_EQ(recs.size(), 4u);
        // Pair (1, 5) is p5 winning in the second class; it must appear exactly once.
        EXPECT_EQ(std::count(recs.begin(), recs.end(), std::make_pair(1, 5)), 1);
        if (rebingo == 1)
            EXPECT_EQ(recs.back(), std::make_pair(0, 5)); // the preset places the drawn entrant again
        else
            EXPECT_FALSE(recs.back().second == 5 || recs.back().second == 6); // skipped; chance fills it
    }
}

TEST(PresetDraw, APersonNamedTwiceInOneSectionWinsOnce)
{
    const struct {
        const char *what;
        QStringList lines;
    } cases[] = {
        {"the same line twice", {"[一等奖]", "p4", "p4"}},
        {"differing in letter case", {"[一等奖]", "p4", "P4"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        r.setClasses({{"一等奖", 2, 2}});
        r.writeEntrants(8);
        r.writePresets("bingo.txt", c.lines);
        r.activate();
        // Duplicate lines, whether identical or differing only in letter case, count as one
        // preset. The other slot goes to a different entrant.
        r.drawScreen(); // the class is tight: both slots take a preset
        const std::vector<int> won = persons(r.records());
        ASSERT_EQ(won.size(), 2u);
        EXPECT_EQ(std::count(won.begin(), won.end(), 4), 1);
        EXPECT_EQ(std::set<int>(won.begin(), won.end()).size(), 2u);
    }
}

TEST(PresetResume, AUsedPresetIsMatchedByItsBytesNotByItsTextReadBack)
{
    Rig r;
    r.setClasses({{"一等奖", 2, 1}});
    // A line whose bytes are no valid text: read back from the record it is another text.
    const QByteArray odd = "\xff\xfe\x80odd";
    ASSERT_TRUE(testutil::writeFile(r.act.s.personList, "p0\r\n" + odd + "\r\np2\r\np3\r\n"));
    ASSERT_TRUE(testutil::writeFile(r.store.folder.file("bingo.txt"), platform::toAnsi("[一等奖]") + "\r\n" + odd));
    r.activate();
    r.drawScreen();
    ASSERT_EQ(persons(r.records()), std::vector<int>{1});
    // Closing writes the run away. The next prepare must show the used line gone from the preset
    // file, leaving only its header.
    r.engine->FormClose();

    ASSERT_TRUE(r.prepare().ok);
    EXPECT_EQ(r.engine->presets().lines(), std::vector<QByteArray>{platform::toAnsi("[一等奖]")});
    r.activate();
    EXPECT_TRUE(r.engine->classPresets().empty());
    r.drawScreen();
    const std::vector<int> won = persons(r.records());
    ASSERT_EQ(won.size(), 2u);
    // Read back from the record, the odd bytes give other text; matching by bytes still keeps
    // entrant 1 from winning again.
    EXPECT_NE(won[1], 1);
}

TEST(PresetDraw, AFailedStopGivesItsPresetsBack)
{
    Rig r;
    r.setClasses({{"一等奖", 2, 2}});
    r.writeEntrants(10);
    r.writePresets("bingo.txt", {"[一等奖]", "p2", "p8"});
    r.activate();
    // The trigger makes every insert into w_rundetail fail, so the first stop cannot record its
    // winners.
    r.exec("create trigger full before insert on w_rundetail begin select raise(abort, 'no room'); end");
    r.drawScreen();
    // Both presets are back for the class after the failed stop.
    EXPECT_EQ(r.engine->classPresets().size(), 2u);
    r.exec("drop trigger full");
    r.drawScreen();
    const std::vector<int> won = persons(r.records());
    // Once the trigger is dropped, the next screen gives the two presets.
    EXPECT_EQ(std::set<int>(won.begin(), won.end()), (std::set<int>{2, 8}));
}
