#pragma once
// A draw engine on a temporary program folder and database, with a view that records what the
// run window would have shown, a hand-moved clock and a random source that can be scripted.
#include "TestUtil.h"
#include "run/DrawEngine.h"
#include "store/Runner.h"

#include <deque>
#include <functional>
#include <memory>

namespace enginetest
{

struct Message {
    QString caption;
    run::RunView::Icon icon;
    QString text;
    bool box = false; // a box over the run window; false for a notice to the operator
};

class RecordingView : public run::RunView
{
public:
    void layoutWindow() override { calls << "layout"; }
    void showClass(const QString &name, const TClassRec &rec, int drawn) override
    {
        calls << "class:" + name;
        shownClass = name;
        shownTotal = rec.TotalNum;
        shownDrawn = drawn;
    }
    void showRunEnded(const QString &nameText, const QString &panelClass) override
    {
        calls << "ended";
        shownClass = panelClass;
        endedText = nameText;
    }
    void showClassRule(const QString &text) override { shownRule = text; }
    void setDrawnCount(int drawn) override { shownDrawn = drawn; }
    void showScreenText(const QString &text) override
    {
        screen = text;
        ++screens;
    }
    void setWinnerList(const QStringList &lines) override
    {
        winners = lines;
        struck.clear();
    }
    void strikeWinnerLines(const QList<int> &lines) override { struck = lines; }
    void appendToWinnerList(const QString &line) override { winners << line; }
    void setStartCaption(const QString &c) override { caption = c; }
    void showCaption(const QString &text) override { shownCaption = text; }
    void notifyOperator(const QString &cap, Icon icon, const QString &text) override
    {
        messages.push_back({cap, icon, text, false});
    }
    void setBlank(Blank b) override { blank = b; }
    void showAnchors(const QString &c, const QString &h, bool l) override
    {
        commitment = c;
        head = h;
        large = l;
    }
    void askNewPublicValue(bool asking) override { askingNew = asking; }
    void showPublicValue(const QString &digits, bool shown, bool open) override
    {
        publicValue = shown ? digits : QString();
        publicOpen = open;
    }
    void focusRunWindow() override {}
    void closeWindow() override { calls << "close"; }
    void mainStateChanged() override {}
    void startBackgroundMusic(const QString &path) override { calls << "bk:" + path; }
    void startWinMusic(const QString &path) override { calls << "win:" + path; }
    void stopMusic() override { calls << "stopmusic"; }
    void showWinningAnimation(const QString &movie) override
    {
        calls << "anim:" + movie;
        if (onAnimation)
            onAnimation();
    }
    void closeWinningAnimation() override { calls << "closeanim"; }
    void startRollTimer(int ms) override
    {
        timerRunning = true;
        timerInterval = ms;
    }
    void stopRollTimer() override { timerRunning = false; }
    void processEvents() override
    {
        if (onProcessEvents)
            onProcessEvents();
    }
    void wait(int ms) override
    {
        calls << "wait:" + QString::number(ms);
        if (onWait)
            onWait(ms);
    }
    // A question is answered from `answers`, or Yes when none is queued.
    Answer message(const QString &cap, Icon icon, const QString &text, Buttons buttons) override
    {
        messages.push_back({cap, icon, text, true});
        if (buttons == Buttons::Ok)
            return Answer::Ok;
        if (answers.empty())
            return Answer::Yes;
        const Answer a = answers.front();
        answers.pop_front();
        return a;
    }

    // Boxes opened over the run window; the audience must never see one.
    int boxes() const
    {
        int n = 0;
        for (const Message &m : messages)
            n += m.box ? 1 : 0;
        return n;
    }
    QStringList texts() const
    {
        QStringList out;
        for (const Message &m : messages)
            out << m.text;
        return out;
    }

    QStringList calls;
    QStringList winners;
    QList<int> struck; // lines of `winners` shown struck through
    QString screen;
    int screens = 0; // screens shown so far
    QString caption;
    QString shownCaption;
    Blank blank = Blank::None;
    QString commitment;
    QString head;
    bool large = false;
    QString publicValue;
    bool publicOpen = false;
    bool askingNew = false;
    QString shownClass;
    QString endedText;
    QString shownRule;
    int shownTotal = -1;
    int shownDrawn = -1;
    bool timerRunning = false;
    int timerInterval = 0;
    std::vector<Message> messages;
    std::deque<Answer> answers;
    std::function<void()> onProcessEvents;
    std::function<void()> onAnimation;
    std::function<void(int ms)> onWait;
};

class ManualClock : public run::EngineClock
{
public:
    qint64 msecsNow() override { return t; }
    qint64 t = 1'000'000;
};

// Returns queued values first (each must fit the range asked for), then a seeded sequence.
class ScriptedRandom : public run::RandomSource
{
public:
    void reseed() override { ++reseeds; }
    quint64 below(quint64 n) override
    {
        if (!queue.empty()) {
            const quint64 v = queue.front();
            queue.pop_front();
            EXPECT_LT(v, n) << "scripted value out of range";
            return v % n;
        }
        return std::uniform_int_distribution<quint64>(0, n - 1)(gen);
    }
    std::deque<quint64> queue;
    int reseeds = 0;
    std::mt19937_64 gen{12345};
};

struct ClassDef {
    QString name;
    int total;
    int screen;
    int cols = 0;
};

// The prize classes of `defs`, in order, with the defaults a new class has otherwise.
inline QVector<ClassNode> classNodes(const std::vector<ClassDef> &defs)
{
    QVector<ClassNode> out;
    for (const ClassDef &c : defs) {
        ClassNode node;
        node.text = c.name;
        node.rec.TotalNum = c.total;
        node.rec.ScreenNum = c.screen;
        node.rec.Cols = c.cols;
        out.push_back(node);
    }
    return out;
}

struct Rig {
    testutil::TempStore store;
    ActivityModel act;
    RecordingView view;
    ManualClock clock;
    ScriptedRandom rng;
    std::unique_ptr<run::DrawEngine> engine;

    Rig()
    {
        act.id = 1;
        act.s.personList = store.folder.file("list.txt");
        act.s.movie = "从天而降";
        engine = std::make_unique<run::DrawEngine>(act, store.qry, view, clock, rng);
    }

    void setClasses(const std::vector<ClassDef> &defs) { act.classes = classNodes(defs); }
    // Entrants "p0", "p1", ... unless lines are given.
    void writeEntrants(int count)
    {
        QByteArray bytes;
        for (int i = 0; i < count; ++i)
            bytes += "p" + QByteArray::number(i) + "\r\n";
        ASSERT_TRUE(testutil::writeFile(act.s.personList, bytes));
    }
    void writeEntrants(const QStringList &lines)
    {
        ASSERT_TRUE(testutil::writeFile(act.s.personList, platform::toAnsi(lines.join("\r\n"))));
    }
    void writePresets(const QString &name, const QStringList &lines)
    {
        ASSERT_TRUE(testutil::writeFile(store.folder.file(name), platform::toAnsi(lines.join("\r\n"))));
    }

    void activate() { engine->FormActivate(); }
    // The run window closed and opened again on the same activity, as after a restart.
    void reopen()
    {
        engine->FormClose();
        engine = std::make_unique<run::DrawEngine>(act, store.qry, view, clock, rng);
        activate();
    }
    // Digits typed on the run window (the public value).
    void type(const QString &digits)
    {
        for (QChar c : digits)
            engine->FormKeyDown(Qt::Key_0 + (c.unicode() - u'0'));
    }
    // The start command's part of a showing, with the list and presets read as it reads them.
    run::DrawEngine::Preparation prepare() { return engine->prepare(run::loadRunInputs(act)); }
    // A press 1.1 s after the previous one: past the debounce.
    void press()
    {
        clock.t += 1100;
        engine->btnStartClick();
    }
    void drawScreen()
    {
        press();
        press();
    }

    int scalar(const QString &sql)
    {
        store::Query q(&store.db);
        q.setSql(sql);
        EXPECT_TRUE(q.open()) << sql.toStdString() << " " << q.lastError().toStdString();
        return q.fieldInt(q.hasField("n") ? "n" : "c");
    }
    // (classid, personline) of the run's winner records in drawing order.
    std::vector<std::pair<int, int>> records(int runId = -1)
    {
        store::Query q(&store.db);
        q.setSql("select classid,personline from w_rundetail where runid=" +
                 QString::number(runId < 0 ? engine->runId() : runId) + " order by id");
        EXPECT_TRUE(q.open());
        std::vector<std::pair<int, int>> out;
        for (; !q.eof(); q.next())
            out.emplace_back(q.fieldInt("classid"), q.fieldInt("personline"));
        return out;
    }
    void exec(const QString &sql)
    {
        store::Query q(&store.db);
        q.setSql(sql);
        ASSERT_TRUE(q.execSql()) << sql.toStdString() << " " << q.lastError().toStdString();
    }
};

} // namespace enginetest
