#pragma once
// The main window's status bar: the program's name, the keyboard's lock keys and a clock,
// refreshed twice a second.
#include <QStatusBar>

class QLabel;
class QTimer;

class MainStatusBar : public QStatusBar
{
    Q_OBJECT
public:
    explicit MainStatusBar(QWidget *parent = nullptr);

    QLabel *lblCaps = nullptr;
    QLabel *lblNum = nullptr;
    QLabel *lblScroll = nullptr;
    QLabel *lblClock = nullptr;

private:
    void refresh();

    QTimer *m_timer = nullptr;
};
