#pragma once
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>

class QThread;

namespace sound {

class PlaybackWorker;

// The program's one media device, `mp` of the main window: it opens a WAV, MIDI or WMA file, plays
// it asynchronously, and reports through Notify when a play ends, is stopped or is superseded.
//
// Decoding runs on a thread of its own (QMediaPlayer on GStreamer): loading a MIDI soundfont or
// tearing down a playing pipeline takes a tenth of a second or more, and none of that may hold up
// the roll on the GUI thread. Every call here returns at once. mode(), position() and length() are
// the GUI thread's view of the device: commands change it immediately, reports from the playback
// thread as they arrive, and a report about a file opened before the current one is dropped.
//
// The playing mark (Tag) and the auto-rewind flag live beside the device; the music operations in
// sound/Music.h decide what they mean. The device itself clears Tag only when the file it opened
// turns out not to be playable, because that failure becomes known only after Open() returned.
class MediaPlayer : public QObject {
    Q_OBJECT
public:
    enum class Mode { NotReady, Stopped, Playing, Recording, Seeking, Paused, Open };
    enum class NotifyValue { Successful, Superseded, Aborted, Failure };
    Q_ENUM(NotifyValue)

    explicit MediaPlayer(QObject *parent = nullptr);
    ~MediaPlayer() override;

    QString FileName;       // the file Open() opens
    bool AutoRewind = false; // on: mpNotify plays the sound again when it ends
    int Tag = 0;            // the playing mark: 1 while a sound started by the music operations is current

    // Completion notification; the main window switches it on once when it is created. While it is
    // on, Notify is emitted (queued, like a window message) once for each play that ends, is
    // stopped, is superseded by Open()/Close(), or fails.
    void setNotify(bool on) { m_notify = on; }
    bool notify() const { return m_notify; }

    // Opens FileName, closing whatever was open. False when the file cannot be read; a file that
    // reads but cannot be decoded is reported later through OpenFailed (and Tag goes to 0).
    bool Open();
    void Rewind();
    void Play();
    void Stop();
    void Close();

    Mode mode() const { return m_mode; }
    qint64 position() const { return m_position; } // milliseconds
    qint64 length() const { return m_length; }     // milliseconds; 0 until the file is loaded
    // Whether the file opened last has shown any length or moved its position: false for a file
    // that ends the moment it starts (no samples, or nothing the decoder could use).
    bool hasSounded() const { return m_sounded; }

    // Queues a job on the playback thread behind the commands already given (diagnostics, tests).
    void runOnPlaybackThread(std::function<void()> job);

signals:
    void Notify(sound::MediaPlayer::NotifyValue value);
    void OpenFailed();

private:
    void ensureWorker();
    void replaceWedgedWorker();
    void postNotify(NotifyValue value);
    void lengthKnown(quint64 generation, qint64 ms);
    void positionMoved(quint64 generation, qint64 ms);
    void reachedEnd(quint64 generation);
    void failed(quint64 generation);
    void ready(quint64 generation);

    QThread *m_thread = nullptr;
    PlaybackWorker *m_worker = nullptr;
    quint64 m_generation = 0; // counts Open() and Close(): tells current reports from late ones
    QUrl m_url;               // the file opened last, to open again on a fresh playback thread
    QTimer m_watchdog;        // runs while an Open() has not been taken up by the playback thread
    Mode m_mode = Mode::NotReady;
    qint64 m_position = 0;
    qint64 m_length = 0;
    bool m_sounded = false;
    bool m_notify = false;
};

} // namespace sound
