// Paints the program's icon, a golden prize ball with a red star on a festive red tile, at the
// usual icon sizes: mkicon <icon theme folder> <program folder icon.png>
// Writes <folder>/<n>x<n>/apps/clwin.png for each size, and the largest as the window icon.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <cstdio>

namespace
{

QPainterPath star(QPointF c, double outer, double inner)
{
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        const double r = i % 2 ? inner : outer;
        const double a = (-90.0 + i * 36.0) * M_PI / 180.0;
        const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
        i ? path.lineTo(pt) : path.moveTo(pt);
    }
    path.closeSubpath();
    return path;
}

// Drawn on a 256 unit square; small sizes drop the fine detail that would only blur.
QImage paint(int size)
{
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 256.0, size / 256.0);
    const bool small = size < 32;

    const QRectF tile(8, 8, 240, 240);
    QLinearGradient red(0, 8, 0, 248);
    red.setColorAt(0, QColor(222, 44, 40));
    red.setColorAt(1, QColor(130, 10, 14));
    p.setPen(small ? Qt::NoPen : QPen(QColor(255, 206, 90), 8));
    p.setBrush(red);
    p.drawRoundedRect(tile.adjusted(4, 4, -4, -4), 48, 48);

    if (!small) {
        // Confetti around the ball.
        const QColor confetti[] = {QColor(255, 226, 120), QColor(255, 255, 255), QColor(255, 180, 60)};
        const QPointF spots[] = {{52, 58}, {206, 52}, {46, 196}, {212, 204}, {128, 34}, {34, 128}, {222, 128}};
        for (int i = 0; i < 7; ++i) {
            p.setPen(Qt::NoPen);
            p.setBrush(confetti[i % 3]);
            p.drawEllipse(spots[i], 7, 7);
        }
    }

    const QPointF centre(128, 134);
    const double radius = small ? 92 : 80;
    QRadialGradient gold(centre - QPointF(radius * 0.35, radius * 0.4), radius * 1.4);
    gold.setColorAt(0, QColor(255, 246, 196));
    gold.setColorAt(0.45, QColor(250, 200, 60));
    gold.setColorAt(1, QColor(176, 112, 12));
    p.setPen(small ? Qt::NoPen : QPen(QColor(120, 70, 0), 4));
    p.setBrush(gold);
    p.drawEllipse(centre, radius, radius);

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 20, 24));
    p.drawPath(star(centre, radius * 0.62, radius * 0.26));
    if (!small) {
        // A highlight, so the ball reads as round.
        p.setBrush(QColor(255, 255, 255, 110));
        p.drawEllipse(centre - QPointF(radius * 0.45, radius * 0.5), radius * 0.2, radius * 0.12);
    }
    return img;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkicon <icon theme folder> <window icon.png>\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString theme = QString::fromLocal8Bit(argv[1]);
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QString dir = theme + QStringLiteral("/%1x%1/apps").arg(size);
        if (!QDir().mkpath(dir) || !paint(size).save(dir + "/clwin.png", "PNG"))
            return 1;
    }
    return paint(256).save(QString::fromLocal8Bit(argv[2]), "PNG") ? 0 : 1;
}
