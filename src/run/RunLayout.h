#pragma once
// Where the parts of the run window go, as plain arithmetic on sizes so that every number can be
// checked without a window. "x div y" of the layout is C++'s integer division (toward zero).
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

namespace run
{

constexpr int kTitleTop = 20;
constexpr int kListLeft = 11;
constexpr int kPrizeWidth = 265;
constexpr int kButtonWidth = 251;
constexpr int kButtonHeight = 52;
constexpr int kButtonBottomGap = 35;
constexpr int kClassNameTop = 12;

// The activity's sizes (its fonts, the list's width, the numbers above) are those of a 1024 x 768
// screen; a projector of another height shows the same picture scaled by its height.
constexpr int kReferenceHeight = 768;
inline double screenScale(int height)
{
    return height > 0 ? double(height) / kReferenceHeight : 1.0;
}
// A reference size in pixels on a screen of `scale`; a size above 0 stays at least one pixel.
inline int scaled(int pixels, double scale)
{
    const int px = int(pixels * scale + (pixels < 0 ? -0.5 : 0.5));
    return pixels > 0 ? qMax(1, px) : px;
}

struct LayoutInput {
    QSize window;
    bool titleShown = false;
    QSize title; // the title label's size (width 0 when it has no text)
    bool subtitleShown = false;
    QSize subtitle;
    bool buttonShown = true;
    bool listShown = true;
    int listWidth = 136;
    bool prizeShown = true;
    double scale = 1.0; // screenScale of the window's height
};

struct Layout {
    QPoint title;
    QPoint subtitle;
    QRect button;
    QRect list;  // pnlList
    QRect prize; // pnlPrize
    QRect cls;   // pnlClass
};

Layout computeLayout(const LayoutInput &in);

// The class name label's top-left in the class panel; a hidden name sits just above the panel.
QPoint classNamePos(int panelWidth, QSize label, bool hidden, double scale = 1.0);
// A screen label's top-left in the class panel, below the class name label.
QPoint screenLabelPos(QSize panel, int nameTop, int nameHeight, QSize label, double scale = 1.0);
// Left of a label centred in a panel of the given width.
inline int centredLeft(int panelWidth, int labelWidth)
{
    return (panelWidth - labelWidth) / 2;
}
// Top of the winners list label: at the panel's top while it fits, else its last line on the
// panel's bottom edge.
inline int winnerListTop(int panelHeight, int labelHeight)
{
    return qMin(0, panelHeight - labelHeight);
}

// The screen the run window fills. `setting` is the RunScreen value of win.ini: a number from 1
// counts the connected screens in order, any other text names a screen (without regard to case).
// Empty, 0 or no such screen: the main window's screen, `mainIndex`.
int chooseRunScreen(const QString &setting, const QStringList &screenNames, int mainIndex);

} // namespace run
