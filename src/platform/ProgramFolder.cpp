#include "platform/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace platform {
namespace {
QString g_folder;
bool g_pinned = false;
}

QString programFolder()
{
    if (g_folder.isEmpty() && QCoreApplication::instance())
        setProgramFolderFromExecutable();
    return g_folder;
}

void setProgramFolder(const QString &folder)
{
    g_folder = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (!g_folder.endsWith('/'))
        g_folder += '/';
}

void setProgramFolderFromExecutable()
{
    if (g_pinned && !g_folder.isEmpty())
        return;
    setProgramFolder(QCoreApplication::applicationDirPath());
}

void pinProgramFolder(bool pinned)
{
    g_pinned = pinned;
}

QString existingFile(const QString &name)
{
    if (name.isEmpty())
        return {};
    if (QFileInfo(name).isFile())
        return name;
    if (QFileInfo(programFolder() + name).isFile())
        return name;
    return {};
}

bool fileExistsHereOrInProgramFolder(const QString &name)
{
    return !existingFile(name).isEmpty();
}

} // namespace platform
