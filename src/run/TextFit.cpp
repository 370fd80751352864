/*
 * Fits lines of text to a pixel width in two steps: first a smaller font size, then a cut at each
 * line's end with an ellipsis. fitLines asks fittingPixelSize for a size at which every line fits,
 * then passes each line to cutLineEnd. cutLineEnd keeps the line's leading number and an optional
 * kept end whole. Widths come from a caller-supplied function.
 */
#include "run/TextFit.h"

#include <algorithm>

namespace run
{

int fittingPixelSize(int configured, int minimum, const std::function<bool(int pixels)> &fits)
{
    if (configured <= minimum || fits(configured))
        return configured;
    int px = configured;
    while (px > minimum) {
        // Each step drops a tenth of the current size, at least one pixel, and never goes below
        // minimum. From 30 with minimum 16, the tries are 27, 25, 23, 21, 19, 18, 17, 16.
        px = std::max(minimum, px - std::max(1, px / 10));
        if (fits(px))
            return px;
    }
    return minimum;
}

QString leadingNumber(const QString &line)
{
    qsizetype end = 0;
    while (end < line.size() && !line[end].isSpace())
        ++end;
    const QString word = line.left(end);
    return std::any_of(word.cbegin(), word.cend(), [](QChar c) { return c.isDigit(); }) ? word : QString();
}

QString cutLineEnd(const QString &line, int room, int pixels, const TextWidth &width, const QString &keepEnd)
{
    if (width(line, pixels) <= room)
        return line;
    static const QString ellipsis(QChar(0x2026));
    // The end is kept only when something comes before it; a line that is only the kept end is cut
    // like any other.
    const bool marked = !keepEnd.isEmpty() && line.endsWith(keepEnd) && line.size() > keepEnd.size();
    const QString tail = ellipsis + (marked ? keepEnd : QString());
    const QString body = marked ? line.left(line.size() - keepEnd.size()) : line;
    const qsizetype keep = leadingNumber(body).size();
    if (keep >= body.size())
        return line; // a number alone is shown whole, cut by nothing
    // The longest start of the body that fits with the tail, found by halving; whole characters
    // only, so a surrogate pair or a character with its marks is never split.
    const auto fitsWith = [&](qsizetype n) { return width(body.left(n) + tail, pixels) <= room; };
    // The search never takes the whole body, so at least one character is always dropped. If
    // nothing past the number fits, lo stays at keep.
    qsizetype lo = keep, hi = body.size() - 1;
    while (lo < hi) {
        const qsizetype mid = (lo + hi + 1) / 2;
        if (fitsWith(mid))
            lo = mid;
        else
            hi = mid - 1;
    }
    // Steps back off a low surrogate or a combining mark, so the cut lands before the character it
    // belongs to.
    while (lo > keep && lo < body.size() && (body[lo].isLowSurrogate() || body[lo].isMark()))
        --lo;
    // Trailing blanks before the ellipsis say nothing.
    QString shown = body.left(lo);
    while (shown.size() > keep && shown.back().isSpace())
        shown.chop(1);
    return shown + tail;
}

FittedLines fitLines(const QStringList &lines, int configured, int minimum, int room, const TextWidth &width,
                     const QString &keepEnd)
{
    FittedLines out;
    const auto allFit = [&](int px) {
        return std::all_of(lines.cbegin(), lines.cend(), [&](const QString &l) { return width(l, px) <= room; });
    };
    out.pixels = fittingPixelSize(configured, minimum, allFit);
    if (!allFit(out.pixels)) {
        const auto numbersFit = [&](int px) {
            return std::all_of(lines.cbegin(), lines.cend(), [&](const QString &l) {
                const QString number = leadingNumber(l);
                const bool marked = !keepEnd.isEmpty() && l.endsWith(keepEnd);
                return number.isEmpty() || width(number + QChar(0x2026) + (marked ? keepEnd : QString()), px) <= room;
            });
        };
        // This second search starts from the size already found and may go below minimum, down to
        // one pixel.
        if (!numbersFit(out.pixels))
            out.pixels = fittingPixelSize(out.pixels, 1, numbersFit);
    }
    out.lines.reserve(lines.size());
    for (const QString &l : lines)
        out.lines << cutLineEnd(l, room, out.pixels, width, keepEnd);
    return out;
}

} // namespace run
