#pragma once
#include <QIcon>
#include <QPixmap>

// The main window's pictures, drawn by the program itself so they scale and need no files.
namespace art
{

enum class Glyph {
    TabPlain,   // a tab that is not shown
    TabCurrent, // the tab shown
    Start,
    View,
    Clear,
    About,
    Close,
    Font,
    Folder,
    Music,
    Film,
    Picture,
    People,
    Add,
    Delete,
    Up,
    Down,
    Tips,
};

QIcon icon(Glyph g);
// The tall arrow beside the class list: the draw goes from the bottom up.
QPixmap orderArrow(int width, int height);
// The gift at the lower right of the main window.
QPixmap giftPicture(int width, int height);
// The about box's emblem.
QPixmap aboutPicture(int size);

} // namespace art
