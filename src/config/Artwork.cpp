/*
 * Draws every icon and picture with QPainter paths instead of image files. Each glyph is described
 * once on a 32-by-32 canvas by draw(). render() scales that canvas to a pixmap size, and icon()
 * collects five such sizes into one QIcon. The larger pictures (the order arrow, the gift and the
 * about emblem) each paint straight into a transparent pixmap of the requested size, scaled from
 * their own design grid. The shape helpers star, ticket and arrow, and the small colour set, are
 * shared between glyphs and pictures.
 */
#include "config/Artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

namespace art
{
namespace
{

// Colours shared by the glyphs and pictures; kInk serves as the dark outline and text colour.
const QColor kRed(0xd8, 0x2f, 0x2f);
const QColor kGold(0xf5, 0xb7, 0x1b);
const QColor kGreen(0x2e, 0x9d, 0x4f);
const QColor kBlue(0x1f, 0x6f, 0xc5);
const QColor kTeal(0x00, 0x80, 0x80);
const QColor kGrey(0x8a, 0x8f, 0x98);
const QColor kInk(0x33, 0x3a, 0x45);

// Vertices alternate between the outer and inner radius, 2*points in all. They start at -π/2, so
// the first tip points straight up, and each step turns π/points: with the default five points
// that is ten vertices 36° apart.
QPainterPath star(QPointF c, qreal outer, qreal inner, int points = 5)
{
    QPainterPath p;
    for (int i = 0; i < points * 2; ++i) {
        const qreal r = (i % 2) ? inner : outer;
        const qreal a = -M_PI / 2 + i * M_PI / points;
        const QPointF pt(c.x() + r * qCos(a), c.y() + r * qSin(a));
        if (i == 0)
            p.moveTo(pt);
        else
            p.lineTo(pt);
    }
    p.closeSubpath();
    return p;
}

// A raffle ticket: a rounded card with a notch on each side.
QPainterPath ticket(const QRectF &r)
{
    QPainterPath card;
    // The corner radius is 18% of the height, e.g. 2.52 for a 14-high card.
    card.addRoundedRect(r, r.height() * 0.18, r.height() * 0.18);
    QPainterPath notches;
    // Each notch is a circle of radius 20% of the height, centred on the left or right edge.
    // Subtracting it cuts a half-disc into each side.
    const qreal nr = r.height() * 0.2;
    notches.addEllipse(QPointF(r.left(), r.center().y()), nr, nr);
    notches.addEllipse(QPointF(r.right(), r.center().y()), nr, nr);
    return card.subtracted(notches);
}

// Traces a seven-vertex arrow whose point is at tip. s flips the y direction: with up true the
// body extends downward from the tip, so the arrow points up, and with up false it extends upward.
// The head is 0.9*headW deep, and length runs from the tip to the end of the shaft.
QPainterPath arrow(QPointF tip, qreal length, qreal headW, qreal shaftW, bool up)
{
    const qreal s = up ? 1 : -1;
    const qreal head = headW * 0.9;
    QPainterPath p;
    p.moveTo(tip);
    p.lineTo(tip.x() + headW / 2, tip.y() + s * head);
    p.lineTo(tip.x() + shaftW / 2, tip.y() + s * head);
    p.lineTo(tip.x() + shaftW / 2, tip.y() + s * length);
    p.lineTo(tip.x() - shaftW / 2, tip.y() + s * length);
    p.lineTo(tip.x() - shaftW / 2, tip.y() + s * head);
    p.lineTo(tip.x() - headW / 2, tip.y() + s * head);
    p.closeSubpath();
    return p;
}

// Expects a painter already scaled so that 32 units span the target; it turns on antialiasing
// itself, and each case sets its own pen and brush.
void draw(QPainter &p, Glyph g)
{
    // Drawn on a 32 x 32 canvas; the caller scales.
    p.setRenderHint(QPainter::Antialiasing);
    QPen outline(kInk, 1.6);
    outline.setJoinStyle(Qt::RoundJoin);
    outline.setCapStyle(Qt::RoundCap);
    switch (g) {
    case Glyph::TabPlain: {
        p.setPen(QPen(kGrey, 2));
        p.setBrush(QColor(0xf2, 0xf3, 0xf5));
        p.drawPath(ticket(QRectF(4, 9, 24, 14)));
        // A dashed line across the card stands for the ticket's perforation.
        p.setPen(QPen(kGrey, 1.5, Qt::DashLine));
        p.drawLine(QPointF(12, 11), QPointF(12, 21));
        break;
    }
    case Glyph::TabCurrent: {
        QLinearGradient grad(0, 9, 0, 23);
        grad.setColorAt(0, QColor(0xff, 0x6b, 0x4a));
        grad.setColorAt(1, kRed);
        p.setPen(QPen(kRed.darker(140), 1.5));
        p.setBrush(grad);
        p.drawPath(ticket(QRectF(3, 8, 26, 16)));
        p.setPen(QPen(kGold.darker(130), 0.8));
        p.setBrush(kGold);
        // The star sits right of the perforation, on the wider part of the card.
        p.drawPath(star(QPointF(18, 16), 6.5, 2.8));
        p.setPen(QPen(QColor(255, 255, 255, 200), 1.5, Qt::DashLine));
        p.drawLine(QPointF(10, 10.5), QPointF(10, 21.5));
        break;
    }
    case Glyph::Start: {
        p.setPen(Qt::NoPen);
        // The gradient centre sits up and left of the circle's centre (16,16), giving a
        // lit-from-above look; the same is done for About.
        QRadialGradient grad(QPointF(13, 12), 16);
        grad.setColorAt(0, kGreen.lighter(150));
        grad.setColorAt(1, kGreen);
        p.setBrush(grad);
        p.drawEllipse(QRectF(3, 3, 26, 26));
        QPainterPath tri;
        tri.moveTo(13, 9.5);
        tri.lineTo(22.5, 16);
        tri.lineTo(13, 22.5);
        tri.closeSubpath();
        p.setBrush(Qt::white);
        p.drawPath(tri);
        break;
    }
    case Glyph::View: {
        p.setPen(QPen(kBlue, 1.6));
        p.setBrush(QColor(0xea, 0xf2, 0xfc));
        p.drawRoundedRect(QRectF(5, 3, 19, 25), 2.5, 2.5);
        p.setPen(QPen(kBlue, 2, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 4; ++i)
            p.drawLine(QPointF(9, 9 + i * 5), QPointF(i == 3 ? 14 : 20, 9 + i * 5));
        p.setPen(QPen(kInk, 2.4));
        p.setBrush(QColor(255, 255, 255, 210));
        p.drawEllipse(QPointF(21, 21), 5, 5);
        p.drawLine(QPointF(24.8, 24.8), QPointF(29, 29));
        break;
    }
    case Glyph::Clear: {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xfc, 0xe4, 0xe4));
        p.drawEllipse(QRectF(3, 3, 26, 26));
        p.setPen(QPen(kRed, 2.2));
        p.setBrush(Qt::NoBrush);
        // Qt arc angles are in sixteenths of a degree. This arc starts at 60° and sweeps 300°,
        // leaving a 60° gap near the top right where the arrowhead goes.
        p.drawArc(QRectF(8, 8, 16, 16), 60 * 16, 300 * 16);
        QPainterPath head;
        head.moveTo(24.5, 6.5);
        head.lineTo(24.5, 13.5);
        head.lineTo(17.5, 13.5);
        // An open two-segment path drawn with no brush, so only the corner stroke of the arrowhead
        // shows.
        p.drawPath(head);
        break;
    }
    case Glyph::About: {
        p.setPen(Qt::NoPen);
        QRadialGradient grad(QPointF(13, 12), 16);
        grad.setColorAt(0, kBlue.lighter(150));
        grad.setColorAt(1, kBlue);
        p.setBrush(grad);
        p.drawEllipse(QRectF(3, 3, 26, 26));
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(16, 9.5), 2.2, 2.2);
        p.drawRoundedRect(QRectF(14, 14, 4, 10.5), 1.5, 1.5);
        break;
    }
    case Glyph::Close: {
        p.setPen(QPen(kInk, 1.6));
        p.setBrush(QColor(0xf4, 0xf4, 0xf4));
        p.drawRect(QRectF(6, 4, 14, 24));
        p.setBrush(QColor(0x8d, 0x5a, 0x3b));
        QPainterPath door;
        // The door is drawn after the frame and overlaps its left part, so it appears to swing
        // open.
        door.moveTo(6, 4);
        door.lineTo(16, 7);
        door.lineTo(16, 30);
        door.lineTo(6, 28);
        door.closeSubpath();
        p.drawPath(door);
        p.setPen(QPen(kRed, 2.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(20, 16), QPointF(29, 16));
        p.drawLine(QPointF(25.5, 12.5), QPointF(29, 16));
        p.drawLine(QPointF(25.5, 19.5), QPointF(29, 16));
        break;
    }
    case Glyph::Font: {
        // A font chosen by family name: if it is not installed, Qt substitutes another, so the
        // letter's exact shape depends on the machine.
        QFont f(QStringLiteral("DejaVu Serif"));
        f.setPixelSize(24);
        f.setBold(true);
        p.setFont(f);
        p.setPen(kInk);
        // The text box starts at y=-2 and is 28 high, lifting the letter above the red bar at
        // y=26.
        p.drawText(QRectF(0, -2, 32, 28), Qt::AlignCenter, QStringLiteral("A"));
        p.setPen(Qt::NoPen);
        p.setBrush(kRed);
        p.drawRect(QRectF(5, 26, 22, 3.5));
        break;
    }
    case Glyph::Folder: {
        p.setPen(QPen(kGold.darker(150), 1.4));
        p.setBrush(kGold.lighter(120));
        QPainterPath back;
        back.moveTo(3, 8);
        back.lineTo(12, 8);
        back.lineTo(14.5, 11);
        back.lineTo(29, 11);
        back.lineTo(29, 26);
        back.lineTo(3, 26);
        back.closeSubpath();
        p.drawPath(back);
        p.setBrush(kGold);
        QPainterPath front;
        front.moveTo(3, 26);
        front.lineTo(7, 15);
        front.lineTo(31, 15);
        front.lineTo(29, 26);
        front.closeSubpath();
        p.drawPath(front);
        break;
    }
    case Glyph::Music: {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x7b, 0x3f, 0xbf));
        p.drawEllipse(QPointF(10, 24), 5, 4);
        p.drawEllipse(QPointF(24, 21), 5, 4);
        p.setPen(QPen(QColor(0x7b, 0x3f, 0xbf), 2.4));
        p.drawLine(QPointF(14.5, 24), QPointF(14.5, 6));
        p.drawLine(QPointF(28.5, 21), QPointF(28.5, 3));
        p.setPen(QPen(QColor(0x7b, 0x3f, 0xbf), 4.5, Qt::SolidLine, Qt::FlatCap));
        // A thick, flat-capped line forms the beam joining the two stems' tops.
        p.drawLine(QPointF(14.5, 7), QPointF(28.5, 4));
        break;
    }
    case Glyph::Film: {
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        p.drawRoundedRect(QRectF(3, 6, 26, 20), 2, 2);
        p.setBrush(Qt::white);
        for (int i = 0; i < 5; ++i) {
            // Five sprocket holes along each edge, 5 units apart starting at x=5.
            p.drawRect(QRectF(5 + i * 5, 8, 2.5, 2.5));
            p.drawRect(QRectF(5 + i * 5, 21.5, 2.5, 2.5));
        }
        p.setBrush(kGold);
        p.drawPath(star(QPointF(16, 16), 5, 2.2));
        break;
    }
    case Glyph::Picture: {
        p.setPen(QPen(kInk, 1.4));
        p.setBrush(QColor(0xdf, 0xf0, 0xff));
        p.drawRoundedRect(QRectF(3, 5, 26, 22), 2, 2);
        p.setPen(Qt::NoPen);
        p.setBrush(kGold);
        p.drawEllipse(QPointF(22, 11.5), 3, 3);
        p.setBrush(kGreen);
        QPainterPath hills;
        hills.moveTo(4, 26);
        hills.lineTo(12, 14);
        hills.lineTo(18, 21);
        hills.lineTo(21, 18);
        hills.lineTo(28, 26);
        hills.closeSubpath();
        p.drawPath(hills);
        break;
    }
    case Glyph::People: {
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue.lighter(140));
        p.drawEllipse(QPointF(22, 10), 4.5, 4.5);
        p.drawRoundedRect(QRectF(15, 16, 14, 12), 6, 6);
        p.setBrush(kBlue);
        p.drawEllipse(QPointF(12, 11), 5, 5);
        p.drawRoundedRect(QRectF(4, 18, 16, 12), 7, 7);
        break;
    }
    case Glyph::Add:
    case Glyph::Delete: {
        // Add and Delete share the coloured disc and the horizontal bar; only Add gets the
        // vertical bar that makes a plus.
        const QColor c = g == Glyph::Add ? kGreen : kRed;
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QRectF(3, 3, 26, 26));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(8, 14, 16, 4), 1.5, 1.5);
        if (g == Glyph::Add)
            p.drawRoundedRect(QRectF(14, 8, 4, 16), 1.5, 1.5);
        break;
    }
    case Glyph::Up:
    case Glyph::Down: {
        const bool up = g == Glyph::Up;
        p.setPen(QPen(kBlue.darker(130), 1.2));
        p.setBrush(kBlue);
        // The tip is at y=3 for Up and y=29 for Down, and a length of 26 carries the shaft to the
        // opposite edge. The head is 22 wide and the shaft 9.
        p.drawPath(arrow(QPointF(16, up ? 3 : 29), 26, 22, 9, up));
        break;
    }
    case Glyph::Tips: {
        QRadialGradient grad(QPointF(14, 10), 12);
        grad.setColorAt(0, QColor(0xff, 0xf6, 0xb0));
        grad.setColorAt(1, kGold);
        p.setPen(QPen(kGold.darker(160), 1.3));
        p.setBrush(grad);
        QPainterPath bulb;
        bulb.addEllipse(QRectF(7, 2, 18, 18));
        QPainterPath neck;
        neck.addRect(QRectF(12, 15, 8, 7));
        // The bulb and neck are united into one path, so the outline runs around both without a
        // seam where they meet.
        p.drawPath(bulb.united(neck));
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        p.drawRoundedRect(QRectF(11.5, 23, 9, 2.6), 1, 1);
        p.drawRoundedRect(QRectF(12.5, 26.5, 7, 2.6), 1, 1);
        break;
    }
    }
}

QPixmap render(Glyph g, int size)
{
    // The pixmap is filled transparent before painting, so the area outside the shapes stays
    // see-through.
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    // Maps the 32-unit canvas onto size pixels, e.g. a factor of 0.5 for 16 and 1.5 for 48.
    p.scale(size / 32.0, size / 32.0);
    draw(p, g);
    return pm;
}

} // namespace

QIcon icon(Glyph g)
{
    QIcon ic;
    // Several sizes let QIcon pick a pixmap drawn at that size instead of resampling a single one.
    for (int size : {16, 20, 24, 32, 48})
        ic.addPixmap(render(g, size));
    return ic;
}

QPixmap orderArrow(int width, int height)
{
    QPixmap pm(width, height);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Cool at the bottom (the first, lowest prize) warming to the top prize.
    QLinearGradient grad(0, height, 0, 0);
    grad.setColorAt(0, QColor(0x4f, 0x9b, 0xe8));
    grad.setColorAt(0.55, kGold);
    grad.setColorAt(1, kRed);
    p.setPen(QPen(QColor(0, 0, 0, 60), 1));
    p.setBrush(grad);
    // The head spans width-2, leaving one pixel on each side for the pen, and the shaft is 42% of
    // that. For a width of 30 the head is 28 and the shaft 11.76; the tip sits at y=1 and the
    // arrow runs height-2 down.
    const qreal headW = width - 2;
    p.drawPath(arrow(QPointF(width / 2.0, 1), height - 2, headW, headW * 0.42, true));
    return pm;
}

QPixmap giftPicture(int width, int height)
{
    QPixmap pm(width, height);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Fits the 120-by-100 design inside the pixmap without distortion, and the translate centres
    // it. For 240x100, s is min(2, 1) = 1 and the drawing is offset 60 to the right.
    const qreal s = qMin(width / 120.0, height / 100.0);
    p.translate((width - 120 * s) / 2, (height - 100 * s) / 2);
    p.scale(s, s);

    // Confetti and stars around the box.
    const QColor confetti[] = {kRed, kGold, kGreen, kBlue, QColor(0xe0, 0x4f, 0xb0)};
    const QPointF bits[] = {{12, 20}, {104, 14}, {8, 62}, {110, 56}, {26, 6}, {92, 34}, {18, 86}, {108, 86}};
    // Eight bits at the eight fixed positions. Each is rotated by a further 37° and takes the next
    // of the five colours in turn.
    for (int i = 0; i < 8; ++i) {
        // save and restore keep each bit's translate and rotate from carrying over to the next
        // one.
        p.save();
        p.translate(bits[i]);
        p.rotate(i * 37);
        p.setPen(Qt::NoPen);
        p.setBrush(confetti[i % 5]);
        p.drawRoundedRect(QRectF(-4, -1.5, 8, 3), 1, 1);
        p.restore();
    }
    p.setPen(Qt::NoPen);
    p.setBrush(kGold);
    p.drawPath(star(QPointF(96, 18), 7, 3));
    p.drawPath(star(QPointF(20, 40), 5, 2.2));

    // Box body and lid.
    QLinearGradient body(0, 48, 0, 96);
    body.setColorAt(0, QColor(0xe8, 0x3b, 0x3b));
    body.setColorAt(1, QColor(0xa8, 0x1e, 0x1e));
    p.setPen(QPen(QColor(0x7a, 0x12, 0x12), 1.2));
    p.setBrush(body);
    // The body is drawn before the lid, so the lid covers its top edge.
    p.drawRoundedRect(QRectF(30, 50, 60, 46), 3, 3);
    QLinearGradient lid(0, 38, 0, 52);
    lid.setColorAt(0, QColor(0xf2, 0x55, 0x4d));
    lid.setColorAt(1, QColor(0xc9, 0x2a, 0x2a));
    p.setBrush(lid);
    p.drawRoundedRect(QRectF(25, 38, 70, 15), 3, 3);

    // Ribbon and bow.
    p.setPen(Qt::NoPen);
    p.setBrush(kGold);
    p.drawRect(QRectF(55, 38, 10, 58));
    p.drawRect(QRectF(30, 66, 60, 8));
    p.setPen(QPen(kGold.darker(130), 1.2));
    QPainterPath bow;
    // Two closed cubic loops, each starting from the knot at (60,38), make the bow's left and
    // right halves.
    bow.moveTo(60, 38);
    bow.cubicTo(44, 16, 30, 30, 46, 38);
    bow.closeSubpath();
    bow.moveTo(60, 38);
    bow.cubicTo(76, 16, 90, 30, 74, 38);
    bow.closeSubpath();
    p.drawPath(bow);
    p.setBrush(kGold.darker(115));
    // The knot is drawn last so it covers where the two loops and the vertical ribbon meet.
    p.drawEllipse(QPointF(60, 37), 5, 4);
    return pm;
}

QPixmap aboutPicture(int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // This picture is designed on a 128-unit grid.
    p.scale(size / 128.0, size / 128.0);

    // A raffle drum of lottery balls behind a ticket.
    QRadialGradient glass(QPointF(54, 44), 70);
    glass.setColorAt(0, QColor(0xff, 0xff, 0xff, 230));
    glass.setColorAt(1, QColor(0xbf, 0xdc, 0xf5, 230));
    p.setPen(QPen(kBlue.darker(120), 3));
    p.setBrush(glass);
    p.drawEllipse(QRectF(10, 8, 108, 96));

    const struct {
        QPointF c;
        QColor col;
        const char *n;
    } balls[] = {{{44, 62}, kRed, "8"}, {{74, 48}, kGold, "2"}, {{86, 76}, kGreen, "6"}, {{56, 86}, kBlue, "1"}};
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setBold(true);
    f.setPixelSize(13);
    p.setFont(f);
    for (const auto &b : balls) {
        // The gradient centre is offset (-4,-5) from the ball's centre to place a highlight at its
        // upper left.
        QRadialGradient g(b.c - QPointF(4, 5), 16);
        g.setColorAt(0, b.col.lighter(160));
        g.setColorAt(1, b.col);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(b.c, 13, 13);
        p.setBrush(Qt::white);
        p.drawEllipse(b.c, 7, 7);
        p.setPen(kInk);
        p.drawText(QRectF(b.c.x() - 7, b.c.y() - 7, 14, 14), Qt::AlignCenter, QString::fromLatin1(b.n));
    }

    // The ticket in front.
    QLinearGradient t(0, 98, 0, 124);
    t.setColorAt(0, QColor(0xff, 0x6b, 0x4a));
    t.setColorAt(1, kRed);
    p.setPen(QPen(kRed.darker(140), 2));
    p.setBrush(t);
    // The ticket is painted last so it overlaps the bottom of the drum.
    p.drawPath(ticket(QRectF(22, 96, 84, 28)));
    p.setPen(Qt::NoPen);
    p.setBrush(kGold);
    p.drawPath(star(QPointF(64, 110), 10, 4.3));
    return pm;
}

} // namespace art
