#pragma once
#include <QString>

namespace platform {

// The folder of the running executable, with a trailing '/'. Every relative file name of the
// program is resolved against it; tests point it at a temporary folder.
QString programFolder();
void setProgramFolder(const QString &folder);
// Sets it from the executable's path (QCoreApplication must exist). Does nothing while the
// folder is pinned.
void setProgramFolderFromExecutable();
// Tests pin a temporary program folder so that windows which set it from the executable at
// creation keep using it.
void pinProgramFolder(bool pinned);

// The name as written if that file exists, else the name relative to the program folder if that
// exists, else empty.
QString existingFile(const QString &name);
// True when the name as written, or relative to the program folder, is an existing file.
bool fileExistsHereOrInProgramFolder(const QString &name);

} // namespace platform
