// The draw engine's check of its sounds and animation at the moment they are played: a file that
// went away after the run window opened is told to the operator, once, and never to the audience.
#include "run/DrawEngine.h"

#include "magic/AnimationFiles.h"

#include <QDir>
#include <QFileInfo>

namespace run
{

void DrawEngine::noteMediaAtOpening()
{
    // What was missing already was told on the main window before the window opened.
    m_mediaAtOpening.clear();
    if (QFileInfo::exists(m_bkMusic))
        m_mediaAtOpening.insert(QStringLiteral("背景音乐") + m_bkMusic);
    if (QFileInfo::exists(m_winMusic))
        m_mediaAtOpening.insert(QStringLiteral("中奖音乐") + m_winMusic);
    if (!magic::ResolveAnimationFile(m_act.s.movie).isEmpty())
        m_mediaAtOpening.insert(QStringLiteral("中奖动画") + m_act.s.movie);
}

void DrawEngine::tellIfMissing(const QString &what, const QString &name, bool found)
{
    if (name.isEmpty() || found || !m_mediaAtOpening.contains(what + name))
        return;
    m_mediaAtOpening.remove(what + name); // told once
    notify(what + "文件已不存在，本场抽奖将不再播放：\r" + QDir::toNativeSeparators(name), RunView::Icon::Warning,
           QStringLiteral("提醒"));
}

void DrawEngine::checkRollMedia()
{
    tellIfMissing(QStringLiteral("背景音乐"), m_bkMusic, QFileInfo::exists(m_bkMusic));
}

void DrawEngine::checkWinMedia()
{
    tellIfMissing(QStringLiteral("中奖音乐"), m_winMusic, QFileInfo::exists(m_winMusic));
    tellIfMissing(QStringLiteral("中奖动画"), m_act.s.movie, !magic::ResolveAnimationFile(m_act.s.movie).isEmpty());
}

} // namespace run
