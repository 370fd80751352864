// Makes the winning animations that ship in the program folder's Magic folder, with their
// durations in movetime.ini. Usage: mkmagic <Magic folder>
#include "magic/SwfWriter.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <QtMath>
#include <cstdio>

namespace {

// At 24 frames a second, 72 frames last 3000 ms and 64 frames about 2667 ms, matching the
// durations listed in main.
constexpr double kFps = 24.0;

// Eight colours. spinningStar indexes them directly with 0..7, so it needs at least eight.
const QList<QColor> kColours = {
    QColor(0xE5, 0x1C, 0x23), QColor(0xFF, 0x98, 0x00), QColor(0xFF, 0xC1, 0x07), QColor(0x4C, 0xAF, 0x50),
    QColor(0x21, 0x96, 0xF3), QColor(0x9C, 0x27, 0xB0), QColor(0xE9, 0x1E, 0x63), QColor(0x00, 0x96, 0x88),
};

// Scale is applied first, then rotation, then the move to (x, y), so shapes drawn around (0, 0)
// turn and grow about their own centre.
QTransform at(double x, double y, double angleDeg = 0, double scale = 1)
{
    QTransform t;
    t.translate(x, y);
    t.rotate(angleDeg);
    t.scale(scale, scale);
    return t;
}

// Maps 0 to 0 and 1 to 1 over four parabolic arcs. Between arcs it dips back to 0.75, 0.9375 and
// 0.984375, which reads as three ever smaller bounces. It expects t in [0, 1].
double easeOutBounce(double t)
{
    if (t < 1 / 2.75)
        return 7.5625 * t * t;
    if (t < 2 / 2.75) {
        t -= 1.5 / 2.75;
        return 7.5625 * t * t + 0.75;
    }
    if (t < 2.5 / 2.75) {
        t -= 2.25 / 2.75;
        return 7.5625 * t * t + 0.9375;
    }
    t -= 2.625 / 2.75;
    return 7.5625 * t * t + 0.984375;
}

// Stars and coins fall from above the stage, each at its own moment, and bounce to rest.
QByteArray fallingFromTheSky()
{
    magic::SwfWriter w(400, 400, kFps);
    // A fixed seed keeps positions the same on every build.
    QRandomGenerator rng(8);
    struct Piece { int id; double x, restY, spin; int start; };
    QList<Piece> pieces;
    for (int i = 0; i < 12; ++i) {
        const QColor c = kColours[i % kColours.size()];
        // Every third piece (i = 2, 5, 8, 11) is a circle and the rest are five-point stars;
        // colours cycle through all eight.
        const int id = (i % 3 == 2) ? w.defineCircle({0, 0}, 16, c) : w.defineStar({0, 0}, 26, 11, 5, c);
        // (i * 31) % 340 spreads the pieces across the stage. For example, i = 11 gives 341 % 340
        // = 1, so x = 31 plus up to 9.
        const double x = 30 + (i * 31) % 340 + rng.bounded(10);
        const double restY = 300 + rng.bounded(70);
        // Spin is 60..179 degrees. The start frame is 3i, so the last piece starts at frame 33 and
        // lands by frame 55 of 72.
        pieces.append({id, x, restY, double(rng.bounded(120)) + 60, i * 3});
    }
    const int fall = 22, frames = 72;
    for (int f = 0; f < frames; ++f) {
        for (int i = 0; i < pieces.size(); ++i) {
            const Piece &p = pieces[i];
            const int depth = i + 1;
            if (f < p.start)
                continue;
            // t runs from 0 to 1 over 22 frames and then stays at 1, so the piece keeps its rest
            // pose. y goes from -40, above the stage, to restY, and the turn of spin * 3 degrees
            // unwinds to 0.
            const double t = std::min(1.0, double(f - p.start) / fall);
            const double y = -40 + (p.restY + 40) * easeOutBounce(t);
            const QTransform m = at(p.x, y, p.spin * (1 - t) * 3);
            // Each depth gets place on its first frame and move after that.
            if (f == p.start)
                w.place(depth, p.id, m);
            else
                w.move(depth, m);
        }
        w.showFrame();
    }
    return w.finish();
}

// Two bursts of sparks fly out from a point and fade.
QByteArray fireworks()
{
    magic::SwfWriter w(400, 400, kFps);
    struct Burst { QPointF centre; int start; int colour; };
    // Three bursts, starting at frames 0, 18 and 34; colour is an index into kColours.
    const QList<Burst> bursts = {{{150, 160}, 0, 0}, {{260, 230}, 18, 4}, {{200, 120}, 34, 2}};
    const int sparks = 16, life = 26, frames = 64;
    QList<int> ids;
    for (int b = 0; b < bursts.size(); ++b) {
        // Two circles per burst: radius 7 in its colour and radius 5 in the next one. Sparks
        // alternate between them by s % 2.
        ids.append(w.defineCircle({0, 0}, 7, kColours[(bursts[b].colour) % kColours.size()]));
        ids.append(w.defineCircle({0, 0}, 5, kColours[(bursts[b].colour + 1) % kColours.size()]));
    }
    for (int f = 0; f < frames; ++f) {
        for (int b = 0; b < bursts.size(); ++b) {
            const int age = f - bursts[b].start;
            for (int s = 0; s < sparks; ++s) {
                // Depths 1..48, one per spark across all bursts.
                const int depth = 1 + b * sparks + s;
                if (age < 0)
                    continue;
                // A spark is removed at age 26, that is at frames 26, 44 and 60, all before the
                // last frame 63. Later ages draw nothing.
                if (age == life) {
                    w.remove(depth);
                    continue;
                }
                if (age > life)
                    continue;
                const double t = double(age) / life;
                const double angle = 2 * M_PI * s / sparks;
                // A cubic ease-out to 150 px, plus a fall that grows with t squared to 60 px,
                // while the scale shrinks from 1 to 0.5.
                const double r = 150 * (1 - std::pow(1 - t, 3));
                const double fallBy = 60 * t * t;
                const QTransform m = at(bursts[b].centre.x() + r * std::cos(angle),
                                        bursts[b].centre.y() + r * std::sin(angle) + fallBy, 0, 1.0 - 0.5 * t);
                // Full opacity until 60% of the life, then a linear fade toward 0. The last drawn
                // age, 25, has about 0.1.
                const double alpha = t < 0.6 ? 1.0 : 1.0 - (t - 0.6) / 0.4;
                if (age == 0)
                    w.place(depth, ids[b * 2 + (s % 2)], m, alpha);
                else
                    w.move(depth, m, alpha);
            }
        }
        w.showFrame();
    }
    return w.finish();
}

// A large star spins in, growing, ringed by circling dots.
QByteArray spinningStar()
{
    magic::SwfWriter w(400, 400, kFps);
    const int star = w.defineStar({0, 0}, 110, 46, 5, QColor(0xFF, 0xB3, 0x00));
    const int inner = w.defineStar({0, 0}, 60, 25, 5, QColor(0xE5, 0x1C, 0x23));
    QList<int> dots;
    for (int i = 0; i < 8; ++i)
        dots.append(w.defineCircle({0, 0}, 10, kColours[i]));
    const int frames = 72;
    for (int f = 0; f < frames; ++f) {
        // Divides by frames - 1 so the last frame has t exactly 1.
        const double t = double(f) / (frames - 1);
        // Full size from t = 0.4, about frame 29, with the scale growing from 0.1 to 1.
        const double grow = std::min(1.0, t * 2.5);
        const QTransform s = at(200, 200, 360 * 2 * t, 0.1 + 0.9 * grow);
        // The inner star turns three times the other way while the outer one turns twice.
        const QTransform si = at(200, 200, -360 * 3 * t, 0.1 + 0.9 * grow);
        if (f == 0) {
            w.place(1, star, s);
            w.place(2, inner, si);
        } else {
            w.move(1, s);
            w.move(2, si);
        }
        for (int i = 0; i < dots.size(); ++i) {
            // Eight evenly spaced dots circle twice. Their ring radius grows from 60 to 170,
            // outside the outer star's 110.
            const double a = 2 * M_PI * i / dots.size() + 4 * M_PI * t;
            const double r = 60 + 110 * grow;
            const QTransform m = at(200 + r * std::cos(a), 200 + r * std::sin(a));
            // Dots use depths 10..17, clear of the stars at 1 and 2.
            if (f == 0)
                w.place(10 + i, dots[i], m);
            else
                w.move(10 + i, m);
        }
        w.showFrame();
    }
    return w.finish();
}

bool writeMovie(const QString &folder, const QString &name, const QByteArray &bytes)
{
    QFile f(folder + '/' + name + ".swf");
    // True only if the file opens and every byte is written.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkmagic <Magic folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // The result is not checked; a missing folder shows up as a write failure below.
    QDir().mkpath(folder);
    struct Movie { QString name; QByteArray bytes; int ms; };
    // Each movie is built here, before anything is written.
    const QList<Movie> movies = {
        {QStringLiteral("从天而降"), fallingFromTheSky(), 3000},
        {QStringLiteral("礼花绽放"), fireworks(), 2700},
        {QStringLiteral("星光旋转"), spinningStar(), 3000},
    };
    // Only our own keys are written: durations of imported animations stay as they are.
    platform::IniFile ini(folder + "/movetime.ini");
    for (const Movie &m : movies) {
        // Stops at the first failure; movies already written stay on disk.
        if (!writeMovie(folder, m.name, m.bytes) || !ini.writeString("movie", m.name, QString::number(m.ms))) {
            std::fprintf(stderr, "mkmagic: cannot write %s\n", qPrintable(m.name));
            return 1;
        }
    }
    return 0;
}
