#pragma once
#include <QString>

namespace platform
{

// The folder of the running executable, with a trailing '/'. Every relative file name of the
// program is resolved against it; tests point it at a temporary folder.
//
// An installed copy lives in a folder the user cannot (or, for root, should not) write to. Then
// the program folder is a per-user folder instead, seeded from the installed files on first start,
// and every file name of the program is resolved against that one.
QString programFolder();
void setProgramFolder(const QString &folder);
// Sets it from the executable's path (QCoreApplication must exist), unless a folder was set
// explicitly, which then stays.
void setProgramFolderFromExecutable();
// Why the per-user program folder could not be made ready at the last setting from the
// executable; empty when it is fine.
QString programFolderError();

// The folder the executable itself lies in, with a trailing '/' (an installed copy: the
// installation, not the per-user folder).
QString executableFolder();

// The file the installation puts beside the executable. Its folder then belongs to the package
// manager: data goes to the per-user folder even when the folder happens to be writable (root).
inline constexpr char kInstalledMarker[] = "clwin.installed";

// `$XDG_DATA_HOME/clwin/`, or `~/.local/share/clwin/` when that variable is unset or relative.
QString userProgramFolder();

// The program folder for an executable in `exeDir`: that folder itself when it is writable and
// holds no installation marker; otherwise `userFolder`, seeded from `exeDir` first when it does
// not exist yet. Both end in '/'. Empty, with `error` set, when the per-user folder cannot be made.
QString chooseProgramFolder(const QString &exeDir, const QString &userFolder, QString *error = nullptr);

// Fills a new folder `to` from the installation in `from`: executables and the Flash player are
// linked, so an upgrade of the package is what runs; everything else (database template,
// pictures, sounds, animations and their durations file) is copied, because the user and the
// program change those. The folder appears whole or not at all.
bool seedProgramFolder(const QString &from, const QString &to, QString *error = nullptr);

// The name as written if that file exists, else the name relative to the program folder if that
// exists, else empty.
QString existingFile(const QString &name);
// True when the name as written, or relative to the program folder, is an existing file.
bool fileExistsHereOrInProgramFolder(const QString &name);

// A file in `folder` named `fileName` without regard to letter case, as Windows finds files: the
// exact name first, else the first entry that differs from it only in case; empty when none.
QString findFileNoCase(const QString &folder, const QString &fileName);

} // namespace platform
