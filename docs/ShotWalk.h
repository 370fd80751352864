#pragma once
// What the picture tools share: a walk through the real program as steps on timers, presses of a
// presentation remote's keys, and a sample activity with its list of entrants.
//
// Each modal window runs its own loop, and a click that opens one returns only when it closes: so
// every step is a timer, and the next one is set going before a step acts.
#include "platform/Ansi.h"
#include "store/Query.h"
#include "store/Runner.h"
#include "store/Schema.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace shotwalk
{

// A press of a presentation remote's key on `w` (the window, or the widget, that has the keyboard).
inline void press(QWidget *w, int key)
{
    if (!w)
        return;
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &down);
    QCoreApplication::sendEvent(w, &up);
}

// Presses `key` on what `target` returns until `done`, a little over a second apart so that no
// press falls within the run window's one-second guard. A stop's press returns only when its
// winning animation has closed.
inline std::function<bool()> pressUntil(std::function<QWidget *()> target, int key, std::function<bool()> done)
{
    auto last = std::make_shared<qint64>(0);
    return [target, key, done, last] {
        if (done())
            return true;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (now - *last > 1300) {
            *last = now;
            press(target(), key);
        }
        return done();
    };
}

// One step of the walk: after `delay` ms, wait for `ready` (when given), then act.
struct Step {
    Step(int d, std::function<void()> a, std::function<bool()> r = {})
        : delay(d), act(std::move(a)), ready(std::move(r))
    {
    }
    int delay;
    std::function<void()> act;
    std::function<bool()> ready;
};

// Runs `steps` from `i` on: each step's timer is set going once the one before has acted or has
// opened its modal window. The steps must outlive the walk.
inline void run(std::vector<Step> &steps, size_t i = 0)
{
    if (i >= steps.size())
        return;
    QTimer::singleShot(steps[i].delay, [&steps, i] {
        const Step &step = steps[i];
        if (step.ready && !step.ready()) {
            steps[i].delay = 100;
            run(steps, i);
            return;
        }
        run(steps, i + 1);
        if (step.act)
            step.act();
    });
}

// Sample entrants: a staff number and a name.
inline QByteArray sampleList()
{
    const QString family = QStringLiteral("王李张刘陈杨黄赵吴周徐孙马朱胡郭何林罗高");
    const QStringList given = {"伟",   "芳", "娜", "秀英", "敏",   "静",   "丽",   "强",  "磊",
                               "军",   "洋", "勇", "艳",   "杰",   "娟",   "涛",   "明",  "超",
                               "秀兰", "霞", "平", "刚",   "桂英", "晓东", "海燕", "志强"};
    QByteArray out;
    for (int i = 0; i < 300; ++i) {
        const QString name = family[(i * 7) % family.size()] + given[(i * 11) % given.size()];
        out += platform::toAnsi(QStringLiteral("%1 %2").arg(10001 + i).arg(name)) + "\r\n";
    }
    return out;
}

// Activity 1 of the program folder's working database as the pictures show it: its title, and the
// sample list in 名单/年会员工名单.txt. `extraSql` changes the sample further.
inline bool prepareSampleActivity(const QString &folder, const QString &extraSql = {})
{
    QDir().mkpath(folder + "名单");
    QFile list(folder + "名单/年会员工名单.txt");
    if (!list.open(QIODevice::WriteOnly) || list.write(sampleList()) < 0)
        return false;
    list.close();
    store::ensureWorkingDatabase();
    store::Database db;
    store::Query qry(&db);
    if (!store::connectWorkingDatabase(db))
        return false;
    store::upgradeSchema(qry);
    return store::runSql(
               qry, "update w_bingo set title='2026 年会幸运大抽奖', PersonList='" + list.fileName() + "' where id=1",
               true) &&
           (extraSql.isEmpty() || store::runSql(qry, extraSql, true));
}

} // namespace shotwalk
