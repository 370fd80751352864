#pragma once
// Background music and win music, both on the main window's one media player `mp`.
//
// How the run window uses it:
//   when it is shown:   m_bkMusic  = sound::ResolveSoundFile(activity.s.music1);
//                       m_winMusic = sound::ResolveSoundFile(activity.s.music2);
//   a roll starts:      sound::StartBackgroundMusic(frmWin->mp, m_bkMusic);
//   winners are shown:  sound::StartWinMusic(frmWin->mp, m_winMusic);
// All of them return at once; nothing is ever reported to the user. An empty path plays nothing,
// but starting either sound always ends the one playing.
#include "sound/MediaPlayer.h"

#include <QString>

namespace sound {

// The path to play for a sound setting (`music1` or `music2`), or empty. Only names ending in
// .wav, .mid or .wma (any case) qualify; the name is used as written when that file exists
// (relative to the current folder), else relative to the program folder. Backslashes in a name
// are taken as folder separators.
QString ResolveSoundFile(const QString &text);

// Ends the sound started by one of the operations below, if any; a notification still on its way
// for it is then ignored.
void StopMusic(MediaPlayer &mp);

// Ends any sound, then plays the background music from its start and again each time it ends,
// until the next StopMusic or StartWinMusic. An empty path leaves the player silent.
void StartBackgroundMusic(MediaPlayer &mp, const QString &path);

// Ends any sound (the background music), then plays the win music once. An empty path leaves the
// player silent.
void StartWinMusic(MediaPlayer &mp, const QString &path);

// The player's notify handler: plays the background music again when it has reached its end.
// MediaPlayer routes every Notify here.
void mpNotify(MediaPlayer &mp);

} // namespace sound
