#pragma once
#include <QByteArray>
#include <QString>

namespace platform {

// The ANSI code page of the original Windows program: GBK. Entrant lines and presets work on
// these bytes; text is decoded only to be shown.
QByteArray toAnsi(const QString &text);
QString fromAnsi(const QByteArray &bytes);

// Text of a file as the program reads it: UTF-8 when it starts with a UTF-8 byte-order mark
// (the mark dropped), GBK otherwise.
QString decodeFileText(const QByteArray &bytes);
bool hasUtf8Bom(const QByteArray &bytes);

// Writes bytes to a file through a temporary file and a rename, so a failed write leaves the old
// file (or none) rather than a partial one. Returns false with a reason on failure.
bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr);

} // namespace platform
