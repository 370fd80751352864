// The activity load and save without any window, as the run window and the engine use them.
#include "TestUtil.h"
#include "activity/ActivityStore.h"
#include "run/EngineRig.h"
#include "store/FontSpec.h"
#include "store/Runner.h"

#include <functional>
#include <sqlite3.h>

namespace
{

// One stored MaskFrom/MaskTo pair, whether the model's box was ticked before loading, and the tick
// and the two texts expected afterwards.
struct MaskCase {
    int from, to;
    bool wasTicked;
    bool ticked;
    const char *fromText, *toText;
};

// st is declared before store because members are built in declaration order, and store needs
// st.qry to exist already.
class ActivityStoreTest : public ::testing::TestWithParam<MaskCase>
{
protected:
    testutil::TempStore st;
    ActivityStore store{st.qry};
};

TEST_P(ActivityStoreTest, MaskBoxIsDerivedFromThePositions)
{
    const MaskCase c = GetParam();
    ASSERT_TRUE(store::runSql(
        st.qry, QString("update w_bingo set MaskFrom=%1, MaskTo=%2 where id=4").arg(c.from).arg(c.to), true));
    ActivityModel m;
    // The tick held before load is part of the input: the two {3, 0} cases differ only here and
    // load the From text differently.
    m.s.mask = c.wasTicked;
    store.load(4, m);
    EXPECT_EQ(m.s.mask, c.ticked);
    EXPECT_EQ(m.s.maskFromText, c.fromText);
    EXPECT_EQ(m.s.maskToText, c.toText);
}

// In these cases a MaskTo of 0 leaves the box unticked, while negative and large positions are
// kept as stored. The From text keeps 3 unless the box was ticked before load, and then it becomes
// 0.
INSTANTIATE_TEST_SUITE_P(Cases, ActivityStoreTest,
                         ::testing::Values(MaskCase{3, 5, false, true, "3", "5"},
                                           MaskCase{3, 0, false, false, "3", "0"}, // unchanged box: kept
                                           MaskCase{3, 0, true, false, "0", "0"},  // box unticked: zeroed
                                           MaskCase{-2, -4, false, true, "-2", "-4"},
                                           MaskCase{70000, 70000, false, true, "70000", "70000"}));

TEST(ActivityStore, ChoiceIndexesAndAMissingRow)
{
    testutil::TempStore st;
    ActivityStore store(st.qry);
    // 5 is past the rebingo choices, 2 is the old name for the first photo size, and a Hidebtn
    // value of 2 is not 1.
    ASSERT_TRUE(store::runSql(st.qry, "update w_bingo set rebingo=5, photosize=2, Hidebtn=2 where id=1", true));
    ActivityModel m;
    store.load(1, m);
    EXPECT_EQ(m.s.rebingo, -1);  // no such entry: nothing chosen
    EXPECT_EQ(m.s.photoSize, 0); // 2 is the old name of the first choice
    EXPECT_FALSE(m.s.hideBtn);   // only 1 ticks a box

    // An activity without a row loads as empty text and the spin edits' lower bounds.
    m.classes.append(classlist::newClass("x"));
    // A class is added before loading an activity that has no row, so the empty list afterwards
    // shows that load clears classes left from an earlier load.
    store.load(9, m);
    EXPECT_EQ(m.s.title, "");
    EXPECT_EQ(m.s.speed, 10);
    EXPECT_EQ(m.s.listWidth, 1);
    EXPECT_EQ(m.s.photoWidth, 100);
    EXPECT_TRUE(m.classes.isEmpty());
    EXPECT_EQ(m.CurClass, -1);
    EXPECT_EQ(m.lblState, "当前尚未开始新抽奖");
}

TEST(ActivityStore, ClassRuleIsSavedAndAClassWithoutOneKeepsNone)
{
    testutil::TempStore st;
    ActivityStore store(st.qry);
    ActivityModel m;
    store.load(1, m);
    m.classes = {classlist::newClass("一等奖"), classlist::newClass("二等奖")};
    // The rule's values include a character outside the Basic Multilingual Plane, so the text has
    // to survive the save and load as a surrogate pair.
    m.classes[0].rec.Scope = QStringLiteral(R"({"column":"部门","kind":"notin","values":["管理层","𠀀"]})");
    ASSERT_TRUE(store.save(m));
    ActivityModel back;
    store.load(1, back);
    ASSERT_EQ(back.classes.size(), 2);
    EXPECT_EQ(back.classes[0].rec.Scope, m.classes[0].rec.Scope);
    EXPECT_EQ(back.classes[1].rec.Scope, "");
    // Two classes were saved and only the second had no rule, so exactly one row may hold a null
    // scope, not an empty string.
    ASSERT_TRUE(store::runSql(st.qry, "select count(*) as n from w_bingoclass where scope is null", false));
    EXPECT_EQ(st.qry.fieldInt("n"), 1) << "no rule is stored as nothing, as in older databases";
    st.qry.close();
}

TEST(ActivityStore, AMaskPositionThatIsNoNumberLosesNoOtherEdit)
{
    testutil::TempStore st;
    ActivityStore store(st.qry);
    ActivityModel m;
    store.load(2, m);
    m.s.title = "会保存";
    // After a save, "abc" loads back as "0" and " 4" loads back as "4" with its space gone. The
    // title and the second class still arrive, so a bad position does not cost the other edits.
    m.s.maskFromText = "abc"; // the integer column would refuse it
    m.s.maskToText = " 4";
    m.classes = {classlist::newClass("甲"), classlist::newClass("乙")};
    EXPECT_TRUE(store.save(m));

    ActivityModel back;
    store.load(2, back);
    EXPECT_EQ(back.s.title, "会保存");
    EXPECT_EQ(back.s.maskFromText, "0");
    EXPECT_EQ(back.s.maskToText, "4");
    ASSERT_EQ(back.classes.size(), 2);
    EXPECT_EQ(back.classes[1].text, "乙");
    // Even with a refused position, no transaction is left open after the save.
    EXPECT_FALSE(st.qry.inTransaction());
}

// Two failures are tried. A trigger can refuse only the second class row, after the first has been
// written. A second connection can hold the write lock with BEGIN IMMEDIATE. In both, the activity
// must reload exactly as it was.
TEST(ActivityStore, ASaveThatFailsSaysSoAndLeavesTheActivityAsItWas)
{
    const struct {
        const char *what;
        std::function<void(testutil::TempStore &, sqlite3 **other)> breakIt;
    } cases[] = {
        {"a class row is refused",
         [](testutil::TempStore &st, sqlite3 **) {
             store::Query q(&st.db);
             q.setSql("create trigger full before insert on w_bingoclass when new.classname='乙' "
                      "begin select raise(abort, 'disk full'); end");
             ASSERT_TRUE(q.execSql());
         }},
        {"another program holds the database",
         [](testutil::TempStore &st, sqlite3 **other) {
             ASSERT_EQ(sqlite3_open(QFile::encodeName(st.folder.file("win.mdb")).constData(), other), SQLITE_OK);
             ASSERT_EQ(sqlite3_exec(*other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        testutil::TempStore st;
        ActivityStore store(st.qry);
        ActivityModel m;
        store.load(1, m);
        const int classesBefore = int(m.classes.size());
        sqlite3 *other = nullptr;
        // Only the second case fills other, so only then is there a connection to roll back and
        // close before the reload.
        c.breakIt(st, &other);
        m.s.title = "改过的标题";
        m.classes = {classlist::newClass("甲"), classlist::newClass("乙")};
        QString error;
        EXPECT_FALSE(store.save(m, {}, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(st.qry.inTransaction());
        if (other) {
            sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(other);
        }
        ActivityModel back;
        store.load(1, back);
        // This is the title from the pristine database, and the class count is the one read before
        // the failed save.
        EXPECT_EQ(back.s.title, "年会幸运大抽奖");
        EXPECT_EQ(back.classes.size(), classesBefore);
        EXPECT_EQ(m.s.title, "改过的标题"); // the edit is still there to be saved again
        // With the trigger dropped and the other connection closed, the same model must save, so a
        // failed save leaves both the store and the edit usable.
        store::runSql(st.qry, "drop trigger if exists full", true);
        EXPECT_TRUE(store.save(m));
    }
}

TEST(ActivityStore, ValuesFromADamagedDatabaseAreClampedAndTheDrawGoesOn)
{
    enginetest::Rig r;
    const QString list = r.act.s.personList;
    // photoheight is beyond 32 bits and listwidth is far above its range. The font size field in
    // TitleFont is also too large.
    r.exec("update w_bingo set speed=-5, listwidth=99999999, photowidth=-1, photoheight=3000000000, rebingo=0, "
           "TitleFont='134,宋体,255,22369622,1,0,0,0' where id=1");
    r.exec("delete from w_bingoclass where mid=1");
    r.exec("insert into w_bingoclass(mid,classid,classname,TotalNum,ScreenNum,Cols) "
           "values(1,0,'大奖',3000000000,2000000000,-1)");
    r.exec("insert into w_bingoclass(mid,classid,classname,TotalNum,ScreenNum,Cols) "
           "values(1,1,'小奖',-7,-3,2147483647)");
    // Loading into the rig's own model means the draw below runs on the clamped values.
    ActivityStore(r.store.qry).load(1, r.act);

    EXPECT_EQ(r.act.s.speed, 10);
    EXPECT_EQ(r.act.s.listWidth, 1024);
    EXPECT_EQ(r.act.s.photoWidth, 100);
    EXPECT_EQ(r.act.s.photoHeight, 9999);
    ASSERT_EQ(r.act.classes.size(), 2);
    const TClassRec &big = r.act.classes[0].rec, &small = r.act.classes[1].rec;
    // 3000000000 becomes 1000000 and 2000000000 becomes a screen of 100. A Cols of -1 becomes 0,
    // and 2147483647 becomes 9. A negative total becomes 0 and a negative screen becomes 1.
    EXPECT_EQ(big.TotalNum, 1000000); // above the 32 bits of the field: the largest total, not a wrapped one
    EXPECT_EQ(big.ScreenNum, 100);
    EXPECT_EQ(big.Cols, 0);
    EXPECT_EQ(small.TotalNum, 0);
    EXPECT_EQ(small.ScreenNum, 1);
    EXPECT_EQ(small.Cols, 9);
    store::SharedFont font;
    EXPECT_EQ(font.fontFromSpec(r.act.lblTitle).size, store::kMaxFontPoints);

    // The run skips the empty class and draws a full screen of the big one.
    r.act.s.personList = list;
    r.writeEntrants(150);
    r.activate();
    EXPECT_EQ(r.view.shownClass, "大奖");
    r.press();
    // Three timer ticks run between the start press and the stop press.
    for (int i = 0; i < 3; ++i)
        r.engine->Timer1Timer();
    r.press();
    // With 150 entrants and the screen clamped to 100, a single stop records exactly 100 winners.
    EXPECT_EQ(r.records().size(), 100u);
    EXPECT_EQ(r.act.CurBingoNum, 100);
}

TEST(ActivityStore, DrawnCountOfADamagedRunIsClamped)
{
    testutil::TempStore st;
    ActivityStore store(st.qry);
    const struct {
        const char *stored;
        int loaded;
    } cases[] = {{"-2147483648", 0}, {"5000000000", 1000000}};
    for (const auto &c : cases) {
        ASSERT_TRUE(store::runSql(st.qry, "delete from w_run", true));
        ASSERT_TRUE(store::runSql(
            st.qry, QString("insert into w_run(id,bingoid,curclass,curbingonum) values(77,3,0,%1)").arg(c.stored), true));
        // Pointing activity 3 at run 77 is what makes load read that run's class and count.
        ASSERT_TRUE(store::runSql(st.qry, "update w_bingo set runid=77 where id=3", true));
        ActivityModel m;
        store.load(3, m);
        EXPECT_EQ(m.CurClass, 0) << c.stored;
        EXPECT_EQ(m.CurBingoNum, c.loaded) << c.stored;
    }
}

TEST(ClassList, Names)
{
    QVector<ClassNode> classes;
    EXPECT_EQ(classlist::newClassName(classes), "新奖项");
    classes.append(classlist::newClass("新奖项"));
    classes.append(classlist::newClass("新奖项2"));
    // The numbering fills the first gap. With "新奖项" and "新奖项2" taken, 1 is free. After 1 is taken,
    // 3 comes next.
    EXPECT_EQ(classlist::newClassName(classes), "新奖项1");
    classes.append(classlist::newClass("新奖项1"));
    EXPECT_EQ(classlist::newClassName(classes), "新奖项3");
    // Comparison is exact: a differently spaced name does not count.
    classes = {classlist::newClass("新奖项 ")};
    EXPECT_EQ(classlist::newClassName(classes), "新奖项");
    // When every candidate is taken, the last one is used anyway.
    classes.clear();
    // This takes "新奖项" and every numbered name from 1 to 1000.
    for (int n = 0; n <= 1000; ++n)
        classes.append(classlist::newClass(n == 0 ? QString("新奖项") : "新奖项" + QString::number(n)));
    EXPECT_EQ(classlist::newClassName(classes), "新奖项1000");
}

TEST(ClassList, VerticalCaptionAndSelectionAfterDelete)
{
    // Each character is followed by \r, and a character outside the Basic Multilingual Plane stays
    // whole. Empty text gives empty text.
    EXPECT_EQ(classlist::verticalCaption("ab"), "a\rb\r");
    EXPECT_EQ(classlist::verticalCaption("一等奖"), "一\r等\r奖\r");
    EXPECT_EQ(classlist::verticalCaption(QString::fromUcs4(U"\U0002000B奖")), QString::fromUcs4(U"\U0002000B\r奖\r"));
    EXPECT_EQ(classlist::verticalCaption(""), "");

    EXPECT_EQ(classlist::selectionAfterDelete(1, 3), 1);
    EXPECT_EQ(classlist::selectionAfterDelete(2, 2), 1);
    // Here (0, 0) gives -1, while (2, 2) and (1, 3) both give 1.
    EXPECT_EQ(classlist::selectionAfterDelete(0, 0), -1);
}

} // namespace
