#pragma once
#include <QDateTime>
#include <functional>

namespace platform {

// Local time as the program sees it; tests replace it.
QDateTime now();
void setNowForTests(std::function<QDateTime()> fn); // empty function restores the real clock

} // namespace platform
