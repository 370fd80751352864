#pragma once
#include "app/Windows.h"
#include "platform/NamedLock.h"
#include "platform/RunningCopy.h"

#include <QStringList>
#include <memory>

class QApplication;

namespace app {

// What the start-up sequence leaves behind: the windows (none on an early end) and the instance
// lock, held while the program runs.
struct Started {
    std::unique_ptr<platform::NamedLock> instanceLock;
    std::unique_ptr<platform::NamedLock> folderLock; // beside win.mdb: one copy per program folder
    std::unique_ptr<Windows> windows;
    // Answers a later start; it brings the main window to the front when that start runs the
    // same program folder. Goes before the windows.
    std::unique_ptr<platform::RunningCopyListener> listener;
};

// Steps 1 to 9 of the start: title, program folder, updater presence, the two locks, the update
// decision and the windows. `programFolder` empty means the executable's folder.
Started startUp(const QStringList &programArgs, const QString &programFolder = {});

// The whole start, then the message loop. Returns the exit code.
int runStartup(QApplication &application, const QStringList &programArgs);

} // namespace app
