#pragma once
// The checks before a draw is started from the main window. No widgets.
#include "activity/Activity.h"

#include <QString>
#include <functional>

namespace drawstart
{

// Lines of a file as the start check counts them: every line, blank ones included; a line ends
// at CR, LF or CR LF, and a break at the very end does not start another line. A file that does
// not exist or cannot be read has 0 lines. `between` runs between blocks of a big file.
qint64 countLines(const QString &path, const std::function<void()> &between = {});

// Why `activity` cannot be drawn, as the text to show under the caption "错误"; empty when the
// draw may start.
QString refusal(const ActivityModel &activity, const std::function<void()> &between = {});
// The same with the list's lines counted already (blank ones too), from the list loaded once.
QString refusal(const ActivityModel &activity, qint64 lines);

} // namespace drawstart
