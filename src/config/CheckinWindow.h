#pragma once
// "现场签到": the staff's console for the check-in of the activity shown. Everything staff do
// is here, on the laptop (start, close, reopen, clear, undo, check in by hand, search, let a
// phone check in one more person); the guests' page can only check a guest in.
#include "config/CheckinScreen.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimer;

namespace checkin
{
class Desk;
}

class CheckinWindow : public QDialog
{
    Q_OBJECT
public:
    // `look`: the activity's title and masking, for the projector's check-in screen.
    CheckinWindow(checkin::Desk *desk, int activity, CheckinScreen::Look look, QWidget *parent = nullptr);

    void refresh();
    // The buttons' work, also for tests.
    bool startCheckin();
    void stopCheckin();
    void clearCheckins();
    void undoSelected();
    void freeSelectedPhone();
    void checkInByHand();
    void showScreen();

    QLabel *lblState = nullptr;
    QLabel *lblCount = nullptr;
    QLabel *lblAddresses = nullptr;
    QComboBox *cbKey1 = nullptr;
    QSpinBox *seLast1 = nullptr;
    QLineEdit *edtLabel1 = nullptr;
    QComboBox *cbKey2 = nullptr;
    QSpinBox *seLast2 = nullptr;
    QLineEdit *edtLabel2 = nullptr;
    QComboBox *cbName = nullptr;
    QComboBox *cbDetail = nullptr;
    QSpinBox *sePort = nullptr;
    QLineEdit *edtWifiName = nullptr;
    QLineEdit *edtWifiPassword = nullptr;
    QLineEdit *edtSearch = nullptr;
    QPushButton *btnStart = nullptr;
    QPushButton *btnStop = nullptr;
    QPushButton *btnClear = nullptr;
    QPushButton *btnScreen = nullptr;
    QPushButton *btnSelfTest = nullptr;
    QPushButton *btnKiosk = nullptr;
    QPushButton *btnUndo = nullptr;
    QPushButton *btnFreePhone = nullptr;
    QPushButton *btnByHand = nullptr;
    QTableWidget *tblArrivals = nullptr;

private:
    void fillFieldChoices();
    qint64 selectedArrival() const; // its id, -1 when no row is selected
    void staffActionDone(bool ok, const QString &failed, const QString &error);
    QString bestHost() const;

    checkin::Desk *m_desk;
    int m_activity;
    CheckinScreen::Look m_look;
    QTimer *m_timer;
    int m_shownRows = -1;
    quint16 m_addressesPort = 0; // the port the shown addresses are for; 0 when none are shown
};
