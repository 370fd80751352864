// The run window's keys as the draw engine takes them: start and stop, the public value's digits,
// the clicker-safe Esc, blanking the screen, and the caption that says what the next press does.
#include "run/DrawEngine.h"

#include <Qt>

namespace run
{

// ---- keys ------------------------------------------------------------------------------------

void DrawEngine::FormKeyDown(int qtKey, qint64 pressedAt)
{
    // A presentation clicker sends F5 or Esc from its start button and "." or B from its blank
    // button: none of them may spoil the show.
    const bool idle = m_state == State::Idle && m_tick == 0;
    switch (qtKey) {
    case Qt::Key_Escape: {
        if (m_animating) {
            // Esc ends the celebration early, as it always did; the draw waits for its next press.
            m_view.closeWinningAnimation();
            return;
        }
        if (!idle) {
            notify(kRollingEscText); // the roll goes on: the next press stops it
            return;
        }
        const qint64 now = m_clock.msecsNow();
        if (m_escAt >= 0 && now - m_escAt <= kEscAgainMs) {
            m_escAt = -1;
            m_view.closeWindow();
            return;
        }
        m_escAt = now;
        notify(kEscAgainText);
        return;
    }
    case Qt::Key_F5:
        return;
    case Qt::Key_B:
    case Qt::Key_Period:
    case Qt::Key_W:
    case Qt::Key_Comma: {
        if (!idle)
            return;
        const RunView::Blank want =
            (qtKey == Qt::Key_B || qtKey == Qt::Key_Period) ? RunView::Blank::Black : RunView::Blank::White;
        setBlank(m_blank == want ? RunView::Blank::None : want);
        return;
    }
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        startKey(pressedAt);
        return;
    default:
        publicValueKey(qtKey);
        return;
    }
}

void DrawEngine::startKey(qint64 pressedAt)
{
    if (m_blank != RunView::Blank::None) {
        setBlank(RunView::Blank::None); // only the screen comes back; the draw waits for the next press
        return;
    }
    dismissCaption();
    btnStartClick(pressedAt);
}

void DrawEngine::setBlank(RunView::Blank blank)
{
    m_blank = blank;
    m_view.setBlank(blank);
}

void DrawEngine::dismissCaption()
{
    if (!m_captionShown)
        return;
    m_captionShown = false;
    m_view.showCaption(QString());
}

QString DrawEngine::nextPressText() const
{
    if (m_blank != RunView::Blank::None)
        return QStringLiteral("恢复画面");
    if (m_state == State::Rolling)
        return QStringLiteral("停止");
    if ((m_state == State::Busy && !m_animating) || !validClass(m_act.CurClass))
        return QString();
    const QString after = afterStopText();
    return m_animating ? QStringLiteral("关闭动画并") + after : after;
}

QString DrawEngine::afterStopText() const
{
    const auto total = [this](int c) { return m_act.classes[c].rec.TotalNum; };
    int i = m_act.CurClass;
    if (m_act.CurBingoNum < total(i))
        return QStringLiteral("开始");
    do {
        --i;
    } while (i != -1 && total(i) <= 0);
    return i == -1 ? QStringLiteral("结束抽奖") : QStringLiteral("进入下一奖项：") + m_act.classes[i].text;
}

int DrawEngine::shownDrawn() const
{
    return m_shownClass >= 0 && m_shownClass == m_act.CurClass ? m_act.CurBingoNum : 0;
}

} // namespace run
