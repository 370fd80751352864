#include "config/TfrmWin.h"

#include "activity/ActivityStore.h"
#include "config/ActivityFiles.h"
#include "config/Artwork.h"
#include "checkin/CheckinStore.h"
#include "checkin/Desk.h"
#include "config/CheckinWindow.h"
#include "config/ClassEditor.h"
#include "config/ScopeEditor.h"
#include "config/FontChoice.h"
#include "config/FormParts.h"
#include "config/MainStatusBar.h"
#include "config/OptionsPanel.h"
#include "config/PrizePreview.h"
#include "config/RunScreenChoice.h"
#include "config/SpinEdit.h"
#include "config/StartCommand.h"
#include "config/TfrmAbout.h"
#include "config/TfrmPersonList.h"
#include "entrants/PresetSwitch.h"
#include "magic/TfrmMagic.h"
#include "magic/TfrmMagicset.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"
#include "results/Tfrmview.h"
#include "run/TfrmRun.h"
#include "run/Voiding.h"
#include "store/Runner.h"
#include "store/Schema.h"

#include <QApplication>
#include <QKeyEvent>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QHostAddress>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using formparts::FlagGuard;

namespace
{

const char *const kTabCaptions[] = {"抽奖活动一", "抽奖活动二", "抽奖活动三", "抽奖活动四", "抽奖活动五", "抽奖活动六"};
const QString kPictureFilter = QStringLiteral("图片文件|*.jpg;*.jpeg;*.bmp;*.gif;*.png|所有文件|*.*");
const QString kSoundFilter = QStringLiteral("wav,mid,wma文件|*.wav;*.mid;*.wma");

// Gives the main window each key pressed in it once, before the focused control, without taking
// the key away from that control.
class KeyPreview : public QObject {
public:
    explicit KeyPreview(TfrmWin *window) : QObject(window), m_window(window) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || widget->window() != m_window)
            return false;
        // An ignored key travels on to the parents and passes here again within the same
        // delivery: act once per press.
        auto *key = static_cast<QKeyEvent *>(event);
        if (key == m_last)
            return false;
        m_last = key;
        QTimer::singleShot(0, this, [this] { m_last = nullptr; });
        m_window->FormKeyDown(key->key());
        return false;
    }

private:
    TfrmWin *m_window;
    const QKeyEvent *m_last = nullptr;
};

} // namespace

TfrmWin::TfrmWin(QWidget *parent) : QMainWindow(parent)
{
    setObjectName("frmWin");
    m_created = FormCreate();
    if (m_created)
        qApp->installEventFilter(new KeyPreview(this));
}

void TfrmWin::FormKeyDown(int key)
{
    PresetSwitch::handlePresetKey(key, currentActivityId());
}

TfrmWin::~TfrmWin()
{
    // Closing the widgets after this point moves focus and fires change signals; the model they
    // would write into is gone by then.
    for (QObject *child : findChildren<QObject *>()) {
        child->disconnect(this);
        child->disconnect(m_options);
        child->disconnect(m_classEditor);
    }
    qry.close();
    db_tv.disconnect();
}

bool TfrmWin::FormCreate()
{
    platform::setProgramFolderFromExecutable();
    setWindowTitle(QStringLiteral("澄朗文字抽奖软件 V8.2"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(1021, 720);
    buildWindow();
    // Preparation is saved shortly after each pause in editing, not only at the save points, so a
    // crash loses at most the last moment of work.
    m_autosave = new QTimer(this);
    m_autosave->setObjectName("tmrAutosave");
    m_autosave->setSingleShot(true);
    m_autosave->setInterval(kAutosaveDelayMs);
    connect(m_autosave, &QTimer::timeout, this, &TfrmWin::autosave);
    connect(m_options, &OptionsPanel::edited, this, &TfrmWin::activityEdited);
    connect(m_classEditor, &ClassEditor::edited, this, &TfrmWin::activityEdited);
    // The preview follows every change that the run screen's prize panel would show.
    connect(m_options, &OptionsPanel::edited, this, &TfrmWin::showPrizePreview);
    connect(m_classEditor, &ClassEditor::edited, this, &TfrmWin::showPrizePreview);
    connect(m_classEditor, &ClassEditor::classShown, this, &TfrmWin::showPrizePreview);

    const QString folder = platform::programFolder();
    for (int n = 1; n <= tc->count(); ++n)
        QDir().mkpath(folder + QString::number(n));

    // Open the database: copy the pristine file when needed, connect, upgrade.
    store::ensureWorkingDatabase();
    const QString sideProblem = store::Database::repairSideFiles(folder + "win.mdb");
    const bool connected = store::connectWorkingDatabase(db_tv);
    if (!connected)
        Dialogs::plain(this, QString::fromUtf8(store::kConnectErrorText));
    store::upgradeSchema(qry);
    if (!connected)
        return false;
    m_checkin = std::make_unique<checkin::Desk>(&db_tv, folder + "win.mdb");
    if (const QHostAddress bind(platform::IniFile(folder + "win.ini").readString("clwin", "CheckinBind").trimmed());
        !bind.isNull())
        m_checkin->setBind(bind);
    // A check-in that was open when the program ended is served again: guests keep arriving.
    QString checkinProblem;
    if (!m_checkin->resume(&checkinProblem))
        Dialogs::warning(this, QStringLiteral("现场签到无法自动恢复：%1。请在“现场签到”中重新开始。").arg(checkinProblem));
    // Said at once, not at the first draw whose winners could not be recorded.
    const QString writeProblem = sideProblem.isEmpty() ? db_tv.writeProblem(folder) : sideProblem;
    if (!writeProblem.isEmpty()) {
        Dialogs::message(this, QStringLiteral("提示"),
                         writeProblem + QStringLiteral("。\r抽奖结果和设置都将无法保存。请把程序放到可以写入的文件夹中，"
                                                       "或取消数据库文件的只读属性，然后重新启动程序。"),
                         Dialogs::Icon::Warning);
    }

    m_classEditor->tvClass->clear();

    // Load the activity whose run was in progress when the program last ended (a crash in the
    // middle of the evening), else the one last edited, else activity 1, without saving
    // anything; the detour raises a change.
    m_rememberedActivity = platform::IniFile(folder + "win.ini").readInteger("clwin", "LastActivity", 0);
    const int drawn = ActivityStore(qry).lastDrawnInProgress();
    const int first = qBound(0, (drawn > 0 ? drawn : m_rememberedActivity) - 1, tc->count() - 1);
    connect(tc, &QTabBar::currentChanged, this, [this](int index) {
        if (index == m_shownTab)
            return;
        if (m_saving) {
            // A switch that slips in while the save lets events through waits for the next click.
            QSignalBlocker block(tc);
            tc->setCurrentIndex(m_shownTab);
            return;
        }
        tcChanging(index);
    });
    tcTag = 1;
    tc->setCurrentIndex(first == 1 ? 0 : 1);
    tc->setCurrentIndex(first);
    tcTag = 0;

    mp.setNotify(true); // the background music starts over through the notify event

    if (const QScreen *screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    platform::setApplicationTitle(windowTitle());
    return true;
}

// ---- building ----------------------------------------------------------------------------

void TfrmWin::buildWindow()
{
    auto *central = new QWidget(this);
    auto *root = new QVBoxLayout(central);
    root->setContentsMargins(8, 6, 8, 4);
    root->setSpacing(0);
    root->addWidget(buildCommandBar());
    root->addSpacing(6);

    tc = new QTabBar(central);
    tc->setObjectName("tc");
    tc->setExpanding(false);
    tc->setDrawBase(false);
    tc->setFocusPolicy(Qt::StrongFocus);
    tc->setAccessibleName(QStringLiteral("抽奖活动"));
    tc->setIconSize(QSize(20, 20));
    for (const char *caption : kTabCaptions)
        tc->addTab(art::icon(art::Glyph::TabPlain), QString::fromUtf8(caption));
    tc->setTabIcon(0, art::icon(art::Glyph::TabCurrent));
    tc->setStyleSheet("QTabBar::tab { padding: 5px 14px; min-width: 96px; }"
                      "QTabBar::tab:selected { font-weight: bold; }");
    root->addWidget(tc);

    // The page under the tabs: the state band, the options and the prize classes.
    auto *page = new QFrame(central);
    page->setObjectName("pnlPage");
    page->setFrameShape(QFrame::StyledPanel);
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(8, 8, 8, 8);
    pageLayout->setSpacing(8);

    auto *band = new QFrame(page);
    band->setObjectName("pnlState");
    band->setStyleSheet("#pnlState { background: #fff4d6; border: 1px solid #f0c36d; border-radius: 3px; }");
    auto *bandLayout = new QHBoxLayout(band);
    bandLayout->setContentsMargins(10, 5, 10, 5);
    auto *stateCaption = new QLabel(QStringLiteral("当前状态："), band);
    QFont bold = stateCaption->font();
    bold.setBold(true);
    stateCaption->setFont(bold);
    lblState = new QLabel(QStringLiteral("当前尚未开始抽奖"), band);
    lblState->setObjectName("lblState");
    lblState->setStyleSheet("color: #b3261e;");
    lblState->setFont(bold);
    // Read out by its text, the state; the caption names it through the buddy relation.
    lblState->setAccessibleDescription(QStringLiteral("当前状态"));
    stateCaption->setBuddy(lblState);
    bandLayout->addWidget(stateCaption);
    bandLayout->addWidget(lblState, 1);
    // The run's commitment while it is in progress, to be read out or noted before a stop.
    lblCommitment = new QLabel(band);
    lblCommitment->setObjectName("lblCommitment");
    lblCommitment->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblCommitment->setAccessibleName(QStringLiteral("抽奖承诺"));
    lblCommitment->hide();
    bandLayout->addWidget(lblCommitment);
    pageLayout->addWidget(band);

    pageLayout->addWidget(buildOptions());
    pageLayout->addWidget(buildClassGroup(), 1);
    root->addWidget(page, 1);
    setCentralWidget(central);

    buildStatusBar();
    setTabOrderChain();
}

QWidget *TfrmWin::buildCommandBar()
{
    auto *bar = new QWidget(this);
    auto *h = new QHBoxLayout(bar);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    auto command = [bar](const char *name, const QString &caption, art::Glyph glyph) {
        auto *b = new QPushButton(art::icon(glyph), caption, bar);
        b->setObjectName(name);
        b->setIconSize(QSize(22, 22));
        b->setMinimumHeight(34);
        b->setAccessibleName(caption);
        return b;
    };
    btnStart = command("btnStart", QStringLiteral("开始当前抽奖"), art::Glyph::Start);
    btnView = command("btnView", QStringLiteral("查看抽奖结果"), art::Glyph::View);
    btnClear = command("btnClear", QStringLiteral("清除当前抽奖"), art::Glyph::Clear);
    btnExport = command("btnExport", QStringLiteral("导出活动"), art::Glyph::Folder);
    btnImport = command("btnImport", QStringLiteral("导入活动"), art::Glyph::Folder);
    btnCheckin = command("btnCheckin", QStringLiteral("现场签到"), art::Glyph::View);
    btnAbout = command("btnAbout", QStringLiteral("关于本软件"), art::Glyph::About);
    btnClose = command("btnClose", QStringLiteral("关闭"), art::Glyph::Close);
    QFont f = btnStart->font();
    f.setBold(true);
    btnStart->setFont(f);
    btnStart->setMinimumWidth(136);
    for (QPushButton *b : {btnStart, btnView, btnClear, btnExport, btnImport, btnCheckin, btnAbout})
        h->addWidget(b);
    h->addStretch();
    h->addWidget(btnClose);

    connect(btnStart, &QPushButton::clicked, this, &TfrmWin::btnStartClick);
    connect(btnView, &QPushButton::clicked, this, &TfrmWin::btnViewClick);
    connect(btnClear, &QPushButton::clicked, this, &TfrmWin::btnClearClick);
    connect(btnExport, &QPushButton::clicked, this, [this] { activityfiles::exportShown(*this); });
    connect(btnImport, &QPushButton::clicked, this, [this] { activityfiles::importShown(*this); });
    connect(btnCheckin, &QPushButton::clicked, this, [this] {
        if (!m_checkin)
            return;
        writeActivity(false); // the list and title as shown are the ones checked in against
        CheckinScreen::Look look;
        look.title = activity.s.title;
        look.mask = activity.s.mask;
        look.maskFrom = activity.s.maskFrom();
        look.maskTo = activity.s.maskTo();
        (new CheckinWindow(m_checkin.get(), currentActivityId(), look, this))->show();
    });
    connect(btnAbout, &QPushButton::clicked, this, &TfrmWin::btnAboutClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmWin::btnCloseClick);
    return bar;
}

QWidget *TfrmWin::buildOptions()
{
    m_options = new OptionsPanel(activity.s, this);
    const OptionsPanel *o = m_options;
    connect(o->cbRehearsal, &QCheckBox::toggled, this, &TfrmWin::showStateTexts);

    for (const auto &[edit, handler] : std::initializer_list<std::pair<QLineEdit *, void (TfrmWin::*)()>>{
             {o->edtTitle, &TfrmWin::btnTitleFontClick},
             {o->edtSubTitle, &TfrmWin::btnSubTitleFontClick},
             {o->edtPersonList, &TfrmWin::btnPersonListClick},
             {o->edtBkImg, &TfrmWin::btnBkImgClick},
             {o->edtMovie, &TfrmWin::btnMovieClick},
             {o->edtmusic1, &TfrmWin::btnMusic1Click},
             {o->edtmusic2, &TfrmWin::btnMusic2Click},
             {o->edtListFont, &TfrmWin::btnListFontClick}}) {
        edit->installEventFilter(this);
        m_doubleClick.insert(edit, [this, handler = handler] { (this->*handler)(); });
    }
    connect(o->btnTitleFont, &QToolButton::clicked, this, &TfrmWin::btnTitleFontClick);
    connect(o->btnSubTitleFont, &QToolButton::clicked, this, &TfrmWin::btnSubTitleFontClick);
    connect(o->btnPersonList, &QToolButton::clicked, this, &TfrmWin::btnPersonListClick);
    connect(o->btnBkImg, &QToolButton::clicked, this, &TfrmWin::btnBkImgClick);
    connect(o->btnMovie, &QToolButton::clicked, this, &TfrmWin::btnMovieClick);
    connect(o->btnMusic1, &QToolButton::clicked, this, &TfrmWin::btnMusic1Click);
    connect(o->btnMusic2, &QToolButton::clicked, this, &TfrmWin::btnMusic2Click);
    connect(o->btnListFont, &QToolButton::clicked, this, &TfrmWin::btnListFontClick);
    connect(o->cbMask, &QCheckBox::clicked, this, &TfrmWin::cbMaskClick);
    return m_options;
}

QWidget *TfrmWin::buildClassGroup()
{
    auto *bottom = new QWidget(this);
    auto *bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->setSpacing(8);

    m_classEditor = new ClassEditor(activity, bottom);
    ClassEditor *e = m_classEditor;
    e->chooseFontSpec = [this](QString &spec) { return chooseFontSpec(spec); };
    e->openPicture = [this] { return openPicture(m_pictureDir); };
    e->lastPicture = [this] { return m_lastPicture; };
    e->drawnInClass = [this](int position) { return voiding::countingInRun(qry, activity, position); };
    e->scope->presentSet = [this](QString *why) { return checkin::CheckinStore(&db_tv).presentSet(activity.id, why); };
    bottomLayout->addWidget(e, 1);

    // The prize panel as the hall will see it, then the picture at the lower right.
    auto *pictureColumn = new QVBoxLayout;
    pnlPrizePreview = new PrizePreview(bottom);
    pictureColumn->addWidget(pnlPrizePreview, 0, Qt::AlignHCenter);
    pictureColumn->addStretch();
    Image2 = new QToolButton(bottom);
    Image2->setObjectName("Image2");
    Image2->setIcon(QIcon(art::giftPicture(128, 106)));
    Image2->setIconSize(QSize(128, 106));
    Image2->setAutoRaise(true);
    Image2->setFocusPolicy(Qt::StrongFocus);
    Image2->setCursor(Qt::PointingHandCursor);
    Image2->setToolTip(QStringLiteral("播放中奖动画"));
    Image2->setAccessibleName(QStringLiteral("播放中奖动画"));
    pictureColumn->addWidget(Image2);
    bottomLayout->addLayout(pictureColumn);
    connect(Image2, &QToolButton::clicked, this, &TfrmWin::Image2Click);

    return bottom;
}

void TfrmWin::buildStatusBar()
{
    setStatusBar(new MainStatusBar(this));
}

void TfrmWin::setTabOrderChain()
{
    const OptionsPanel &o = *m_options;
    const ClassEditor &e = *m_classEditor;
    QList<QWidget *> chain = {btnStart, btnView, btnClear, btnExport, btnImport, btnCheckin, btnAbout, btnClose, tc};
    chain += {o.edtTitle,    o.btnTitleFont,   o.edtBkImg,      o.btnBkImg,      o.edtSubTitle, o.btnSubTitleFont,
              o.edtMovie,    o.btnMovie,       o.edtPersonList, o.btnPersonList, o.edtmusic1,   o.btnMusic1,
              o.cbMask,      o.seMaskFrom,     o.seMaskTo,      o.edtmusic2,     o.btnMusic2,   o.sespeed,
              o.cbRebingo,   o.edtListFont,    o.btnListFont,   o.cbHidebtn,     o.seListWidth, o.cbHidebingolist,
              o.cbHideClass, o.cbHideClassName};
    chain += {e.btnAddClass,  e.btnDelClass,      e.btnUpClass,       e.btnDownClass, e.btnTips,
              e.tvClass,      e.edtClassname,     e.edtPrize,         e.edtPic,       e.btnPic,
              e.MemoPrize,    e.seTotalNum,       e.seScreenNum,      e.cbCols,       e.edtClassFont,
              e.btnClassFont, e.edtClassNameFont, e.btnClassNameFont, Image2};
    for (int i = 0; i + 1 < chain.size(); ++i)
        setTabOrder(chain[i], chain[i + 1]);
    // The event row after the run screen's switches.
    QComboBox *runScreen = o.pnlRunScreen->cbRunScreen;
    setTabOrder(o.cbHideClassName, runScreen);
    setTabOrder(runScreen, o.cbRehearsal);
    setTabOrder(o.cbRehearsal, e.btnAddClass);
}

// ---- model <-> controls ------------------------------------------------------------------

void TfrmWin::showActivity()
{
    m_options->showSettings();
    showStateTexts();
    m_classEditor->showClasses();
}

bool TfrmWin::rehearsalChosen() const
{
    return m_options->cbRehearsal->isChecked();
}

void TfrmWin::showStateTexts()
{
    lblState->setText(activity.lblState);
    const bool committed = activity.runInProgress() && !activity.commitment.isEmpty();
    lblCommitment->setText(committed ? QStringLiteral("承诺：") + activity.commitment.left(16) : QString());
    lblCommitment->setVisible(committed);
    // A rehearsal records nothing: the button says so, so that it is not left on by mistake.
    const QString caption = rehearsalChosen() ? QStringLiteral("开始演练") : activity.btnStartCaption;
    btnStart->setText(caption);
    btnStart->setAccessibleName(caption);
}

void TfrmWin::showRunPosition()
{
    const int c = activity.CurClass;
    const QString name = (c >= 0 && c < activity.classes.size()) ? activity.classes[c].text : QString();
    ActivityStore::setStateTexts(activity, name);
    showStateTexts();
}

// ---- load and save -----------------------------------------------------------------------

int TfrmWin::currentActivityId() const
{
    return (m_shownTab < 0 ? 0 : m_shownTab) + 1;
}

void TfrmWin::tcChanging(int newIndex)
{
    if (m_saving)
        return;
    if (tcTag == 0 && m_shownTab >= 0 && !saveCurrentActivity()) {
        // Loading the other activity would drop the edits that could not be saved.
        QSignalBlocker block(tc);
        tc->setCurrentIndex(m_shownTab);
        return;
    }
    if (m_shownTab >= 0 && m_shownTab < tc->count())
        tc->setTabIcon(m_shownTab, art::icon(art::Glyph::TabPlain));
    tc->setTabIcon(newIndex, art::icon(art::Glyph::TabCurrent));
    ActivityStore(qry).removeRunsWithoutWinners();
    loadActivity(newIndex);
    if (tc->currentIndex() != newIndex) {
        QSignalBlocker block(tc);
        tc->setCurrentIndex(newIndex);
    }
}

void TfrmWin::loadActivity(int tabIndex)
{
    m_shownTab = tabIndex;
    m_unsaved = false;
    m_autosave->stop();
    ActivityStore(qry).load(tabIndex + 1, activity);
    // The list is rebuilt from scratch: the first class (or none) is selected afterwards.
    m_classEditor->clearList();
    showActivity();
}

void TfrmWin::reloadCurrentActivity()
{
    if (m_saving || m_shownTab < 0)
        return;
    loadActivity(m_shownTab);
}

bool TfrmWin::saveCurrentActivity()
{
    return writeActivity(true);
}

bool TfrmWin::writeActivity(bool tellFailure)
{
    if (m_saving || m_closed || !db_tv.connected())
        return true;
    bool saved = false;
    QString error;
    {
        FlagGuard saving(m_saving);
        m_autosave->stop();
        // An edit that arrives while the rows are written is saved by the next autosave.
        m_unsaved = false;
        activity.id = currentActivityId();
        // Repaints and timers go on between class rows; the user's clicks and keys wait for the end.
        saved = ActivityStore(qry).save(
            activity, [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }, &error);
        if (!saved)
            m_unsaved = true;
    }
    if (!saved && tellFailure) {
        // The edits stay on screen: the operator can try again once the database can be written.
        Dialogs::error(this, QStringLiteral("当前活动的设置未能保存，界面上的修改仍然保留。\r"
                                            "请检查数据库文件是否可以写入，或是否正被其他程序使用。\r原因：") +
                                 error);
    }
    if (m_closePending)
        QTimer::singleShot(0, this, &QWidget::close);
    return saved;
}

void TfrmWin::showPrizePreview()
{
    const int p = m_classEditor->selectedClass();
    pnlPrizePreview->showClass(p >= 0 && p < activity.classes.size() ? &activity.classes[p] : nullptr,
                               activity.s.bkImg);
}

void TfrmWin::activityEdited()
{
    m_unsaved = true;
    m_autosave->start();
    rememberEditedActivity();
}

void TfrmWin::rememberEditedActivity()
{
    const int id = currentActivityId();
    if (id == m_rememberedActivity)
        return;
    // Written at the first edit, not at the save a second later: a crash in between would
    // otherwise reopen another tab. A win.ini that cannot be written only costs this convenience.
    platform::IniFile ini(platform::programFolder() + "win.ini");
    if (ini.writeString("clwin", "LastActivity", QString::number(id)))
        m_rememberedActivity = id;
}

bool TfrmWin::drawRunning() const
{
    if (m_drawing)
        return true;
    const QList<TfrmRun *> runs = findChildren<TfrmRun *>();
    return std::any_of(runs.begin(), runs.end(), [](const TfrmRun *r) { return r->isVisible(); });
}

void TfrmWin::autosave()
{
    // Never under a draw: the run reads and moves the activity in place. A real start saved it
    // before; a rehearsal saves nothing, so its edits are saved once it has ended.
    if (!m_unsaved || m_closed || drawRunning())
        return;
    if (m_saving) {
        m_autosave->start();
        return;
    }
    // Quiet: a box popping up while the organiser types helps nobody. The save points (tab switch,
    // start, close) still say when the activity cannot be written.
    writeActivity(false);
}

void TfrmWin::closeEvent(QCloseEvent *e)
{
    if (m_saving) {
        // Closing in the middle of a save would cut it short: close once it is done.
        m_closePending = true;
        e->ignore();
        return;
    }
    if (!m_closed && db_tv.connected()) {
        if (!saveCurrentActivity() &&
            !Dialogs::confirm(this, QStringLiteral("当前活动的设置未能保存，退出后这些修改将丢失。\r确定要退出吗？"))) {
            e->ignore();
            return;
        }
        qry.close();
        db_tv.disconnect();
    }
    m_closed = true;
    m_closePending = false;
    e->accept();
}

bool TfrmWin::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        const auto it = m_doubleClick.constFind(watched);
        if (it != m_doubleClick.constEnd()) {
            it.value()();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- commands ----------------------------------------------------------------------------

void TfrmWin::btnStartClick()
{
    {
        FlagGuard drawing(m_drawing);
        startcommand::run(*this);
    }
    if (m_unsaved)
        m_autosave->start();
}

void TfrmWin::btnViewClick()
{
    if (!frmview)
        frmview = new Tfrmview(this);
    // A winner voided in the viewer moves the run back: the state band follows.
    activity.id = currentActivityId();
    frmview->setActivity(&activity, [this] { showRunPosition(); });
    frmview->showRuns(this, qry, currentActivityId());
    // The viewer may have deleted the run in progress: the activity then has none.
    if (activity.runInProgress() && !ActivityStore(qry).hasRunInProgress(currentActivityId())) {
        activity.CurClass = -1;
        activity.CurBingoNum = 0;
        activity.lblState = QStringLiteral("当前尚未开始抽奖");
        activity.btnStartCaption = QStringLiteral("开始当前抽奖");
        showStateTexts();
    }
}

void TfrmWin::btnPersonListClick()
{
    if (activity.CurClass >= 0) {
        Dialogs::warning(this, QStringLiteral("抽奖进行中，如果要修改抽奖名单\r请先点\"清除当前抽奖\"中止当前正在进行的"
                                              "抽奖，抽奖名单修改后将重新开奖。"));
        return;
    }
    if (!frmPersonList)
        frmPersonList = new TfrmPersonList(this);
    QString path;
    if (frmPersonList->choose(this, currentActivityId(), activity.s.personList, &path)) {
        activity.s.personList = path;
        showActivity();
        activityEdited();
    }
}

void TfrmWin::btnMovieClick()
{
    if (!frmMagicset)
        frmMagicset = new magic::TfrmMagicset(this);
    const QString name = frmMagicset->choose(this);
    if (name.isEmpty())
        return;
    m_options->edtMovie->setText(name);
}

void TfrmWin::Image2Click()
{
    magic::ShowWinningAnimation(this, QStringLiteral("从天而降"));
}

void TfrmWin::btnClearClick()
{
    if (activity.CurClass == -1) {
        Dialogs::info(this, QStringLiteral("信息"), QStringLiteral("当前未开始抽奖，不需要清除"));
        return;
    }
    QString question = QStringLiteral("当前抽奖尚未完成，此操作将删除当前已抽出的奖项\r重新开始抽奖,确定要清除吗？");
    // A run whose value the hall called out is not thrown away unseen: the organiser hears what
    // clearing it does to the proof of the activity's later draws.
    if (ActivityStore(qry).runValueTyped(currentActivityId()))
        question += QStringLiteral("\r\r这一轮已经输入过现场公开随机数。清除会记入审计记录，"
                                   "本活动（这个标签页）之后各轮抽奖的核对都不会通过；"
                                   "想要之后的抽奖核对通过，请在另一个标签页上重新抽奖。");
    if (!Dialogs::confirm(this, question))
        return;
    activity.id = currentActivityId();
    ActivityStore(qry).clearDraw(activity);
    showStateTexts();
}

void TfrmWin::btnAboutClick()
{
    if (!frmAbout)
        frmAbout = new TfrmAbout(this);
    Dialogs::execModal(frmAbout);
}

void TfrmWin::btnCloseClick()
{
    close();
}

QString TfrmWin::openPicture(const QString &dir)
{
    const QString name = Dialogs::openFileName(this, QStringLiteral("打开"), dir, kPictureFilter);
    if (!name.isEmpty())
        m_lastPicture = name;
    return name;
}

void TfrmWin::btnBkImgClick()
{
    m_pictureDir = platform::programFolder() + "bkimg";
    const QString name = openPicture(m_pictureDir);
    if (!name.isEmpty())
        m_options->edtBkImg->setText(QFileInfo(name).absoluteFilePath());
}

void TfrmWin::btnMusic1Click()
{
    const QString name = Dialogs::openFileName(this, QStringLiteral("打开"), platform::programFolder(), kSoundFilter);
    if (!name.isEmpty())
        m_options->edtmusic1->setText(QFileInfo(name).absoluteFilePath());
}

void TfrmWin::btnMusic2Click()
{
    const QString name = Dialogs::openFileName(this, QStringLiteral("打开"), platform::programFolder(), kSoundFilter);
    if (!name.isEmpty())
        m_options->edtmusic2->setText(QFileInfo(name).absoluteFilePath());
}

bool TfrmWin::chooseFontSpec(QString &spec)
{
    return fontchoice::choose(this, sharedFont, spec);
}

void TfrmWin::btnTitleFontClick()
{
    if (chooseFontSpec(activity.lblTitle))
        activityEdited();
}

void TfrmWin::btnSubTitleFontClick()
{
    if (chooseFontSpec(activity.lblSubTitle))
        activityEdited();
}

void TfrmWin::btnListFontClick()
{
    QString spec = m_options->edtListFont->text();
    if (chooseFontSpec(spec))
        m_options->edtListFont->setText(spec);
}

void TfrmWin::cbMaskClick()
{
    m_options->cbMaskClick();
}

// ---- prize class editor ------------------------------------------------------------------

int TfrmWin::selectedClass() const
{
    return m_classEditor->selectedClass();
}

bool TfrmWin::classUpdating() const
{
    return m_classEditor->classUpdating();
}

void TfrmWin::tvClassChange()
{
    m_classEditor->tvClassChange();
}

void TfrmWin::btnAddClassClick()
{
    m_classEditor->btnAddClassClick();
}

void TfrmWin::btnDelClassClick()
{
    m_classEditor->btnDelClassClick();
}

void TfrmWin::btnUpClassClick()
{
    m_classEditor->btnUpClassClick();
}

void TfrmWin::btnDownClassClick()
{
    m_classEditor->btnDownClassClick();
}

void TfrmWin::btnTipsClick()
{
    m_classEditor->btnTipsClick();
}

void TfrmWin::btnPicClick()
{
    m_classEditor->btnPicClick();
}

void TfrmWin::btnClassFontClick()
{
    m_classEditor->btnClassFontClick();
}

void TfrmWin::btnClassNameFontClick()
{
    m_classEditor->btnClassNameFontClick();
}
