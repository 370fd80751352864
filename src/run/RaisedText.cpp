#include "run/RaisedText.h"

#include <QPainter>
#include <QtMath>

#include <algorithm>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace run
{

namespace
{

// x * a / 255 on each of the four 8-bit channels at once, rounded.
inline quint32 byteMul(quint32 x, quint32 a)
{
    quint32 t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = x + ((x >> 8) & 0xff00ff) + 0x800080;
    x &= 0xff00ff00;
    return x | t;
}

// Where `area` (in dst's pixels) meets dst, with the matching offset into the source.
struct Span {
    QRect area;
    QPoint from;
};
Span clipTo(QSize dst, QRect area)
{
    const QRect inside = area & QRect(QPoint(0, 0), dst);
    return {inside, inside.topLeft() - area.topLeft()};
}

// Source-over of `color` (premultiplied) through an Alpha8 coverage mask.
void blendMask(QImage &dst, const QImage &mask, QPoint at, quint32 color)
{
    const Span s = clipTo(dst.size(), QRect(at, mask.size()));
    if (s.area.isEmpty())
        return;
    auto *bits = reinterpret_cast<quint32 *>(dst.bits());
    const qsizetype stride = dst.bytesPerLine() / 4;
    for (int y = 0; y < s.area.height(); ++y) {
        const uchar *src = mask.constScanLine(s.from.y() + y) + s.from.x();
        quint32 *out = bits + (s.area.top() + y) * stride + s.area.left();
        for (int x = 0; x < s.area.width(); ++x) {
            const quint32 m = src[x];
            if (m == 0)
                continue;
            const quint32 c = m == 255 ? color : byteMul(color, m);
            out[x] = c + byteMul(out[x], 255 - qAlpha(c));
        }
    }
}

// Source-over of premultiplied pixels: out = in + out * (255 - alpha of in) / 255. Exact for a
// transparent pixel (out stays) and an opaque one (out becomes in), so it needs no branches.
void blendRowSse2(quint32 *out, const quint32 *in, int count)
{
    int x = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(255);
    const __m128i half = _mm_set1_epi16(0x80);
    const auto mul = [&](__m128i v, __m128i a) { // byteMul on 16-bit lanes: the same rounding
        const __m128i t = _mm_mullo_epi16(v, a);
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), half), 8);
    };
    for (; x + 4 <= count; x += 4) {
        const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + x));
        // Most of a glyph's box is empty, and most glyphs land on empty pixels: both need no sums.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(src, zero)) == 0xFFFF)
            continue;
        const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i *>(out + x));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(dst, zero)) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x), src);
            continue;
        }
        // 255 - alpha of each source pixel, spread over that pixel's four 16-bit lanes.
        __m128i inv = _mm_srli_epi32(src, 24);
        inv = _mm_or_si128(inv, _mm_slli_epi32(inv, 16));
        inv = _mm_sub_epi16(full, inv);
        const __m128i invLo = _mm_unpacklo_epi32(inv, inv);
        const __m128i invHi = _mm_unpackhi_epi32(inv, inv);
        const __m128i lo = mul(_mm_unpacklo_epi8(dst, zero), invLo);
        const __m128i hi = mul(_mm_unpackhi_epi8(dst, zero), invHi);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x), _mm_add_epi8(src, _mm_packus_epi16(lo, hi)));
    }
#endif
    for (; x < count; ++x)
        out[x] = in[x] + byteMul(out[x], 255 - qAlpha(in[x]));
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) inline __m256i mulAvx2(__m256i v, __m256i a)
{
    const __m256i t = _mm256_mullo_epi16(v, a);
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), _mm256_set1_epi16(0x80)),
                             8);
}

// The same sums eight pixels at a time, for processors that have AVX2 (most since 2013).
__attribute__((target("avx2"))) void blendRowAvx2(quint32 *out, const quint32 *in, int count)
{
    int x = 0;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i full = _mm256_set1_epi16(255);
    for (; x + 8 <= count; x += 8) {
        const __m256i src = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + x));
        if (_mm256_testz_si256(src, src))
            continue;
        const __m256i dst = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(out + x));
        if (_mm256_testz_si256(dst, dst)) {
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + x), src);
            continue;
        }
        __m256i inv = _mm256_srli_epi32(src, 24);
        inv = _mm256_or_si256(inv, _mm256_slli_epi32(inv, 16));
        inv = _mm256_sub_epi16(full, inv);
        // Unpacking works within each 128-bit half, in the same way for pixels and alphas.
        const __m256i invLo = _mm256_unpacklo_epi32(inv, inv);
        const __m256i invHi = _mm256_unpackhi_epi32(inv, inv);
        const __m256i lo = mulAvx2(_mm256_unpacklo_epi8(dst, zero), invLo);
        const __m256i hi = mulAvx2(_mm256_unpackhi_epi8(dst, zero), invHi);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + x), _mm256_add_epi8(src, _mm256_packus_epi16(lo, hi)));
    }
    blendRowSse2(out + x, in + x, count - x);
}
#endif

using RowBlend = void (*)(quint32 *, const quint32 *, int);

RowBlend rowBlend()
{
#if defined(__x86_64__) || defined(__i386__)
    static const RowBlend chosen = __builtin_cpu_supports("avx2") ? blendRowAvx2 : blendRowSse2;
    return chosen;
#else
    return blendRowSse2;
#endif
}

// Source-over of a glyph's premultiplied pixels.
void blendGlyph(quint32 *bits, QSize size, qsizetype stride, const RaisedGlyphCache::Glyph &g, QPoint at,
                RowBlend blend)
{
    if (at.x() >= 0 && at.y() >= 0 && at.x() + g.width <= size.width() && at.y() + g.height <= size.height()) {
        const quint32 *in = g.pixels;
        quint32 *out = bits + at.y() * stride + at.x();
        for (int y = 0; y < g.height; ++y, in += g.stride, out += stride)
            blend(out, in, g.width);
        return;
    }
    const Span s = clipTo(size, QRect(at, QSize(g.width, g.height)));
    if (s.area.isEmpty())
        return;
    const quint32 *in = g.pixels + s.from.y() * g.stride + s.from.x();
    quint32 *out = bits + s.area.top() * stride + s.area.left();
    for (int y = 0; y < s.area.height(); ++y, in += g.stride, out += stride)
        blend(out, in, s.area.width());
}

} // namespace

RaisedGlyphCache &RaisedGlyphCache::shared()
{
    static RaisedGlyphCache cache(1920 * 1080 * 4);
    return cache;
}

RaisedGlyphCache::Glyph RaisedGlyphCache::render(const QRawFont &font, quint32 glyph, QPoint phase,
                                                 const RaisedStyle &style)
{
    const QRectF bounds = font.boundingRect(glyph);
    if (bounds.isEmpty())
        return {};
    // Qt rasterises the glyph as it would in a line of text (same font engine, same fraction of a
    // pixel); only its coverage is kept.
    const int pad = 3;
    const QPoint origin(pad - qFloor(bounds.left()), pad - qFloor(bounds.top()));
    QImage canvas(qCeil(bounds.width()) + 2 * pad + 1, qCeil(bounds.height()) + 2 * pad + 1,
                  QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter p(&canvas);
        p.setPen(Qt::black);
        QGlyphRun run;
        run.setRawFont(font);
        run.setGlyphIndexes({glyph});
        run.setPositions({QPointF(0, 0)});
        p.drawGlyphRun(QPointF(origin) + QPointF(phase.x() / 64.0, phase.y() / 64.0), run);
    }
    const QImage alpha = canvas.convertToFormat(QImage::Format_Alpha8);
    int left = alpha.width(), right = -1, top = alpha.height(), bottom = -1;
    for (int y = 0; y < alpha.height(); ++y) {
        const uchar *row = alpha.constScanLine(y);
        for (int x = 0; x < alpha.width(); ++x) {
            if (row[x]) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0)
        return {};
    const QRect ink(QPoint(left, top), QPoint(right, bottom));
    const QImage mask = alpha.copy(ink);
    const int r = style.relief;
    // Rows padded with transparent pixels to whole groups of four, which the blending takes at
    // once; a transparent pixel leaves what is under it as it is.
    QImage raised((mask.width() + 2 * r + 3) & ~3, mask.height() + 2 * r, QImage::Format_ARGB32_Premultiplied);
    raised.fill(0);
    blendMask(raised, mask, QPoint(0, 0), qPremultiply(style.upper));
    blendMask(raised, mask, QPoint(2 * r, 2 * r), qPremultiply(style.lower));
    blendMask(raised, mask, QPoint(r, r), qPremultiply(style.ink));
    Glyph g;
    g.image = raised;
    g.topLeft = ink.topLeft() - origin - QPoint(r, r);
    g.pixels = reinterpret_cast<const quint32 *>(g.image.constBits());
    g.width = g.image.width();
    g.height = g.image.height();
    g.stride = g.image.bytesPerLine() / 4;
    return g;
}

int RaisedGlyphCache::face(const QRawFont &font, const RaisedStyle &style)
{
    if (m_lastFace >= 0 && m_faces[size_t(m_lastFace)].style == style && m_faces[size_t(m_lastFace)].font == font)
        return m_lastFace;
    for (size_t i = 0; i < m_faces.size(); ++i) {
        if (m_faces[i].style == style && m_faces[i].font == font)
            return m_lastFace = int(i);
    }
    m_faces.push_back({font, style});
    return m_lastFace = int(m_faces.size() - 1);
}

RaisedGlyphCache::Glyph RaisedGlyphCache::glyph(const QRawFont &font, quint32 glyph, QPoint phase,
                                                const RaisedStyle &style)
{
    return *find(face(font, style), glyph, phase);
}

RaisedGlyphCache::Glyph RaisedGlyphCache::glyph(int face, quint32 glyph, QPoint phase)
{
    return *find(face, glyph, phase);
}

const RaisedGlyphCache::Glyph *RaisedGlyphCache::find(int face, quint32 glyph, QPoint phase)
{
    const quint64 k = key(face, glyph, phase);
    // A roll meets the same few glyphs over and over: most are found in a small table of the
    // entries met last, which holds until the cache itself changes.
    Recent &recent = m_recent[(k * 0x9E3779B97F4A7C15ull) >> (64 - kRecentBits)];
    if (recent.entry && recent.key == k && recent.generation == m_generation) {
        recent.entry->used = ++m_clock;
        return &recent.entry->glyph;
    }
    auto found = m_entries.find(k);
    if (found == m_entries.end()) {
        const Face &f = m_faces[size_t(face)];
        Entry e;
        e.glyph = render(f.font, glyph, phase, f.style);
        e.bytes = e.glyph.image.sizeInBytes() + qsizetype(sizeof(Entry)) + 64;
        m_bytes += e.bytes;
        if (m_bytes > m_maxBytes)
            evict(); // the new glyph is not in yet: it stays
        found = m_entries.insert(k, std::move(e));
        ++m_generation; // entries may have moved
    }
    found->used = ++m_clock;
    recent = {k, m_generation, &found.value()};
    return &found->glyph;
}

void RaisedGlyphCache::evict()
{
    // Down to three quarters of the bound at once, least recently used first, so that the sort
    // is paid once per many new glyphs.
    std::vector<std::pair<quint64, quint64>> byUse; // last use, key
    byUse.reserve(size_t(m_entries.size()));
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        byUse.emplace_back(it->used, it.key());
    std::sort(byUse.begin(), byUse.end());
    for (const auto &used : byUse) {
        if (m_bytes <= m_maxBytes * 3 / 4)
            break;
        const auto it = m_entries.find(used.second);
        m_bytes -= it->bytes;
        m_entries.erase(it);
    }
}

void blendPremultiplied(quint32 *out, const quint32 *in, int count)
{
    rowBlend()(out, in, count);
}

QImage composeRaisedText(QSize size, const std::vector<ShapedLine> &lines, int step, int ascent,
                         const RaisedStyle &style, RaisedGlyphCache &cache)
{
    QImage image;
    composeRaisedText(&image, size, lines, step, ascent, style, cache);
    return image;
}

void composeRaisedText(QImage *into, QSize size, const std::vector<ShapedLine> &lines, int step, int ascent,
                       const RaisedStyle &style, RaisedGlyphCache &cache)
{
    // The image of the last tick is cleared rather than made anew: a new one of a screenful is
    // fresh memory, whose first touch costs more than clearing it.
    if (into->size() != size || into->format() != QImage::Format_ARGB32_Premultiplied || !into->isDetached())
        *into = QImage(size, QImage::Format_ARGB32_Premultiplied);
    into->fill(0);
    if (size.isEmpty())
        return;
    auto *bits = reinterpret_cast<quint32 *>(into->bits());
    const qsizetype stride = into->bytesPerLine() / 4;
    const RowBlend blend = rowBlend();
    const int r = style.relief;
    for (size_t i = 0; i < lines.size(); ++i) {
        const qreal top = r + ascent + int(i) * step - lines[i].ascent;
        for (const QGlyphRun &run : lines[i].runs) {
            const int face = cache.face(run.rawFont(), style);
            const QList<quint32> indexes = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            for (qsizetype g = 0; g < indexes.size() && g < positions.size(); ++g) {
                // In 64ths of a pixel: the whole pixel and the fraction the glyph is drawn at.
                const int x64 = qRound((r + positions[g].x()) * 64);
                const int y64 = qRound((top + positions[g].y()) * 64);
                const QPoint whole(x64 >> 6, y64 >> 6);
                const QPoint phase(x64 & 63, y64 & 63);
                const RaisedGlyphCache::Glyph *raised = cache.find(face, indexes[g], phase);
                if (raised->pixels)
                    blendGlyph(bits, size, stride, *raised, whole + raised->topLeft, blend);
            }
        }
    }
}

} // namespace run
