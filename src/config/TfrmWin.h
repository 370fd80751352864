#pragma once
#include "activity/Activity.h"
#include "sound/MediaPlayer.h"
#include "store/FontSpec.h"
#include "store/Query.h"

#include <QHash>
#include <QMainWindow>
#include <functional>
#include <memory>
#include <vector>

class ClassEditor;
class OptionsPanel;
class PrizePreview;
class QLabel;
class QPushButton;
class QTabBar;
class QTimer;
class QToolButton;
class TfrmAbout;
class TfrmPersonList;
class Tfrmview;
class TfrmRun;
namespace magic {
class TfrmMagicset;
}

// The main window: six activity tabs sharing one set of controls. It owns what every window
// shares: the connection `db_tv`, the query object `qry`, the shared font and the activity shown.
// `activity` is always in step with the controls: every edit lands in it at once, so other
// windows read and write the activity in place and then ask the window to show what changed.
namespace checkin
{
class Desk;
}

class TfrmWin : public QMainWindow
{
    Q_OBJECT
public:
    explicit TfrmWin(QWidget *parent = nullptr);
    ~TfrmWin() override;

    // False when the database could not be opened during creation: the program then ends.
    bool created() const { return m_created; }

    store::Database db_tv;
    store::Query qry{&db_tv};
    store::SharedFont sharedFont;
    ActivityModel activity;
    sound::MediaPlayer mp; // the one media player of the background and win music

    int tcTag = 0; // tab guard: 1 while the program changes tabs without saving the one left

    int currentActivityId() const;
    // Save the current activity. False (after an error box) when it could not be written; the
    // edits then stay on screen. A call while a save runs does nothing.
    bool saveCurrentActivity();
    // Delay from the last edit to the save that keeps preparation work safe from a crash.
    static constexpr int kAutosaveDelayMs = 1000;
    bool saving() const { return m_saving; }
    // The tab change to index k: save (unless guarded), then load.
    void tcChanging(int newIndex);
    // Loads the shown activity again from the database (after another window changed it there).
    void reloadCurrentActivity();

    // Shows the whole model in the controls (after another window changed it in place).
    void showActivity();
    // Sets the state texts from the run position and shows them.
    void showRunPosition();
    // Shows `activity.lblState` and `activity.btnStartCaption` as they are.
    void showStateTexts();

    // Position of the selected class, -1 when none.
    int selectedClass() const;
    // The class list's updating flag: while set, list and editor notifications are ignored.
    bool classUpdating() const;

    // The panels, which own their controls: the options above the classes, and "奖项设置".
    OptionsPanel &options() const { return *m_options; }
    ClassEditor &classEditor() const { return *m_classEditor; }
    // "演练模式（不记录结果）" is ticked.
    bool rehearsalChosen() const;

    // ---- controls of the window itself, named as the window's parts are known -----------
    QPushButton *btnStart = nullptr;
    QPushButton *btnView = nullptr;
    QPushButton *btnClear = nullptr;
    QPushButton *btnAbout = nullptr;
    QPushButton *btnClose = nullptr;
    QPushButton *btnExport = nullptr; // "导出活动" (config/ActivityFiles)
    QPushButton *btnImport = nullptr; // "导入活动"
    QPushButton *btnCheckin = nullptr; // "现场签到" (config/CheckinWindow)
    checkin::Desk *checkinDesk() const { return m_checkin.get(); }
    QTabBar *tc = nullptr;
    QLabel *lblState = nullptr;
    QLabel *lblCommitment = nullptr; // the run's commitment, first 16 hex digits
    PrizePreview *pnlPrizePreview = nullptr; // the run screen's prize panel for the selected class
    QToolButton *Image2 = nullptr;   // the gift at the lower right: plays a winning animation

    TfrmAbout *frmAbout = nullptr; // made on first use when start-up has not given one
    TfrmPersonList *frmPersonList = nullptr; // likewise
    Tfrmview *frmview = nullptr;             // likewise
    magic::TfrmMagicset *frmMagicset = nullptr; // likewise

    // Key preview: sees every key pressed in this window before the focused control does.
    // F3 and F6 switch the preset-winners files; the key still goes on to the control.
    void FormKeyDown(int key);
    TfrmRun *frmRun = nullptr;     // the run window; made on first use when start-up has not given one

public slots:
    // Commands whose windows live elsewhere. The start command is config/StartCommand.
    void btnStartClick();
    void btnViewClick();
    void btnPersonListClick();
    void btnMovieClick();
    void Image2Click();
    // The preview of the prize panel: the selected class over the background picture.
    void showPrizePreview();

    void btnClearClick();
    void btnAboutClick();
    void btnCloseClick();
    void btnBkImgClick();
    void btnMusic1Click();
    void btnMusic2Click();
    void btnTitleFontClick();
    void btnSubTitleFontClick();
    void btnListFontClick();
    void cbMaskClick();

    void tvClassChange();
    void btnAddClassClick();
    void btnDelClassClick();
    void btnUpClassClick();
    void btnDownClassClick();
    void btnTipsClick();
    void btnPicClick();
    void btnClassFontClick();
    void btnClassNameFontClick();

protected:
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool FormCreate();
    void buildWindow();
    QWidget *buildCommandBar();
    QWidget *buildOptions();
    QWidget *buildClassGroup();
    void buildStatusBar();
    void setTabOrderChain();

    void loadActivity(int tabIndex);
    bool writeActivity(bool tellFailure);
    void activityEdited();
    // Keeps the number of the activity being edited in win.ini (LastActivity), so that the next
    // start opens on it: after a crash while preparing, the work is where it was left.
    void rememberEditedActivity();
    void autosave();
    bool drawRunning() const;
    bool chooseFontSpec(QString &spec);
    QString openPicture(const QString &dir);

    bool m_created = false;
    int m_shownTab = -1;
    bool m_saving = false;
    bool m_closePending = false;
    bool m_closed = false;
    bool m_unsaved = false; // edits made since the last save that succeeded
    int m_rememberedActivity = 0; // LastActivity as win.ini holds it
    bool m_drawing = false; // the start command is under way (checks, run window, rehearsal)
    QTimer *m_autosave = nullptr;
    OptionsPanel *m_options = nullptr;
    ClassEditor *m_classEditor = nullptr;
    QString m_lastPicture;        // most recent file chosen in the picture-open dialog
    QString m_pictureDir;         // where the picture-open dialog starts
    QHash<QObject *, std::function<void()>> m_doubleClick;
    std::unique_ptr<checkin::Desk> m_checkin;
};
