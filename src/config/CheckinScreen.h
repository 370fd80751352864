#pragma once
// The projector's check-in screen: the activity's title, a large code of the page's address
// (its token renewed every few seconds), the address as text, optionally a code that joins the
// venue's Wi-Fi, the count "已签到 212 / 300" and the latest arrivals, masked as the activity's
// masking option says. Esc or a double click closes it.
#include <QWidget>

class QLabel;
class QTimer;

namespace checkin
{
class Desk;
}

class CheckinScreen : public QWidget
{
    Q_OBJECT
public:
    struct Look {
        QString title;
        QString host; // the address phones use
        QString wifiName, wifiPassword;
        bool mask = false;
        int maskFrom = 0, maskTo = 0;
    };
    CheckinScreen(checkin::Desk *desk, Look look, QWidget *parent = nullptr);

    // Fills the screen that is not `mainWindow`'s when there are two, else the only one.
    void showOnProjector(QWidget *mainWindow);
    void refresh();

    QLabel *lblTitle = nullptr;
    QLabel *lblCode = nullptr;
    QLabel *lblAddress = nullptr;
    QLabel *lblWifi = nullptr;
    QLabel *lblWifiName = nullptr;
    QLabel *lblCount = nullptr;
    QLabel *lblLatest = nullptr;
    QString shownAddress; // the address in the code now

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;

private:
    checkin::Desk *m_desk;
    Look m_look;
    QTimer *m_timer;
    int m_codeSide = 0; // the size the codes were drawn for
    int m_side = 300;   // the size they are to have: from the projector's size, never the window's
};
