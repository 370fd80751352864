#pragma once
// Text that fits its place on the run screen: a font is made smaller step by step until the text
// fits, but never below a size the audience can still read. No widgets.
#include <QString>
#include <QStringList>

#include <functional>

namespace run
{

// Below this pixel size names are hard to read from the back of a hall; a font set smaller than
// this is left as it is.
inline constexpr int kMinReadablePixels = 16;

// The pixel size to show text at: `configured` when the text fits at that size, else the largest
// of the smaller steps (about a tenth smaller each, at least one pixel) at which `fits` holds,
// never below `minimum`. When even `minimum` does not fit, `minimum`: the text is then clipped
// rather than unreadable. A `configured` size at or below `minimum` is kept.
int fittingPixelSize(int configured, int minimum, const std::function<bool(int pixels)> &fits);

// The width of a text set at a pixel size.
using TextWidth = std::function<qreal(const QString &text, int pixels)>;

// A line's leading number: its first word (up to the first blank) when that holds a digit, else
// empty. In a ticket draw it is what the hall checks, so no fitting ever cuts it.
QString leadingNumber(const QString &line);

// `line` cut at its end to `room` pixels at `pixels`, with "…" where it was cut; `keepEnd`, when
// the line ends with it (a void mark), stays whole after the cut. The leading number is never cut:
// when even it does not fit with the ellipsis, the number comes whole, followed by the ellipsis.
QString cutLineEnd(const QString &line, int room, int pixels, const TextWidth &width, const QString &keepEnd = {});

// Lines shown in one font in a room `room` pixels wide. First the font shrinks (fittingPixelSize
// from `configured`, not below `minimum`) until every line fits whole; lines that still do not fit
// are then cut at their end (cutLineEnd). Should a leading number (with the ellipsis and the kept
// end) not fit whole even at `minimum`, the font goes on shrinking until every one does.
struct FittedLines {
    int pixels = 0;
    QStringList lines;
};
FittedLines fitLines(const QStringList &lines, int configured, int minimum, int room, const TextWidth &width,
                     const QString &keepEnd = {});

} // namespace run
