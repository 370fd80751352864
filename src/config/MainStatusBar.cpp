/*
 * Puts three lock-key indicators and a clock on the right of the status bar as permanent widgets,
 * then redraws them from a 500 ms timer. The labels must exist before the first refresh(), which
 * the constructor also calls directly so the clock is filled before the first timeout.
 */
#include "config/MainStatusBar.h"

#include "platform/Clock.h"
#include "platform/KeyboardState.h"

#include <QLabel>
#include <QTimer>

MainStatusBar::MainStatusBar(QWidget *parent) : QStatusBar(parent)
{
    setObjectName("StatusBar1");
    setSizeGripEnabled(false);
    // Permanent widgets stay on the right, so the message shown on the left never covers them; the
    // shared 52-pixel minimum keeps the three indicators the same width.
    auto indicator = [this](const char *name, const QString &text) {
        auto *l = new QLabel(text, this);
        l->setObjectName(name);
        l->setAlignment(Qt::AlignCenter);
        l->setMinimumWidth(52);
        addPermanentWidget(l);
        return l;
    };
    lblCaps = indicator("lblCaps", QStringLiteral("CAPS"));
    lblNum = indicator("lblNum", QStringLiteral("NUM"));
    lblScroll = indicator("lblScroll", QStringLiteral("SCRL"));
    lblClock = indicator("lblClock", QString());
    // The clock text "yyyy-MM-dd HH:mm:ss" is 19 characters, too wide for the indicators' 52
    // pixels.
    lblClock->setMinimumWidth(150);
    showMessage(QStringLiteral("澄朗文字抽奖软件 V8.2"));
    m_timer = new QTimer(this);
    m_timer->setInterval(500);
    connect(m_timer, &QTimer::timeout, this, &MainStatusBar::refresh);
    m_timer->start();
    refresh();
}

void MainStatusBar::refresh()
{
    lblClock->setText(platform::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    const platform::LockKeys keys = platform::lockKeys();
    auto show = [](QLabel *l, bool on) {
        // A key's state shows only as greyed or not, so the accessible description carries on or
        // off for screen readers.
        l->setEnabled(on);
        l->setAccessibleDescription(on ? QStringLiteral("开") : QStringLiteral("关"));
    };
    show(lblCaps, keys.caps);
    show(lblNum, keys.num);
    show(lblScroll, keys.scroll);
}
