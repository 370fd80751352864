#pragma once

namespace platform
{

// The lock keys as the keyboard's indicators show them. `known` is false where the display
// offers no way to ask (no X server, for instance); the lock states are then all off.
struct LockKeys {
    bool known = false;
    bool caps = false;
    bool num = false;
    bool scroll = false;
};

LockKeys lockKeys();

} // namespace platform
