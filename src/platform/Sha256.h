#pragma once
// SHA-256 and HMAC-SHA256 through OpenSSL's libcrypto, which picks the processor's SHA
// extensions or vector code at run time: a list of ten million lines is hashed in a fraction of
// the time Qt's own portable code takes.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

class QIODevice;

namespace platform
{

// A digest fed piece by piece.
class Sha256
{
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;

    void add(QByteArrayView bytes);
    // Everything left in `device`; false when a read failed.
    bool add(QIODevice &device);
    // The 32 bytes; the object starts over afterwards.
    QByteArray result();

private:
    struct Context;
    std::unique_ptr<Context> m_ctx;
};

QByteArray sha256(QByteArrayView bytes);
// Lowercase hex of sha256().
QString sha256Hex(QByteArrayView bytes);
QByteArray hmacSha256(QByteArrayView key, QByteArrayView message);

} // namespace platform
