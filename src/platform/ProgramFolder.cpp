#include "platform/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace platform {
namespace {
QString g_folder;
bool g_chosen = false; // set explicitly (tests, or a start given its folder): keep it
}

QString programFolder()
{
    if (g_folder.isEmpty() && QCoreApplication::instance())
        setProgramFolderFromExecutable();
    return g_folder;
}

void setProgramFolder(const QString &folder)
{
    g_chosen = true;
    g_folder = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (!g_folder.endsWith('/'))
        g_folder += '/';
}

void setProgramFolderFromExecutable()
{
    if (g_chosen)
        return;
    setProgramFolder(QCoreApplication::applicationDirPath());
    g_chosen = false;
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

QString findFileNoCase(const QString &folder, const QString &fileName)
{
    if (fileName.isEmpty())
        return {};
    const QString exact = QDir(folder).filePath(fileName);
    if (QFileInfo(exact).isFile())
        return exact;
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &e : entries) {
        if (e.compare(fileName, Qt::CaseInsensitive) == 0)
            return QDir(folder).filePath(e);
    }
    return {};
}

} // namespace platform
