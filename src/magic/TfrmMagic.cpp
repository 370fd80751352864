#include "magic/TfrmMagic.h"

#include "magic/AnimationFiles.h"
#include "magic/WarmPlayer.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"

#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QWebEnginePage>
#include <QScreen>
#include <QUrl>
#include <QWebEngineView>
#include <QWindow>

namespace magic {
namespace {

TfrmMagic *g_current = nullptr;
TfrmMagic *g_kept = nullptr;
constexpr int kSize = 400;
constexpr int kBrowserOffset = -5;
constexpr int kShapeIntervalMs = 20; // the shape trails the movie by up to this much
constexpr int kFirstFrameIntervalMs = 10; // looks for the first frame more often than for changes
// The draw waits for the animation: however long movetime.ini says (0 meant for ever), it ends.
constexpr int kMaxDurationMs = 30000;

// Near-white counts as white: the movie's anti-aliased edges against white stay see-through
// rather than leaving a pale fringe.
bool seeThrough(QRgb c)
{
    return qAlpha(c) < 128 || (qRed(c) > 245 && qGreen(c) > 245 && qBlue(c) > 245);
}

} // namespace

TfrmMagic::TfrmMagic()
    : QDialog(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    // The celebration must not take the keyboard from the draw: a clicker's next press during it
    // belongs to the draw.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setObjectName("TfrmMagic");
    setWindowTitle("frmMagic");
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);
    setFixedSize(kSize, kSize);

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setSingleShot(true);
    Timer1->setTimerType(Qt::PreciseTimer);
    connect(Timer1, &QTimer::timeout, this, &TfrmMagic::Timer1Timer);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    N82 = PopupMenu1->addAction("重新播放动画");
    N82->setObjectName("N82");
    N81 = PopupMenu1->addAction("关闭动画");
    N81->setObjectName("N81");
    connect(N82, &QAction::triggered, this, &TfrmMagic::N82Click);
    connect(N81, &QAction::triggered, this, &TfrmMagic::N81Click);
    connect(&m_shapeTimer, &QTimer::timeout, this, &TfrmMagic::updateShape);
}

TfrmMagic *TfrmMagic::kept()
{
    if (!g_kept)
        g_kept = new TfrmMagic;
    return g_kept;
}

void TfrmMagic::aimAt(const QString &name, QWidget *over, bool takeKeys)
{
    m_name = name;
    m_takeKeys = takeKeys;
    m_over = !takeKeys && over ? over->window() : nullptr;
    m_activated = false;
    m_pressed = m_dragging = false;
    // The browser lives in this window from its first showing on; a new one (the old one was
    // shut down) moves in once.
    QWebEngineView *view = WarmPlayer::instance().view();
    if (WebBrowser1 != view || view->parent() != this) {
        WebBrowser1 = view;
        view->setParent(this);
        view->setGeometry(kBrowserOffset, kBrowserOffset, kSize, kSize);
    }
    WebBrowser1->show();

    // Nothing shows before the movie's first frame: the shape starts as one pixel (an empty
    // region would mean no shape at all, the whole white square).
    m_lastShape = QImage();
    setMask(QRegion(0, 0, 1, 1));

    QScreen *screen = over && over->screen() ? over->screen() : QGuiApplication::primaryScreen();
    if (screen)
        move(screen->geometry().center() - QPoint(kSize / 2, kSize / 2));

    // Over a modal draw window the animation would be blocked from the mouse (a click closes it,
    // a drag moves it) unless it belongs to that window.
    create();
    if (QWindow *handle = windowHandle()) {
        QWidget *top = over ? over->window() : nullptr;
        handle->setTransientParent(top && top->windowHandle() ? top->windowHandle() : nullptr);
    }

    qApp->installEventFilter(this);
    g_current = this;
}

TfrmMagic::~TfrmMagic()
{
    qApp->removeEventFilter(this);
    if (g_current == this)
        g_current = nullptr;
    if (g_kept == this)
        g_kept = nullptr;
}

TfrmMagic *TfrmMagic::current()
{
    return g_current;
}

void TfrmMagic::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // A preview: the window never becomes active, so it takes the keys for Esc to reach it.
    if (m_takeKeys)
        grabKeyboard();
    if (!m_activated) {
        m_activated = true;
        FormActivate();
    }
}

void TfrmMagic::FormActivate()
{
    const QString path = ResolveAnimationFile(m_name);
    int duration = animationDuration(m_name);
    if (duration <= 0 || duration > kMaxDurationMs)
        duration = kMaxDurationMs;
    Timer1->start(duration);
    QString error;
    if (!writePageFile(path, &error)) {
        // Reported once the window is up; the running timer still closes it.
        QTimer::singleShot(0, this, [this, error] {
            Dialogs::message(this, platform::applicationTitle(), error, Dialogs::Icon::Error);
        });
        return;
    }
    WarmPlayer::instance().present(path, pageBytes(path), QUrl::fromLocalFile(pageFile()));
    contentChanged();
}

void TfrmMagic::contentChanged()
{
    m_contentReady = false;
    m_loadedSeen = false;
    m_lastShape = QImage();
    setMask(QRegion(0, 0, 1, 1));
    m_shapeTimer.start(kFirstFrameIntervalMs);
}

void TfrmMagic::updateShape()
{
    if (!WebBrowser1)
        return;
    // Grabbing also keeps the browser drawing where no screen asks it for frames (offscreen).
    const QImage frame = WebBrowser1->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    if (!m_contentReady) {
        if (!m_loadedSeen) {
            // Once the movie has loaded (readyState 2), two animation frames later the player
            // has drawn it: only then does the picture belong to this movie.
            WebBrowser1->page()->runJavaScript(
                "(function(){var e=document.getElementById('ID1');if(!e)return 0;"
                "if(e.clwinDrawn)return 1;"
                "if(e.readyState===2&&!e.clwinWaiting){e.clwinWaiting=true;"
                "requestAnimationFrame(function(){requestAnimationFrame(function(){e.clwinDrawn=true;});});}"
                "return 0;})()",
                [self = QPointer<TfrmMagic>(this)](const QVariant &drawn) {
                    if (self && drawn.toInt() == 1)
                        self->m_loadedSeen = true;
                });
            return;
        }
        m_contentReady = true;
        m_shapeTimer.start(kShapeIntervalMs);
    }
    // One bit per client pixel, set where the movie is not white; bit order as QBitmap reads it.
    QImage shape(kSize, kSize, QImage::Format_MonoLSB);
    shape.fill(0);
    bool any = false;
    const int rows = std::min(kSize, frame.height() + kBrowserOffset);
    const int cols = std::min(kSize, frame.width() + kBrowserOffset);
    for (int y = 0; y < rows; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(frame.constScanLine(y - kBrowserOffset)) - kBrowserOffset;
        uchar *bits = shape.scanLine(y);
        for (int x = 0; x < cols; ++x) {
            if (!seeThrough(line[x])) {
                bits[x >> 3] |= uchar(1u << (x & 7));
                any = true;
            }
        }
    }
    if (shape == m_lastShape)
        return;
    m_lastShape = shape;
    if (!any) {
        setMask(QRegion(0, 0, 1, 1));
        return;
    }
    QImage bits = shape;
    bits.setColor(0, qRgb(255, 255, 255));
    bits.setColor(1, qRgb(0, 0, 0));
    setMask(QBitmap::fromImage(bits));
}

void TfrmMagic::Timer1Timer()
{
    close();
}

void TfrmMagic::N82Click()
{
    WarmPlayer::instance().replay();
    contentChanged();
}

void TfrmMagic::N81Click()
{
    close();
}

void TfrmMagic::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TfrmMagic::done(int r)
{
    if (QWidget::keyboardGrabber() == this)
        releaseKeyboard();
    Timer1->stop();
    m_shapeTimer.stop();
    qApp->removeEventFilter(this);
    QDialog::done(r);
    if (g_current == this)
        g_current = nullptr;
    // Hidden now: the browser gets the next showing ready out of sight.
    WarmPlayer::instance().release();
}

bool TfrmMagic::insideBrowser(QObject *o) const
{
    if (!WebBrowser1 || o == WebBrowser1)
        return false;
    for (QObject *p = o ? o->parent() : nullptr; p; p = p->parent()) {
        if (p == WebBrowser1)
            return true;
    }
    return false;
}

bool TfrmMagic::eventFilter(QObject *watched, QEvent *e)
{
    const QEvent::Type t = e->type();
    if (m_over && (t == QEvent::KeyPress || t == QEvent::KeyRelease)) {
        // Keys that reach this window anyway (the browser inside takes them otherwise) are the draw's.
        auto *w = qobject_cast<QWidget *>(watched);
        if (w && w->window() == this) {
            QCoreApplication::sendEvent(m_over, e);
            return true;
        }
    }
    if (t != QEvent::MouseButtonPress && t != QEvent::MouseButtonRelease && t != QEvent::MouseButtonDblClick
        && t != QEvent::MouseMove)
        return false;
    if (!insideBrowser(watched))
        return false;
    auto *me = static_cast<QMouseEvent *>(e);
    const bool right = me->button() == Qt::RightButton;
    if ((right && (t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease))
        || (t == QEvent::MouseButtonDblClick && me->button() == Qt::LeftButton)) {
        m_pressed = false;
        m_dragging = false;
        if (t != QEvent::MouseButtonRelease || !PopupMenu1->isVisible())
            PopupMenu1->popup(QCursor::pos());
        return true;
    }
    // A left click closes the animation; a left drag moves it. The move is handed to the window
    // manager once the mouse has really moved; where there is none (or it refuses), the window
    // follows the mouse itself until the button is let go.
    const QPoint global = me->globalPosition().toPoint();
    if (t == QEvent::MouseButtonPress && me->button() == Qt::LeftButton) {
        m_pressed = true;
        m_dragging = false;
        m_dragStart = global;
        m_windowStart = pos();
    } else if (t == QEvent::MouseMove && m_pressed && (me->buttons() & Qt::LeftButton)) {
        if (!m_dragging && (global - m_dragStart).manhattanLength() >= QApplication::startDragDistance()) {
            m_dragging = true;
            if (windowHandle() && windowHandle()->startSystemMove())
                m_pressed = false; // the window manager has the mouse now
        }
        if (m_dragging && m_pressed)
            move(m_windowStart + global - m_dragStart);
    } else if (t == QEvent::MouseButtonRelease && me->button() == Qt::LeftButton) {
        const bool click = m_pressed && !m_dragging;
        m_pressed = false;
        m_dragging = false;
        if (click) {
            close();
            return true;
        }
    }
    return false;
}

void ShowWinningAnimation(QWidget *over, const QString &name, Keys keys)
{
    if (TfrmMagic::current())
        return;
    if (ResolveAnimationFile(name).isEmpty())
        return;
    TfrmMagic *frmMagic = TfrmMagic::kept();
    frmMagic->aimAt(name, over, keys == Keys::Take);
    if (keys == Keys::Take)
        Dialogs::execModal(frmMagic);
    else
        Dialogs::execWindow(frmMagic, false);
    // Scripted dialogs (tests) never show it, and so never close it either.
    if (TfrmMagic::current() == frmMagic) {
        qApp->removeEventFilter(frmMagic);
        g_current = nullptr;
    }
}

void CloseWinningAnimation()
{
    if (TfrmMagic *f = TfrmMagic::current(); f && f->isVisible())
        f->close();
}

void PrepareWinningAnimation(const QString &name)
{
    if (TfrmMagic::current())
        return;
    WarmPlayer::instance().prepare(ResolveAnimationFile(name));
}

void ReadyWinningAnimation(const QString &name)
{
    PrepareWinningAnimation(name);
    WarmPlayer &player = WarmPlayer::instance();
    if (TfrmMagic::current() || ResolveAnimationFile(name).isEmpty() || player.warm())
        return;
    // A cold player takes about two seconds to its first frame, most of a winning animation.
    constexpr int kWarmLimitMs = 10000;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    player.waitUntilWarm(kWarmLimitMs);
    QApplication::restoreOverrideCursor();
}

} // namespace magic
