#include "run/RunWidgets.h"

#include "platform/ProgramFolder.h"
#include "run/LineShaper.h"
#include "run/RunLayout.h"
#include "run/TextFit.h"

#include <QFileInfo>
#include <QImageReader>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace run
{

QFont faceFont(const QString &face, int pixels, bool bold)
{
    QFont f;
    f.setFamilies({face, QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Serif CJK SC")});
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

QString pictureFile(const QString &name)
{
    if (name.isEmpty())
        return {};
    if (QFileInfo(name).isFile())
        return name;
    const QString joined = platform::programFolder() + name;
    return QFileInfo(joined).isFile() ? joined : QString();
}

QImage readPicture(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return reader.read();
}

QString lineBreaks(QString text)
{
    return text.replace("\r\n", "\n").replace('\r', '\n');
}

void setInk(QWidget *w, const QColor &color)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, color);
    w->setPalette(pal);
}

void setLabel(QLabel *label, const QString &text)
{
    label->setText(text);
    label->adjustSize();
}

void fitLabel(QLabel *label, const QFont &font, QSize room)
{
    const auto at = [&](int px) {
        QFont f = font;
        f.setPixelSize(px);
        label->setFont(f);
        label->adjustSize();
        return label->width() <= room.width() && label->height() <= room.height();
    };
    if (font.pixelSize() <= 0 || label->text().isEmpty()) {
        label->setFont(font);
        label->adjustSize();
        return;
    }
    // A size already at or below the minimum is not tried: the label is still sized to its text.
    const int px = fittingPixelSize(font.pixelSize(), kMinReadablePixels, at);
    if (label->font().pixelSize() != px || label->size() != label->sizeHint())
        at(px);
}

namespace
{

struct LineMetrics {
    int step;   // from one baseline to the next
    int ascent; // from a line's top to its baseline
};

// The CJK faces that stand in for 幼圆 or 黑体 carry far more line spacing than those faces do
// (about 1.45 em against 1.0 to 1.3): rows of entrants would drift apart and a screen of many
// rows would no longer fit its panel. Lines are set at 1.2 em then, with the glyphs centred.
LineMetrics lineMetrics(const QFont &font)
{
    const QFontMetrics fm(font);
    const int em = QFontInfo(font).pixelSize();
    const int compact = qRound(em * 1.2);
    if (fm.lineSpacing() <= compact)
        return {fm.lineSpacing(), fm.ascent()};
    return {compact, qRound(em * 0.98)};
}

} // namespace

RaisedLabel::RaisedLabel(QWidget *parent, const QString &name) : QLabel(parent)
{
    setObjectName(name);
    setTextFormat(Qt::PlainText);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
}

int RaisedLabel::relief() const
{
    const QFontInfo info(font());
    return qMax(1, (info.pixelSize() + 12) / 24);
}

void RaisedLabel::refreshLines() const
{
    if (m_linesOf == text() && m_linesFont == font() && m_shapedValid)
        return;
    m_linesOf = text();
    m_linesFont = font();
    m_shapedValid = true;
    m_composedValid = false;
    m_lines.clear();
    // Shaped once per text: the three copies are drawn from the same glyphs. Lines of names are
    // put together from words shaped before where they can be.
    static LineShaper shaper;
    qreal width = 0;
    m_lines = shaper.shape(m_linesOf.split('\n'), font(), &width);
    m_textSize = QSize(m_linesOf.isEmpty() ? 0 : qCeil(width), int(m_lines.size()) * lineMetrics(font()).step);
}

QSize RaisedLabel::sizeHint() const
{
    refreshLines();
    const int r = relief();
    return m_textSize + QSize(2 * r, 2 * r);
}

void RaisedLabel::paintEvent(QPaintEvent *e)
{
    refreshLines();
    if (m_linesOf.isEmpty())
        return;
    const LineMetrics lm = lineMetrics(font());
    const QColor ink = palette().color(QPalette::WindowText);
    // Bright text is lifted by a dark copy below it, which also carries it over light pictures;
    // dark text (the prize panel's) is lifted by light copies, which carry it over dark ones.
    const bool brightInk = ink.lightness() >= 128;
    RaisedStyle style;
    style.relief = relief();
    style.upper = qRgba(255, 255, 255, brightInk ? 140 : 235);
    style.lower = brightInk ? qRgba(0, 0, 0, 200) : qRgba(255, 255, 255, 150);
    style.ink = ink.rgba();
    QPainter p(this);
    if (!qFuzzyCompare(devicePixelRatioF(), 1.0)) {
        // The cached glyphs are drawn at one image pixel per screen pixel; a scaled screen gets
        // the copies drawn one by one, sharp at its own resolution.
        m_composedValid = false;
        m_composed = QImage();
        const int r = style.relief;
        const struct {
            int dx;
            QRgb color;
        } layers[] = {{-r, style.upper}, {r, style.lower}, {0, style.ink}};
        for (const auto &layer : layers) {
            p.setPen(QColor::fromRgba(layer.color));
            for (size_t i = 0; i < m_lines.size(); ++i) {
                const QPointF at(r + layer.dx, r + lm.ascent + layer.dx + int(i) * lm.step - m_lines[i].ascent);
                for (const QGlyphRun &run : m_lines[i].runs)
                    p.drawGlyphRun(at, run);
            }
        }
        return;
    }
    if (!m_composedValid || m_composed.size() != size()) {
        composeRaisedText(&m_composed, size(), m_lines, lm.step, lm.ascent, style, RaisedGlyphCache::shared());
        m_composedValid = true;
    }
    p.drawImage(e->rect().topLeft(), m_composed, e->rect());
}

void RaisedLabel::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::FontChange)
        m_composedValid = false;
    QLabel::changeEvent(e);
}

// ---- start/stop button --------------------------------------------------------------------

PictureButton::PictureButton(QWidget *parent, const QString &name) : QAbstractButton(parent)
{
    setObjectName(name);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(251, 52);
    setCursor(Qt::PointingHandCursor);
    QFont f;
    f.setFamilies({QStringLiteral("微软雅黑"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK")});
    f.setPixelSize(35);
    f.setBold(true);
    setFont(f);
}

QSize PictureButton::sizeHint() const
{
    return size();
}

void PictureButton::setScale(double scale)
{
    setFixedSize(scaled(251, scale), scaled(52, scale));
    QFont f = font();
    f.setPixelSize(scaled(35, scale));
    setFont(f);
}

void PictureButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool down = isDown();
    const QRectF face = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    const qreal radius = face.height() / 2.0;

    // Up: a lit red face with a gloss on its upper half. Down: darker, lit from below, as if
    // pushed into the screen.
    QLinearGradient fill(face.topLeft(), face.bottomLeft());
    if (down) {
        fill.setColorAt(0.0, QColor(120, 10, 8));
        fill.setColorAt(1.0, QColor(190, 35, 25));
    } else {
        fill.setColorAt(0.0, QColor(240, 80, 55));
        fill.setColorAt(0.5, QColor(205, 30, 20));
        fill.setColorAt(1.0, QColor(150, 12, 8));
    }
    QPainterPath shape;
    shape.addRoundedRect(face, radius, radius);
    p.fillPath(shape, fill);
    if (!down) {
        QPainterPath gloss;
        const QRectF top = face.adjusted(radius * 0.4, 2, -radius * 0.4, -face.height() / 2);
        gloss.addRoundedRect(top, top.height() / 2, top.height() / 2);
        QLinearGradient shine(top.topLeft(), top.bottomLeft());
        shine.setColorAt(0.0, QColor(255, 255, 255, 110));
        shine.setColorAt(1.0, QColor(255, 255, 255, 10));
        p.fillPath(gloss, shine);
    }
    p.setPen(QPen(Qt::white, 3));
    p.drawPath(shape);

    p.setFont(font());
    const QRect textRect = rect().translated(down ? 1 : 0, down ? 2 : 0);
    p.setPen(QColor(0, 0, 0, 120));
    p.drawText(textRect.translated(1, 2), Qt::AlignCenter, text());
    p.setPen(Qt::white);
    p.drawText(textRect, Qt::AlignCenter, text());
}

// ---- background ---------------------------------------------------------------------------

BackgroundPicture::BackgroundPicture(QWidget *parent, const QString &name) : QWidget(parent)
{
    setObjectName(name);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void BackgroundPicture::setPicture(const QImage &image)
{
    m_image = image;
    // A picture covers all of the widget: the window need not fill its background under it
    // first, which a roll tick would otherwise pay for on every repaint.
    setAttribute(Qt::WA_OpaquePaintEvent, !m_image.isNull());
    m_scaled = QPixmap();
    update();
}

void BackgroundPicture::paintEvent(QPaintEvent *e)
{
    if (m_image.isNull())
        return;
    if (m_scaled.size() != size())
        m_scaled = QPixmap::fromImage(m_image.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    QPainter p(this);
    p.drawPixmap(e->rect(), m_scaled, e->rect());
}

} // namespace run
