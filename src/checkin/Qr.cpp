/*
 * Renders a text as a monochrome QR image through libqrencode, and builds the Wi-Fi join text that
 * such a code carries.
 */
#include "checkin/Qr.h"

#include <qrencode.h>

namespace checkin
{

QImage qrImage(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // Version 0 lets libqrencode choose the smallest version that fits, at error correction level
    // M.
    QRcode *code = QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_M);
    if (!code)
        return {};
    constexpr int quiet = 4;
    const int n = code->width;
    // Four blank modules on each side; index 0 is white, so fill(0) clears the whole image, quiet
    // zone included.
    QImage img(n + 2 * quiet, n + 2 * quiet, QImage::Format_Mono);
    img.setColor(0, qRgb(255, 255, 255));
    img.setColor(1, qRgb(0, 0, 0));
    img.fill(0);
    // Bit 0 of each module byte marks a dark module.
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (code->data[y * n + x] & 1)
                img.setPixel(x + quiet, y + quiet, 1);
    QRcode_free(code);
    return img;
}

QString wifiText(const QString &name, const QString &password)
{
    auto esc = [](QString s) {
        // The backslash is escaped first, so backslashes added for later characters are not
        // doubled.
        for (const QChar c : {QChar('\\'), QChar(';'), QChar(','), QChar(':'), QChar('"')})
            s.replace(c, QString('\\') + c);
        return s;
    };
    if (password.isEmpty())
        return QStringLiteral("WIFI:T:nopass;S:%1;;").arg(esc(name));
    return QStringLiteral("WIFI:T:WPA;S:%1;P:%2;;").arg(esc(name), esc(password));
}

} // namespace checkin
