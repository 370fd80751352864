#pragma once
// The run window's prize panel: which class is drawn, how many it has and how many are out, the
// prize with its description and picture. Read from the back of a hall and photographed for the
// finance office, so its text is large (a thirtieth of a 1080p screen's height), light on a
// darkened band whatever the background picture, and scaled with the screen like the rest of
// the window. The main window's preview shows the same widget, smaller.
#include <QImage>
#include <QWidget>

class QLabel;

namespace run
{

class RaisedLabel;

class PrizePanel : public QWidget
{
public:
    PrizePanel(QWidget *parent, const QString &name);

    // Text size of every line at scale 1 (a 768-pixel screen): 26 of 768 is at least a
    // thirtieth of the height on any screen, 36 pixels on a 1080p projector.
    static constexpr int kTextPixels = 26;
    static constexpr int kReferenceWidth = 265;

    // The window's screenScale; sizes and places everything anew.
    void setScale(double scale);
    double scale() const { return m_scale; }

    // A class to show. An empty prize or description shows nothing; a null picture hides it.
    void showClass(const QString &name, int total, int drawn, const QString &prize, const QString &memo,
                   const QImage &picture);
    void setDrawnCount(int drawn);
    // The run ended: the class value says so and both counts are 0.
    void showEnded(const QString &panelClass);

    // Places every line for the panel's present size and scale.
    void placeValues();

    RaisedLabel *lblCaptionClass = nullptr;
    RaisedLabel *lblCaptionTotal = nullptr;
    RaisedLabel *lblCaptionDrawn = nullptr;
    RaisedLabel *lblClassName2 = nullptr;
    RaisedLabel *lblTotalNum = nullptr;
    RaisedLabel *lblCurbingonum = nullptr;
    RaisedLabel *lblPrize = nullptr;
    RaisedLabel *lblMemoPrize = nullptr;
    QLabel *imgpic = nullptr;

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void applyFonts();
    int px(int reference) const;

    double m_scale = 1.0;
    QImage m_picture;
    int m_bandBottom = 0; // the darkened band ends below the last line of text
};

} // namespace run
