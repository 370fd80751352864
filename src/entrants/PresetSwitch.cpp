#include "entrants/PresetSwitch.h"

#include "platform/Ansi.h"
#include "platform/ProgramFolder.h"

#include <QDir>
#include <QFile>

namespace {

// Every file of the folder with this name, letters without regard to case: files copied from
// Windows come as Bingo1.TXT and the like, and the run window finds those too.
QStringList namesNoCase(const QDir &dir, const QString &name)
{
    QStringList found;
    for (const QString &entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            found << entry;
    }
    return found;
}

void replaceWithCopy(const QDir &dir, const QString &parked, const QString &active)
{
    const QString source = platform::findFileNoCase(dir.path(), parked);
    if (source.isEmpty())
        return;
    QFile from(source);
    // The active file is replaced in one step, and only by a complete copy: a copy that fails
    // leaves the file that was there, never none.
    if (!from.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = from.readAll();
    if (from.error() != QFileDevice::NoError)
        return;
    if (!platform::writeFileAtomically(dir.filePath(active), bytes))
        return;
    // An old Bingo1.TXT beside the new bingo1.txt could still be the one the run window reads.
    for (const QString &other : namesNoCase(dir, active)) {
        if (other != active)
            QFile::remove(dir.filePath(other));
    }
}

void removeAll(const QDir &dir, const QStringList &names)
{
    for (const QString &name : names) {
        for (const QString &found : namesNoCase(dir, name))
            QFile::remove(dir.filePath(found));
    }
}

} // namespace

void PresetSwitch::activate(const QString &folder, int activityId)
{
    const QDir dir(folder);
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
        return false;
    }
}
