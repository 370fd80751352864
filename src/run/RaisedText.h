#pragma once
// Raised text drawn from finished glyphs kept in a shared cache.
//
// A roll tick shows a new screen of names, each glyph drawn three times (a light copy, a dark copy
// and the ink). Letting QPainter draw every copy of every glyph costs most of a tick at 100 names.
// So each glyph is rasterised once, by Qt, and its three copies are composed once into a small
// premultiplied image; a label's text is then put together from those images with plain integer
// blending. The glyphs are cached by font, glyph, sub-pixel phase and colours, not by name: a roll
// over ten million entrants keeps meeting the same few glyphs, and the cache stays bounded
// whatever the list.
#include <QColor>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QPoint>
#include <QRawFont>

#include <vector>

namespace run
{

// One shaped line of a label: its glyph runs and the ascent of the line they are set on.
struct ShapedLine {
    QList<QGlyphRun> runs;
    qreal ascent = 0;
};

// The look of raised text: the ink, a light copy `relief` pixels up and left and a dark copy as
// far down and right, drawn in the order light, dark, ink.
struct RaisedStyle {
    int relief = 1;
    QRgb upper = 0;
    QRgb lower = 0;
    QRgb ink = 0;
    bool operator==(const RaisedStyle &) const = default;
};

// Glyphs with their copies, least recently used dropped first once they together pass
// `maxBytes`. The images are shared: one still in use by a label outlives its eviction.
class RaisedGlyphCache
{
public:
    struct Glyph {
        QImage image;   // premultiplied; null for a glyph without ink (a space)
        QPoint topLeft; // of the image, from the glyph's whole-pixel origin
        // The image's pixels, read without calls per glyph; null with the image.
        const quint32 *pixels = nullptr;
        int width = 0;
        int height = 0;
        qsizetype stride = 0; // in pixels
    };

    explicit RaisedGlyphCache(qsizetype maxBytes) : m_maxBytes(maxBytes) {}

    // `glyph` drawn at a position whose fraction of a pixel is `phase` (0..63 in 64ths, x and y).
    Glyph glyph(const QRawFont &font, quint32 glyph, QPoint phase, const RaisedStyle &style);
    // The same by a face from face(): one lookup per glyph instead of comparing fonts.
    Glyph glyph(int face, quint32 glyph, QPoint phase);
    int face(const QRawFont &font, const RaisedStyle &style);
    // The glyph without a copy; valid until the next call.
    const Glyph *find(int face, quint32 glyph, QPoint phase);

    qsizetype bytes() const { return m_bytes; }
    qsizetype size() const { return qsizetype(m_entries.size()); }

    // The cache every raised label draws from: about one 1080p screen's worth of pixels.
    static RaisedGlyphCache &shared();

private:
    // A font and style, numbered in the order first met; they are few (the fonts of a window's
    // labels and the sizes tried while fitting them) and kept for the cache's life.
    struct Face {
        QRawFont font;
        RaisedStyle style;
    };
    // Face, glyph and phase in one number.
    static quint64 key(int face, quint32 glyph, QPoint phase)
    {
        return quint64(glyph) | quint64(phase.x() & 0x7f) << 32 | quint64(phase.y() & 0x7f) << 39 | quint64(face) << 46;
    }
    struct Entry {
        Glyph glyph;
        qsizetype bytes = 0;
        quint64 used = 0; // the clock at its last use
    };
    static Glyph render(const QRawFont &font, quint32 glyph, QPoint phase, const RaisedStyle &style);
    void evict();

    qsizetype m_maxBytes;
    qsizetype m_bytes = 0;
    std::vector<Face> m_faces;
    int m_lastFace = -1;
    quint64 m_clock = 0;
    QHash<quint64, Entry> m_entries;
    // The entries met last, by key; valid while the generation is the cache's.
    struct Recent {
        quint64 key = 0;
        quint64 generation = 0;
        Entry *entry = nullptr;
    };
    static constexpr int kRecentBits = 10;
    quint64 m_generation = 1;
    std::vector<Recent> m_recent = std::vector<Recent>(size_t(1) << kRecentBits);
};

// Composes raised text into a transparent premultiplied image of `size`: line i's glyphs with
// their baseline at relief + ascent + i * step, its ink starting `relief` pixels from the left.
QImage composeRaisedText(QSize size, const std::vector<ShapedLine> &lines, int step, int ascent,
                         const RaisedStyle &style, RaisedGlyphCache &cache);
// The same into `into`, whose pixels are reused when it already has the size.
void composeRaisedText(QImage *into, QSize size, const std::vector<ShapedLine> &lines, int step, int ascent,
                       const RaisedStyle &style, RaisedGlyphCache &cache);

// Source-over of `count` premultiplied pixels `in` onto `out`: out = in + out * (255 - alpha of
// in) / 255 on each channel, rounded.
void blendPremultiplied(quint32 *out, const quint32 *in, int count);

} // namespace run
