// Paints the program's own background pictures: mkbackground <theme> <out.jpg>
// Themes: red (festive, the default), blue (night sky), gold (warm and plain).
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <cmath>
#include <cstdio>

namespace {

// Colours one picture is painted from: centre and edge feed the background gradient, glow the rays
// and bands, sparkle the lights and stars.
struct Theme {
    QColor centre, edge, glow, sparkle;
};

// Paints layer over layer: background, rays, blurred lights, stars, bands, then the vignette on
// top. The seed fixes every random position, so one theme and seed always give the same picture.
void paint(QImage &img, const Theme &t, quint32 seed)
{
    const int w = img.width(), h = img.height();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);

    // The centre sits at 42% of the height with radius 0.75w (1440 px at 1920 wide), so even the
    // corners stay short of the pure edge colour.
    QRadialGradient bg(QPointF(w / 2.0, h * 0.42), w * 0.75);
    bg.setColorAt(0, t.centre);
    bg.setColorAt(1, t.edge);
    p.fillRect(img.rect(), bg);

    // Soft rays from above the centre.
    p.save();
    // The origin is above the top edge, so the rays fan down into the picture. Angle 0 points
    // straight down, because sin gives x and cos gives y.
    p.translate(w / 2.0, -h * 0.15);
    for (int i = 0; i < 24; ++i) {
        QPainterPath ray;
        ray.moveTo(0, 0);
        // 24 wedges 15 degrees apart cover the full circle, each 3.6 degrees wide.
        const double a0 = (i * 15.0 - 1.8) * M_PI / 180.0, a1 = (i * 15.0 + 1.8) * M_PI / 180.0;
        ray.lineTo(std::sin(a0) * w * 1.5, std::cos(a0) * w * 1.5);
        ray.lineTo(std::sin(a1) * w * 1.5, std::cos(a1) * w * 1.5);
        ray.closeSubpath();
        QColor c = t.glow;
        c.setAlpha(14);
        p.fillPath(ray, c);
    }
    p.restore();

    // Out-of-focus lights.
    QRandomGenerator rng(seed);
    // The same generator runs on into the stars below, so changing the count or order of draws
    // here moves every star too.
    for (int i = 0; i < 70; ++i) {
        const double x = rng.bounded(w), y = rng.bounded(h);
        const double r = 8 + rng.bounded(60);
        QRadialGradient g(QPointF(x, y), r);
        QColor c = t.sparkle;
        c.setAlpha(30 + rng.bounded(50));
        g.setColorAt(0, c);
        c.setAlpha(0);
        g.setColorAt(1, c);
        p.setBrush(g);
        // This NoPen also holds for the stars loop, which sets no pen of its own.
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(x, y), r, r);
    }
    // Small bright stars.
    for (int i = 0; i < 160; ++i) {
        QColor c = t.sparkle;
        c.setAlpha(120 + rng.bounded(120));
        p.setBrush(c);
        const double r = 0.6 + rng.bounded(1.8);
        p.drawEllipse(QPointF(rng.bounded(w), rng.bounded(h)), r, r);
    }

    // A thin ornamental band near the top and the bottom.
    QColor band = t.glow;
    band.setAlpha(110);
    p.setPen(QPen(band, 3));
    // The outer 3 px lines sit at 3.5% and 96.5% of the height (about 38 and 1042 px at 1080). The
    // 1 px lines sit a step inside them and are slightly shorter.
    p.drawLine(QPointF(w * 0.08, h * 0.035), QPointF(w * 0.92, h * 0.035));
    p.drawLine(QPointF(w * 0.08, h * 0.965), QPointF(w * 0.92, h * 0.965));
    p.setPen(QPen(band, 1));
    p.drawLine(QPointF(w * 0.1, h * 0.045), QPointF(w * 0.9, h * 0.045));
    p.drawLine(QPointF(w * 0.1, h * 0.955), QPointF(w * 0.9, h * 0.955));

    // Darken the edges a little so text in the middle reads well.
    QRadialGradient vignette(QPointF(w / 2.0, h / 2.0), w * 0.7);
    // Clear out to 60% of the radius (806 of 1344 px at 1920 wide), then darkening to alpha 110.
    // The corners, about 1101 px out, get roughly half of that.
    vignette.setColorAt(0.6, QColor(0, 0, 0, 0));
    vignette.setColorAt(1, QColor(0, 0, 0, 110));
    p.fillRect(img.rect(), vignette);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkbackground red|blue|gold out.jpg\n");
        return 2;
    }
    // Set before QGuiApplication is built, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString theme = QString::fromLocal8Bit(argv[1]);
    Theme t;
    // Any theme name other than blue or gold falls to red.
    if (theme == "blue")
        t = {QColor(22, 52, 112), QColor(4, 10, 38), QColor(150, 190, 255), QColor(190, 220, 255)};
    else if (theme == "gold")
        t = {QColor(150, 98, 28), QColor(58, 30, 8), QColor(255, 226, 150), QColor(255, 236, 180)};
    else
        t = {QColor(196, 28, 30), QColor(72, 4, 8), QColor(255, 208, 90), QColor(255, 220, 130)};
    // No alpha channel, since JPEG stores none.
    QImage img(1920, 1080, QImage::Format_RGB32);
    paint(img, t, theme == "blue" ? 7u : theme == "gold" ? 11u : 3u);
    // Exit 1 if saving fails, 2 for wrong arguments.
    return img.save(QString::fromLocal8Bit(argv[2]), "JPG", 90) ? 0 : 1;
}
