#pragma once
#include "activity/Activity.h"
#include "run/DrawEngine.h"
#include "run/PressTime.h"
#include "run/OperatorPanel.h"
#include "run/RunView.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QFont>
#include <QStringList>

#include <functional>
#include <memory>

class QLabel;
class QMenu;
class QScreen;
class QTimer;

namespace store
{
class Query;
}

namespace run
{
class BackgroundPicture;
class PictureButton;
class PrizePanel;
class RaisedLabel;
struct Layout;
} // namespace run

// The full-screen run window: what the audience sees while an activity is drawn. It shows what
// the draw engine decides and passes the window's events to it; it reads and writes the main
// window's activity in place and runs every statement on the main window's query object.
class TfrmRun : public QDialog, public run::RunView
{
    Q_OBJECT
public:
    // `parent` is the main window: its screen is the default screen of the run window.
    TfrmRun(ActivityModel &activity, store::Query &qry, QWidget *parent = nullptr);
    ~TfrmRun() override;

    // Sound and the winning animation, supplied by the program at start. Unset members do
    // nothing; showWinningAnimation must return only when the animation has closed, and must
    // leave the keyboard with the run window (or its console); closeWinningAnimation ends it.
    struct Media {
        std::function<void(const QString &path)> startBackgroundMusic;
        std::function<void(const QString &path)> startWinMusic;
        std::function<void()> stopMusic;
        std::function<void(QWidget *runWindow, const QString &movie)> showWinningAnimation;
        std::function<void()> closeWinningAnimation;
    } media;

    // Called when the draw changed the main window's state texts in the activity.
    std::function<void()> onMainState;

    // Fills the chosen screen and shows the window (through the dialogs facade); returns when the
    // window has closed. Modal as a dialog unless an operator's console is attached: then the
    // main window stays usable, and its console and keys drive the draw too.
    int showRun();
    // The operator's console for the showings to come; null for none. Not owned.
    void setOperatorPanel(run::OperatorPanel *panel) { m_operator = panel; }
    run::OperatorPanel *operatorPanel() const { return m_operator; }
    // A key pressed elsewhere (the main window while the console shows) for the draw.
    void forwardKey(int qtKey);
    const ActivityModel &activity() const { return m_act; }
    bool activated() const { return m_activated; }
    // The screen the window fills: the one named by RunScreen in win.ini's section clwin when it
    // is connected, else the main window's.
    QScreen *targetScreen() const;

    // Replaces the clock and the random source of the draw (null: the real ones). Only while the
    // window is not shown; the objects must outlive the window or the next call.
    void setClockAndRandom(run::EngineClock *clock, run::RandomSource *rng);
    run::DrawEngine &engine() { return *m_engine; }

    // The lines of the winners list, oldest first.
    const QStringList &winnerLines() const { return m_winners; }
    // The winners list line (0...) under a point of the list panel, -1 for none.
    int winnerLineAt(QPoint posInList) const;
    // The context menu of the winners list at a point of its panel: "作废重抽" on a winner line,
    // no menu elsewhere. The caller owns and shows it.
    QMenu *winnersMenu(QPoint posInList);

    // ---- parts, named as the window's parts are known ------------------------------------
    run::BackgroundPicture *bkimg = nullptr;
    run::RaisedLabel *lbltitle = nullptr;
    run::RaisedLabel *lblSubtitle = nullptr;
    run::PictureButton *btnStart = nullptr;
    QWidget *pnlList = nullptr;
    QLabel *lblBingo = nullptr;
    QWidget *pnlClass = nullptr;
    run::RaisedLabel *lblClassName = nullptr;
    run::RaisedLabel *lblClass = nullptr;
    run::RaisedLabel *lblClass2 = nullptr;
    QWidget *pnlPrize = nullptr;
    run::PrizePanel *prizePanel = nullptr; // pnlPrize, with its lines
    run::RaisedLabel *lblCaptionClass = nullptr;
    run::RaisedLabel *lblCaptionTotal = nullptr;
    run::RaisedLabel *lblCaptionDrawn = nullptr;
    run::RaisedLabel *lblClassName2 = nullptr;
    run::RaisedLabel *lblTotalNum = nullptr;
    run::RaisedLabel *lblCurbingonum = nullptr;
    run::RaisedLabel *lblPrize = nullptr;
    run::RaisedLabel *lblMemoPrize = nullptr;
    QLabel *imgpic = nullptr;
    QLabel *lblRule = nullptr;        // the class's rule under its name, unless HideRule=1 in win.ini
    QLabel *lblCommitment = nullptr;  // "承诺 " and the commitment, unless HideCommitment=1 in win.ini
    QLabel *lblRecordHead = nullptr;  // "记录 " and the newest record's hash, after a stop
    QLabel *lblPublicValue = nullptr; // "现场公开随机数：" and the digits typed
    QLabel *lblCaption = nullptr;    // the opening caption over the class panel
    QLabel *lblNotice = nullptr;     // a notice for the operator when there is no console
    QWidget *pnlBlank = nullptr;     // black or white over everything
    QTimer *Timer1 = nullptr;
    QTimer *tmrNotice = nullptr;     // hides the notice line when its time is up

    // The screen label showing the current screen (the other one is hidden).
    run::RaisedLabel *shownScreenLabel() const;

    // ---- RunView -------------------------------------------------------------------------
    void layoutWindow() override;
    void showClass(const QString &name, const TClassRec &rec, int drawn) override;
    void showRunEnded(const QString &nameText, const QString &panelClass) override;
    void setDrawnCount(int drawn) override;
    void showScreenText(const QString &text) override;
    void setWinnerList(const QStringList &lines) override;
    void appendToWinnerList(const QString &line) override;
    void strikeWinnerLines(const QList<int> &lines) override;
    void showClassRule(const QString &text) override;
    void showAnchors(const QString &shortCommitment, const QString &shortHead, bool large) override;
    void askNewPublicValue(bool asking) override { m_askNewValue = asking; }
    void showPublicValue(const QString &digits, bool shown, bool open) override;
    // A rehearsal: the anchors begin with "演练".
    void setRehearsal(bool on) { m_rehearsal = on; }
    void setStartCaption(const QString &caption) override;
    void showCaption(const QString &text) override;
    void notifyOperator(const QString &caption, Icon icon, const QString &text) override;
    void setBlank(Blank blank) override;
    void focusRunWindow() override;
    void closeWindow() override;
    void mainStateChanged() override;
    void startBackgroundMusic(const QString &path) override;
    void startWinMusic(const QString &path) override;
    void stopMusic() override;
    void showWinningAnimation(const QString &movie) override;
    void closeWinningAnimation() override;
    void startRollTimer(int intervalMs) override;
    void stopRollTimer() override;
    void processEvents() override;
    void wait(int ms) override;
    Answer message(const QString &caption, Icon icon, const QString &text, Buttons buttons = Buttons::Ok) override;

public slots:
    // Prepares the draw; runs once per showing, right after the window is shown.
    void FormActivate();

protected:
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void buildWindow();
    void fillScreen(QScreen *s);
    // A screen was unplugged (QGuiApplication::screenRemoved, before Qt moves windows off it):
    // when it is the one this window fills, the window fills a remaining screen instead.
    void screenRemoved(QScreen *gone);
    // A screen was plugged in: when it is the chosen one, the window returns to it.
    void screenAdded(QScreen *added);
    void placeOverlays();
    void tellConsole();
    void placeParts();
    // Fonts and fixed sizes for a screen of `scale` (run::screenScale of the window's height).
    void applyScale(double scale);
    void placeClassName();
    // The bottom of the class name and, when shown, the rule under it.
    int headBottom() const;
    void placePrizeValues();
    void placeScreenLabel(run::RaisedLabel *label);
    void placeAnchors();
    static void setAnchorText(QLabel *label, const QString &text);
    static constexpr int kAnchorLargePixels = 40; // readable on a phone's photo from the hall
    void refreshWinnerList();
    void loadBackground();
    // Sets `font` on the label, made smaller step by step while its text does not fit `room`.
    void fitToRoom(run::RaisedLabel *label, const QFont &font, QSize room);
    // Cuts the entrants of a screen too wide for `room` pixels at their ends.
    void cutScreenEntries(run::RaisedLabel *label, int room);
    // Room for a screen of entrants: the class panel below the class name.
    QSize screenRoom() const;
    static constexpr int kTextMargin = 20; // between a title and the window's edges

    ActivityModel &m_act;
    store::Query &m_qry;
    run::SteadyClock m_steadyClock;
    run::PressTime m_pressTime;
    run::CounterSeededRandom m_counterRandom;
    run::EngineClock *m_clock = &m_steadyClock;
    run::RandomSource *m_rng = &m_counterRandom;
    std::unique_ptr<run::DrawEngine> m_engine;

    QStringList m_winners;
    int m_winnersFrom = 0; // the first line of m_winners that the list label holds
    QList<int> m_struck;   // lines of m_winners shown struck through (voided winners), ascending
    // Since pending events last ran.
    QElapsedTimer m_eventsRan;
    // The fonts the settings give; the labels may show them smaller so that their text fits.
    QFont m_titleFont;
    QFont m_subtitleFont;
    QFont m_classNameFont;
    QFont m_screenFont;
    QFont m_listFont;        // the winners list's, before a long line makes it smaller
    QString m_classNameSpec; // the shown class's font specs, for a change of screen
    QString m_screenSpec;
    double m_fontScale = 0; // the scale the fonts were set for; 0 before the first layout
    bool m_laidOut = false; // layoutWindow ran at least once
    bool m_activatePending = false;
    bool m_activated = false;     // FormActivate ran for this showing
    bool m_hideClassName = false; // the class name sits above the panel, out of sight
    run::OperatorPanel *m_operator = nullptr;
    // While the winning animation covers the window, a notice's time stands still: the notice
    // line cannot be read under it. How long the notice has left then, or -1.
    bool m_covered = false;
    int m_noticeLeftMs = -1;
    bool m_consoleDirty = false;
    bool m_rehearsal = false;
    bool m_askNewValue = false; // the value's line asks the hall for a new public value
    bool m_publicOpen = false; // digits of the public value are still taken
};
