#pragma once
// The run window's own widgets: a label with raised text, the start/stop picture button and the
// stretched background picture.
#include "run/RaisedText.h"

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QPixmap>

#include <vector>

namespace run
{

// A font of `face` (a Windows name; the CJK fonts the system has stand in for it) at `pixels`.
QFont faceFont(const QString &face, int pixels, bool bold);

// A picture file named in the settings: as written, else in the program folder; empty when
// neither exists.
QString pictureFile(const QString &name);
// The picture with its orientation applied; null when it cannot be read.
QImage readPicture(const QString &path);

// Text with its line breaks (CR LF, CR) as Qt's labels break lines.
QString lineBreaks(QString text);

// The colour a label's text is drawn in.
void setInk(QWidget *w, const QColor &color);

// A label's text, the label sized to it.
void setLabel(QLabel *label, const QString &text);

// Sets `font` on the label, made smaller step by step (fittingPixelSize) while its text does not
// fit `room`; the label is sized to its text.
void fitLabel(QLabel *label, const QFont &font, QSize room);

// A line of the winners list as it fits `width` pixels: whole when it fits, else cut at its end
// with "…" (never inside a leading number), keeping a void mark "（作废）" at its end whole.
QString elideWinnerLine(const QString &line, const QFontMetrics &fm, int width);

// A transparent label whose text stands out from any picture behind it: a light copy offset up
// and left and a dark copy offset down and right are drawn under the text. It sizes itself to its
// text (adjustSize) and breaks lines only at '\n'. Always plain text.
class RaisedLabel : public QLabel
{
public:
    explicit RaisedLabel(QWidget *parent, const QString &name);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // Offset of the light and dark copies, in pixels; grows with the font.
    int relief() const;

protected:
    void paintEvent(QPaintEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void refreshLines() const;
    mutable QString m_linesOf;
    mutable QFont m_linesFont;
    mutable bool m_shapedValid = false;
    mutable std::vector<ShapedLine> m_lines;
    mutable QSize m_textSize;
    // The text with its copies, composed once per text, font, colour and size.
    QImage m_composed;
    mutable bool m_composedValid = false;
};

// The start/stop button: 251 x 52, a white-edged face that looks pressed while held down, the
// caption in white bold 35-pixel 微软雅黑. It never takes the keyboard focus: the window sees
// every key.
class PictureButton : public QAbstractButton
{
public:
    PictureButton(QWidget *parent, const QString &name);
    QSize sizeHint() const override;
    // Its size and caption for a screen of `scale` (251 x 52 and 35 pixels at 1).
    void setScale(double scale);

protected:
    void paintEvent(QPaintEvent *) override;
};

// The background picture stretched over the whole window; the scaled copy is kept so that a
// repaint of a small area (a roll tick) only copies pixels.
class BackgroundPicture : public QWidget
{
public:
    BackgroundPicture(QWidget *parent, const QString &name);
    void setPicture(const QImage &image);
    bool hasPicture() const { return !m_image.isNull(); }
    const QImage &picture() const { return m_image; }

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *) override { m_scaled = QPixmap(); }

private:
    QImage m_image;
    QPixmap m_scaled;
};

} // namespace run
