#include "config/RunConsole.h"

#include "config/TfrmWin.h"
#include "run/TfrmRun.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

namespace
{

// The keys a presentation clicker sends, and the operator's own: they work the draw from the
// laptop as on the projector.
bool drawKey(int key)
{
    switch (key) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Escape:
    case Qt::Key_F5:
    case Qt::Key_B:
    case Qt::Key_Period:
    case Qt::Key_W:
    case Qt::Key_Comma:
        return true;
    default:
        return false;
    }
}

QLabel *valueLabel(QWidget *parent, const QString &name, int pixels, bool bold)
{
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    f.setPixelSize(pixels);
    f.setBold(bold);
    l->setFont(f);
    return l;
}

// A label that shows a value is read out by what it shows.
void setValue(QLabel *l, const QString &text)
{
    l->setText(text);
    l->setAccessibleName(text);
}

QPushButton *consoleButton(QWidget *parent, const QString &name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAccessibleName(caption);
    // The focus stays on the console: Space and Enter drive the draw, they never press a button.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

QString hms(qint64 ms)
{
    const qint64 s = ms / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600, 2, 10, QChar('0'))
        .arg(s / 60 % 60, 2, 10, QChar('0'))
        .arg(s % 60, 2, 10, QChar('0'));
}

} // namespace

RunConsole::RunConsole(TfrmWin &win, TfrmRun &frm, bool rehearsal)
    : QFrame(&win), m_win(win), m_frm(frm), m_rehearsal(rehearsal)
{
    setObjectName("frmConsole");
    setAccessibleName(QStringLiteral("抽奖控制台"));
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    setFrameShape(QFrame::StyledPanel);
    build();
    hide();

    // The settings stay where they are, frozen: a draw in progress works on the activity shown.
    m_settings = m_win.centralWidget();
    if (m_settings)
        m_settings->setEnabled(false);
    m_frm.setOperatorPanel(this);
    m_frm.installEventFilter(this);
    qApp->installEventFilter(this);
    const auto later = [this] {
        // Qt moves windows off a screen that went only after telling; look again a moment later.
        QTimer::singleShot(0, this, &RunConsole::updateShowing);
        QTimer::singleShot(500, this, &RunConsole::updateShowing);
    };
    connect(qGuiApp, &QGuiApplication::screenAdded, this, later);
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, later);
    m_clock = new QTimer(this);
    m_clock->setInterval(1000);
    connect(m_clock, &QTimer::timeout, this, &RunConsole::tick);
    m_clock->start();
    m_sinceOpen.start();
    refreshTexts();
}

RunConsole::~RunConsole()
{
    qApp->removeEventFilter(this);
    m_frm.removeEventFilter(this);
    if (m_frm.operatorPanel() == this)
        m_frm.setOperatorPanel(nullptr);
    if (m_settings)
        m_settings->setEnabled(true);
    if (btnBack) {
        m_win.statusBar()->removeWidget(btnBack);
        delete btnBack;
    }
}

void RunConsole::build()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(14, 10, 14, 10);
    root->setSpacing(8);

    // The evening at a glance: which activity, rehearsal or not, and the clocks.
    auto *head = new QHBoxLayout;
    lblTitle = valueLabel(this, "lblConsoleTitle", 22, true);
    head->addWidget(lblTitle, 1);
    lblRehearsal = valueLabel(this, "lblConsoleRehearsal", 40, true);
    setValue(lblRehearsal, QStringLiteral("演练"));
    lblRehearsal->setToolTip(QStringLiteral("演练：本次抽奖不记录任何结果"));
    lblRehearsal->setStyleSheet("color: white; background: #c62828; border-radius: 6px; padding: 0px 18px;");
    lblRehearsal->setVisible(m_rehearsal);
    head->addWidget(lblRehearsal);
    auto *clocks = new QVBoxLayout;
    lblSinceOpen = valueLabel(this, "lblConsoleSinceOpen", 15, false);
    lblTimeOfDay = valueLabel(this, "lblConsoleTimeOfDay", 22, true);
    lblSinceOpen->setAlignment(Qt::AlignRight);
    lblTimeOfDay->setAlignment(Qt::AlignRight);
    clocks->addWidget(lblTimeOfDay);
    clocks->addWidget(lblSinceOpen);
    head->addLayout(clocks);
    root->addLayout(head);

    auto *body = new QHBoxLayout;
    body->setSpacing(14);
    root->addLayout(body, 1);

    // Left: the draw itself.
    auto *left = new QVBoxLayout;
    left->setSpacing(6);
    lblClass = valueLabel(this, "lblConsoleClass", 34, true);
    lblClass->setAccessibleDescription(QStringLiteral("当前奖项"));
    left->addWidget(lblClass);
    lblPerStop = valueLabel(this, "lblConsolePerStop", 15, false);
    left->addWidget(lblPerStop);
    lblRule = valueLabel(this, "lblConsoleRule", 15, false);
    lblRule->setWordWrap(true);
    lblRule->setAccessibleDescription(QStringLiteral("抽奖范围"));
    left->addWidget(lblRule);
    lblNext = valueLabel(this, "lblConsoleNext", 20, true);
    lblNext->setAccessibleDescription(QStringLiteral("下一步"));
    lblNext->setStyleSheet("color: #1b5e20;");
    left->addWidget(lblNext);

    auto *lastCaption = new QLabel(QStringLiteral("上一次抽出："), this);
    QFont bold = lastCaption->font();
    bold.setBold(true);
    lastCaption->setFont(bold);
    left->addWidget(lastCaption);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName("scrLastStop");
    scroll->setWidgetResizable(true);
    scroll->setFocusPolicy(Qt::NoFocus);
    pnlLastStop = new QWidget(scroll);
    pnlLastStop->setObjectName("pnlLastStop");
    pnlLastStop->setAccessibleName(QStringLiteral("上一次抽出"));
    m_lastStopRows = new QVBoxLayout(pnlLastStop);
    m_lastStopRows->setContentsMargins(4, 4, 4, 4);
    m_lastStopRows->setSpacing(4);
    m_lastStopRows->addStretch();
    scroll->setWidget(pnlLastStop);
    left->addWidget(scroll, 1);

    // The anchors of the draw, for whoever checks it afterwards.
    auto *anchors = new QGridLayout;
    anchors->setHorizontalSpacing(6);
    const auto anchorRow = [&](int row, const QString &caption, QLabel *&value, const QString &name) {
        auto *c = new QLabel(caption, this);
        value = valueLabel(this, name, 12, false);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setFont(QFont(QStringLiteral("monospace"), 9));
        c->setBuddy(value);
        anchors->addWidget(c, row, 0);
        anchors->addWidget(value, row, 1);
    };
    anchorRow(0, QStringLiteral("承诺："), lblCommitment, "lblConsoleCommitment");
    anchorRow(1, QStringLiteral("公开值："), lblPublicValue, "lblConsolePublicValue");
    anchorRow(2, QStringLiteral("记录："), lblRecordHead, "lblConsoleRecordHead");
    left->addLayout(anchors);
    body->addLayout(left, 3);

    // Right: what the audience sees, and what the operator should know.
    auto *right = new QVBoxLayout;
    right->setSpacing(6);
    right->addWidget(new QLabel(QStringLiteral("投影画面："), this));
    imgProjector = new QLabel(this);
    imgProjector->setObjectName("imgProjector");
    imgProjector->setAccessibleName(QStringLiteral("投影画面"));
    imgProjector->setFixedSize(400, 250);
    imgProjector->setAlignment(Qt::AlignCenter);
    imgProjector->setStyleSheet("background: #202020; border: 1px solid #808080;");
    right->addWidget(imgProjector);
    auto *noticeCaption = new QLabel(QStringLiteral("提示："), this);
    right->addWidget(noticeCaption);
    lstNotices = new QListWidget(this);
    lstNotices->setObjectName("lstNotices");
    lstNotices->setAccessibleName(QStringLiteral("提示"));
    lstNotices->setFocusPolicy(Qt::NoFocus);
    lstNotices->setWordWrap(true);
    noticeCaption->setBuddy(lstNotices);
    right->addWidget(lstNotices, 1);
    body->addLayout(right, 2);

    // The mouse's way to the same actions as the keys.
    auto *buttons = new QHBoxLayout;
    btnStartStop = consoleButton(this, "btnConsoleStart", QStringLiteral("开始 / 停止（空格）"));
    btnBlack = consoleButton(this, "btnConsoleBlack", QStringLiteral("黑屏 / 恢复（B）"));
    btnSettings = consoleButton(this, "btnConsoleSettings", QStringLiteral("查看设置"));
    btnCloseRun = consoleButton(this, "btnConsoleCloseRun", QStringLiteral("关闭抽奖画面"));
    btnStartStop->setMinimumHeight(40);
    buttons->addWidget(btnStartStop, 2);
    buttons->addWidget(btnBlack, 1);
    buttons->addStretch(1);
    buttons->addWidget(btnSettings);
    buttons->addWidget(btnCloseRun);
    root->addLayout(buttons);
    connect(btnStartStop, &QPushButton::clicked, this, [this] { m_frm.forwardKey(Qt::Key_Space); });
    connect(btnBlack, &QPushButton::clicked, this, [this] { m_frm.forwardKey(Qt::Key_B); });
    connect(btnSettings, &QPushButton::clicked, this, [this] { showSettings(true); });
    // A draw under way is not cut off: the run window refuses to close while it rolls.
    connect(btnCloseRun, &QPushButton::clicked, this, [this] {
        if (!m_frm.engine().canClose())
            notice(QStringLiteral("提示"), run::RunView::Icon::Information, run::DrawEngine::kRollingEscText);
        m_frm.close();
    });

    btnBack = consoleButton(nullptr, "btnConsoleBack", QStringLiteral("返回抽奖控制台"));
    m_win.statusBar()->addPermanentWidget(btnBack);
    btnBack->hide();
    connect(btnBack, &QPushButton::clicked, this, [this] { showSettings(false); });
}

void RunConsole::addNotices(const std::vector<run::Notice> &notices)
{
    for (const run::Notice &n : notices)
        notice(n.caption, n.icon, n.text);
}

bool RunConsole::showing() const
{
    return isVisible();
}

QWidget *RunConsole::questionParent()
{
    return &m_win;
}

void RunConsole::takeFocus()
{
    m_win.activateWindow();
    setFocus(Qt::OtherFocusReason);
}

void RunConsole::notice(const QString &caption, run::RunView::Icon icon, const QString &text)
{
    QString one = text;
    one.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace('\r', '\n');
    auto *item = new QListWidgetItem(QTime::currentTime().toString(QStringLiteral("HH:mm:ss ")) +
                                     (caption.isEmpty() ? QString() : caption + QStringLiteral("：")) + one);
    if (icon == run::RunView::Icon::Error)
        item->setForeground(QColor(0xc6, 0x28, 0x28));
    lstNotices->addItem(item);
    lstNotices->scrollToBottom();
}

void RunConsole::caption(const QString &text)
{
    if (!text.isEmpty())
        notice(QStringLiteral("提示"), run::RunView::Icon::Information, text);
}

void RunConsole::drawChanged()
{
    refreshTexts();
    // After a stop the winners are on the projector: show them here too, once painted.
    if (m_frm.engine().state() == run::DrawEngine::State::Idle)
        QTimer::singleShot(200, this, [this] {
            if (m_frm.engine().state() == run::DrawEngine::State::Idle)
                refreshPicture();
        });
}

void RunConsole::screensChanged()
{
    updateShowing();
}

void RunConsole::updateShowing()
{
    QWidget *central = m_win.centralWidget();
    if (central)
        setGeometry(central->geometry());
    // Only while the run window fills another screen: with one screen it covers this one.
    const bool apart = m_frm.isVisible() && m_frm.screen() != m_win.screen();
    setVisible(apart && !m_lookingAtSettings);
    btnBack->setVisible(apart && m_lookingAtSettings);
    if (apart && !m_lookingAtSettings) {
        raise();
        if (!m_wasShowing)
            setFocus(Qt::OtherFocusReason);
    }
    if (apart && !m_wasShowing) {
        refreshTexts();
        refreshPicture();
    }
    m_wasShowing = apart;
}

void RunConsole::showSettings(bool on)
{
    m_lookingAtSettings = on;
    updateShowing();
}

void RunConsole::tick()
{
    setValue(lblTimeOfDay, QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
    setValue(lblSinceOpen, QStringLiteral("抽奖画面已打开 ") + hms(m_sinceOpen.elapsed()));
    updateShowing();
    // While idle the projector may show a speech's blank or a resumed screen: look every few
    // seconds. Never while names roll: the picture would cost the roll its pace.
    if (++m_ticks % 3 == 0 && showing() && m_frm.engine().state() == run::DrawEngine::State::Idle)
        refreshPicture();
}

void RunConsole::refreshPicture()
{
    if (!m_frm.isVisible())
        return;
    const QPixmap shot = m_frm.grab();
    imgProjector->setPixmap(shot.scaled(imgProjector->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void RunConsole::refreshTexts()
{
    const ActivityModel &act = m_frm.activity();
    const run::DrawEngine &engine = m_frm.engine();
    setValue(lblTitle, act.s.title.isEmpty() ? QStringLiteral("抽奖活动%1").arg(act.id) : act.s.title);

    const int cls = engine.shownClass();
    if (act.CurClass == -1 && m_frm.activated()) {
        setValue(lblClass, QStringLiteral("抽奖结束"));
        setValue(lblPerStop, QString());
    } else if (cls >= 0 && cls < act.classes.size()) {
        const TClassRec &rec = act.classes[cls].rec;
        const int drawn = engine.shownDrawn();
        setValue(lblClass,
                 QStringLiteral("%1 %2 / %3").arg(act.classes[cls].text.trimmed()).arg(drawn).arg(rec.TotalNum));
        // A complete class draws no one more: the next press moves on, as lblNext says.
        setValue(lblPerStop, drawn >= rec.TotalNum
                                 ? QString()
                                 : QStringLiteral("每次抽出 %1 人").arg(qMax(1, qMin(rec.ScreenNum, rec.TotalNum - drawn))));
    } else {
        setValue(lblClass, QString());
        setValue(lblPerStop, QString());
    }
    // The operator sees the class's rule and its count even when the projector hides the rule.
    setValue(lblRule, act.CurClass == -1 && m_frm.activated() ? QString() : engine.ruleCountText(cls));
    const QString next = engine.nextPressText();
    setValue(lblNext, next.isEmpty() ? QString() : QStringLiteral("下一次按键：") + next);

    // What the projector's anchors say, whole: the operator reads them out or checks a photograph.
    const auto orDash = [](const QString &v) { return v.isEmpty() ? QStringLiteral("—") : v; };
    // A rehearsal's anchors promise nothing and are never mistaken for the evening's.
    const QString mark = QStringLiteral("演练");
    setValue(lblCommitment, m_rehearsal ? mark : orDash(engine.commitment()));
    setValue(lblPublicValue, orDash(engine.publicValue()));
    setValue(lblRecordHead, m_rehearsal ? mark : orDash(engine.recordHead()));
    rebuildLastStop();
}

void RunConsole::rebuildLastStop()
{
    const std::vector<run::DrawEngine::StopWinner> &stop = m_frm.engine().lastStop();
    QString key;
    for (const auto &w : stop)
        key += QString::number(w.detail) + (w.voided ? "v," : ",");
    if (key == m_lastStopKey)
        return;
    m_lastStopKey = key;
    while (m_lastStopRows->count() > 1) {
        QLayoutItem *item = m_lastStopRows->takeAt(0);
        delete item->widget();
        delete item;
    }
    int at = 0;
    for (const auto &w : stop) {
        auto *row = new QWidget(pnlLastStop);
        row->setObjectName("rowLastStop");
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto *name = valueLabel(row, "lblLastStopName", 16, !w.voided);
        setValue(name, w.voided ? w.text + QStringLiteral("（作废）") : w.text);
        h->addWidget(name, 1);
        auto *voidButton = consoleButton(row, "btnVoid", QStringLiteral("作废重抽"));
        voidButton->setEnabled(!w.voided);
        h->addWidget(voidButton);
        const int detail = w.detail;
        connect(voidButton, &QPushButton::clicked, this, [this, detail] {
            // The same rules and question as the run window's winners list.
            m_frm.engine().voidWinner(detail);
            setFocus(Qt::OtherFocusReason);
        });
        m_lastStopRows->insertWidget(at++, row);
    }
}

bool RunConsole::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_frm) {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
            QTimer::singleShot(0, this, &RunConsole::updateShowing);
        return false;
    }
    const QEvent::Type type = event->type();
    if (type == QEvent::Close && watched == &m_win) {
        // The main window stays while the draw is on screen: its database is the draw's.
        event->ignore();
        return true;
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != &m_win)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (drawKey(key->key())) {
        // Once per press, however the event travels; a held key is one press.
        if (type == QEvent::KeyPress && !key->isAutoRepeat() && key != m_lastKey) {
            m_lastKey = key;
            QTimer::singleShot(0, this, [this] { m_lastKey = nullptr; });
            m_frm.forwardKey(key->key());
        }
        return true;
    }
    // A text field of the console itself may take other keys; the frozen settings take none.
    if (isAncestorOf(widget) && qobject_cast<QLineEdit *>(widget))
        return false;
    // The hall's public value is typed on the laptop before the first start: its digits and
    // Backspace go to the draw, which takes them only while the value is open.
    const bool publicKey = (key->key() >= Qt::Key_0 && key->key() <= Qt::Key_9) || key->key() == Qt::Key_Backspace;
    if (publicKey && type == QEvent::KeyPress && !key->isAutoRepeat() && key != m_lastKey) {
        m_lastKey = key;
        QTimer::singleShot(0, this, [this] { m_lastKey = nullptr; });
        m_frm.forwardKey(key->key());
        return true;
    }
    return type != QEvent::ShortcutOverride;
}
