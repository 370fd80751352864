#pragma once
#include <QStringList>

class QApplication;

namespace app {

// The start-up sequence from the application object to the message loop. Returns the exit code.
int runStartup(QApplication &application, const QStringList &programArgs);

} // namespace app
