#pragma once
#include <QByteArray>
#include <QString>

namespace platform {

// The program's ANSI code page: GB18030, byte for byte GBK for every character GBK holds, and
// able to hold every other character too. Entrant lines and presets work on these bytes; text is
// decoded only to be shown.
QByteArray toAnsi(const QString &text);
QString fromAnsi(const QByteArray &bytes);

// Text of a file as the program reads it, in the encoding its bytes show (see TextFile.h); the
// byte-order mark dropped.
QString decodeFileText(const QByteArray &bytes);

// Writes bytes to a file through a temporary file and a rename, so a failed write leaves the old
// file (or none) rather than a partial one. Returns false with a reason on failure.
bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr);

} // namespace platform
