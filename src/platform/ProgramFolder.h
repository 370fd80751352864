#pragma once
#include <QString>

namespace platform {

// The folder of the running executable, with a trailing '/'. Every relative file name of the
// program is resolved against it; tests point it at a temporary folder.
QString programFolder();
void setProgramFolder(const QString &folder);
// Sets it from the executable's path (QCoreApplication must exist), unless a folder was set
// explicitly, which then stays.
void setProgramFolderFromExecutable();

// The name as written if that file exists, else the name relative to the program folder if that
// exists, else empty.
QString existingFile(const QString &name);
// True when the name as written, or relative to the program folder, is an existing file.
bool fileExistsHereOrInProgramFolder(const QString &name);

// A file in `folder` named `fileName` without regard to letter case, as Windows finds files: the
// exact name first, else the first entry that differs from it only in case; empty when none.
QString findFileNoCase(const QString &folder, const QString &fileName);

} // namespace platform
