#pragma once
// One copy runs at a time; a second start is not left without a word. The running copy listens
// on a local socket beside its instance lock. A later start tells it its own program folder and
// gets the running copy's folder back: the same folder brings the running window to the front
// (the second start then ends), another folder is what the second start tells the operator.
#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;

namespace platform
{

class RunningCopyListener : public QObject
{
public:
    // Listens for later starts; `raise` brings this copy's window to the front when one of them
    // runs the same program folder.
    RunningCopyListener(const QString &programFolder, std::function<void()> raise, QObject *parent = nullptr);
    bool listening() const;

    // The socket, in the folder of the lock files (NamedLock::lockFolder()).
    static QString socketPath();

private:
    void answer();

    QString m_folder;
    std::function<void()> m_raise;
    QLocalServer *m_server = nullptr;
};

// A later start's question to the running copy: tells it `programFolder` and returns the running
// copy's program folder; empty when no copy answered within `timeoutMs`. Blocks meanwhile.
QString askRunningCopy(const QString &programFolder, int timeoutMs);

// Two program folders are the same folder (links and a trailing slash do not matter).
bool sameFolder(const QString &a, const QString &b);

} // namespace platform
