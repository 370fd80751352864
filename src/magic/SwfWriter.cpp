/*
 * Builds an uncompressed SWF movie in memory. Each call that defines a shape or changes the
 * display list appends one tag to m_tags. finish() then puts the file header and the stage header
 * in front. BitWriter packs the format's bit fields; byte-sized fields start on a byte boundary.
 * Shapes must be defined before their ids are placed, showFrame() closes each frame, and finish()
 * is called once at the end.
 */
#include "magic/SwfWriter.h"

#include <QtMath>
#include <cmath>

namespace magic {
namespace {

// Twips per stage pixel; every coordinate in the file is in twips.
constexpr int kTwips = 20;

// Bits are packed from the most significant end of each byte, as the file format wants.
class BitWriter {
public:
    void ub(quint32 value, int bits)
    {
        // Writes the highest bit first: ub(5, 3) gives 1, 0, 1.
        for (int i = bits - 1; i >= 0; --i)
            bit((value >> i) & 1u);
    }
    // Keeps the low `bits` bits of the two's complement, so sb(-1, 3) gives 111. The 32 case
    // avoids shifting by the full width.
    void sb(qint32 value, int bits) { ub(static_cast<quint32>(value) & (bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1)), bits); }
    void align()
    {
        if (m_used) {
            m_out.append(static_cast<char>(m_cur));
            m_cur = 0;
            m_used = 0;
        }
    }
    void byte(quint8 b)
    {
        // Any pending bits are flushed first, so a whole byte never straddles bit fields.
        align();
        m_out.append(static_cast<char>(b));
    }
    void u16(quint16 v)
    {
        // Little-endian: low byte first.
        byte(v & 0xFF);
        byte(v >> 8);
    }
    QByteArray bytes()
    {
        align();
        return m_out;
    }

private:
    void bit(quint32 b)
    {
        // Shifts each bit in from the right; after eight bits the byte is complete and stored.
        m_cur = static_cast<quint8>((m_cur << 1) | b);
        if (++m_used == 8) {
            m_out.append(static_cast<char>(m_cur));
            m_cur = 0;
            m_used = 0;
        }
    }
    QByteArray m_out;
    quint8 m_cur = 0;
    int m_used = 0;
};

// Smallest width of a signed bit field holding every value.
int signedBits(std::initializer_list<qint32> values)
{
    int bits = 1;
    for (qint32 v : values) {
        int n = 1;
        // n bits hold -2^(n-1) to 2^(n-1)-1; 8000 twips needs 14 bits and 0 needs 1. Using qint64
        // keeps the shift from overflowing.
        while (v < -(qint64(1) << (n - 1)) || v >= (qint64(1) << (n - 1)))
            ++n;
        bits = std::max(bits, n);
    }
    return bits;
}

void writeRect(BitWriter &w, qint32 xmin, qint32 xmax, qint32 ymin, qint32 ymax)
{
    const int n = signedBits({xmin, xmax, ymin, ymax});
    // The width field has 5 bits, so widths up to 31.
    w.ub(n, 5);
    w.sb(xmin, n);
    w.sb(xmax, n);
    w.sb(ymin, n);
    w.sb(ymax, n);
    w.align();
}

qint32 fixed16(double v)
{
    // 16.16 fixed point: 1.0 gives 65536 and 0.5 gives 32768.
    return static_cast<qint32>(std::lround(v * 65536.0));
}

void writeMatrix(BitWriter &w, const QTransform &m)
{
    // The scale part is written only when a diagonal term differs from 1; the identity matrix
    // needs just flags and a zero translate width.
    const bool hasScale = m.m11() != 1.0 || m.m22() != 1.0;
    w.ub(hasScale, 1);
    if (hasScale) {
        const qint32 sx = fixed16(m.m11()), sy = fixed16(m.m22());
        const int n = signedBits({sx, sy});
        w.ub(n, 5);
        w.sb(sx, n);
        w.sb(sy, n);
    }
    const bool hasRotate = m.m12() != 0.0 || m.m21() != 0.0;
    w.ub(hasRotate, 1);
    if (hasRotate) {
        const qint32 r0 = fixed16(m.m12()), r1 = fixed16(m.m21());
        const int n = signedBits({r0, r1});
        w.ub(n, 5);
        w.sb(r0, n);
        w.sb(r1, n);
    }
    // A translation of 10.5 px becomes 210 twips.
    const qint32 tx = static_cast<qint32>(std::lround(m.dx() * kTwips));
    const qint32 ty = static_cast<qint32>(std::lround(m.dy() * kTwips));
    // Width 0 means no translate values follow.
    const int n = (tx == 0 && ty == 0) ? 0 : signedBits({tx, ty});
    w.ub(n, 5);
    if (n) {
        w.sb(tx, n);
        w.sb(ty, n);
    }
    w.align();
}

QPoint toTwips(const QPointF &p)
{
    // Rounds to the nearest twip.
    return {static_cast<int>(std::lround(p.x() * kTwips)), static_cast<int>(std::lround(p.y() * kTwips))};
}

} // namespace

SwfWriter::SwfWriter(int width, int height, double frameRate, const QColor &background)
    : m_width(width)
    , m_height(height)
    , m_frameRate(frameRate)
{
    // FileAttributes: an ActionScript 1/2 movie without network access.
    tag(69, QByteArray(4, '\0'));
    QByteArray rgb;
    rgb.append(static_cast<char>(background.red()));
    rgb.append(static_cast<char>(background.green()));
    rgb.append(static_cast<char>(background.blue()));
    tag(9, rgb); // SetBackgroundColor
}

void SwfWriter::tag(int code, const QByteArray &body)
{
    BitWriter w;
    // The short form packs the code into the top 10 bits and a length below 63 into the low 6.
    // Code 9 with 3 bytes gives 579, stored as 0x43 0x02; a length of 63 or more is marked by 0x3F
    // and a 32-bit length follows.
    if (body.size() < 0x3F) {
        w.u16(static_cast<quint16>((code << 6) | body.size()));
    } else {
        w.u16(static_cast<quint16>((code << 6) | 0x3F));
        const quint32 len = static_cast<quint32>(body.size());
        w.u16(len & 0xFFFF);
        w.u16(len >> 16);
    }
    m_tags += w.bytes();
    m_tags += body;
}

// One closed outline: straight edges between `start` points, or, when quadSegments is given,
// quadratic curves (control, anchor) from the first start point.
int SwfWriter::defineOutline(const QList<QPointF> &start, const QList<QList<QPointF>> &quadSegments,
                             const QColor &fill)
{
    // An empty outline gives 0, writes no tag and uses up no id.
    if (start.isEmpty())
        return 0;
    QList<QPoint> all;
    for (const QPointF &p : start)
        all.append(toTwips(p));
    for (const auto &seg : quadSegments)
        for (const QPointF &p : seg)
            all.append(toTwips(p));
    // The bounds cover the control points as well, all in twips.
    int xmin = all[0].x(), xmax = xmin, ymin = all[0].y(), ymax = ymin;
    for (const QPoint &p : all) {
        xmin = std::min(xmin, p.x());
        xmax = std::max(xmax, p.x());
        ymin = std::min(ymin, p.y());
        ymax = std::max(ymax, p.y());
    }

    // Ids count up from 1, one per defined shape.
    const int id = m_nextId++;
    BitWriter w;
    w.u16(static_cast<quint16>(id));
    writeRect(w, xmin, xmax, ymin, ymax);
    w.byte(1);    // one fill style
    w.byte(0x00); // solid
    w.byte(static_cast<quint8>(fill.red()));
    w.byte(static_cast<quint8>(fill.green()));
    w.byte(static_cast<quint8>(fill.blue()));
    w.byte(static_cast<quint8>(fill.alpha()));
    w.byte(0);    // no line styles
    w.ub(1, 4);   // fill index bits
    w.ub(0, 4);   // line index bits

    // Style change: move to the first point, fill style 1 on the right of the edges.
    const QPoint first = toTwips(start[0]);
    // A style change record: a non-edge flag, then a MoveTo and a fill style, the rest unchanged.
    w.ub(0, 1);
    w.ub(0b00101, 5);
    const int mb = signedBits({first.x(), first.y()});
    w.ub(mb, 5);
    w.sb(first.x(), mb);
    w.sb(first.y(), mb);
    // Fill style 1, in the one-bit field declared above.
    w.ub(1, 1);

    QPoint cur = first;
    // A straight edge holds the edge flag, the straight flag, width minus 2 in 4 bits, the general
    // flag and both deltas. The width is at least 2 for that reason, and zero-length moves are
    // skipped.
    auto straightTo = [&](QPoint to) {
        const int dx = to.x() - cur.x(), dy = to.y() - cur.y();
        if (dx == 0 && dy == 0)
            return;
        const int n = std::max(2, signedBits({dx, dy}));
        w.ub(1, 1);
        w.ub(1, 1);
        w.ub(n - 2, 4);
        w.ub(1, 1); // general line
        w.sb(dx, n);
        w.sb(dy, n);
        cur = to;
    };
    if (quadSegments.isEmpty()) {
        for (int i = 1; i < start.size(); ++i)
            straightTo(toTwips(start[i]));
        // Closes the outline; when the last point equals the first, nothing is written.
        straightTo(first);
    } else {
        for (const auto &seg : quadSegments) {
            // Each segment must give a control at index 0 and an anchor at index 1. The curve
            // deltas run from the current point to the control, then from the control to the
            // anchor.
            const QPoint c = toTwips(seg[0]), a = toTwips(seg[1]);
            const int cdx = c.x() - cur.x(), cdy = c.y() - cur.y();
            const int adx = a.x() - c.x(), ady = a.y() - c.y();
            const int n = std::max(2, signedBits({cdx, cdy, adx, ady}));
            w.ub(1, 1);
            w.ub(0, 1);
            w.ub(n - 2, 4);
            w.sb(cdx, n);
            w.sb(cdy, n);
            w.sb(adx, n);
            w.sb(ady, n);
            cur = a;
        }
        straightTo(first);
    }
    // The end record is six zero bits.
    w.ub(0, 6); // end of shape
    tag(32, w.bytes()); // DefineShape3 (colours with alpha)
    return id;
}

int SwfWriter::definePolygon(const QList<QPointF> &points, const QColor &fill)
{
    return defineOutline(points, {}, fill);
}

int SwfWriter::defineRect(const QRectF &r, const QColor &fill)
{
    return definePolygon({r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()}, fill);
}

int SwfWriter::defineCircle(const QPointF &c, double radius, const QColor &fill)
{
    // Eight quadratic arcs; the control point lies on the tangents' crossing.
    const int n = 8;
    const double step = 2 * M_PI / n;
    // With 8 arcs the step is 45°, so the control lies at r / cos 22.5°, about 1.082 r.
    const double ctrl = radius / std::cos(step / 2);
    QList<QList<QPointF>> segs;
    for (int i = 0; i < n; ++i) {
        const double a0 = i * step, a1 = (i + 1) * step, am = a0 + step / 2;
        segs.append({c + QPointF(ctrl * std::cos(am), ctrl * std::sin(am)),
                     c + QPointF(radius * std::cos(a1), radius * std::sin(a1))});
    }
    // Starts at angle 0, on the right. The last anchor comes back there, so the closing line is
    // usually empty after rounding.
    return defineOutline({c + QPointF(radius, 0)}, segs, fill);
}

int SwfWriter::defineStar(const QPointF &c, double outer, double inner, int spikes, const QColor &fill)
{
    QList<QPointF> pts;
    for (int i = 0; i < spikes * 2; ++i) {
        const double r = (i % 2) ? inner : outer;
        // Starts at the top, where y grows downward, and alternates outer and inner points; 5
        // spikes give 10 points 36° apart.
        const double a = -M_PI / 2 + i * M_PI / spikes;
        pts.append(c + QPointF(r * std::cos(a), r * std::sin(a)));
    }
    return definePolygon(pts, fill);
}

void SwfWriter::placeObject(bool moveOnly, int depth, int character, const QTransform &matrix, double alpha)
{
    BitWriter w;
    // A colour transform is written only for alpha below 1.
    const bool hasCx = alpha < 1.0;
    // Flag bits: 0x01 moves an object already at the depth, 0x02 gives a character, 0x04 a matrix
    // and 0x08 a colour transform.
    quint8 flags = 0x04; // matrix
    if (moveOnly)
        flags |= 0x01;
    else
        flags |= 0x02; // character
    if (hasCx)
        flags |= 0x08;
    w.byte(flags);
    w.u16(static_cast<quint16>(depth));
    if (!moveOnly)
        w.u16(static_cast<quint16>(character));
    writeMatrix(w, matrix);
    if (hasCx) {
        // Multiply terms only: colours unchanged, alpha scaled (8.8 fixed).
        const qint32 one = 256, a = static_cast<qint32>(std::lround(std::clamp(alpha, 0.0, 1.0) * 256));
        const int n = signedBits({one, a});
        // No add terms, only multiply terms, with a 4-bit width.
        w.ub(0, 1);
        w.ub(1, 1);
        w.ub(n, 4);
        w.sb(one, n);
        w.sb(one, n);
        w.sb(one, n);
        w.sb(a, n);
        w.align();
    }
    tag(26, w.bytes()); // PlaceObject2
}

void SwfWriter::place(int depth, int character, const QTransform &matrix, double alpha)
{
    placeObject(false, depth, character, matrix, alpha);
}

void SwfWriter::move(int depth, const QTransform &matrix, double alpha)
{
    placeObject(true, depth, 0, matrix, alpha);
}

void SwfWriter::remove(int depth)
{
    BitWriter w;
    w.u16(static_cast<quint16>(depth));
    tag(28, w.bytes()); // RemoveObject2
}

void SwfWriter::showFrame()
{
    tag(1, {});
    ++m_frames;
}

QByteArray SwfWriter::finish()
{
    // A movie with no frames still gets one, so the file is never empty of frames.
    if (m_frames == 0)
        showFrame();
    tag(0, {}); // End

    BitWriter head;
    // The stage in twips: 400 px gives 8000.
    writeRect(head, 0, m_width * kTwips, 0, m_height * kTwips);
    // 8.8 fixed point: 24 frames per second gives 6144.
    const int rate = static_cast<int>(std::lround(m_frameRate * 256));
    head.u16(static_cast<quint16>(rate));
    head.u16(static_cast<quint16>(m_frames));
    const QByteArray rest = head.bytes() + m_tags;

    QByteArray out("FWS");
    out.append(static_cast<char>(10)); // version
    // The length counts the 8 bytes of signature, version and length, then the rest; it is stored
    // little-endian.
    const quint32 len = static_cast<quint32>(8 + rest.size());
    for (int i = 0; i < 4; ++i)
        out.append(static_cast<char>((len >> (8 * i)) & 0xFF));
    return out + rest;
}

} // namespace magic
