#pragma once
#include "platform/ProgramFolder.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The files behind the winning animations: the Magic folder with its .swf movies, the durations
// file movetime.ini and the page tmp.htm that hosts a movie in the browser.
namespace magic {

constexpr int kDefaultDurationMs = 2000;

// The animation folder in the program folder. The program spells it Magic and magic; an existing
// folder of either spelling (any case) is used, otherwise "Magic".
QString magicFolder();
using platform::findFileNoCase;

// The movie of an animation: Magic/<name>.swf when it exists, else empty.
QString ResolveAnimationFile(const QString &name);

// The duration in milliseconds stored for the animation; 2000 when the file, the key or a number
// is missing.
int animationDuration(const QString &name);
QString durationsFile();

// The 32 lines of the page that hosts a movie, with the placeholder :MAGICFILE in line 21.
const QStringList &pageTemplate();
// How the movie's path stands in the page: as it is when the browser reads it back unchanged,
// else as a percent-encoded file URL (names with "#", "?" or "%", folders with characters
// outside the ANSI code page).
QString moviePathInPage(const QString &moviePath);
// The page lines for a movie path. The path is HTML-escaped: animation names are typed by users
// and a quote or angle bracket in one must not break the page.
QStringList pageLines(const QString &moviePath);
// The page as written to disk: each line followed by CR LF, in the ANSI code page.
QByteArray pageBytes(const QString &moviePath);
QString pageFile(); // tmp.htm in the program folder
bool writePageFile(const QString &moviePath, QString *error = nullptr);

// Animation names in the folder: ordinary .swf files (no folders, no hidden files), in the order
// of the folder listing, each without its last four characters.
QStringList listAnimations();

// The first free name for an imported file: base, base1, base2, ... where base is the file name
// part of `sourcePath` less its last four characters.
QString importBaseName(const QString &sourcePath);
QString freeImportName(const QString &baseName);
// Copies the file into the folder under a free name (never overwriting) and writes its duration
// as typed. Returns the name used; the copy's own success is not looked at, as the duration is
// written regardless.
QString importAnimation(const QString &sourcePath, const QString &durationText);

} // namespace magic
