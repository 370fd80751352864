#pragma once
#include "activity/Activity.h"

#include <functional>

namespace store
{
class Query;
}

// Moves the activity shown between the database and its in-memory model: the load when a tab is
// chosen, the save of the activity shown, and clearing an unfinished draw run. No widgets, so the
// run window, the engine and the tests use the same code as the main window.
class ActivityStore
{
public:
    explicit ActivityStore(store::Query &qry) : m_qry(qry) {}

    // Removes every draw run of any activity that has no winner record yet.
    void removeRunsWithoutWinners();

    // Loads activity `id` into `m`: settings (clamped), mask derivation, carriers, run position,
    // state texts and the class list. `m` keeps its previous mask state as the starting point of
    // the derivation, exactly as a check box that is only touched when its state changes.
    void load(int id, ActivityModel &m);

    // Writes the activity `m.id` back: the settings update, then the classes rewritten in list
    // order, all in one transaction. `afterEachClass` runs after every class row, so a window can
    // repaint meanwhile. False, with the database's reason in `error`, when anything could not be
    // written; the database then keeps the activity as it was and the model is left untouched.
    bool save(const ActivityModel &m, const std::function<void()> &afterEachClass = {}, QString *error = nullptr);

    // A mask position as stored: the displayed number, or 0 when the text is none (the integer
    // column would refuse it and with it the whole save).
    static int storedMaskPosition(const QString &displayed);

    // Ends the unfinished draw run of `m.id`: run position and state texts back to idle, the run
    // and its winner records deleted. A finished run, or one of another activity, is never touched.
    void clearDraw(ActivityModel &m);

    // True when the run that activity `id` names exists, belongs to it and is unfinished. A
    // failed look-up counts as true: nothing is dropped on a guess.
    bool hasRunInProgress(int id);
    // The activity's unfinished run has had a public value typed or sealed: clearing it stays on
    // the record, and the activity's later runs fail their check.
    bool runValueTyped(int id);

    // The activity whose unfinished run was drawn last (its newest winner record), 0 for none:
    // after a crash the program opens on it.
    int lastDrawnInProgress();

    // The in-progress class name of a run position as the database holds it for this activity.
    QString storedClassName(int id, int classPosition);

    // The value a file field is stored with.
    static QString storedFile(const QString &name);       // as written, or relative to the program folder
    static QString storedPersonList(const QString &name); // only as written
    static QString storedMovie(const QString &name);      // Magic/<name>.swf must exist

    // The state texts of a run position; `className` is the class being drawn.
    static void setStateTexts(ActivityModel &m, const QString &className);

    static constexpr const char *kSaveSql1 = "update w_bingo set ";
    static constexpr const char *kClassInsertSql =
        "insert into w_bingoclass(mid,classid,classname,Prize,Pic,MemoPrize,TotalNum,ScreenNum,Cols,"
        "ClassFont,classNamefont,showPicName,scope) values(:mid,:classid,:classname,:Prize,:Pic,:MemoPrize,"
        ":TotalNum,:ScreenNum,:Cols,:ClassFont,:classNamefont,:showPicName,:scope)";
    static QString saveSql(int id);

private:
    store::Query &m_qry;
};

// Bounds of the settings' spin edits; a load clamps into them.
namespace activitylimits
{
inline constexpr int kSpeedMin = 10, kSpeedMax = 1000;
inline constexpr int kListWidthMin = 1, kListWidthMax = 1024;
inline constexpr int kPhotoMin = 100, kPhotoMax = 9999;
inline constexpr int kTotalNumMin = 0, kTotalNumMax = 1000000;
inline constexpr int kScreenNumMin = 1, kScreenNumMax = 100;
inline constexpr int kColsMin = 0, kColsMax = 9; // column choice index: 1 to 10 columns
} // namespace activitylimits

// Rules of the prize class list that need no window.
namespace classlist
{

// "新奖项", "新奖项1", … : the first that equals no class name (n up to 1000; the last is taken
// even when it exists).
QString newClassName(const QVector<ClassNode> &classes);
// A new class with the given name and the defaults of an added class.
ClassNode newClass(const QString &name);
// Where "增加新奖项" puts a class: above the selected one (it is drawn after it), at the top when
// none is selected. Adding 三等奖, 二等奖, 一等奖 in that order so lists them as written.
int newClassPosition(int selected, int count);
// The order the draw takes the classes, for the editor: "抽奖顺序：1 三等奖 → 2 二等奖 → …",
// from the bottom of the list up; empty without classes.
QString drawOrderText(const QVector<ClassNode> &classes);
// The name one character per line, every character followed by '\r'.
QString verticalCaption(const QString &name);
// Which position to select after deleting position `p`, with `remaining` classes left; -1 = none.
int selectionAfterDelete(int p, int remaining);

inline constexpr const char *kInProgressWarning =
    "抽奖进行中，不能新增或移动奖项顺序\r但是您可以在进入下一奖项前修改奖项人数！\r"
    "如果要重新开奖，请先点\"清除当前抽奖\"中止当前正在进行的抽奖，然后重新开奖。";
// A class total typed below the winners the run in progress has drawn in it (%1).
inline constexpr const char *kTotalBelowDrawn = "抽奖进行中，该奖项已抽出%1人，中奖人数不能少于%1人。\r"
                                                "人数已恢复为原来的设置。如要重新开奖，请先点\"清除当前抽奖\"。";

} // namespace classlist
