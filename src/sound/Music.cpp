#include "sound/Music.h"

#include "platform/ProgramFolder.h"

#include <QFileInfo>

namespace sound {

QString ResolveSoundFile(const QString &text)
{
    const int separator = std::max(text.lastIndexOf('/'), text.lastIndexOf('\\'));
    const int dot = text.lastIndexOf('.');
    const QString extension = dot > separator ? text.mid(dot).toUpper() : QString();
    if (extension != u".WAV" && extension != u".MID" && extension != u".WMA")
        return {};

    if (QFileInfo(text).isFile())
        return text;
    // Names saved on Windows use backslashes between folders.
    const QString local = QString(text).replace('\\', '/');
    if (QFileInfo(local).isFile())
        return local;
    const QString joined = platform::programFolder() + local;
    if (QFileInfo(joined).isFile())
        return joined;
    return {};
}

void StopMusic(MediaPlayer &mp)
{
    if (mp.Tag != 1)
        return;
    // Cleared first: the stopped play still sends a notification, which must find nothing to restart.
    mp.Tag = 0;
    mp.Stop();
    mp.Close();
}

namespace {
void startMusic(MediaPlayer &mp, const QString &path, bool loop)
{
    StopMusic(mp);
    if (path.isEmpty())
        return;
    mp.FileName = path;
    mp.AutoRewind = loop;
    if (!mp.Open()) {
        mp.Tag = 0;
        return;
    }
    // Only the background music is rewound explicitly; a freshly opened file starts at its beginning.
    if (loop)
        mp.Rewind();
    mp.Play();
    mp.Tag = 1;
}
} // namespace

void StartBackgroundMusic(MediaPlayer &mp, const QString &path)
{
    startMusic(mp, path, true);
}

void StartWinMusic(MediaPlayer &mp, const QString &path)
{
    startMusic(mp, path, false);
}

void mpNotify(MediaPlayer &mp)
{
    if (mp.Tag == 0)
        return;
    // Only a play that has really ended counts: a late notification finds the next sound playing
    // short of its end, or the mark cleared.
    const MediaPlayer::Mode mode = mp.mode();
    const bool atEnd = mode == MediaPlayer::Mode::Playing && mp.length() > 0 && mp.position() == mp.length();
    if (mode != MediaPlayer::Mode::Stopped && !atEnd)
        return;
    if (!mp.AutoRewind)
        return;
    if (!mp.hasSounded()) {
        // A file without a moment of sound ends as soon as it starts; playing it again would do
        // nothing but keep a core busy. It stays silent until the next start of the music.
        mp.Tag = 0;
        mp.Close();
        return;
    }
    mp.Rewind();
    if (mp.Open())
        mp.Play();
}

} // namespace sound
