#include "config/TfrmWin.h"

#include "config/ActivityStore.h"
#include "config/Artwork.h"
#include "config/SpinEdit.h"
#include "config/PresetSwitch.h"
#include "config/DrawStart.h"
#include "config/TfrmAbout.h"
#include "config/TfrmPersonList.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/KeyboardState.h"
#include "platform/ProgramFolder.h"
#include "results/Tfrmview.h"
#include "magic/TfrmMagic.h"
#include "magic/TfrmMagicset.h"
#include "run/TfrmRun.h"
#include "sound/Music.h"
#include "store/Runner.h"
#include "store/Schema.h"

#include <QApplication>
#include <QKeyEvent>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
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
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>

namespace
{

const char *const kTabCaptions[] = {"抽奖活动一", "抽奖活动二", "抽奖活动三", "抽奖活动四", "抽奖活动五", "抽奖活动六"};
const QString kPictureFilter = QStringLiteral("图片文件|*.jpg;*.jpeg;*.bmp;*.gif;*.png|所有文件|*.*");
const QString kSoundFilter = QStringLiteral("wav,mid,wma文件|*.wav;*.mid;*.wma");
const int kPathMaxLength = 250;
const int kTitleMaxLength = 50;

// Guards a flag for the length of a scope.
class FlagGuard
{
public:
    explicit FlagGuard(bool &flag) : m_flag(flag), m_old(flag) { m_flag = true; }
    ~FlagGuard() { m_flag = m_old; }

private:
    bool &m_flag;
    bool m_old;
};

QString forDisplay(const QString &text)
{
    QString t = text;
    return t.replace("\r\n", "\n").replace('\r', '\n');
}

void setTextKeepingCursor(QLineEdit *edit, const QString &text)
{
    if (edit->text() != text)
        edit->setText(text);
}

} // namespace

namespace {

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
    for (QObject *child : findChildren<QObject *>())
        child->disconnect(this);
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

    const QString folder = platform::programFolder();
    for (int n = 1; n <= tc->count(); ++n)
        QDir().mkpath(folder + QString::number(n));

    // Open the database: copy the pristine file when needed, connect, upgrade.
    store::ensureWorkingDatabase();
    const bool connected = store::connectWorkingDatabase(db_tv);
    if (!connected)
        Dialogs::plain(this, QString::fromUtf8(store::kConnectErrorText));
    store::upgradeSchema(qry);
    if (!connected)
        return false;

    tvClass->clear();

    // Load activity 1 without saving anything; the detour through tab 1 raises a change.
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
    tc->setCurrentIndex(1);
    tc->setCurrentIndex(0);
    tcTag = 0;

    mp.setNotify(true); // the background music starts over through the notify event

    if (const QScreen *screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    QApplication::setApplicationDisplayName(windowTitle());
    return true;
}

// ---- building ----------------------------------------------------------------------------

namespace
{

QLabel *fieldLabel(const QString &text, QWidget *buddy, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setBuddy(buddy);
    buddy->setAccessibleName(text);
    return l;
}

QLineEdit *lineEdit(const char *name, int maxLength, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setMaxLength(maxLength);
    return e;
}

QToolButton *pictureButton(const char *name, art::Glyph glyph, const QString &hint, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIcon(art::icon(glyph));
    b->setIconSize(QSize(18, 18));
    b->setToolTip(hint);
    b->setAccessibleName(hint);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

SpinEdit *spinEdit(const char *name, int min, int max, int digits, QWidget *parent)
{
    auto *s = new SpinEdit(parent);
    s->setObjectName(name);
    s->setRange(min, max);
    if (digits > 0)
        s->setMaxDigits(digits);
    return s;
}

QCheckBox *checkBox(const char *name, const QString &text, QWidget *parent)
{
    auto *c = new QCheckBox(text, parent);
    c->setObjectName(name);
    c->setAccessibleName(text);
    return c;
}

QLabel *noteLabel(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setStyleSheet("color: #6b7280;");
    return l;
}

// A field with its chooser button to the right, and an optional note after it.
QWidget *fieldRow(QWidget *field, QWidget *button, QWidget *parent, QWidget *note = nullptr)
{
    auto *w = new QWidget(parent);
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(2);
    h->addWidget(field, 1);
    if (button)
        h->addWidget(button);
    if (note)
        h->addWidget(note);
    return w;
}

} // namespace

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
    lblState->setAccessibleName(QStringLiteral("当前状态："));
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
    connectSettings();
    connectClassEditor();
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
    btnAbout = command("btnAbout", QStringLiteral("关于本软件"), art::Glyph::About);
    btnClose = command("btnClose", QStringLiteral("关闭"), art::Glyph::Close);
    QFont f = btnStart->font();
    f.setBold(true);
    btnStart->setFont(f);
    btnStart->setMinimumWidth(136);
    for (QPushButton *b : {btnStart, btnView, btnClear, btnAbout})
        h->addWidget(b);
    h->addStretch();
    h->addWidget(btnClose);

    connect(btnStart, &QPushButton::clicked, this, &TfrmWin::btnStartClick);
    connect(btnView, &QPushButton::clicked, this, &TfrmWin::btnViewClick);
    connect(btnClear, &QPushButton::clicked, this, &TfrmWin::btnClearClick);
    connect(btnAbout, &QPushButton::clicked, this, &TfrmWin::btnAboutClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmWin::btnCloseClick);
    return bar;
}

QWidget *TfrmWin::buildOptions()
{
    using namespace activitylimits;
    auto *w = new QWidget(this);
    auto *grid = new QGridLayout(w);
    grid->setContentsMargins(4, 0, 4, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->setColumnMinimumWidth(2, 100);

    // Left column.
    edtTitle = lineEdit("edtTitle", kTitleMaxLength, w);
    btnTitleFont = pictureButton("btnTitleFont", art::Glyph::Font, QStringLiteral("设置主标题字体"), w);
    grid->addWidget(fieldLabel(QStringLiteral("主标题："), edtTitle, w), 0, 0);
    // Every left field keeps room for a note so that the fields line up.
    auto leftNote = [w](const QString &text) {
        QLabel *l = noteLabel(text, w);
        l->setFixedWidth(64);
        return l;
    };
    grid->addWidget(fieldRow(edtTitle, btnTitleFont, w, leftNote(QString())), 0, 1);

    edtSubTitle = lineEdit("edtSubTitle", kTitleMaxLength, w);
    btnSubTitleFont = pictureButton("btnSubTitleFont", art::Glyph::Font, QStringLiteral("设置副标题字体"), w);
    grid->addWidget(fieldLabel(QStringLiteral("副标题："), edtSubTitle, w), 1, 0);
    grid->addWidget(fieldRow(edtSubTitle, btnSubTitleFont, w, leftNote(QStringLiteral("(可不填)"))), 1, 1);

    edtPersonList = lineEdit("edtPersonList", kPathMaxLength, w);
    edtPersonList->setReadOnly(true);
    btnPersonList = pictureButton("btnPersonList", art::Glyph::People, QStringLiteral("导入或者生成抽奖号码"), w);
    grid->addWidget(fieldLabel(QStringLiteral("抽奖名单："), edtPersonList, w), 2, 0);
    grid->addWidget(fieldRow(edtPersonList, btnPersonList, w, leftNote(QString())), 2, 1);

    {
        auto *maskRow = new QWidget(w);
        auto *h = new QHBoxLayout(maskRow);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(4);
        cbMask = checkBox("cbMask", QStringLiteral("隐藏号码位"), maskRow);
        seMaskFrom =
            spinEdit("seMaskFrom", std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 0, maskRow);
        seMaskTo = spinEdit("seMaskTo", std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 0, maskRow);
        seMaskFrom->setEnabled(false);
        seMaskTo->setEnabled(false);
        seMaskFrom->setFixedWidth(64);
        seMaskTo->setFixedWidth(64);
        seMaskFrom->setAccessibleName(QStringLiteral("从第"));
        seMaskTo->setAccessibleName(QStringLiteral("位到第"));
        auto *from = new QLabel(QStringLiteral("从第"), maskRow);
        auto *to = new QLabel(QStringLiteral("位到第"), maskRow);
        from->setBuddy(seMaskFrom);
        to->setBuddy(seMaskTo);
        h->addWidget(cbMask);
        h->addSpacing(8);
        h->addWidget(from);
        h->addWidget(seMaskFrom);
        h->addWidget(to);
        h->addWidget(seMaskTo);
        h->addWidget(new QLabel(QStringLiteral("位"), maskRow));
        h->addStretch();
        grid->addWidget(maskRow, 3, 0, 1, 2);
    }
    {
        auto *speedRow = new QWidget(w);
        auto *h = new QHBoxLayout(speedRow);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(4);
        sespeed = spinEdit("sespeed", kSpeedMin, kSpeedMax, 5, speedRow);
        sespeed->setValue(20);
        sespeed->setFixedWidth(72);
        cbRebingo = new QComboBox(speedRow);
        cbRebingo->setObjectName("cbRebingo");
        cbRebingo->addItems({QStringLiteral("不允许重复中奖"), QStringLiteral("允许重复中奖")});
        h->addWidget(sespeed);
        h->addWidget(new QLabel(QStringLiteral("毫秒"), speedRow));
        h->addSpacing(18);
        h->addWidget(fieldLabel(QStringLiteral("中奖方式："), cbRebingo, speedRow));
        h->addWidget(cbRebingo);
        h->addStretch();
        grid->addWidget(fieldLabel(QStringLiteral("抽奖速度："), sespeed, w), 4, 0);
        grid->addWidget(speedRow, 4, 1);
    }

    // Right column.
    edtBkImg = lineEdit("edtBkImg", kPathMaxLength, w);
    btnBkImg = pictureButton("btnBkImg", art::Glyph::Picture, QStringLiteral("设置抽奖背景图片"), w);
    grid->addWidget(fieldLabel(QStringLiteral("背景图片："), edtBkImg, w), 0, 2, Qt::AlignRight);
    grid->addWidget(fieldRow(edtBkImg, btnBkImg, w), 0, 3);

    edtMovie = lineEdit("edtMovie", kPathMaxLength, w);
    btnMovie = pictureButton("btnMovie", art::Glyph::Film, QStringLiteral("设置中奖时的动画"), w);
    grid->addWidget(fieldLabel(QStringLiteral("中奖动画："), edtMovie, w), 1, 2, Qt::AlignRight);
    grid->addWidget(fieldRow(edtMovie, btnMovie, w), 1, 3);

    edtmusic1 = lineEdit("edtmusic1", kPathMaxLength, w);
    btnMusic1 = pictureButton("btnMusic1", art::Glyph::Music, QStringLiteral("设置抽奖背景音乐"), w);
    grid->addWidget(fieldLabel(QStringLiteral("背景音乐："), edtmusic1, w), 2, 2, Qt::AlignRight);
    grid->addWidget(fieldRow(edtmusic1, btnMusic1, w), 2, 3);

    edtmusic2 = lineEdit("edtmusic2", kPathMaxLength, w);
    btnMusic2 = pictureButton("btnMusic2", art::Glyph::Music, QStringLiteral("设置中奖时的音乐"), w);
    grid->addWidget(fieldLabel(QStringLiteral("中奖音乐："), edtmusic2, w), 3, 2, Qt::AlignRight);
    grid->addWidget(fieldRow(edtmusic2, btnMusic2, w), 3, 3);
    grid->addWidget(noteLabel(QStringLiteral("(需要电脑安装有微软Media player)"), w), 4, 3);

    edtListFont = lineEdit("edtListFont", kPathMaxLength, w);
    edtListFont->setReadOnly(true);
    btnListFont = pictureButton("btnListFont", art::Glyph::Font, QStringLiteral("设置抽奖字体"), w);
    grid->addWidget(fieldLabel(QStringLiteral("中奖列表字体："), edtListFont, w), 5, 2, Qt::AlignRight);
    grid->addWidget(fieldRow(edtListFont, btnListFont, w), 5, 3);

    {
        auto *widthRow = new QWidget(w);
        auto *h = new QHBoxLayout(widthRow);
        h->setContentsMargins(0, 0, 0, 0);
        seListWidth = spinEdit("seListWidth", kListWidthMin, kListWidthMax, 5, widthRow);
        seListWidth->setValue(136);
        seListWidth->setFixedWidth(72);
        h->addWidget(seListWidth);
        h->addStretch();
        grid->addWidget(fieldLabel(QStringLiteral("中奖列表宽度："), seListWidth, w), 6, 2, Qt::AlignRight);
        grid->addWidget(widthRow, 6, 3);
    }

    // The run screen's switches.
    {
        auto *hideRow = new QWidget(w);
        auto *h = new QHBoxLayout(hideRow);
        h->setContentsMargins(0, 0, 0, 0);
        cbHidebtn = checkBox("cbHidebtn", QStringLiteral("隐藏\"开始/停止\"按钮"), hideRow);
        h->addWidget(cbHidebtn);
        h->addWidget(
            noteLabel(QStringLiteral("（通过空格键、回车键、上下翻页键控制开奖，并且支持激光笔翻页键）"), hideRow));
        h->addStretch();
        grid->addWidget(hideRow, 5, 0, 1, 2);
    }
    {
        auto *hideRow = new QWidget(w);
        auto *h = new QHBoxLayout(hideRow);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(18);
        cbHidebingolist = checkBox("cbHidebingolist", QStringLiteral("隐藏\"中奖列表“"), hideRow);
        cbHideClass = checkBox("cbHideClass", QStringLiteral("隐藏\"奖品信息\""), hideRow);
        cbHideClassName = checkBox("cbHideClassName", QStringLiteral("隐藏\"当前奖项名\""), hideRow);
        h->addWidget(cbHidebingolist);
        h->addWidget(cbHideClass);
        h->addWidget(cbHideClassName);
        h->addStretch();
        grid->addWidget(hideRow, 6, 0, 1, 2);
    }

    // Photo-draw settings: carried with the activity, never shown.
    cbPhotoSize = new QComboBox(w);
    cbPhotoSize->setObjectName("cbPhotoSize");
    cbPhotoSize->addItems({QStringLiteral("根据照片原始长宽比例调整"), QStringLiteral("所有照片显示相同的长宽比")});
    sePhotoWidth = spinEdit("sePhotoWidth", kPhotoMin, kPhotoMax, 0, w);
    sePhotoHeight = spinEdit("sePhotoHeight", kPhotoMin, kPhotoMax, 0, w);
    for (QWidget *hidden : std::initializer_list<QWidget *>{cbPhotoSize, sePhotoWidth, sePhotoHeight})
        hidden->hide();

    for (const auto &[edit, handler] : std::initializer_list<std::pair<QLineEdit *, void (TfrmWin::*)()>>{
             {edtTitle, &TfrmWin::btnTitleFontClick},
             {edtSubTitle, &TfrmWin::btnSubTitleFontClick},
             {edtPersonList, &TfrmWin::btnPersonListClick},
             {edtBkImg, &TfrmWin::btnBkImgClick},
             {edtMovie, &TfrmWin::btnMovieClick},
             {edtmusic1, &TfrmWin::btnMusic1Click},
             {edtmusic2, &TfrmWin::btnMusic2Click},
             {edtListFont, &TfrmWin::btnListFontClick}}) {
        edit->installEventFilter(this);
        m_doubleClick.insert(edit, [this, handler = handler] { (this->*handler)(); });
    }
    connect(btnTitleFont, &QToolButton::clicked, this, &TfrmWin::btnTitleFontClick);
    connect(btnSubTitleFont, &QToolButton::clicked, this, &TfrmWin::btnSubTitleFontClick);
    connect(btnPersonList, &QToolButton::clicked, this, &TfrmWin::btnPersonListClick);
    connect(btnBkImg, &QToolButton::clicked, this, &TfrmWin::btnBkImgClick);
    connect(btnMovie, &QToolButton::clicked, this, &TfrmWin::btnMovieClick);
    connect(btnMusic1, &QToolButton::clicked, this, &TfrmWin::btnMusic1Click);
    connect(btnMusic2, &QToolButton::clicked, this, &TfrmWin::btnMusic2Click);
    connect(btnListFont, &QToolButton::clicked, this, &TfrmWin::btnListFontClick);
    connect(cbMask, &QCheckBox::clicked, this, &TfrmWin::cbMaskClick);
    return w;
}

QWidget *TfrmWin::buildClassGroup()
{
    using namespace activitylimits;
    auto *bottom = new QWidget(this);
    auto *bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->setSpacing(8);

    gbClass = new QGroupBox(QStringLiteral("奖项设置"), bottom);
    gbClass->setObjectName("gbClass");
    auto *groupLayout = new QHBoxLayout(gbClass);
    groupLayout->setContentsMargins(8, 6, 8, 8);
    groupLayout->setSpacing(8);

    // The list with its buttons.
    auto *listColumn = new QVBoxLayout;
    listColumn->setSpacing(3);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    btnAddClass = pictureButton("btnAddClass", art::Glyph::Add, QStringLiteral("增加新奖项"), gbClass);
    btnDelClass = pictureButton("btnDelClass", art::Glyph::Delete, QStringLiteral("删除奖项"), gbClass);
    btnUpClass = pictureButton("btnUpClass", art::Glyph::Up, QStringLiteral("上移奖项"), gbClass);
    btnDownClass = pictureButton("btnDownClass", art::Glyph::Down, QStringLiteral("下移奖项"), gbClass);
    btnTips = pictureButton("btnTips", art::Glyph::Tips, QStringLiteral("小技巧"), gbClass);
    for (QToolButton *b : {btnAddClass, btnDelClass, btnUpClass, btnDownClass, btnTips})
        buttons->addWidget(b);
    buttons->addStretch();
    listColumn->addLayout(buttons);
    tvClass = new QListWidget(gbClass);
    tvClass->setObjectName("tvClass");
    tvClass->setAccessibleName(QStringLiteral("奖项设置"));
    tvClass->setFixedWidth(170);
    tvClass->setSelectionMode(QAbstractItemView::SingleSelection);
    tvClass->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The selection stays visible when the list loses focus.
    QPalette pal = tvClass->palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::HighlightedText));
    tvClass->setPalette(pal);
    listColumn->addWidget(tvClass, 1);
    groupLayout->addLayout(listColumn);

    // The draw order: from the bottom of the list up.
    auto *orderColumn = new QVBoxLayout;
    orderColumn->setSpacing(4);
    lblOrder = new QLabel(forDisplay(QStringLiteral("开奖顺序\r由低到高")), gbClass);
    lblOrder->setObjectName("lblOrder");
    lblOrder->setAlignment(Qt::AlignHCenter);
    lblOrder->setStyleSheet("color: #8a5a00;");
    imgArrow = new QLabel(gbClass);
    imgArrow->setObjectName("imgArrow");
    imgArrow->setPixmap(art::orderArrow(30, 180));
    imgArrow->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    imgArrow->setAccessibleName(QStringLiteral("开奖顺序由低到高"));
    orderColumn->addSpacing(26);
    orderColumn->addWidget(lblOrder);
    orderColumn->addWidget(imgArrow, 1);
    groupLayout->addLayout(orderColumn);

    // The editor of the selected class.
    gb = new QGroupBox(gbClass);
    gb->setObjectName("gb");
    auto *gbLayout = new QHBoxLayout(gb);
    gbLayout->setContentsMargins(6, 8, 8, 8);
    gbLayout->setSpacing(8);
    lblClassName = new QLabel(gb);
    lblClassName->setObjectName("lblClassName");
    QFont captionFont(QStringLiteral("微软雅黑"));
    captionFont.setFamilies({QStringLiteral("微软雅黑"), QStringLiteral("Noto Sans CJK SC")});
    captionFont.setPixelSize(21);
    captionFont.setBold(true);
    lblClassName->setFont(captionFont);
    lblClassName->setStyleSheet("color: #008080;");
    lblClassName->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblClassName->setFixedWidth(30);
    gbLayout->addWidget(lblClassName);

    auto *form = new QGridLayout;
    form->setHorizontalSpacing(6);
    form->setVerticalSpacing(6);
    form->setColumnStretch(1, 1);
    form->setColumnStretch(3, 1);
    edtClassname = lineEdit("edtClassname", kTitleMaxLength, gb);
    form->addWidget(fieldLabel(QStringLiteral("奖项名称："), edtClassname, gb), 0, 0);
    form->addWidget(edtClassname, 0, 1);
    edtPrize = lineEdit("edtPrize", kTitleMaxLength, gb);
    form->addWidget(fieldLabel(QStringLiteral("奖品名称："), edtPrize, gb), 0, 2, Qt::AlignRight);
    form->addWidget(fieldRow(edtPrize, nullptr, gb, noteLabel(QStringLiteral("(可不填)"), gb)), 0, 3);

    edtPic = lineEdit("edtPic", 32767, gb);
    btnPic = pictureButton("btnPic", art::Glyph::Picture, QStringLiteral("设置奖品图片"), gb);
    form->addWidget(fieldLabel(QStringLiteral("奖品图片："), edtPic, gb), 1, 0);
    form->addWidget(fieldRow(edtPic, btnPic, gb), 1, 1, 1, 3);

    MemoPrize = new QPlainTextEdit(gb);
    MemoPrize->setObjectName("MemoPrize");
    MemoPrize->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoPrize->setTabChangesFocus(true);
    form->addWidget(fieldLabel(QStringLiteral("奖品介绍："), MemoPrize, gb), 2, 0, Qt::AlignTop);
    form->addWidget(MemoPrize, 2, 1, 1, 3);
    form->setRowStretch(2, 1);

    {
        auto *numbers = new QWidget(gb);
        auto *h = new QHBoxLayout(numbers);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(4);
        seTotalNum = spinEdit("seTotalNum", kTotalNumMin, kTotalNumMax, 0, numbers);
        seTotalNum->setFixedWidth(86);
        seScreenNum = spinEdit("seScreenNum", kScreenNumMin, kScreenNumMax, 0, numbers);
        seScreenNum->setFixedWidth(60);
        cbCols = new QComboBox(numbers);
        cbCols->setObjectName("cbCols");
        for (int i = 1; i <= 10; ++i)
            cbCols->addItem(QString::number(i) + QStringLiteral("列"));
        h->addWidget(seTotalNum);
        h->addSpacing(14);
        h->addWidget(fieldLabel(QStringLiteral("每屏中奖数："), seScreenNum, numbers));
        h->addWidget(seScreenNum);
        h->addSpacing(14);
        h->addWidget(fieldLabel(QStringLiteral("显示列数："), cbCols, numbers));
        h->addWidget(cbCols);
        h->addStretch();
        form->addWidget(fieldLabel(QStringLiteral("该奖项中奖人数："), seTotalNum, gb), 3, 0);
        form->addWidget(numbers, 3, 1, 1, 3);
    }

    edtClassFont = lineEdit("edtClassFont", 32767, gb);
    edtClassFont->setReadOnly(true);
    btnClassFont = pictureButton("btnClassFont", art::Glyph::Font, QStringLiteral("设置抽奖字体"), gb);
    form->addWidget(fieldLabel(QStringLiteral("该奖项抽奖时字体："), edtClassFont, gb), 4, 0);
    form->addWidget(fieldRow(edtClassFont, btnClassFont, gb), 4, 1, 1, 3);

    edtClassNameFont = lineEdit("edtClassNameFont", 32767, gb);
    edtClassNameFont->setReadOnly(true);
    btnClassNameFont = pictureButton("btnClassNameFont", art::Glyph::Font, QStringLiteral("设置奖项名称字体"), gb);
    form->addWidget(fieldLabel(QStringLiteral("奖项名称字体："), edtClassNameFont, gb), 5, 0);
    form->addWidget(fieldRow(edtClassNameFont, btnClassNameFont, gb), 5, 1, 1, 3);

    cbShowPicName = new QComboBox(gb);
    cbShowPicName->setObjectName("cbShowPicName");
    cbShowPicName->addItems({QStringLiteral("不显示照片名称"), QStringLiteral("显示照片名称")});
    cbShowPicName->hide();
    gbLayout->addLayout(form, 1);
    gb->setEnabled(false);
    groupLayout->addWidget(gb, 1);
    bottomLayout->addWidget(gbClass, 1);

    // The picture at the lower right.
    auto *pictureColumn = new QVBoxLayout;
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

    connect(btnAddClass, &QToolButton::clicked, this, &TfrmWin::btnAddClassClick);
    connect(btnDelClass, &QToolButton::clicked, this, &TfrmWin::btnDelClassClick);
    connect(btnUpClass, &QToolButton::clicked, this, &TfrmWin::btnUpClassClick);
    connect(btnDownClass, &QToolButton::clicked, this, &TfrmWin::btnDownClassClick);
    connect(btnTips, &QToolButton::clicked, this, &TfrmWin::btnTipsClick);
    connect(btnPic, &QToolButton::clicked, this, &TfrmWin::btnPicClick);
    connect(btnClassFont, &QToolButton::clicked, this, &TfrmWin::btnClassFontClick);
    connect(btnClassNameFont, &QToolButton::clicked, this, &TfrmWin::btnClassNameFontClick);
    for (const auto &[edit, handler] : std::initializer_list<std::pair<QLineEdit *, void (TfrmWin::*)()>>{
             {edtPic, &TfrmWin::btnPicClick},
             {edtClassFont, &TfrmWin::btnClassFontClick},
             {edtClassNameFont, &TfrmWin::btnClassNameFontClick}}) {
        edit->installEventFilter(this);
        m_doubleClick.insert(edit, [this, handler = handler] { (this->*handler)(); });
    }
    return bottom;
}

void TfrmWin::buildStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName("StatusBar1");
    bar->setSizeGripEnabled(false);
    auto indicator = [bar](const char *name, const QString &text) {
        auto *l = new QLabel(text, bar);
        l->setObjectName(name);
        l->setAlignment(Qt::AlignCenter);
        l->setMinimumWidth(52);
        bar->addPermanentWidget(l);
        return l;
    };
    lblCaps = indicator("lblCaps", QStringLiteral("CAPS"));
    lblNum = indicator("lblNum", QStringLiteral("NUM"));
    lblScroll = indicator("lblScroll", QStringLiteral("SCRL"));
    lblClock = indicator("lblClock", QString());
    lblClock->setMinimumWidth(150);
    bar->showMessage(QStringLiteral("澄朗文字抽奖软件 V8.2"));
    m_statusTimer = new QTimer(this);
    m_statusTimer->setInterval(500);
    connect(m_statusTimer, &QTimer::timeout, this, &TfrmWin::updateStatusBar);
    m_statusTimer->start();
    updateStatusBar();
}

void TfrmWin::updateStatusBar()
{
    lblClock->setText(platform::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    const platform::LockKeys keys = platform::lockKeys();
    auto show = [](QLabel *l, bool on) {
        l->setEnabled(on);
        l->setAccessibleDescription(on ? QStringLiteral("开") : QStringLiteral("关"));
    };
    show(lblCaps, keys.caps);
    show(lblNum, keys.num);
    show(lblScroll, keys.scroll);
}

void TfrmWin::setTabOrderChain()
{
    const QList<QWidget *> chain = {
        btnStart,         btnView,          btnClear,      btnAbout,      btnClose,     tc,
        edtTitle,         btnTitleFont,     edtBkImg,      btnBkImg,      edtSubTitle,  btnSubTitleFont,
        edtMovie,         btnMovie,         edtPersonList, btnPersonList, edtmusic1,    btnMusic1,
        cbMask,           seMaskFrom,       seMaskTo,      edtmusic2,     btnMusic2,    sespeed,
        cbRebingo,        edtListFont,      btnListFont,   cbHidebtn,     seListWidth,  cbHidebingolist,
        cbHideClass,      cbHideClassName,  btnAddClass,   btnDelClass,   btnUpClass,   btnDownClass,
        btnTips,          tvClass,          edtClassname,  edtPrize,      edtPic,       btnPic,
        MemoPrize,        seTotalNum,       seScreenNum,   cbCols,        edtClassFont, btnClassFont,
        edtClassNameFont, btnClassNameFont, Image2};
    for (int i = 0; i + 1 < chain.size(); ++i)
        setTabOrder(chain[i], chain[i + 1]);
}

// ---- model <-> controls ------------------------------------------------------------------

void TfrmWin::connectSettings()
{
    auto text = [this](QLineEdit *edit, QString ActivitySettings::*field) {
        connect(edit, &QLineEdit::textChanged, this, [this, field](const QString &t) {
            if (!m_filling)
                activity.s.*field = t;
        });
    };
    text(edtTitle, &ActivitySettings::title);
    text(edtSubTitle, &ActivitySettings::subTitle);
    text(edtPersonList, &ActivitySettings::personList);
    text(edtBkImg, &ActivitySettings::bkImg);
    text(edtMovie, &ActivitySettings::movie);
    text(edtmusic1, &ActivitySettings::music1);
    text(edtmusic2, &ActivitySettings::music2);
    text(edtListFont, &ActivitySettings::listFont);

    auto value = [this](SpinEdit *spin, int ActivitySettings::*field) {
        connect(spin, &SpinEdit::edited, this, [this, spin, field] {
            if (!m_filling)
                activity.s.*field = spin->typedValue();
        });
    };
    value(sespeed, &ActivitySettings::speed);
    value(seListWidth, &ActivitySettings::listWidth);
    value(sePhotoWidth, &ActivitySettings::photoWidth);
    value(sePhotoHeight, &ActivitySettings::photoHeight);

    // The mask positions are stored as displayed.
    auto shown = [this](SpinEdit *spin, QString ActivitySettings::*field) {
        connect(spin, &SpinEdit::edited, this, [this, spin, field] {
            if (!m_filling)
                activity.s.*field = spin->text();
        });
    };
    shown(seMaskFrom, &ActivitySettings::maskFromText);
    shown(seMaskTo, &ActivitySettings::maskToText);

    auto choice = [this](QComboBox *box, int ActivitySettings::*field) {
        connect(box, &QComboBox::currentIndexChanged, this, [this, field](int index) {
            if (!m_filling)
                activity.s.*field = index;
        });
    };
    choice(cbRebingo, &ActivitySettings::rebingo);
    choice(cbPhotoSize, &ActivitySettings::photoSize);

    auto flag = [this](QCheckBox *box, bool ActivitySettings::*field) {
        connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
            if (!m_filling)
                activity.s.*field = on;
        });
    };
    flag(cbMask, &ActivitySettings::mask);
    flag(cbHidebtn, &ActivitySettings::hideBtn);
    flag(cbHidebingolist, &ActivitySettings::hideBingoList);
    flag(cbHideClass, &ActivitySettings::hideClass);
    flag(cbHideClassName, &ActivitySettings::hideClassName);
}

void TfrmWin::showActivity()
{
    {
        FlagGuard filling(m_filling);
        const ActivitySettings &s = activity.s;
        setTextKeepingCursor(edtTitle, s.title);
        setTextKeepingCursor(edtSubTitle, s.subTitle);
        sespeed->setValue(s.speed);
        cbRebingo->setCurrentIndex(s.rebingo);
        seMaskFrom->setValue(s.maskFrom());
        seMaskTo->setValue(s.maskTo());
        setTextKeepingCursor(edtBkImg, s.bkImg);
        setTextKeepingCursor(edtmusic1, s.music1);
        setTextKeepingCursor(edtmusic2, s.music2);
        setTextKeepingCursor(edtMovie, s.movie);
        setTextKeepingCursor(edtPersonList, s.personList);
        cbMask->setChecked(s.mask);
        seMaskFrom->setEnabled(s.mask);
        seMaskTo->setEnabled(s.mask);
        setTextKeepingCursor(edtListFont, s.listFont);
        seListWidth->setValue(s.listWidth);
        cbPhotoSize->setCurrentIndex(s.photoSize);
        sePhotoHeight->setValue(s.photoHeight);
        sePhotoWidth->setValue(s.photoWidth);
        cbHidebtn->setChecked(s.hideBtn);
        cbHidebingolist->setChecked(s.hideBingoList);
        cbHideClass->setChecked(s.hideClass);
        cbHideClassName->setChecked(s.hideClassName);
    }
    showStateTexts();
    // Keep the class selection where it is when the list still has it.
    const int keep = selectedClass();
    showClassList(keep >= 0 && keep < activity.classes.size() ? keep : (activity.classes.isEmpty() ? -1 : 0));
}

void TfrmWin::showStateTexts()
{
    lblState->setText(activity.lblState);
    const bool committed = activity.runInProgress() && !activity.commitment.isEmpty();
    lblCommitment->setText(committed ? QStringLiteral("承诺：") + activity.commitment.left(16) : QString());
    lblCommitment->setVisible(committed);
    btnStart->setText(activity.btnStartCaption);
    btnStart->setAccessibleName(activity.btnStartCaption);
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
    if (tcTag == 0 && m_shownTab >= 0)
        saveCurrentActivity();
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
    ActivityStore(qry).load(tabIndex + 1, activity);
    {
        // The list is rebuilt from scratch: the first class (or none) is selected afterwards.
        FlagGuard updating(m_classUpdating);
        tvClass->clear();
    }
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
    if (m_saving || m_closed || !db_tv.connected())
        return true;
    FlagGuard saving(m_saving);
    activity.id = currentActivityId();
    // Repaints and timers go on between class rows; the user's clicks and keys wait for the end.
    ActivityStore(qry).save(activity, [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
    if (m_closePending)
        QTimer::singleShot(0, this, &QWidget::close);
    return true;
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
        saveCurrentActivity();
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
    saveCurrentActivity();
    // A big list takes a moment to count: keep painting, but take no clicks meanwhile.
    const QString refused = drawstart::refusal(
        activity, [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
    if (!refused.isEmpty()) {
        Dialogs::error(this, refused);
        return;
    }
    if (!frmRun)
        frmRun = new TfrmRun(activity, qry, this);
    frmRun->onMainState = [this] { showStateTexts(); };
    frmRun->media.startBackgroundMusic = [this](const QString &path) { sound::StartBackgroundMusic(mp, path); };
    frmRun->media.startWinMusic = [this](const QString &path) { sound::StartWinMusic(mp, path); };
    frmRun->media.stopMusic = [this] { sound::StopMusic(mp); };
    frmRun->media.showWinningAnimation = [](QWidget *over, const QString &movie) {
        magic::ShowWinningAnimation(over, movie);
    };
    activity.id = currentActivityId();
    // Load the activity's animation into the kept-warm player while the run window opens.
    magic::PrepareWinningAnimation(activity.s.movie);
    frmRun->showRun();
    // The run may have moved on, ended, or left nothing behind: show where it stands now. The
    // run's own texts for an ended or an empty run stay.
    if (activity.runInProgress()) {
        showRunPosition();
    } else {
        activity.btnStartCaption = QStringLiteral("开始当前抽奖");
        showStateTexts();
    }
}

void TfrmWin::btnViewClick()
{
    if (!frmview)
        frmview = new Tfrmview(this);
    frmview->showRuns(this, qry, currentActivityId());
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
    }
}

void TfrmWin::btnMovieClick()
{
    if (!frmMagicset)
        frmMagicset = new magic::TfrmMagicset(this);
    const QString name = frmMagicset->choose(this);
    if (name.isEmpty())
        return;
    edtMovie->setText(name);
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
    if (!Dialogs::confirm(
            this, QStringLiteral("当前抽奖尚未完成，此操作将删除当前已抽出的奖项\r重新开始抽奖,确定要清除吗？")))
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
        edtBkImg->setText(QFileInfo(name).absoluteFilePath());
}

void TfrmWin::btnMusic1Click()
{
    const QString name = Dialogs::openFileName(this, QStringLiteral("打开"), platform::programFolder(), kSoundFilter);
    if (!name.isEmpty())
        edtmusic1->setText(QFileInfo(name).absoluteFilePath());
}

void TfrmWin::btnMusic2Click()
{
    const QString name = Dialogs::openFileName(this, QStringLiteral("打开"), platform::programFolder(), kSoundFilter);
    if (!name.isEmpty())
        edtmusic2->setText(QFileInfo(name).absoluteFilePath());
}

bool TfrmWin::chooseFontSpec(QString &spec)
{
    const store::FontData preset = sharedFont.fontFromSpec(spec);
    QFont font = store::toQFont(preset);
    QColor color = store::colorFromValue(preset.color);
    if (!Dialogs::chooseFont(this, font, color))
        return false;
    // The dialog keeps the script of the font it was given; an unreadable spec gets Chinese.
    const int charset = store::splitSpecFields(spec).size() == 8 ? preset.charset : 134;
    spec = store::specFromFont(store::fromQFont(font, color, charset));
    return true;
}

void TfrmWin::btnTitleFontClick()
{
    chooseFontSpec(activity.lblTitle);
}

void TfrmWin::btnSubTitleFontClick()
{
    chooseFontSpec(activity.lblSubTitle);
}

void TfrmWin::btnListFontClick()
{
    QString spec = edtListFont->text();
    if (chooseFontSpec(spec))
        edtListFont->setText(spec);
}

void TfrmWin::cbMaskClick()
{
    const bool on = cbMask->isChecked();
    seMaskFrom->setEnabled(on);
    seMaskTo->setEnabled(on);
    if (!on) {
        seMaskFrom->setValue(0);
        seMaskTo->setValue(0);
    }
}

// ---- prize class editor ------------------------------------------------------------------

void TfrmWin::connectClassEditor()
{
    connect(tvClass, &QListWidget::currentRowChanged, this, &TfrmWin::tvClassChange);

    connect(edtClassname, &QLineEdit::textChanged, this, [this](const QString &t) {
        if (m_classUpdating || selectedClass() < 0)
            return;
        FlagGuard updating(m_classUpdating);
        const int p = selectedClass();
        activity.classes[p].text = t;
        tvClass->item(p)->setText(t);
        showVerticalCaption(t);
    });
    auto text = [this](QLineEdit *edit, QString TClassRec::*field) {
        connect(edit, &QLineEdit::textChanged, this, [this, field](const QString &t) {
            if (m_classUpdating || !selectedRec())
                return;
            FlagGuard updating(m_classUpdating);
            selectedRec()->*field = t;
        });
    };
    text(edtPrize, &TClassRec::Prize);
    connect(MemoPrize, &QPlainTextEdit::textChanged, this, [this] {
        if (m_classUpdating || !selectedRec())
            return;
        FlagGuard updating(m_classUpdating);
        QString t = MemoPrize->toPlainText();
        t.replace('\n', "\r\n");
        if (t.size() > 250) {
            t.truncate(250);
            if (t.endsWith('\r'))
                t.chop(1);
            MemoPrize->setPlainText(forDisplay(t));
            MemoPrize->moveCursor(QTextCursor::End);
        }
        selectedRec()->MemoPrize = t;
    });
    auto number = [this](SpinEdit *spin, int TClassRec::*field) {
        connect(spin, &SpinEdit::edited, this, [this, spin, field] {
            if (m_classUpdating || !selectedRec())
                return;
            FlagGuard updating(m_classUpdating);
            selectedRec()->*field = spin->typedValue();
        });
    };
    number(seTotalNum, &TClassRec::TotalNum);
    number(seScreenNum, &TClassRec::ScreenNum);
    auto choice = [this](QComboBox *box, int TClassRec::*field) {
        connect(box, &QComboBox::currentIndexChanged, this, [this, field](int index) {
            if (m_classUpdating || !selectedRec())
                return;
            FlagGuard updating(m_classUpdating);
            selectedRec()->*field = index;
        });
    };
    choice(cbCols, &TClassRec::Cols);
    choice(cbShowPicName, &TClassRec::showPicName);

    // The picture field only ever holds a file chosen through the picture dialog.
    connect(edtPic, &QLineEdit::textChanged, this, [this] {
        if (m_classUpdating || !selectedRec())
            return;
        FlagGuard updating(m_classUpdating);
        edtPic->setText(m_lastPicture);
        selectedRec()->Pic = m_lastPicture;
    });
}

int TfrmWin::selectedClass() const
{
    const int row = tvClass->currentRow();
    return (row >= 0 && row < activity.classes.size() && tvClass->currentItem() && tvClass->currentItem()->isSelected())
               ? row
               : -1;
}

TClassRec *TfrmWin::selectedRec()
{
    const int p = selectedClass();
    return p >= 0 ? &activity.classes[p].rec : nullptr;
}

void TfrmWin::showVerticalCaption(const QString &name)
{
    lblClassName->setText(forDisplay(classlist::verticalCaption(name)));
}

void TfrmWin::showClassList(int select)
{
    {
        FlagGuard updating(m_classUpdating);
        tvClass->clear();
        for (const ClassNode &node : activity.classes)
            tvClass->addItem(node.text);
        if (select >= 0)
            tvClass->setCurrentRow(select);
    }
    tvClassChange();
}

void TfrmWin::selectClass(int position)
{
    {
        FlagGuard updating(m_classUpdating);
        if (position >= 0) {
            tvClass->setCurrentRow(position);
        } else {
            tvClass->setCurrentRow(-1);
            tvClass->clearSelection();
        }
    }
    tvClassChange();
}

void TfrmWin::tvClassChange()
{
    if (m_classUpdating)
        return;
    FlagGuard updating(m_classUpdating);
    edtClassname->clear();
    lblClassName->clear();
    edtPrize->clear();
    edtPic->clear();
    MemoPrize->clear();
    seTotalNum->setValue(0);
    seScreenNum->setValue(0);
    cbCols->setCurrentIndex(0);
    const int p = selectedClass();
    gb->setEnabled(p >= 0);
    if (p < 0)
        return;
    const ClassNode &node = activity.classes[p];
    edtClassname->setText(node.text);
    showVerticalCaption(node.text);
    edtPrize->setText(node.rec.Prize);
    edtPic->setText(node.rec.Pic);
    MemoPrize->setPlainText(forDisplay(node.rec.MemoPrize));
    seTotalNum->setValue(node.rec.TotalNum);
    seScreenNum->setValue(node.rec.ScreenNum);
    cbCols->setCurrentIndex(node.rec.Cols);
    edtClassFont->setText(node.rec.ClassFont);
    edtClassNameFont->setText(node.rec.classNamefont);
    cbShowPicName->setCurrentIndex(node.rec.showPicName);
}

bool TfrmWin::refuseDuringRun()
{
    if (activity.CurClass < 0)
        return false;
    Dialogs::warning(this, QString::fromUtf8(classlist::kInProgressWarning));
    return true;
}

void TfrmWin::btnAddClassClick()
{
    if (refuseDuringRun())
        return;
    {
        FlagGuard updating(m_classUpdating);
        const ClassNode node = classlist::newClass(classlist::newClassName(activity.classes));
        activity.classes.append(node);
        tvClass->addItem(node.text);
    }
    selectClass(activity.classes.size() - 1);
}

void TfrmWin::btnDelClassClick()
{
    const int p = selectedClass();
    if (p < 0)
        return;
    if (refuseDuringRun())
        return;
    if (!Dialogs::confirm(this, QStringLiteral("确定要删除此奖项吗？删除后不能恢复！")))
        return;
    {
        FlagGuard updating(m_classUpdating);
        activity.classes.removeAt(p);
        delete tvClass->takeItem(p);
    }
    selectClass(classlist::selectionAfterDelete(p, activity.classes.size()));
}

void TfrmWin::moveClass(int from, int to)
{
    FlagGuard updating(m_classUpdating);
    activity.classes.move(from, to);
    QListWidgetItem *item = tvClass->takeItem(from);
    tvClass->insertItem(to, item);
    tvClass->setCurrentRow(to);
}

void TfrmWin::btnUpClassClick()
{
    const int p = selectedClass();
    if (p < 0)
        return;
    if (refuseDuringRun())
        return;
    if (p == 0)
        return;
    moveClass(p, p - 1);
}

void TfrmWin::btnDownClassClick()
{
    const int p = selectedClass();
    if (p < 0)
        return;
    if (refuseDuringRun())
        return;
    if (p == activity.classes.size() - 1)
        return;
    moveClass(p, p + 1);
}

void TfrmWin::btnTipsClick()
{
    const QStringList tips = {QStringLiteral("1、开奖顺序由低到高依次抽出；"),
                              QStringLiteral("2、抽奖开始后不能再增加奖项；"),
                              QStringLiteral("3、某奖项在抽完后，进入下一奖项之前，可以临时增加人数；"),
                              QStringLiteral("4、奖项中间如果需要临时增加奖项，请事先在奖项中增加一项"),
                              QStringLiteral("   中奖数为0的奖项，待需要加奖时，修改此奖项即可！")};
    Dialogs::info(this, QStringLiteral("小技巧"), tips.join('\r'));
}

void TfrmWin::btnPicClick()
{
    if (selectedClass() < 0) {
        Dialogs::plain(this, QStringLiteral("请选择奖项"));
        return;
    }
    const QString name = openPicture(m_pictureDir);
    if (!name.isEmpty())
        edtPic->setText(name);
}

void TfrmWin::btnClassFontClick()
{
    TClassRec *rec = selectedRec();
    if (!rec) {
        Dialogs::plain(this, QStringLiteral("请选择奖项"));
        return;
    }
    QString spec = edtClassFont->text();
    if (!chooseFontSpec(spec))
        return;
    FlagGuard updating(m_classUpdating);
    edtClassFont->setText(spec);
    rec->ClassFont = spec;
}

void TfrmWin::btnClassNameFontClick()
{
    TClassRec *rec = selectedRec();
    if (!rec) {
        Dialogs::plain(this, QStringLiteral("请选择奖项"));
        return;
    }
    QString spec = edtClassNameFont->text();
    if (!chooseFontSpec(spec))
        return;
    FlagGuard updating(m_classUpdating);
    edtClassNameFont->setText(spec);
    rec->classNamefont = spec;
}
