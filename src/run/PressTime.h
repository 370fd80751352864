#pragma once
// When a key press was made, on the draw engine's clock. Input events carry the window system's
// time stamp (milliseconds on a clock of its own, 32 bits wide on X11); the engine counts its
// lock-out on its own clock. The offset between the two is learnt from the events themselves:
// an event is never handled before it was made, so the smallest (handled - made) seen is the
// offset plus the shortest delivery delay.
#include <QtGlobal>

namespace run
{

class PressTime
{
public:
    // `eventMs`: the event's time stamp (0: none, as for synthesised events); `nowMs`: the
    // engine's clock as the event is handled. Returns when the press was made, never later
    // than `nowMs`.
    qint64 madeAt(quint64 eventMs, qint64 nowMs)
    {
        if (eventMs == 0)
            return nowMs;
        const qint64 offset = nowMs - qint64(eventMs);
        // A smaller offset is a faster delivery; a far larger one means the stamps started over
        // (a wrap, another clock): learn again rather than date presses minutes back.
        if (!m_known || offset < m_offset || offset - m_offset > kMaxHeldMs) {
            m_offset = offset;
            m_known = true;
        }
        return qMin(nowMs, qint64(eventMs) + m_offset);
    }

    // No press is held in the queue longer than this by a busy window.
    static constexpr qint64 kMaxHeldMs = 30'000;

private:
    bool m_known = false;
    qint64 m_offset = 0;
};

} // namespace run
