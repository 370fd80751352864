#include "platform/RunningCopy.h"

#include "platform/NamedLock.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

namespace platform
{

namespace
{

// A question or an answer is one folder path on one line.
constexpr qint64 kMaxLine = 4096;

QString canonical(const QString &folder)
{
    const QString c = QFileInfo(folder).canonicalFilePath();
    return QDir::cleanPath(c.isEmpty() ? QFileInfo(folder).absoluteFilePath() : c);
}

} // namespace

RunningCopyListener::RunningCopyListener(const QString &programFolder, std::function<void()> raise, QObject *parent)
    : QObject(parent), m_folder(programFolder), m_raise(std::move(raise)), m_server(new QLocalServer(this))
{
    const QString path = socketPath();
    // Only the holder of the instance lock listens: a socket left by a crashed copy is stale.
    QLocalServer::removeServer(path);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->listen(path);
    connect(m_server, &QLocalServer::newConnection, this, &RunningCopyListener::answer);
}

bool RunningCopyListener::listening() const
{
    return m_server->isListening();
}

QString RunningCopyListener::socketPath()
{
    return NamedLock::lockFilePath(kInstanceMutexName) + ".sock";
}

void RunningCopyListener::answer()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kMaxLine)
                    socket->abort();
                return;
            }
            const QString asking = QString::fromUtf8(socket->readLine(kMaxLine)).trimmed();
            // Forward first, then answer: once the second copy has its answer it ends, and the
            // window is already on its way to the front.
            if (m_raise && sameFolder(asking, m_folder))
                m_raise();
            socket->write(m_folder.toUtf8() + '\n');
            socket->flush();
            socket->disconnectFromServer();
        });
    }
}

QString askRunningCopy(const QString &programFolder, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(RunningCopyListener::socketPath());
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return {};
    socket.write(programFolder.toUtf8() + '\n');
    if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
        return {};
    while (!socket.canReadLine() && !deadline.hasExpired() && socket.bytesAvailable() <= kMaxLine) {
        if (!socket.waitForReadyRead(int(deadline.remainingTime())))
            break;
    }
    if (!socket.canReadLine())
        return {};
    return QString::fromUtf8(socket.readLine(kMaxLine)).trimmed();
}

bool sameFolder(const QString &a, const QString &b)
{
    return !a.isEmpty() && !b.isEmpty() && canonical(a) == canonical(b);
}

} // namespace platform
