#include "platform/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace platform
{
namespace
{
QString g_folder;
QString g_error;
bool g_chosen = false; // set explicitly (tests, or a start given its folder): keep it

QString withSlash(QString folder)
{
    folder = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (!folder.endsWith('/'))
        folder += '/';
    return folder;
}

// Read as a whole and replaced by an upgrade, never changed in place: linked, not copied.
bool linkedFolder(const QString &name)
{
    return name == QLatin1String("ruffle");
}

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

bool fillFolder(const QString &from, const QString &to, bool top, QString *error)
{
    const QFileInfoList entries =
        QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo &e : entries) {
        const QString name = e.fileName();
        const QString target = to + '/' + name;
        // Follow links in the installation: what they point at is what gets linked or copied.
        const QString source = e.isSymLink() ? e.canonicalFilePath() : e.absoluteFilePath();
        if (source.isEmpty())
            continue; // a dangling link
        if (top && name == QLatin1String(kInstalledMarker))
            continue;
        if (e.isDir()) {
            if (top && linkedFolder(name)) {
                if (!QFile::link(source, target))
                    return fail(error, QStringLiteral("无法建立链接 %1").arg(target));
                continue;
            }
            if (!QDir().mkpath(target))
                return fail(error, QStringLiteral("无法建立文件夹 %1").arg(target));
            if (!fillFolder(source, target, false, error))
                return false;
        } else if (e.isExecutable()) {
            if (!QFile::link(source, target))
                return fail(error, QStringLiteral("无法建立链接 %1").arg(target));
        } else {
            if (!QFile::copy(source, target))
                return fail(error, QStringLiteral("无法复制 %1").arg(source));
            // The installed file may be read-only; the user's copy is theirs to change.
            QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        }
    }
    return true;
}

} // namespace

QString programFolder()
{
    if (g_folder.isEmpty() && QCoreApplication::instance())
        setProgramFolderFromExecutable();
    return g_folder;
}

void setProgramFolder(const QString &folder)
{
    g_chosen = true;
    g_error.clear();
    g_folder = withSlash(folder);
}

void setProgramFolderFromExecutable()
{
    if (g_chosen)
        return;
    const QString exeDir = executableFolder();
    QString error;
    const QString folder = chooseProgramFolder(exeDir, userProgramFolder(), &error);
    // Without a usable per-user folder, stay on the executable's so paths still resolve; the
    // start reports the error.
    g_folder = folder.isEmpty() ? exeDir : folder;
    g_error = error;
}

QString programFolderError()
{
    return g_error;
}

QString executableFolder()
{
    return withSlash(QCoreApplication::applicationDirPath());
}

QString userProgramFolder()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return withSlash(base + QStringLiteral("/clwin"));
}

QString chooseProgramFolder(const QString &exeDir, const QString &userFolder, QString *error)
{
    const QString own = withSlash(exeDir);
    if (QFileInfo(own).isWritable() && !QFileInfo::exists(own + kInstalledMarker))
        return own;
    const QString user = withSlash(userFolder);
    if (QFileInfo(user).isDir())
        return user;
    if (!seedProgramFolder(own, user, error))
        return {};
    return user;
}

bool seedProgramFolder(const QString &from, const QString &to, QString *error)
{
    const QString dest = QDir::cleanPath(QFileInfo(to).absoluteFilePath());
    // Filled beside its final place and renamed into it, so a start that dies half way, or two
    // first starts at once, never leave a half-filled program folder.
    const QString part = dest + QStringLiteral(".part-%1").arg(QCoreApplication::applicationPid());
    QDir(part).removeRecursively();
    if (!QDir().mkpath(part))
        return fail(error, QStringLiteral("无法建立文件夹 %1").arg(part));
    if (!fillFolder(QDir::cleanPath(from), part, true, error)) {
        QDir(part).removeRecursively();
        return false;
    }
    if (QDir().rename(part, dest))
        return true;
    QDir(part).removeRecursively();
    if (QFileInfo(dest).isDir())
        return true; // another first start got there first
    return fail(error, QStringLiteral("无法建立文件夹 %1").arg(dest));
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
