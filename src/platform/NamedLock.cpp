/*
 * Takes an exclusive, non-blocking flock on a lock file, either the named lock's file in the lock
 * folder or a path given to onFile; the open descriptor is the held lock until close.
 */
#include "platform/NamedLock.h"

#include "platform/ProgramFolder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

NamedLock::NamedLock(const QString &name)
    : m_name(name)
{
}

NamedLock::~NamedLock()
{
    close();
}

std::unique_ptr<NamedLock> NamedLock::onFile(const QString &path)
{
    auto lock = std::make_unique<NamedLock>(QString());
    lock->m_path = path;
    return lock;
}

QString NamedLock::programFolderLockPath()
{
    return programFolder() + "win.mdb.lock";
}

QString NamedLock::lockFolder()
{
    QString dir = qEnvironmentVariable("CLWIN_LOCK_DIR");
    if (dir.isEmpty())
        dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir;
}

QString NamedLock::lockFilePath(const QString &name)
{
    return lockFolder() + "/clwin-" + name + ".lock";
}

bool NamedLock::createAlreadyExisted()
{
    // Calling it again first releases any lock this object already holds.
    close();
    if (m_path.isEmpty())
        QDir().mkpath(lockFolder());
    const QByteArray path = QFile::encodeName(m_path.isEmpty() ? lockFilePath(m_name) : m_path);
    // O_CLOEXEC keeps started child processes from inheriting the descriptor and with it the lock.
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false; // no lock can be had here: behave as the only copy rather than refuse to run
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        // Only EWOULDBLOCK means another process holds it; any other flock failure returns false
        // with nothing held.
        return errno == EWOULDBLOCK;
    }
    m_fd = fd;
    return false;
}

void NamedLock::close()
{
    if (m_fd >= 0) {
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace platform
