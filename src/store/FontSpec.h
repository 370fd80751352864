#pragma once
#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

namespace store {

// A font as the program stores it: eight comma-separated fields
// "charset,face,colour,size,bold,italic,underline,strikeout", colour as 0x00BBGGRR (negative:
// a system colour), size in points.
struct FontData {
    int charset = 0;
    QString face = QStringLiteral("宋体");
    int color = int(0x80000008); // the system's window-text colour
    int size = 9;                // points; 12 pixels at 96 pixels per inch
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeout = false;

    bool operator==(const FontData &) const = default;
};

// The largest size a font spec may give, in points; larger sizes (from an edited database) are taken
// as this one, so no pixel size computed from them overflows.
constexpr int kMaxFontPoints = 1638;

// The main window's own font, which a spec that does not parse falls back to.
FontData mainWindowFont();

// Splits a spec into fields by the quoting and separator rule.
QStringList splitSpecFields(const QString &spec);
QString specFromFont(const FontData &font);

// The shared font object: filled by each conversion from text and returned; callers copy from it
// at once, since the next conversion overwrites it. A size below 1 reads as 9, one above
// kMaxFontPoints as kMaxFontPoints.
class SharedFont {
public:
    const FontData &fontFromSpec(const QString &spec);
    const FontData &current() const { return m_font; }

private:
    FontData m_font = mainWindowFont();
};

// Colour value (0x00BBGGRR, or a negative system colour reference) to a concrete colour and back.
QColor colorFromValue(int value);
int valueFromColor(const QColor &c);

// The faces a stored face is drawn with, best first: the face itself, then for the common
// Chinese Windows faces (宋体, 黑体, 楷体, 仿宋, 幼圆, 隶书, 微软雅黑, 新宋体) the nearest
// installed CJK faces, then a CJK sans and serif for any other face that is not installed.
QStringList displayFamilies(const QString &face);
// Registers those faces with Qt as substitutes, so that any font naming a Windows face is drawn
// with them. Once per process; toQFont does it too.
void installFaceSubstitutes();

// To and from the GUI toolkit's font.
QFont toQFont(const FontData &f);
FontData fromQFont(const QFont &font, const QColor &color, int charset = 134);

} // namespace store
