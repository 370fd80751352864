#include "sound/MediaPlayer.h"

#include "sound/Music.h"

#include <QAudioOutput>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QThread>
#include <QUrl>

#include <atomic>

namespace sound {

// Owns the QMediaPlayer on the playback thread. Commands arrive in order, each tagged with the
// generation of the Open()/Close() it belongs to; reports go back tagged the same way.
class PlaybackWorker : public QObject {
    Q_OBJECT
public:
    // Set from the GUI thread when this worker is given up: whatever is still queued for it is dropped.
    void retire() { m_retired = true; }

    void open(quint64 generation, const QUrl &url)
    {
        if (m_retired)
            return;
        ensurePlayer();
        m_generation = generation;
        if (url == m_url && m_loaded && !m_failed) {
            // Playing the same file again: the loaded pipeline is reused, so a MIDI file does not
            // reload its soundfont between two rounds of a loop.
            m_player->setPosition(0);
            emit lengthKnown(generation, m_player->duration());
            emit ready(generation);
            return;
        }
        release();
        m_url = url;
        m_player->setSource(url);
        emit ready(generation);
    }
    void seek(quint64 generation, qint64 ms)
    {
        if (!m_retired && m_player && generation == m_generation && !m_failed)
            m_player->setPosition(ms);
    }
    void play(quint64 generation)
    {
        if (!m_retired && m_player && generation == m_generation && !m_failed)
            m_player->play();
    }
    void stop(quint64 generation)
    {
        if (m_player && generation == m_generation)
            m_player->stop();
    }
    void close(quint64 generation)
    {
        m_generation = generation;
        if (m_player)
            release();
    }

signals:
    void lengthKnown(quint64 generation, qint64 ms);
    void positionMoved(quint64 generation, qint64 ms);
    void reachedEnd(quint64 generation);
    void failed(quint64 generation);
    // The command of that generation has been taken up: the back end did not hang in it.
    void ready(quint64 generation);

private:
    void ensurePlayer()
    {
        if (m_player)
            return;
        m_player = new QMediaPlayer(this);
        m_player->setAudioOutput(new QAudioOutput(m_player));
        connect(m_player, &QMediaPlayer::durationChanged, this, [this](qint64 ms) {
            if (ms > 0)
                emit lengthKnown(m_generation, ms);
        });
        connect(m_player, &QMediaPlayer::positionChanged, this,
                [this](qint64 ms) { emit positionMoved(m_generation, ms); });
        connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            switch (status) {
            case QMediaPlayer::LoadedMedia:
            case QMediaPlayer::BufferedMedia:
                m_loaded = !m_failed;
                break;
            case QMediaPlayer::EndOfMedia:
                emit reachedEnd(m_generation);
                break;
            case QMediaPlayer::InvalidMedia:
                fail();
                break;
            default:
                break;
            }
        });
        connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error) {
            if (error != QMediaPlayer::NoError)
                fail();
        });
    }
    // Reported once per file, however many ways the back end says it.
    void fail()
    {
        if (m_failed)
            return;
        m_failed = true;
        m_loaded = false;
        m_player->stop();
        emit failed(m_generation);
    }
    void release()
    {
        m_player->stop();
        m_player->setSource(QUrl());
        m_url.clear();
        m_loaded = false;
        m_failed = false;
    }

    std::atomic_bool m_retired = false;
    QMediaPlayer *m_player = nullptr;
    quint64 m_generation = 0;
    QUrl m_url;
    bool m_loaded = false;
    bool m_failed = false;
};

namespace {
// Now and then, on a busy machine, GStreamer hangs in the state change of a new pipeline and the
// playback thread never returns from QMediaPlayer::setSource. Loading a file takes well under a
// second; a playback thread that has not taken up an Open() after this long is replaced.
constexpr int kWedgedAfterMs = 3000;

// fluidsynth looks for its General MIDI soundfont below the XDG data folders; a desktop that sets
// them without the system folder would leave every MIDI file silent.
void keepSystemDataFolders()
{
    const QByteArray folders = qgetenv("XDG_DATA_DIRS");
    if (folders.isEmpty())
        return; // the default includes /usr/share
    for (const QByteArray &folder : folders.split(':'))
        if (folder == "/usr/share" || folder == "/usr/share/")
            return;
    qputenv("XDG_DATA_DIRS", folders + ":/usr/local/share:/usr/share");
}
} // namespace

MediaPlayer::MediaPlayer(QObject *parent)
    : QObject(parent)
{
    keepSystemDataFolders();
    connect(this, &MediaPlayer::Notify, this, [this] { mpNotify(*this); });
    m_watchdog.setSingleShot(true);
    m_watchdog.setInterval(kWedgedAfterMs);
    connect(&m_watchdog, &QTimer::timeout, this, &MediaPlayer::replaceWedgedWorker);
}

MediaPlayer::~MediaPlayer()
{
    if (!m_thread)
        return;
    m_thread->quit();
    // A back end that hangs while shutting down must not hang or crash the program's exit: the
    // thread is then left to the end of the process.
    if (m_thread->wait(QDeadlineTimer(5000)))
        delete m_thread;
}

void MediaPlayer::ensureWorker()
{
    if (m_worker)
        return;
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("sound"));
    m_worker = new PlaybackWorker;
    m_worker->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_worker, &PlaybackWorker::lengthKnown, this, &MediaPlayer::lengthKnown);
    connect(m_worker, &PlaybackWorker::positionMoved, this, &MediaPlayer::positionMoved);
    connect(m_worker, &PlaybackWorker::reachedEnd, this, &MediaPlayer::reachedEnd);
    connect(m_worker, &PlaybackWorker::failed, this, &MediaPlayer::failed);
    connect(m_worker, &PlaybackWorker::ready, this, &MediaPlayer::ready);
    m_thread->start();
}

void MediaPlayer::ready(quint64 generation)
{
    if (generation == m_generation)
        m_watchdog.stop();
}

void MediaPlayer::replaceWedgedWorker()
{
    if (!m_worker || m_mode == Mode::NotReady)
        return;
    qWarning("sound: the playback thread does not respond; starting a new one");
    // The old thread is left to itself: it ends after the call it hangs in, if that ever returns,
    // without running the commands queued behind it; it must not be waited for.
    m_worker->retire();
    disconnect(m_worker, nullptr, this, nullptr);
    connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    m_thread->quit();
    m_thread = nullptr;
    m_worker = nullptr;
    ensureWorker();
    const bool playing = m_mode == Mode::Playing;
    QMetaObject::invokeMethod(m_worker, [w = m_worker, g = m_generation, url = m_url] { w->open(g, url); });
    if (playing)
        QMetaObject::invokeMethod(m_worker, [w = m_worker, g = m_generation] { w->play(g); });
    m_watchdog.start();
}

void MediaPlayer::runOnPlaybackThread(std::function<void()> job)
{
    ensureWorker();
    QMetaObject::invokeMethod(m_worker, std::move(job));
}

void MediaPlayer::postNotify(NotifyValue value)
{
    if (m_notify)
        QMetaObject::invokeMethod(this, [this, value] { emit Notify(value); }, Qt::QueuedConnection);
}

bool MediaPlayer::Open()
{
    if (m_mode == Mode::Playing)
        postNotify(NotifyValue::Superseded);
    ++m_generation;
    m_position = 0;
    m_length = 0;
    m_sounded = false;
    const QFileInfo file(FileName);
    if (FileName.isEmpty() || !file.isFile() || !file.isReadable()) {
        m_mode = Mode::NotReady;
        if (m_worker)
            QMetaObject::invokeMethod(m_worker, [w = m_worker, g = m_generation] { w->close(g); });
        return false;
    }
    ensureWorker();
    m_url = QUrl::fromLocalFile(file.absoluteFilePath());
    QMetaObject::invokeMethod(m_worker, [w = m_worker, g = m_generation, url = m_url] { w->open(g, url); });
    m_watchdog.start();
    m_mode = Mode::Open;
    return true;
}

void MediaPlayer::Rewind()
{
    m_position = 0;
    if (m_worker && m_mode != Mode::NotReady)
        QMetaObject::invokeMethod(m_worker, [w = m_worker, g = m_generation] { w->seek(g, 0); });
}

void MediaPlayer::Play()
{
    if (m_mode == Mode::NotReady || m_mode == Mode::Playing)
        return;
    QMetaObject::invokeMethod(m_worker, [w = m_worker, g = m_generation] { w->play(g); });
    m_mode = Mode::Playing;
}

void MediaPlayer::Stop()
{
    if (m_mode == Mode::NotReady)
        return;
    if (m_mode == Mode::Playing)
        postNotify(NotifyValue::Aborted);
    QMetaObject::invokeMethod(m_worker, [w = m_worker, g = m_generation] { w->stop(g); });
    m_mode = Mode::Stopped;
}

void MediaPlayer::Close()
{
    m_watchdog.stop();
    if (m_mode == Mode::Playing)
        postNotify(NotifyValue::Aborted);
    ++m_generation;
    if (m_worker)
        QMetaObject::invokeMethod(m_worker, [w = m_worker, g = m_generation] { w->close(g); });
    m_mode = Mode::NotReady;
    m_position = 0;
    m_length = 0;
    m_sounded = false;
}

void MediaPlayer::lengthKnown(quint64 generation, qint64 ms)
{
    if (generation == m_generation && ms > 0) {
        m_length = ms;
        m_sounded = true;
    }
}

void MediaPlayer::positionMoved(quint64 generation, qint64 ms)
{
    if (generation == m_generation && m_mode == Mode::Playing) {
        m_position = ms;
        m_sounded = m_sounded || ms > 0;
    }
}

void MediaPlayer::reachedEnd(quint64 generation)
{
    if (generation != m_generation || m_mode != Mode::Playing)
        return;
    m_mode = Mode::Stopped;
    m_position = m_length;
    postNotify(NotifyValue::Successful);
}

void MediaPlayer::failed(quint64 generation)
{
    if (generation != m_generation || m_mode == Mode::NotReady)
        return;
    const bool wasPlaying = m_mode == Mode::Playing;
    m_mode = Mode::NotReady;
    m_position = 0;
    m_length = 0;
    Tag = 0;
    emit OpenFailed();
    if (wasPlaying)
        postNotify(NotifyValue::Failure);
}

} // namespace sound

#include "MediaPlayer.moc"
