#include "platform/Ansi.h"

#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace platform {

QByteArray toAnsi(const QString &text)
{
    QStringEncoder enc("GBK", QStringEncoder::Flag::Stateless);
    if (!enc.isValid())
        return text.toLocal8Bit();
    return enc.encode(text);
}

QString fromAnsi(const QByteArray &bytes)
{
    QStringDecoder dec("GBK", QStringDecoder::Flag::Stateless);
    if (!dec.isValid())
        return QString::fromLocal8Bit(bytes);
    return dec.decode(bytes);
}

bool hasUtf8Bom(const QByteArray &bytes)
{
    return bytes.startsWith("\xEF\xBB\xBF");
}

QString decodeFileText(const QByteArray &bytes)
{
    if (hasUtf8Bom(bytes))
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    return fromAnsi(bytes);
}

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    if (f.write(bytes) != bytes.size()) {
        if (error)
            *error = f.errorString();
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
