// Lines put together from known words: the same glyphs, positions, ascent and width as
// QTextLayout gives the whole line, for text that can be put together and for text that cannot.
#include "run/LineShaper.h"

#include <QGlyphRun>

#include <gtest/gtest.h>

using namespace run;

namespace
{

QFont screenFont(int px, bool bold)
{
    QFont f;
    f.setFamilies({QStringLiteral("幼圆"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Serif CJK SC")});
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

// A line's glyphs with their positions, whatever runs they come in (drawn in that order).
struct Placed {
    QRawFont font;
    quint32 glyph;
    QPointF at;
    bool operator==(const Placed &) const = default;
};
std::vector<Placed> placed(const ShapedLine &line)
{
    std::vector<Placed> out;
    for (const QGlyphRun &run : line.runs) {
        const QList<quint32> g = run.glyphIndexes();
        const QList<QPointF> p = run.positions();
        for (qsizetype i = 0; i < g.size(); ++i)
            out.push_back({run.rawFont(), g[i], p.value(i)});
    }
    return out;
}

void expectSameAsWhole(LineShaper &shaper, const QStringList &lines, const QFont &font)
{
    qreal width = 0;
    const std::vector<ShapedLine> got = shaper.shape(lines, font, &width);
    ASSERT_EQ(got.size(), size_t(lines.size()));
    qreal wholeWidth = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i].toStdString());
        qreal w = 0;
        const ShapedLine whole = LineShaper::shapeWhole(lines[i], font, &w);
        wholeWidth = std::max(wholeWidth, w);
        EXPECT_EQ(got[size_t(i)].ascent, whole.ascent);
        const std::vector<Placed> a = placed(got[size_t(i)]);
        const std::vector<Placed> b = placed(whole);
        ASSERT_EQ(a.size(), b.size());
        for (size_t k = 0; k < a.size(); ++k) {
            EXPECT_EQ(a[k].glyph, b[k].glyph) << "glyph " << k;
            EXPECT_EQ(a[k].at, b[k].at) << "glyph " << k << " at " << a[k].at.x() << " against " << b[k].at.x();
            EXPECT_TRUE(a[k].font == b[k].font) << "glyph " << k;
        }
    }
    EXPECT_EQ(width, wholeWidth);
}

} // namespace

TEST(LineShaper, LinesMatchWholeLineShaping)
{
    const QStringList screens[] = {
        // Numbers in columns, a last row that ends in its separator, and the same screen again
        // from known words.
        {"13800001234    13912345678    13700000000", "15012345678    ", "13800001234    13912345678"},
        // Chinese names, a name with a space in it, full-width and ASCII punctuation.
        {"张三丰 李四    王五    赵六", "欧阳娜娜    司马相如、（甲）", "Zhang San    李四(2)    No.17"},
        // Kerned Latin pairs: put together or not, the positions are the layout's. Letters first
        // seen apart, then side by side.
        {"A V T o W a v e y . f i l"},
        {"To", "Wave", "y.", "AVATAR To    Wave    Yo-yo", "LT AV Ty    fi ffl    oT"},
        // Leading, trailing and repeated spaces; a line of spaces only; an empty line.
        {"   13800001234", "13800001234      ", "    ", ""},
        // What is never put together: right-to-left text, a tab, combining marks, a joiner, an
        // emoji with a variation selector.
        {"שלום    13800001234", "مرحبا 13800001234", "a\tb    c", "Jose\u0301    Zoe\u0308", "a\u200db    13800001234",
         "\u2764\ufe0f    13800001234"},
        // A character from beyond the basic plane, and one no font has.
        {"\U00020000    13800001234", "\U000E0100x    \uFFFF"},
    };
    for (int px : {16, 21, 53}) {
        for (bool bold : {false, true}) {
            SCOPED_TRACE(px);
            const QFont font = screenFont(px, bold);
            LineShaper shaper;
            for (const QStringList &screen : screens)
                expectSameAsWhole(shaper, screen, font);
            // Twice: the second time from the words kept.
            for (const QStringList &screen : screens)
                expectSameAsWhole(shaper, screen, font);
        }
    }
}

TEST(LineShaper, NamesArePutTogetherAndTheRestIsShapedWhole)
{
    const QFont font = screenFont(21, true);
    LineShaper shaper;
    qreal width = 0;
    shaper.shape({"13800001234    13912345678", "张三丰 李四    王五"}, font, &width);
    EXPECT_EQ(shaper.composedLines(), 2);
    EXPECT_EQ(shaper.wholeLines(), 0);

    shaper.shape({"שלום    13800001234", "a\tb", ""}, font, &width);
    EXPECT_EQ(shaper.composedLines(), 2);
    EXPECT_EQ(shaper.wholeLines(), 3);
}

TEST(LineShaper, NewNamesOfKnownCharactersNeedNoShaping)
{
    // Ten thousand numbers are a hundred digit pairs: once those are seen, new numbers are put
    // together without shaping, and still as the layout sets them.
    const QFont font = screenFont(21, false);
    LineShaper shaper;
    qint64 learnt = 0;
    for (int screen = 0; screen < 20; ++screen) {
        if (screen == 10)
            learnt = shaper.learnings();
        QStringList lines;
        for (int row = 0; row < 4; ++row) {
            QStringList names;
            for (int col = 0; col < 10; ++col)
                names << QString::number(13800000000LL + (screen * 7919 + row * 131 + col * 17) % 10000);
            lines << names.join("    ");
        }
        expectSameAsWhole(shaper, lines, font);
    }
    EXPECT_EQ(shaper.wholeLines(), 0);
    EXPECT_EQ(shaper.learnings(), learnt);
}
