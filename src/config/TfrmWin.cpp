#include "config/TfrmWin.h"

#include "platform/Dialogs.h"
#include "platform/ProgramFolder.h"
#include "store/Runner.h"
#include "store/Schema.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QScreen>
#include <QTabBar>
#include <QVBoxLayout>

TfrmWin::TfrmWin(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName("frmWin");
    m_created = FormCreate();
}

TfrmWin::~TfrmWin()
{
    db_tv.disconnect();
}

bool TfrmWin::FormCreate()
{
    platform::setProgramFolderFromExecutable();
    setWindowTitle(QStringLiteral("澄朗文字抽奖软件 V8.2"));
    setWindowFlags(Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(1021, 720);

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    tc = new QTabBar(central);
    tc->setObjectName("tc");
    for (const char *caption : {"抽奖活动一", "抽奖活动二", "抽奖活动三", "抽奖活动四", "抽奖活动五", "抽奖活动六"})
        tc->addTab(QString::fromUtf8(caption));
    layout->addWidget(tc);
    layout->addStretch();
    setCentralWidget(central);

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

    // Load activity 1 without saving anything; the detour through tab 1 raises a change.
    connect(tc, &QTabBar::currentChanged, this, [this](int index) {
        if (index != m_shownTab)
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

int TfrmWin::currentActivityId() const
{
    return (m_shownTab < 0 ? 0 : m_shownTab) + 1;
}

void TfrmWin::tcChanging(int newIndex)
{
    if (tcTag == 0 && m_shownTab >= 0)
        saveCurrentActivity();
    loadActivity(newIndex);
}

void TfrmWin::loadActivity(int tabIndex)
{
    m_shownTab = tabIndex;
    activity = ActivityModel();
    activity.id = tabIndex + 1;
}

bool TfrmWin::saveCurrentActivity()
{
    return true;
}

void TfrmWin::closeEvent(QCloseEvent *e)
{
    saveCurrentActivity();
    qry.close();
    db_tv.disconnect();
    e->accept();
}
