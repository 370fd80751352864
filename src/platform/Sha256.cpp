/*
 * Computes SHA-256 digests and HMAC-SHA-256 with OpenSSL's EVP functions: a Sha256 object feeds
 * bytes or a device's contents into one context kept behind a pointer, while sha256 and hmacSha256
 * hash a whole buffer in one call.
 */
#include "platform/Sha256.h"

#include <QIODevice>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <new>

namespace platform
{

struct Sha256::Context {
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(ctx); }
};

Sha256::Sha256() : m_ctx(std::make_unique<Context>())
{
    // Only an allocation can fail here; a digest that silently hashed nothing would be worse.
    if (!m_ctx->ctx || EVP_DigestInit_ex(m_ctx->ctx, EVP_sha256(), nullptr) != 1)
        throw std::bad_alloc();
}

Sha256::~Sha256() = default;

void Sha256::add(QByteArrayView bytes)
{
    if (!bytes.isEmpty())
        EVP_DigestUpdate(m_ctx->ctx, bytes.data(), size_t(bytes.size()));
}

bool Sha256::add(QIODevice &device)
{
    // Reads in 1 MiB chunks until read returns 0; a negative read returns false with the bytes
    // already read still in the digest.
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = device.read(buffer.data(), buffer.size());
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        add(QByteArrayView(buffer.constData(), n));
    }
}

QByteArray Sha256::result()
{
    QByteArray out(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int len = 0;
    EVP_DigestFinal_ex(m_ctx->ctx, reinterpret_cast<unsigned char *>(out.data()), &len);
    out.resize(int(len));
    // Reinitialising after finishing lets the same object start a new digest, so a second result
    // without adds gives the hash of empty input.
    EVP_DigestInit_ex(m_ctx->ctx, EVP_sha256(), nullptr);
    return out;
}

QByteArray sha256(QByteArrayView bytes)
{
    // SHA-256 digests are always 32 bytes, so no resize is needed.
    QByteArray out(32, Qt::Uninitialized);
    unsigned int len = 0;
    if (EVP_Digest(bytes.data(), size_t(bytes.size()), reinterpret_cast<unsigned char *>(out.data()), &len,
                   EVP_sha256(), nullptr) != 1)
        throw std::bad_alloc();
    return out;
}

QString sha256Hex(QByteArrayView bytes)
{
    return QString::fromLatin1(sha256(bytes).toHex());
}

QByteArray hmacSha256(QByteArrayView key, QByteArrayView message)
{
    QByteArray out(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int len = 0;
    if (!HMAC(EVP_sha256(), key.data(), int(key.size()), reinterpret_cast<const unsigned char *>(message.data()),
              size_t(message.size()), reinterpret_cast<unsigned char *>(out.data()), &len))
        throw std::bad_alloc();
    out.resize(int(len));
    return out;
}

} // namespace platform
