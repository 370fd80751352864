/*
 * Swaps an activity's draw files in the program folder by key: F6 copies the parked tmpN.txt over
 * bingoN.txt, and F3 deletes both along with their .txt.txt variants. Activity 1 does the same
 * with the unnumbered tmp.txt and bingo.txt as well.
 */
#include "config/PresetSwitch.h"

#include "platform/ProgramFolder.h"

#include <QDir>
#include <QFile>

namespace {

void replaceWithCopy(const QDir &dir, const QString &parked, const QString &active)
{
    // With nothing parked, the active file is left as it is, not deleted.
    if (!QFile::exists(dir.filePath(parked)))
        return;
    // QFile::copy will not overwrite an existing file, so the active one is removed first.
    QFile::remove(dir.filePath(active));
    QFile::copy(dir.filePath(parked), dir.filePath(active));
}

void removeAll(const QDir &dir, const QStringList &names)
{
    for (const QString &name : names)
        QFile::remove(dir.filePath(name));
}

} // namespace

void PresetSwitch::activate(const QString &folder, int activityId)
{
    const QDir dir(folder);
    // For activity 3 this copies tmp3.txt over bingo3.txt.
    const QString n = QString::number(activityId);
    replaceWithCopy(dir, "tmp" + n + ".txt", "bingo" + n + ".txt");
    // The shared file belongs to activity 1's keys only.
    if (activityId == 1)
        replaceWithCopy(dir, "tmp.txt", "bingo.txt");
}

void PresetSwitch::wipe(const QString &folder, int activityId)
{
    const QDir dir(folder);
    const QString n = QString::number(activityId);
    removeAll(dir, {"bingo" + n + ".txt", "bingo" + n + ".txt.txt", "tmp" + n + ".txt", "tmp" + n + ".txt.txt"});
    if (activityId == 1)
        removeAll(dir, {"bingo.txt", "bingo.txt.txt", "tmp.txt", "tmp.txt.txt"});
}

void PresetSwitch::activate(int activityId)
{
    activate(platform::programFolder(), activityId);
}

void PresetSwitch::wipe(int activityId)
{
    wipe(platform::programFolder(), activityId);
}

bool PresetSwitch::handlePresetKey(int qtKey, int activityId)
{
    switch (qtKey) {
    case Qt::Key_F6:
        activate(activityId);
        return true;
    case Qt::Key_F3:
        wipe(activityId);
        return true;
    default:
        // Returning false leaves any other key to the caller.
        return false;
    }
}
