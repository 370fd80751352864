#include "platform/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace platform {
namespace {
QString g_folder;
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
    setProgramFolder(QCoreApplication::applicationDirPath());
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
