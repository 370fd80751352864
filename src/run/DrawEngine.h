#pragma once
// The draw engine: opening or resuming a draw run, the roll, the choice of winners, the
// progression through the prize classes and the end of the run. It reads and writes the
// activity shown (ActivityModel) in place, runs its statements on the main window's query
// object, and shows everything through a RunView. No widgets.
#include "activity/Activity.h"
#include "audit/Chain.h"
#include "audit/Record.h"
#include "audit/Replay.h"
#include "entrants/AnsiLines.h"
#include "entrants/Eligibility.h"
#include "entrants/IndexPool.h"
#include "entrants/PresetList.h"
#include "run/RunInputs.h"
#include "run/RunView.h"

#include <QSet>
#include <QString>

#include <future>
#include <random>
#include <vector>

namespace store
{
class Query;
}

namespace run
{

// Milliseconds on a clock that never goes back; only differences are used.
class EngineClock
{
public:
    virtual ~EngineClock() = default;
    virtual qint64 msecsNow() = 0;
};

class SteadyClock : public EngineClock
{
public:
    qint64 msecsNow() override;
};

// Uniform random integers. reseed() is called where the draw re-seeds: at the start of every
// roll tick and of every drawing with preset winners.
class RandomSource
{
public:
    virtual ~RandomSource() = default;
    virtual void reseed() = 0;
    // Uniform in [0, n); n > 0.
    virtual quint64 below(quint64 n) = 0;
};

// The roll's source: a Mersenne twister re-seeded from the high-resolution counter, mixed with a
// value drawn once per process. It only shows names rolling; the winners of a stop come from the
// audited pick (audit/Pick.h) on the kernel's randomness.
class CounterSeededRandom : public RandomSource
{
public:
    CounterSeededRandom();
    void reseed() override;
    quint64 below(quint64 n) override;

private:
    std::mt19937_64 m_gen;
    quint64 m_salt;
};

// A fixed seed, for repeatable draws; reseed() keeps the sequence going.
class SeededRandom : public RandomSource
{
public:
    explicit SeededRandom(quint64 seed) : m_gen(seed) {}
    void reseed() override {}
    quint64 below(quint64 n) override { return std::uniform_int_distribution<quint64>(0, n - 1)(m_gen); }

private:
    std::mt19937_64 m_gen;
};

// `key`=1 in win.ini's section clwin: HideCommitment (the run window shows no anchors) or HideRule
// (it shows no class's rule).
bool hiddenByIni(const char *key);

class DrawEngine
{
public:
    enum class State { Idle = 0, Rolling = 1, Busy = 2 };

    // Fixed texts the engine shows or writes.
    static const QString kOpeningHint;          // opening caption (and the console's notice)
    static const QString kRunEndedText;         // end of run, for the operator
    static const QString kRunEndedCaption;      // end of run, on screen: no keys for the audience
    static const QString kRollingEscText;       // Esc while not idle
    static const QString kEscAgainText;         // the first Esc when idle
    static constexpr qint64 kEscAgainMs = 2000; // a second Esc within this closes the window
    static const QString kNoneLeftText;   // no eligible entrant left for a screen
    static const QString kStopFailedText; // a stop could not be recorded (followed by the cause)
    static const QString kProgramVersion; // written into every descriptor
    static const QString kNewValueText;   // after a choice: the hall is asked for a new public value

    // The engine keeps references: all four objects must outlive it.
    DrawEngine(ActivityModel &activity, store::Query &qry, RunView &view, EngineClock &clock, RandomSource &rng);

    // What the start command learns from preparing a showing.
    struct Preparation {
        bool ok = false;             // false: the run window must not open
        std::vector<Notice> notices; // for the main window, in order; when not ok the last says why
    };

    // The start command's part of a showing, before the run window opens: takes the entrant list
    // and the presets loaded once by the caller, finds the run in progress (the row that
    // w_bingo.runid names while it exists and is unfinished) or creates one, steps back into an
    // unfinished class, and matches the run's winner records against the list (again by text when
    // the list changed since the run started). Nothing is shown on the audience screen. When no
    // run can be had, the run position is left as "no run".
    Preparation prepare(RunInputs inputs);

    // ---- the run window's events -------------------------------------------------------------
    // Every showing: lay out, rebuild the winners list, show the class to draw (or end the run),
    // and show the opening message. Without a prepare() since the last showing it loads and
    // prepares itself, telling the operator through the run window.
    void FormActivate();
    // The start/stop action (button, Space, Enter, Page Up, Page Down). `pressedAt` is when the
    // press was made, on the engine's clock (-1: now). A press within 1000 ms of the last press
    // that acted is dropped; any other press acts: at once, or right after the roll tick or the
    // stop it landed in.
    void btnStartClick(qint64 pressedAt = -1);
    // The roll tick.
    void Timer1Timer();
    // Qt key codes, safe for a presentation clicker: Esc closes only when pressed twice within
    // kEscAgainMs while idle, and while rolling only tells the operator to stop first; F5 does
    // nothing; B or "." blacks and W or "," whites the window until the same key or a start key;
    // Space, Return, Enter, Page Up, Page Down are start keys (startKey).
    void FormKeyDown(int qtKey, qint64 pressedAt = -1);
    // A start key or the button: restores a blanked window (and does nothing else), takes the
    // opening caption away, then runs the start/stop action.
    void startKey(qint64 pressedAt = -1);
    // The public value (现场公开随机数): before the first start of a new run, the digits 0-9 (main
    // row and keypad) add a digit, at most 64, and Backspace takes the last back. True when the
    // key was taken. FormKeyDown's other keys never reach here.
    bool publicValueKey(int qtKey);
    // Digits are taken now: the run is anchored, its value not yet sealed, and it is idle.
    bool publicValueOpen() const;
    // The window closes: leaves a complete class for the next one (or ends the run), deletes a
    // run with nothing drawn, stops the roll timer.
    void FormClose();
    // Shows the current class; with `opening` clear it also begins the next class when the
    // current one is complete, or ends the run.
    void EnterClass(bool opening);

    // ---- voiding a winner who is not in the room (作废重抽) -------------------------------
    // The winner record behind line `line` (0...) of the winners list; -1 for a class name, a
    // voided winner or no line.
    int winnerIdAtLine(int line) const;
    // Voids winner record `detailId` after the operator's confirmation, through the same core as
    // the results viewer. Refused while rolling or while a stop is shown or recorded; refusals
    // and failures are told in a message box. After a void the class's drawn count is one less,
    // the run stands in the winner's class, and the next press draws the replacement there.
    // True when the winner was voided.
    bool voidWinner(int detailId);

    // True when the window may close now (idle, no tick running).
    bool canClose() const { return m_state == State::Idle && m_tick == 0; }

    // ---- for the operator's console ---------------------------------------------------------
    // What the next press does: "开始", "停止", "进入下一奖项：" + class, "结束抽奖", "恢复画面"
    // when the window is blanked; while the winning animation plays, "关闭动画并" followed by what
    // the press after the stop does (the press closes it and does that); empty while a stop is
    // carried out otherwise, or after the run ended.
    QString nextPressText() const;
    // The class on screen (-1 for none) and how many of it are drawn.
    int shownClass() const { return m_shownClass; }
    int shownDrawn() const;
    // The winners of the last stop: of this showing, or at a resume the stop the run stood on;
    // `voided` once voided.
    struct StopWinner {
        int detail = -1;
        QString text;
        bool voided = false;
    };
    const std::vector<StopWinner> &lastStop() const { return m_lastStop; }
    RunView::Blank blank() const { return m_blank; }
    // The opening caption is still on screen.
    bool captionShown() const { return m_captionShown; }
    // The winning animation of a stop is playing.
    bool animating() const { return m_animating; }

    // ---- draw state, read-only ------------------------------------------------------------------
    State state() const { return m_state; }
    int runId() const { return m_runId; }
    // The entrant list of this showing: its content digest (entrants::EntrantList::digest) and
    // its number of entrant lines (blank lines not counted).
    QString listDigest() const { return m_listDigest; }
    qint64 listCount() const { return m_entrants.size(); }
    // The same for the list as it was when the run started (kept in the run row); empty / -1 for
    // a run older than that record.
    QString runListDigest() const { return m_runDigest; }
    qint64 runListCount() const { return m_runCount; }
    int columns() const { return m_columns; }
    int screenSize() const { return m_screenSize; }
    int rollInterval() const { return m_interval; }
    const std::vector<qint64> &screenPicks() const { return m_screenPicks; }
    QString screenText() const { return m_screenText; }
    const entrants::EntrantList &entrants() const { return m_entrants; }
    const entrants::PresetList &presets() const { return m_presets; }
    const std::vector<QByteArray> &classPresets() const { return m_classPresets; }
    // Class `cls`'s eligibility rule and what it admits over this showing's list; null for a
    // class drawn from the whole list.
    const entrants::Eligibility *eligibility(int cls) const;
    // "本奖项可抽 212 / 300 人：部门 不是 管理层" for a class with a rule, else empty.
    QString ruleCountText(int cls) const;
    // The class's rule in words for the run window, empty for the whole list.
    QString ruleText(int cls) const;
    bool isDrawn(qint64 entrant) const;
    qint64 drawnCount() const { return m_drawn.size() - m_drawn.freeCount(); }
    QString backgroundMusic() const { return m_bkMusic; }
    // The run's commitment: the hex SHA-256 of its first descriptor (for a run begun before
    // anchoring, of its seed), fixed before anything random.
    QString commitment() const { return m_commitment; }
    // The public value typed so far, or sealed.
    QString publicValue() const { return m_public; }
    // The hash of the newest record of the run's chain (hex), empty without one.
    QString recordHead() const { return m_chain.nextSeq > 0 ? m_chain.hash : QString(); }
    QString winMusic() const { return m_winMusic; }

    // Marks entrants drawn as a resumed run would; lets benchmarks set up a nearly exhausted
    // draw without writing millions of winner records first.
    void markDrawn(const std::vector<qint64> &entrants);

private:
    int classCount() const { return int(m_act.classes.size()); }
    bool validClass(int i) const { return i >= 0 && i < classCount(); }
    bool findRun(Preparation &p);
    bool createRun(Preparation &p);
    void stepBack();
    void rebuildPools();
    // Class rules (DrawRules.cpp): evaluated once per showing; a rule that cannot be used refuses
    // the showing, a sub-list's unmatched lines and presets outside a rule are named.
    bool evaluateRules(Preparation &p);
    // The refusal for the first class from `cls` down whose rule leaves fewer entrants than it
    // still needs ("一等奖只有 3 人可抽，需要 5 人"), or empty.
    QString shortClass(int cls, int drawnInClass) const;
    // The same for classes `from` down to the top, `drawnInFrom` drawn in `from`: true, with the
    // refusal in `p`, when one is short.
    bool refuseShort(Preparation &p, int from, int drawnInFrom) const;
    bool hasRule(int cls) const;
    void readBackWinners(Preparation &p);
    std::vector<qint64> matchByText(const QStringList &persons) const;
    void rebuildWinnerList();
    // The state after a void moved the run to class `cls`: its presets, columns and screen size,
    // the prize panel and the winners list, as a resume would have them.
    void afterVoid(int cls);
    bool hasWinnerRecords();
    void runPendingPresses();
    // Sounds and the animation that went away mid-draw (DrawMedia.cpp).
    void noteMediaAtOpening();
    void tellIfMissing(const QString &what, const QString &name, bool found);
    void checkRollMedia();
    void checkWinMedia();
    void start();
    void stop();
    void endRun();
    // The audit (DrawAudit.cpp): the run's seed and chain at every showing, the audited pick of a
    // stop, its record in the stop's transaction, and the record that ends the run.
    void openAudit();
    bool auditReady() const;
    // A damaged chain gets a record per break found; false when that cannot be written.
    bool noteDamage(const std::vector<audit::StoredRecord> &stored, const std::vector<audit::ParsedRecord> &parsed,
                    audit::ChainHead &head);
    audit::Record currentDescriptor() const;
    audit::Replay::Inputs currentInputs() const;
    void refreshClassPresets(int cls);
    bool sealPublicValue();
    bool askingNewValue() const; // a choice since the newest value: the hall is asked for another
    void showAnchors();
    void auditedPick();
    bool appendStopRecord(audit::ChainHead &next, QString *error);
    void stopRecorded();
    void appendAborted(const QString &why);
    void closeAudit();
    bool recordWinners(const std::vector<qint64> &winners);
    void showRecordedWinners(); // the winners of the stop just recorded (m_pendingStop)
    // At opening (DrawResume.cpp): the winners of the stop the run stands on, back in the centre.
    void showResumedStop();
    // The screen as it stands, the last stop's voided winners marked when it shows that stop.
    void showScreenPicks();
    QString markedScreenText() const;
    QString afterStopText() const; // what a press does once the stop is over
    void setMainState(const QString &text);
    void setBlank(RunView::Blank blank);
    void dismissCaption();
    void notify(const QString &text, RunView::Icon icon = RunView::Icon::Information,
                const QString &caption = QStringLiteral("提示"));
    void idleWithMessage(const QString &caption, RunView::Icon icon, const QString &text);
    QString stateText(int cls) const;

    ActivityModel &m_act;
    store::Query &m_qry;
    RunView &m_view;
    EngineClock &m_clock;
    RandomSource &m_rng;

    entrants::EntrantList m_entrants;
    entrants::PresetList m_presets;
    std::vector<QByteArray> m_classPresets;
    entrants::IndexPool m_drawn;    // the drawn set
    entrants::IndexPool m_rollPool; // kept off the roll: the drawn set when repeat wins are off
    entrants::IndexPool m_fillPool; // kept off the random fill of a stop: as above, plus entrants named in presets
    std::vector<qint64> m_screenPicks;
    QString m_screenText;
    int m_screenSize = 0;
    int m_columns = 1;
    int m_shownClass = -1;                      // the class whose presets, columns and screen are loaded
    std::vector<int> m_listIds; // per winners list line: its winner record, -1 for none
    int m_listedClass = -1;     // the class of the winners list's last group
    int m_runId = -1;
    bool m_prepared = false;
    QString m_listDigest;
    QString m_runDigest;
    qint64 m_runCount = -1;
    QString m_matchDigest;
    int m_interval = 20;
    QString m_bkMusic;
    QString m_winMusic;
    QSet<QString> m_mediaAtOpening; // sounds and the animation there at the opening, not yet told gone
    qint64 m_lastPress = 0;   // when the last press that acted was made
    int m_pendingPresses = 0; // presses taken but waiting for a tick or a stop to end
    State m_state = State::Idle;
    int m_tick = 0;
    qint64 m_nextFrameAt = -1; // when the roll's next frame is due, -1 when not rolling
    bool m_noRepeat = true; // rebingo 0, as read at opening
    qint64 m_escAt = -1;    // when the first of two Escs was pressed, -1 for none pending
    RunView::Blank m_blank = RunView::Blank::None;
    bool m_captionShown = false;
    bool m_animating = false;    // the stop's animation plays: a press closes it, then acts
    bool m_screenIsStop = false; // the screen shows the winners of m_lastStop, in its order
    std::vector<StopWinner> m_lastStop;

    QByteArray m_seed;
    QString m_commitment;
    audit::ChainHead m_chain;
    std::vector<qint64> m_named; // entrants named in the presets: kept off the random fill
    // Per class: its rule, what it admits on this showing's list, and the file the rule read.
    std::vector<entrants::EligibilityRule> m_rules;
    std::vector<entrants::Eligibility> m_eligible;
    std::vector<entrants::RuleFile> m_ruleFiles;
    // The digests of what each rule admits, hashed on the other core while the showing goes on
    // (80 MB for ten million entrants); empty futures for classes without a rule.
    std::vector<std::shared_future<QString>> m_eligibleDigests;
    int m_poolClass = -1; // the class whose rule the roll and fill pools leave out the others of
    audit::Record m_pendingStop; // the record of the stop being recorded
    audit::ClassPresets m_pendingPresets; // the class presets it drew with
    audit::Replay m_replay;               // the run as its chain tells it
    std::vector<QByteArray> m_presetLines; // the preset file's lines as matched, before any winner
    QString m_presetDigest;
    std::vector<std::pair<qint64, qint64>> m_readBack; // winner rows read back: id and entrant index
    std::vector<int> m_readBackRows;                   // ... and their w_rundetail ids
    audit::Record m_resumeStop;                        // the chain's last stop, as read at opening
    QString m_public;
    QString m_typed;         // the digits typed and kept in the run's row, not yet sealed
    bool m_askedNewValue = false; // the operator was told to ask the hall for a new value
    bool m_typedOnce = false; // a digit was typed once (the row's value is set, even if emptied since)
    bool m_hideCommitment = false;
    bool m_hideRule = false;
};

} // namespace run
