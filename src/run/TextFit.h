#pragma once
// Text that fits its place on the run screen: a font is made smaller step by step until the text
// fits, but never below a size the audience can still read. No widgets.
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

} // namespace run
