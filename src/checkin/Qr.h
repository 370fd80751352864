#pragma once
// QR codes for the projector (libqrencode): the page's address, and the venue's Wi-Fi.
#include <QImage>
#include <QString>

namespace checkin
{

// The code of `text` as black modules on white with the quiet zone, one pixel a module; a null
// image when the text does not fit a code.
QImage qrImage(const QString &text);
// The text phones read as "join this network" (WPA, or open when `password` is empty); the
// special characters of name and password are escaped.
QString wifiText(const QString &name, const QString &password);

} // namespace checkin
