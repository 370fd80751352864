/*
 * Returns local time from a test-installed function when one is set, else the system clock.
 */
#include "platform/Clock.h"

namespace platform {
namespace {
std::function<QDateTime()> g_now;
}

QDateTime now()
{
    return g_now ? g_now() : QDateTime::currentDateTime();
}

void setNowForTests(std::function<QDateTime()> fn)
{
    g_now = std::move(fn);
}

} // namespace platform
