// The blending of raised text onto its image: the vector paths give the plain per-channel sums
// for every kind of pixel, at every length and alignment.
#include "run/RaisedText.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace run;

namespace
{

quint32 plainOver(quint32 dst, quint32 src)
{
    quint32 out = 0;
    const quint32 inv = 255 - (src >> 24);
    for (int shift = 0; shift < 32; shift += 8) {
        const quint32 t = ((dst >> shift) & 0xff) * inv;
        const quint32 c = (t + (t >> 8) + 0x80) >> 8;
        out |= (((src >> shift) & 0xff) + c) << shift;
    }
    return out;
}

// A premultiplied pixel: transparent, opaque or in between, as glyph edges are.
quint32 pixel(QRandomGenerator &rng)
{
    switch (rng.bounded(4)) {
    case 0:
        return 0;
    case 1:
        return 0xff000000u | rng.bounded(0x1000000u);
    default: {
        const quint32 a = rng.bounded(256u);
        return qPremultiply(qRgba(int(rng.bounded(256u)), int(rng.bounded(256u)), int(rng.bounded(256u)), int(a)));
    }
    }
}

} // namespace

TEST(RaisedBlend, MatchesThePlainSumsForAnyPixels)
{
    QRandomGenerator rng(7);
    for (int count : {1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 33, 100}) {
        for (int offset : {0, 1, 3}) {
            for (int round = 0; round < 50; ++round) {
                std::vector<quint32> dst(size_t(count + offset)), src(size_t(count + offset));
                for (size_t i = 0; i < dst.size(); ++i) {
                    dst[i] = pixel(rng);
                    src[i] = pixel(rng);
                }
                // Runs of transparent source or destination take the shortcuts.
                if (round % 5 == 0)
                    std::fill(src.begin(), src.begin() + std::min<size_t>(src.size(), 8), 0u);
                if (round % 5 == 1)
                    std::fill(dst.begin(), dst.end(), 0u);
                std::vector<quint32> expected = dst;
                for (int i = 0; i < count; ++i)
                    expected[size_t(offset + i)] = plainOver(dst[size_t(offset + i)], src[size_t(offset + i)]);
                blendPremultiplied(dst.data() + offset, src.data() + offset, count);
                ASSERT_EQ(dst, expected) << count << " pixels from " << offset;
            }
        }
    }
}
