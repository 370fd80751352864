/*
 * Decides whether a draw may start, and gives the reason when it may not. The first refusal reads
 * the list file and counts its lines block by block, then passes the count to the second. The
 * second checks in this order: no classes, no list file, fewer than two lines, and finally more
 * winners than lines when rebingo is 0.
 */
#include "config/DrawStart.h"

#include "platform/TextFile.h"

#include <QFile>
#include <QFileInfo>

#include <optional>

namespace drawstart
{

qint64 countLines(const QString &path, const std::function<void()> &between)
{
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly))
        return 0;
    // A block at a time whatever the file's size; the first block's byte-order mark says whether
    // breaks are bytes or UTF-16 units.
    constexpr qint64 kBlock = 1 << 20;
    QByteArray buf(kBlock, Qt::Uninitialized);
    std::optional<platform::LineCounter> counter;
    for (;;) {
        const qint64 got = f.read(buf.data(), kBlock);
        if (got <= 0)
            break;
        const QByteArrayView block(buf.constData(), got);
        // Only the first block's byte-order mark sets the format, and it holds for all later
        // blocks. An empty file never creates a counter and counts 0.
        if (!counter)
            counter.emplace(platform::formatFromBom(block));
        counter->feed(block);
        if (between)
            between();
    }
    return counter ? counter->lines() : 0;
}

QString refusal(const ActivityModel &activity, const std::function<void()> &between)
{
    const QString list = activity.s.personList;
    const bool listThere = !list.isEmpty() && QFileInfo(list).isFile();
    return refusal(activity, listThere ? countLines(list, between) : 0);
}

QString refusal(const ActivityModel &activity, qint64 lines)
{
    if (activity.classes.isEmpty())
        return QStringLiteral("没有设置任何奖项，请先添加奖项");
    const QString list = activity.s.personList;
    if (list.isEmpty() || !QFileInfo(list).isFile())
        return QStringLiteral("没有设置抽奖号码");
    qint64 winners = 0;
    for (const ClassNode &c : activity.classes)
        winners += c.rec.TotalNum;
    if (lines < 2)
        return QStringLiteral("没有抽奖名单，请先设置抽奖名单！");
    // For example, classes totalling 10 winners against an 8-line list are refused when rebingo is
    // 0, and allowed when it is not.
    if (lines < winners && activity.s.rebingo == 0)
        return QStringLiteral("奖项总数大于抽奖名单内的总人数，请重新设定！");
    return {};
}

} // namespace drawstart
