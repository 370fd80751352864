// Raised text composed from cached glyphs: the same text, in the same places and colours, as
// QPainter draws it copy by copy; a cache that keeps to its bound; a label that redraws when its
// text or colour changes.
#include "run/RaisedText.h"
#include "run/RunWidgets.h"

#include <QPainter>
#include <QTextLayout>

#include <gtest/gtest.h>

using namespace run;

namespace
{

std::vector<ShapedLine> shape(const QString &text, const QFont &font, qreal *width)
{
    std::vector<ShapedLine> out;
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    for (const QString &line : text.split('\n')) {
        QTextLayout layout(line, font);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine tl = layout.createLine();
        tl.setPosition(QPointF(0, 0));
        layout.endLayout();
        *width = std::max(*width, tl.horizontalAdvance());
        out.push_back({layout.glyphRuns(), tl.ascent()});
    }
    return out;
}

// A background of every colour, so that a copy in the wrong place or colour cannot hide.
QImage patterned(QSize size)
{
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            img.setPixel(x, y, qRgb((x * 7) & 255, (y * 5) & 255, (x + y) & 255));
    return img;
}

int channelDiff(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

QFont screenFont(int px)
{
    QFont f;
    f.setFamilies({QStringLiteral("幼圆"), QStringLiteral("Noto Sans CJK SC")});
    f.setPixelSize(px);
    return f;
}

int countPixels(const QImage &img, const std::function<bool(QColor)> &test)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += test(img.pixelColor(x, y)) ? 1 : 0;
    return n;
}

} // namespace

TEST(RaisedGlyphs, ComposedTextLooksAsQPainterDrawsIt)
{
    const struct {
        int px;
        QColor ink;
    } cases[] = {{16, QColor(255, 255, 0)}, {40, QColor(255, 255, 0)}, {40, QColor(0, 0, 128)}, {70, Qt::white}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.px);
        const QFont font = screenFont(c.px);
        qreal width = 0;
        const auto lines = shape(QStringLiteral("13800001234    13912345678\n张三丰 李四    王五Ay"), font, &width);
        const QFontMetrics fm(font);
        const bool bright = c.ink.lightness() >= 128;
        RaisedStyle style;
        style.relief = std::max(1, (c.px + 12) / 24);
        style.upper = qRgba(255, 255, 255, bright ? 140 : 235);
        style.lower = bright ? qRgba(0, 0, 0, 200) : qRgba(255, 255, 255, 150);
        style.ink = c.ink.rgba();
        const int r = style.relief;
        const QSize size(qCeil(width) + 2 * r, int(lines.size()) * fm.lineSpacing() + 2 * r);

        // QPainter's way: every light copy, then every dark copy, then the ink.
        QImage expected = patterned(size);
        {
            QPainter p(&expected);
            const struct {
                int dx;
                QRgb color;
            } layers[] = {{-r, style.upper}, {r, style.lower}, {0, style.ink}};
            for (const auto &layer : layers) {
                p.setPen(QColor::fromRgba(layer.color));
                for (size_t i = 0; i < lines.size(); ++i) {
                    const QPointF at(r + layer.dx,
                                     r + fm.ascent() + layer.dx + int(i) * fm.lineSpacing() - lines[i].ascent);
                    for (const QGlyphRun &run : lines[i].runs)
                        p.drawGlyphRun(at, run);
                }
            }
        }
        RaisedGlyphCache cache(1 << 20);
        QImage got = patterned(size);
        QPainter(&got).drawImage(0, 0, composeRaisedText(size, lines, fm.lineSpacing(), fm.ascent(), style, cache));

        // Edges are blended without QPainter's gamma correction, so they may differ a little; a
        // glyph a pixel off or a copy in the wrong colour differs by far more.
        qint64 sum = 0;
        int worst = 0;
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                const int d = channelDiff(expected.pixel(x, y), got.pixel(x, y));
                worst = std::max(worst, d);
                sum += d;
            }
        }
        EXPECT_LE(worst, 96);
        EXPECT_LT(double(sum) / (size.width() * size.height()), 7.0);
    }
}

TEST(RaisedGlyphs, CacheKeepsToItsBoundAndReusesGlyphs)
{
    const QRawFont font = QRawFont::fromFont(screenFont(40));
    RaisedStyle style;
    style.relief = 2;
    style.upper = qRgba(255, 255, 255, 140);
    style.lower = qRgba(0, 0, 0, 200);
    style.ink = qRgb(255, 255, 0);
    const qsizetype bound = 64 * 1024;
    RaisedGlyphCache cache(bound);

    const QList<quint32> glyphs = font.glyphIndexesForString(QStringLiteral("张三李四王五赵六钱七孙八周九吴十郑"));
    const RaisedGlyphCache::Glyph first = cache.glyph(font, glyphs[0], {0, 0}, style);
    ASSERT_FALSE(first.image.isNull());
    // Found again, not drawn again; another phase or colour is another glyph.
    EXPECT_EQ(cache.glyph(font, glyphs[0], {0, 0}, style).image.cacheKey(), first.image.cacheKey());
    EXPECT_NE(cache.glyph(font, glyphs[0], {32, 0}, style).image.cacheKey(), first.image.cacheKey());
    RaisedStyle cyan = style;
    cyan.ink = qRgb(0, 255, 255);
    EXPECT_NE(cache.glyph(font, glyphs[0], {0, 0}, cyan).image.cacheKey(), first.image.cacheKey());

    for (int round = 0; round < 3; ++round) {
        for (int phase = 0; phase < 64; phase += 8) {
            for (quint32 g : glyphs) {
                cache.glyph(font, g, {phase, 0}, style);
                ASSERT_LE(cache.bytes(), bound);
            }
        }
    }
    EXPECT_GT(cache.size(), 1);
    // The least recently used glyph went long ago: asked for again, it is drawn anew.
    EXPECT_NE(cache.glyph(font, glyphs[0], {0, 0}, style).image.cacheKey(), first.image.cacheKey());
    // A space has no ink and takes no image.
    EXPECT_TRUE(cache.glyph(font, font.glyphIndexesForString(" ").value(0), {0, 0}, style).image.isNull());
}

TEST(RaisedGlyphs, LabelRedrawsWhenItsTextOrColourChanges)
{
    QWidget back;
    back.setAutoFillBackground(true);
    QPalette pal = back.palette();
    pal.setColor(QPalette::Window, QColor(128, 128, 128));
    back.setPalette(pal);
    back.resize(300, 120);
    auto *label = new RaisedLabel(&back, "lbl");
    label->setFont(screenFont(48));
    const auto setInk = [label](QColor c) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, c);
        label->setPalette(p);
    };
    const auto yellow = [](QColor c) { return c.red() > 230 && c.green() > 230 && c.blue() < 40; };
    const auto cyan = [](QColor c) { return c.red() < 40 && c.green() > 230 && c.blue() > 230; };
    setInk(QColor(255, 255, 0));
    label->setText(QStringLiteral("工"));
    label->adjustSize();
    const int oneGlyph = countPixels(back.grab().toImage(), yellow);
    EXPECT_GT(oneGlyph, 100);

    label->setText(QStringLiteral("工工"));
    label->adjustSize();
    EXPECT_GT(countPixels(back.grab().toImage(), yellow), oneGlyph * 3 / 2);

    setInk(QColor(0, 255, 255));
    const QImage recoloured = back.grab().toImage();
    EXPECT_EQ(countPixels(recoloured, yellow), 0);
    EXPECT_GT(countPixels(recoloured, cyan), oneGlyph * 3 / 2);

    label->setText(QString());
    EXPECT_EQ(countPixels(back.grab().toImage(), cyan), 0);
}
