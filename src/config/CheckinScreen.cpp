/*
 * Builds and updates the projector's check-in window. The constructor lays out the labels and
 * starts a one-second timer that calls refresh(). showOnProjector picks a screen, sets the code
 * size from that screen and goes full screen. Each refresh reads the desk's service and guest
 * index. It redraws the QR codes only when the address or the target size has changed, then
 * rewrites the count and up to five of the latest arrivals that were not undone.
 */
#include "config/CheckinScreen.h"

#include "checkin/Desk.h"
#include "checkin/Qr.h"
#include "entrants/AnsiLines.h"
#include "platform/Ansi.h"

#include <QApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace
{

// Returns an empty pixmap when no QR image could be made.
QPixmap codePixmap(const QString &text, int side)
{
    const QImage img = checkin::qrImage(text);
    if (img.isNull())
        return {};
    // Whole pixels per module keep the code sharp for a phone's camera at a distance.
    const int scale = std::max(1, side / img.width());
    return QPixmap::fromImage(
        img.scaled(img.width() * scale, img.height() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

} // namespace

CheckinScreen::CheckinScreen(checkin::Desk *desk, Look look, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_desk(desk), m_look(std::move(look))
{
    setObjectName("CheckinScreen");
    setWindowTitle(QStringLiteral("现场签到"));
    // Qt deletes this widget once it is closed, so no pointer to it should be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(150, 0, 0));
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    auto label = [this](const char *name, int points, bool bold = false) {
        auto *l = new QLabel(this);
        l->setObjectName(name);
        QFont f = font();
        f.setPointSize(points);
        f.setBold(bold);
        l->setFont(f);
        l->setAlignment(Qt::AlignCenter);
        l->setWordWrap(true);
        return l;
    };
    lblTitle = label("lblTitle", 40, true);
    lblCode = label("lblCode", 10);
    lblCode->setStyleSheet(QStringLiteral("background:white;padding:12px"));
    lblCode->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    lblAddress = label("lblAddress", 22);
    lblWifi = label("lblWifi", 16);
    lblWifi->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    lblCount = label("lblCount", 36, true);
    lblLatest = label("lblLatest", 20);

    auto *codes = new QHBoxLayout;
    codes->addStretch();
    codes->addWidget(lblCode);
    codes->addSpacing(40);
    auto *wifi = new QVBoxLayout;
    wifi->addStretch();
    wifi->addWidget(lblWifi, 0, Qt::AlignHCenter);
    lblWifiName = label("lblWifiName", 18);
    wifi->addWidget(lblWifiName);
    wifi->addStretch();
    codes->addLayout(wifi);
    codes->addStretch();
    auto *v = new QVBoxLayout(this);
    v->addWidget(lblTitle);
    v->addWidget(
        new QLabel(QStringLiteral("<center><span style='font-size:26pt'>请用手机扫码签到</span></center>"), this));
    v->addLayout(codes, 1);
    v->addWidget(lblAddress);
    v->addWidget(lblCount);
    v->addWidget(lblLatest);
    lblTitle->setText(m_look.title);

    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &CheckinScreen::refresh);
    m_timer->start();
    refresh();
}

void CheckinScreen::showOnProjector(QWidget *mainWindow)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    // Uses the primary screen when there is no window or it has no screen. The first screen other
    // than that one becomes the target; with a single monitor, the target stays that one screen.
    QScreen *mine = mainWindow && mainWindow->screen() ? mainWindow->screen() : QGuiApplication::primaryScreen();
    QScreen *target = mine;
    for (QScreen *s : screens)
        if (s != mine) {
            target = s;
            break;
        }
    setGeometry(target->geometry());
    // From the screen, not from the window: a code sized from the window would resize it again.
    m_side = std::max(200, std::min(target->geometry().width(), target->geometry().height()) * 45 / 100);
    // windowHandle() can be null before the widget has been shown, hence the check.
    if (windowHandle())
        windowHandle()->setScreen(target);
    showFullScreen();
    // Refreshed at once, so the codes are redrawn at the new m_side before the next tick.
    refresh();
}

void CheckinScreen::refresh()
{
    const checkin::Service *service = m_desk->service();
    const int side = m_side;
    // With no service, the code area shows text. Clearing shownAddress makes the code redraw as
    // soon as a service is back, even at the same address.
    if (!service) {
        lblCode->clear();
        lblCode->setText(QStringLiteral("签到已结束"));
        lblAddress->clear();
        shownAddress.clear();
    } else {
        const QString address = service->address(m_look.host, QDateTime::currentSecsSinceEpoch());
        // The address changes with the token slot, not every second, so comparing it skips
        // rebuilding the QR image on most ticks.
        if (address != shownAddress || side != m_codeSide) {
            shownAddress = address;
            lblCode->setPixmap(codePixmap(address, side));
            lblAddress->setText(QStringLiteral("http://%1:%2").arg(m_look.host).arg(service->port()));
        }
    }
    // The Wi-Fi code is drawn once, then again only when the size changes, at two-thirds of the
    // main code's side.
    if (!m_look.wifiName.isEmpty() && (lblWifi->pixmap().isNull() || side != m_codeSide)) {
        lblWifi->setPixmap(codePixmap(checkin::wifiText(m_look.wifiName, m_look.wifiPassword), side * 2 / 3));
        lblWifiName->setText(QStringLiteral("扫码连接 Wi-Fi\n%1").arg(m_look.wifiName));
    }
    m_codeSide = side;
    // Without a service, activity is 0, giving an empty list and a zero count below.
    const int activity = service ? service->activity() : 0;
    const checkin::GuestIndex *guests = m_desk->guests();
    if (!guests)
        return;
    const QVector<checkin::Arrival> all = activity ? m_desk->store().arrivals(activity) : QVector<checkin::Arrival>{};
    const int present = activity ? m_desk->store().count(activity) : 0;
    lblCount->setText(QStringLiteral("已签到 %1 / %2").arg(present).arg(guests->size()));
    QStringList latest;
    // Walks from the back of the arrivals list, skipping undone entries, until five names are
    // collected.
    for (auto it = all.crbegin(); it != all.crend() && latest.size() < 5; ++it) {
        if (it->undone)
            continue;
        QString shown = guests->shown(it->entrant);
        // The mask positions are applied to the ANSI-encoded bytes of the name, which is then
        // converted back for display.
        if (m_look.mask)
            shown =
                platform::fromAnsi(entrants::maskPositions(platform::toAnsi(shown), m_look.maskFrom, m_look.maskTo));
        latest << shown;
    }
    // Names are joined with a full-width space; with none, the label is emptied.
    lblLatest->setText(latest.isEmpty() ? QString() : QStringLiteral("欢迎 ") + latest.join(QStringLiteral("　")));
}

void CheckinScreen::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

void CheckinScreen::mouseDoubleClickEvent(QMouseEvent *)
{
    close();
}
