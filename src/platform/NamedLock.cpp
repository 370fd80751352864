#include "platform/NamedLock.h"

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
    close();
    QDir().mkpath(lockFolder());
    const QByteArray path = QFile::encodeName(lockFilePath(m_name));
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false; // no lock can be had here: behave as the only copy rather than refuse to run
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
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
