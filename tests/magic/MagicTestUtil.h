#pragma once
// Small movies and a Magic folder for the animation tests.
#include "TestUtil.h"
#include "magic/AnimationFiles.h"
#include "magic/SwfWriter.h"
#include "platform/IniFile.h"

namespace magictest {

// A still movie: a red 100 x 100 square at (100, 100) on white.
inline QByteArray redSquareMovie()
{
    magic::SwfWriter w(400, 400, 24);
    const int id = w.defineRect(QRectF(100, 100, 100, 100), Qt::red);
    w.place(1, id);
    w.showFrame();
    return w.finish();
}

// A red 60 x 60 square that slides from x = 20 to x = 320 over two seconds.
inline QByteArray slidingSquareMovie()
{
    magic::SwfWriter w(400, 400, 24);
    const int id = w.defineRect(QRectF(0, 0, 60, 60), Qt::red);
    for (int f = 0; f < 48; ++f) {
        QTransform m;
        m.translate(20 + 300.0 * f / 47, 170);
        f ? w.move(1, m) : w.place(1, id, m);
        w.showFrame();
    }
    return w.finish();
}

inline void addMovie(const QString &name, const QByteArray &bytes, const QString &duration = {})
{
    ASSERT_TRUE(testutil::writeFile(magic::magicFolder() + name + ".swf", bytes));
    if (!duration.isNull())
        platform::IniFile(magic::durationsFile()).writeString("movie", name, duration);
}

} // namespace magictest
