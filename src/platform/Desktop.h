#pragma once
#include <QString>

namespace platform {

// The application title: the text that stands for the running program ("澄朗软件" while it
// starts, then the main window's caption); a message box without a caption shows it. It is kept
// here rather than as Qt's application display name, because Qt appends that name to the title of
// every other window and box.
void setApplicationTitle(const QString &title);
QString applicationTitle();

// Qt's own texts (message-box buttons, the file, font and colour dialogs) in Chinese whatever
// the machine's LANG says, since every text of the program itself is Chinese; the default locale
// becomes Chinese (China) for the same reason. Loads once per process; false when Qt's Chinese
// translations are not installed, and Qt then keeps its English texts.
bool useChineseQtTexts();

// Chinese text in the windows in a plain sans face (Noto Sans CJK SC) whatever the locale: without
// a Chinese LANG, fontconfig may draw it with any installed CJK face, a brush-written Kai one too.
void useChineseWindowFont();

} // namespace platform
