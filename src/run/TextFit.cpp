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
        px = std::max(minimum, px - std::max(1, px / 10));
        if (fits(px))
            return px;
    }
    return minimum;
}

} // namespace run
