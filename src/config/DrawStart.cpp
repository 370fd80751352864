#include "config/DrawStart.h"

#include <QFile>
#include <QFileInfo>

namespace drawstart
{

qint64 countLines(const QString &path, const std::function<void()> &between)
{
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly))
        return 0;
    // CR and LF never occur inside a GBK or UTF-8 character, so the bytes can be counted as
    // they are, a block at a time, whatever the file's size.
    constexpr qint64 kBlock = 1 << 20;
    QByteArray buf(kBlock, Qt::Uninitialized);
    qint64 breaks = 0;
    char last = '\n'; // an empty file has no line
    bool afterCr = false;
    for (;;) {
        const qint64 got = f.read(buf.data(), kBlock);
        if (got <= 0)
            break;
        const char *p = buf.constData();
        for (qint64 i = 0; i < got; ++i) {
            const char c = p[i];
            if (c == '\r') {
                ++breaks;
                afterCr = true;
            } else {
                if (c == '\n' && !afterCr)
                    ++breaks;
                afterCr = false;
            }
        }
        last = p[got - 1];
        if (between)
            between();
    }
    return breaks + ((last == '\r' || last == '\n') ? 0 : 1);
}

QString refusal(const ActivityModel &activity, const std::function<void()> &between)
{
    if (activity.classes.isEmpty())
        return QStringLiteral("没有设置任何奖项，请先添加奖项");
    const QString list = activity.s.personList;
    if (list.isEmpty() || !QFileInfo(list).isFile())
        return QStringLiteral("没有设置抽奖号码");
    const qint64 lines = countLines(list, between);
    qint64 winners = 0;
    for (const ClassNode &c : activity.classes)
        winners += c.rec.TotalNum;
    if (lines < 2)
        return QStringLiteral("没有抽奖名单，请先设置抽奖名单！");
    if (lines < winners && activity.s.rebingo == 0)
        return QStringLiteral("奖项总数大于抽奖名单内的总人数，请重新设定！");
    return {};
}

} // namespace drawstart
