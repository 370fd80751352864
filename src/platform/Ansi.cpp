/*
 * Converts text to and from GB18030 bytes, decodes file bytes by their detected format, and writes
 * files whole or not at all through QSaveFile.
 */
#include "platform/Ansi.h"

#include "platform/TextFile.h"

#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace platform {

QByteArray toAnsi(const QString &text)
{
    // Stateless: each call converts its whole text on its own, with nothing carried over between
    // calls. Where Qt has no GB18030 codec, the local 8-bit encoding is used instead.
    QStringEncoder enc("GB18030", QStringEncoder::Flag::Stateless);
    if (!enc.isValid())
        return text.toLocal8Bit();
    return enc.encode(text);
}

QString fromAnsi(const QByteArray &bytes)
{
    QStringDecoder dec("GB18030", QStringDecoder::Flag::Stateless);
    if (!dec.isValid())
        return QString::fromLocal8Bit(bytes);
    return dec.decode(bytes);
}

QString decodeFileText(const QByteArray &bytes)
{
    return decodeText(bytes, detectFormat(bytes));
}

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    // QSaveFile writes into a temporary file, and only commit() puts it in place of the target.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    if (f.write(bytes) != bytes.size()) {
        if (error)
            *error = f.errorString();
        // A short write throws the temporary file away, so the target is never touched.
        f.cancelWriting();
        return false;
    }
    if (!f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

} // namespace platform
