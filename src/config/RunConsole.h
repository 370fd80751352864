#pragma once
// The operator's console (抽奖控制台): while the run window fills another screen (the projector),
// the main window shows what the operator needs to run the evening — the class and its count,
// what the next press does, the last stop's winners with 作废重抽, the commitment, the clocks,
// every notice of the draw, a small picture of the projector — and its keys drive the draw as
// the run window's do. It lives for one showing of the run window.
#include "run/OperatorPanel.h"
#include "run/RunInputs.h"

#include <QElapsedTimer>
#include <QFrame>
#include <QPointer>

#include <vector>

class QLabel;
class QListWidget;
class QPushButton;
class QTimer;
class QVBoxLayout;
class TfrmRun;
class TfrmWin;

class RunConsole : public QFrame, public run::OperatorPanel
{
    Q_OBJECT
public:
    // Attaches to `frm` for its next showing; `rehearsal` marks a draw that records nothing.
    RunConsole(TfrmWin &win, TfrmRun &frm, bool rehearsal);
    ~RunConsole() override;

    // The notices told on the main window before the draw, kept here for the evening.
    void addNotices(const std::vector<run::Notice> &notices);

    // ---- OperatorPanel ---------------------------------------------------------------------
    bool showing() const override;
    QWidget *questionParent() override;
    void takeFocus() override;
    void notice(const QString &caption, run::RunView::Icon icon, const QString &text) override;
    void caption(const QString &text) override;
    void drawChanged() override;
    void screensChanged() override;

    // ---- parts -------------------------------------------------------------------------------
    QLabel *lblTitle = nullptr;
    QLabel *lblRehearsal = nullptr; // "演练", large, only for a rehearsal
    QLabel *lblClass = nullptr;     // "二等奖 2 / 6"
    QLabel *lblPerStop = nullptr;
    QLabel *lblRule = nullptr;      // "本奖项可抽 212 / 300 人：部门 不是 管理层", for a class with a rule
    QLabel *lblNext = nullptr;      // what the next press does
    QWidget *pnlLastStop = nullptr; // the last stop's winners, each with 作废重抽
    QLabel *lblCommitment = nullptr;
    QLabel *lblPublicValue = nullptr;
    QLabel *lblRecordHead = nullptr;
    QLabel *lblSinceOpen = nullptr;
    QLabel *lblTimeOfDay = nullptr;
    QListWidget *lstNotices = nullptr;
    QLabel *imgProjector = nullptr; // what the projector shows, small
    QPushButton *btnStartStop = nullptr;
    QPushButton *btnBlack = nullptr;
    QPushButton *btnSettings = nullptr;
    QPushButton *btnCloseRun = nullptr;
    QPushButton *btnBack = nullptr; // on the status bar while the settings are looked at

    // Takes a new picture of the projector now.
    void refreshPicture();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void updateShowing();
    void tick();
    void refreshTexts();
    void rebuildLastStop();
    void showSettings(bool on);

    TfrmWin &m_win;
    TfrmRun &m_frm;
    bool m_rehearsal;
    bool m_lookingAtSettings = false;
    bool m_wasShowing = false;
    QPointer<QWidget> m_settings; // the main window's page, frozen while the draw runs
    QElapsedTimer m_sinceOpen;
    QTimer *m_clock = nullptr;
    int m_ticks = 0;
    QVBoxLayout *m_lastStopRows = nullptr;
    QString m_lastStopKey; // what the rows show, to rebuild them only when it changes
    const QEvent *m_lastKey = nullptr;
};
