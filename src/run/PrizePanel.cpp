/*
 * Builds the run window's prize panel from raised-text labels and lays them out for the panel's
 * size and m_scale. The constructor makes three caption/value rows, a prize line, a memo and a
 * picture label, all children of the panel. showClass, setDrawnCount, showEnded, setScale and
 * resizeEvent each change text, scale or size and then call placeValues, which fits and moves
 * every visible label, records where the text ends and rescales the picture. paintEvent then fills
 * a translucent rounded band from the top down to that point.
 */
#include "run/PrizePanel.h"

#include "run/RunLayout.h"
#include "run/RunWidgets.h"

#include <QPainter>
#include <QPainterPath>

namespace run
{
namespace
{

// Reference positions (scale 1) of the lines, top to bottom.
constexpr int kMargin = 10;
// Each of these goes through px, so it grows with m_scale; kRowStep is the least a row advances,
// and a taller fitted value pushes the next row further down.
constexpr int kFirstRow = 14;
constexpr int kRowStep = 38;
constexpr int kPrizeGap = 12; // between the counts and the prize
constexpr int kLineGap = 4;
constexpr int kPictureGap = 10;

// Light inks: a dark copy under each line and the darkened band behind them carry them over
// light pictures, and they stand out on dark ones by themselves.
const QColor kCaptionInk(255, 255, 255);
const QColor kValueInk(255, 246, 200);
const QColor kPrizeInk(255, 214, 64);
const QColor kMemoInk(255, 240, 220);

} // namespace

PrizePanel::PrizePanel(QWidget *parent, const QString &name) : QWidget(parent)
{
    setObjectName(name);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    // Every label is parented to the panel, so Qt deletes it with the panel; the ink is set once
    // here and never changed.
    const auto label = [this](const char *objectName, const QColor &ink) {
        auto *l = new RaisedLabel(this, QString::fromLatin1(objectName));
        setInk(l, ink);
        return l;
    };
    lblCaptionClass = label("lblCaptionClass", kCaptionInk);
    lblCaptionTotal = label("lblCaptionTotal", kCaptionInk);
    lblCaptionDrawn = label("lblCaptionDrawn", kCaptionInk);
    lblCaptionClass->setText(QStringLiteral("当前项目："));
    lblCaptionTotal->setText(QStringLiteral("总 人 数："));
    lblCaptionDrawn->setText(QStringLiteral("已抽出数："));
    lblClassName2 = label("lblClassName2", kValueInk);
    lblTotalNum = label("lblTotalNum", kValueInk);
    lblCurbingonum = label("lblCurbingonum", kValueInk);
    // Captions name the values for assistive technology.
    lblCaptionClass->setBuddy(lblClassName2);
    lblCaptionTotal->setBuddy(lblTotalNum);
    lblCaptionDrawn->setBuddy(lblCurbingonum);
    lblPrize = label("lblPrize", kPrizeInk);
    lblMemoPrize = label("lblMemoPrize", kMemoInk);
    // Both start hidden; showClass shows them only when their text has more than whitespace, and
    // placeValues skips hidden ones.
    lblPrize->hide();
    lblMemoPrize->hide();
    imgpic = new QLabel(this);
    imgpic->setObjectName("imgpic");
    imgpic->setAccessibleName(QStringLiteral("奖品图片"));
    imgpic->hide();
    applyFonts();
}

int PrizePanel::px(int reference) const
{
    return scaled(reference, m_scale);
}

void PrizePanel::setScale(double scale)
{
    // Non-positive scales and one fuzzily equal to the current scale return early, so repeating
    // the same screenScale costs nothing.
    if (scale <= 0 || qFuzzyCompare(scale, m_scale))
        return;
    m_scale = scale;
    applyFonts();
    // placeValues never asks for less than 1x1, so a 0x0 label always differs and the pixmap is
    // scaled again from m_picture at the new scale.
    if (!m_picture.isNull())
        imgpic->resize(0, 0); // sized anew by placeValues
    placeValues();
}

void PrizePanel::applyFonts()
{
    // Only the captions and the prize take this font here; values and memo get theirs in
    // placeValues, fitted to the room left.
    const QFont caption = faceFont(QStringLiteral("微软雅黑"), px(kTextPixels), true);
    for (RaisedLabel *l : {lblCaptionClass, lblCaptionTotal, lblCaptionDrawn, lblPrize}) {
        l->setFont(caption);
        // Sizing the captions now gives placeValues their widths when it looks for the widest.
        l->adjustSize();
    }
}

void PrizePanel::showClass(const QString &name, int total, int drawn, const QString &prize, const QString &memo,
                           const QImage &picture)
{
    lblClassName2->setText(name);
    lblTotalNum->setText(QString::number(total));
    lblCurbingonum->setText(QString::number(drawn));
    lblPrize->setText(prize);
    lblMemoPrize->setText(lineBreaks(memo));
    // A field left empty shows nothing: no placeholder reaches the hall.
    lblPrize->setVisible(!prize.trimmed().isEmpty());
    lblMemoPrize->setVisible(!memo.trimmed().isEmpty());
    // The full image is kept so every rescale starts from it, not from the already scaled pixmap.
    m_picture = picture;
    if (picture.isNull()) {
        imgpic->hide();
        imgpic->setPixmap(QPixmap());
        imgpic->resize(imgpic->width(), 1);
    } else {
        imgpic->resize(0, 0);
        imgpic->show();
    }
    placeValues();
}

// The new count can change the value's width, so every line is placed again.
void PrizePanel::setDrawnCount(int drawn)
{
    lblCurbingonum->setText(QString::number(drawn));
    placeValues();
}

void PrizePanel::showEnded(const QString &panelClass)
{
    lblClassName2->setText(panelClass);
    lblTotalNum->setText(QStringLiteral("0"));
    lblCurbingonum->setText(QStringLiteral("0"));
    placeValues();
}

void PrizePanel::placeValues()
{
    const int w = width();
    const int margin = px(kMargin);
    const QFont valueFont = faceFont(QStringLiteral("微软雅黑"), px(kTextPixels), false);
    RaisedLabel *const captions[] = {lblCaptionClass, lblCaptionTotal, lblCaptionDrawn};
    RaisedLabel *const values[] = {lblClassName2, lblTotalNum, lblCurbingonum};
    int captionWidth = 0;
    // Values share one column past the widest caption: with margin 10, gap 4 and a widest caption
    // of 130, valueLeft is 144 and a 265-wide panel leaves 111 for each value.
    for (RaisedLabel *c : captions)
        captionWidth = qMax(captionWidth, c->width());
    const int valueLeft = margin + captionWidth + px(kLineGap);
    int y = px(kFirstRow);
    for (int i = 0; i < 3; ++i) {
        // A long class name gives way (smaller, never below readable) before it runs off.
        fitLabel(values[i], valueFont, QSize(qMax(1, w - valueLeft - margin), px(kRowStep) * 2));
        captions[i]->move(margin, y);
        // Centres the value on its caption: a caption 36 high and a value 30 high put the value 3
        // lower; a taller value goes above the row's y.
        values[i]->move(valueLeft, y + (captions[i]->height() - values[i]->height()) / 2);
        y += qMax(px(kRowStep), values[i]->height());
    }
    y += px(kPrizeGap);
    // Width and height are kept at least 1 so a narrow or short panel never asks fitLabel for an
    // empty size.
    const QSize room(qMax(1, w - 2 * margin), qMax(1, height() - y));
    if (!lblPrize->isHidden()) {
        fitLabel(lblPrize, lblCaptionClass->font(), room);
        lblPrize->move(centredLeft(w, lblPrize->width()), y);
        y += lblPrize->height() + px(kLineGap);
    }
    if (!lblMemoPrize->isHidden()) {
        fitLabel(lblMemoPrize, valueFont, QSize(room.width(), qMax(1, height() - y)));
        lblMemoPrize->move(centredLeft(w, lblMemoPrize->width()), y);
        y += lblMemoPrize->height();
    }
    // Set before the picture is placed, so the band covers the text only and the picture sits
    // below it.
    m_bandBottom = y + px(kLineGap);
    if (!m_picture.isNull()) {
        // The picture at the screen's scale, narrower than the panel.
        QSize size = m_picture.size() * m_scale;
        // A 400x300 picture at scale 1.5 is 600x450; with 380 of room it becomes 380x285, its
        // height only following the width.
        if (size.width() > room.width())
            size.scale(room.width(), size.height(), Qt::KeepAspectRatio);
        size = size.expandedTo(QSize(1, 1));
        // Placements at an unchanged size reuse the pixmap already scaled.
        if (imgpic->size() != size) {
            imgpic->setPixmap(
                QPixmap::fromImage(m_picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
            imgpic->resize(size);
        }
        imgpic->move(centredLeft(w, imgpic->width()), y + px(kPictureGap));
    }
    update();
}

void PrizePanel::paintEvent(QPaintEvent *)
{
    // Paints nothing while the panel has no width.
    if (width() <= 0)
        return;
    // A darkened band behind the text, so light text reads on any picture.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath band;
    const qreal r = px(12);
    // The band's height is capped at the panel's own height; its black fill has alpha 110 of 255.
    band.addRoundedRect(QRectF(0, 0, width(), qMin(height(), m_bandBottom)), r, r);
    p.fillPath(band, QColor(0, 0, 0, 110));
}

void PrizePanel::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    placeValues();
}

} // namespace run
