#pragma once
// What the fuzz targets share: a check that stops the run with a message, so that a broken
// property shows as a crash with its input saved, like any sanitizer finding.
#include <QByteArray>
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(cond)                                                                                            \
    do {                                                                                                            \
        if (!(cond)) {                                                                                              \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);                           \
            std::abort();                                                                                           \
        }                                                                                                           \
    } while (0)

inline QByteArray fuzzBytes(const unsigned char *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}
