/*
 * Converts fonts between three forms: an eight-field comma-separated spec text, FontData, and
 * QFont. It also converts colours between the stored integer and QColor. splitSpecFields parses
 * the text and SharedFont::fontFromSpec fills its own m_font from it; specFromFont writes the text
 * back, quoting fields where needed. toQFont first installs face substitutions for Windows Chinese
 * face names, then sets a family list so the named face falls back to the mapped free faces.
 * fromQFont goes the other way for a chosen font.
 */
#include "store/FontSpec.h"

#include <QGuiApplication>
#include <QPalette>

#include <algorithm>

namespace store {
namespace {

bool isControl(QChar c)
{
    // Codes 1 to 32 include tab, newline and space; NUL is not counted.
    return c.unicode() >= 1 && c.unicode() <= 32;
}

QString quoteField(const QString &field)
{
    bool needs = false;
    for (QChar c : field) {
        // A space counts as a control character, so a face such as "Noto Sans CJK SC" is quoted;
        // unquoted, the parser would split it at each space.
        if (isControl(c) || c == '"' || c == ',') {
            needs = true;
            break;
        }
    }
    if (!needs)
        return field;
    QString q = field;
    // Inner quotes are doubled, so a"b is written as "a""b".
    q.replace("\"", "\"\"");
    return '"' + q + '"';
}

int toIntOr(const QString &s, int def)
{
    bool ok = false;
    const int v = s.toInt(&ok);
    return ok ? v : def;
}

} // namespace

FontData mainWindowFont()
{
    return FontData();
}

QStringList splitSpecFields(const QString &spec)
{
    QStringList out;
    const int n = spec.size();
    int i = 0;
    // An empty or all-control spec yields no fields.
    while (i < n && isControl(spec[i]))
        ++i;
    if (i >= n)
        return out;
    while (i < n) {
        QString field;
        if (spec[i] == '"') {
            ++i;
            while (i < n) {
                if (spec[i] == '"') {
                    // A doubled quote inside a quoted field stands for one quote. A quoted field
                    // with no closing quote runs to the end of the text.
                    if (i + 1 < n && spec[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += spec[i++];
            }
        } else {
            // An unquoted field ends at a comma or at any control character, space included.
            while (i < n && spec[i] != ',' && !isControl(spec[i]))
                field += spec[i++];
        }
        out << field;
        while (i < n && isControl(spec[i]))
            ++i;
        if (i < n && spec[i] == ',') {
            ++i;
            while (i < n && isControl(spec[i]))
                ++i;
            // A trailing comma adds one empty last field, so "a," gives "a" and "".
            if (i >= n)
                out << QString();
        }
    }
    return out;
}

QString specFromFont(const FontData &f)
{
    // Field order is charset, face, colour, size, then the four style flags. The charset is
    // written as an unsigned byte, so -1 becomes 255.
    const QStringList fields = {QString::number(quint8(f.charset)),
                                f.face,
                                QString::number(f.color),
                                QString::number(f.size),
                                f.bold ? "1" : "0",
                                f.italic ? "1" : "0",
                                f.underline ? "1" : "0",
                                f.strikeout ? "1" : "0"};
    QStringList quoted;
    for (const QString &s : fields)
        quoted << quoteField(s);
    return quoted.join(',');
}

const FontData &SharedFont::fontFromSpec(const QString &spec)
{
    const QStringList f = splitSpecFields(spec);
    // Any field count other than eight resets m_font to the default FontData.
    if (f.size() != 8) {
        m_font = mainWindowFont();
        return m_font;
    }
    m_font.charset = toIntOr(f[0], 0);
    m_font.face = f[1];
    m_font.color = toIntOr(f[2], 0);
    const int size = toIntOr(f[3], 9);
    // For example, 0 or text that is not a number gives 9, and a size above kMaxFontPoints is cut
    // to it.
    m_font.size = size < 1 ? 9 : std::min(size, kMaxFontPoints);
    // Only the exact text "1" turns a flag on.
    m_font.bold = f[4] == "1";
    m_font.italic = f[5] == "1";
    m_font.underline = f[6] == "1";
    m_font.strikeout = f[7] == "1";
    return m_font;
}

QColor colorFromValue(int value)
{
    if (value < 0) {
        // System colour references: the low byte is the Windows system colour index.
        const QPalette pal = QGuiApplication::instance() ? QGuiApplication::palette() : QPalette();
        switch (value & 0xFF) {
        case 5: return pal.color(QPalette::Base);            // window background
        case 6: return pal.color(QPalette::Shadow);          // window frame
        case 8: return pal.color(QPalette::WindowText);      // window text
        case 9: return pal.color(QPalette::WindowText);      // caption text
        case 13: return pal.color(QPalette::Highlight);
        case 14: return pal.color(QPalette::HighlightedText);
        case 15: return pal.color(QPalette::Button);
        case 16: return pal.color(QPalette::Dark);
        case 17: return pal.color(QPalette::PlaceholderText); // grey text
        case 18: return pal.color(QPalette::ButtonText);
        case 20: return pal.color(QPalette::Light);
        case 23: return pal.color(QPalette::ToolTipText);
        case 24: return pal.color(QPalette::ToolTipBase);
        case 1: return pal.color(QPalette::Window);            // desktop
        default: return pal.color(QPalette::WindowText);
        }
    }
    const quint32 v = quint32(value);
    // The low byte is red, then green, then blue; the top byte is ignored. For example, 0x0000FF
    // gives pure red.
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

int valueFromColor(const QColor &c)
{
    // Alpha is dropped. The result is never negative, so it never reads back as a system colour.
    return int(quint32(c.red()) | (quint32(c.green()) << 8) | (quint32(c.blue()) << 16));
}

namespace {

const QString kSans = QStringLiteral("Noto Sans CJK SC");
const QString kSerif = QStringLiteral("Noto Serif CJK SC");
const QString kKai = QStringLiteral("AR PL UKai CN");
const QString kMing = QStringLiteral("AR PL UMing CN");

struct FaceMap {
    QStringList windowsNames; // the Chinese name and the English one Windows also knows
    QStringList faces;
};

// Song faces take a Song (Ming) face, Hei and YaHei a sans, Kai the brush-written UKai. FangSong
// is a thin Song: the light UMing is nearest. LiShu (clerical script) has no free counterpart; a
// brush face is nearer than a print one. YouYuan is a rounded sans; no rounded CJK face is
// packaged, a plain sans is nearest.
const QList<FaceMap> &faceMaps()
{
    static const QList<FaceMap> maps = {
        {{QStringLiteral("宋体"), QStringLiteral("SimSun")}, {kSerif, kMing}},
        {{QStringLiteral("新宋体"), QStringLiteral("NSimSun")}, {kSerif, kMing}},
        {{QStringLiteral("黑体"), QStringLiteral("SimHei")}, {kSans}},
        {{QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei")}, {kSans}},
        {{QStringLiteral("楷体"), QStringLiteral("楷体_GB2312"), QStringLiteral("KaiTi")}, {kKai, kSerif}},
        {{QStringLiteral("仿宋"), QStringLiteral("仿宋_GB2312"), QStringLiteral("FangSong")}, {kMing, kSerif}},
        {{QStringLiteral("隶书"), QStringLiteral("LiSu")}, {kKai, kSerif}},
        {{QStringLiteral("幼圆"), QStringLiteral("YouYuan")}, {kSans}},
    };
    return maps;
}

} // namespace

QStringList displayFamilies(const QString &face)
{
    QStringList out{face};
    for (const FaceMap &m : faceMaps()) {
        // Only the first map entry listing the face, compared case-insensitively, adds its faces.
        if (m.windowsNames.contains(face, Qt::CaseInsensitive)) {
            out += m.faces;
            break;
        }
    }
    // For example, "SimHei" gives SimHei, kSans, kSerif; kSans is not added twice.
    for (const QString &fallback : {kSans, kSerif}) {
        if (!out.contains(fallback))
            out << fallback;
    }
    return out;
}

void installFaceSubstitutes()
{
    // The static initialiser runs the lambda once per process, so substitutions are never inserted
    // twice.
    static const bool installed = [] {
        for (const FaceMap &m : faceMaps()) {
            for (const QString &name : m.windowsNames)
                QFont::insertSubstitutions(name, m.faces);
        }
        return true;
    }();
    Q_UNUSED(installed);
}

QFont toQFont(const FontData &f)
{
    installFaceSubstitutes();
    QFont font(f.face);
    // A size of 0 or less falls back to 9 points.
    font.setPointSize(f.size > 0 ? f.size : 9);
    font.setBold(f.bold);
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    font.setStrikeOut(f.strikeout);
    // Set after construction, so the full fallback list, not just f.face, decides which installed
    // face is used.
    font.setFamilies(displayFamilies(f.face));
    return font;
}

FontData fromQFont(const QFont &font, const QColor &color, int charset)
{
    FontData f;
    f.charset = charset;
    f.face = font.family();
    f.color = valueFromColor(color);
    // A font sized only in pixels is converted at 96 dpi: for example, 16 px gives 12 points.
    f.size = font.pointSize() > 0 ? font.pointSize() : qRound(font.pixelSize() * 72.0 / 96.0);
    f.bold = font.bold();
    f.italic = font.italic();
    f.underline = font.underline();
    f.strikeout = font.strikeOut();
    return f;
}

} // namespace store
