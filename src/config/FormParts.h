#pragma once
#include "config/Artwork.h"

#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QWidget;
class SpinEdit;

// The small pieces the main window's panels are built from, so every panel looks and names its
// controls the same way.
namespace formparts
{

inline constexpr int kPathMaxLength = 250;
inline constexpr int kTitleMaxLength = 50;

// Guards a flag for the length of a scope.
class FlagGuard
{
public:
    explicit FlagGuard(bool &flag) : m_flag(flag), m_old(flag) { m_flag = true; }
    ~FlagGuard() { m_flag = m_old; }
    FlagGuard(const FlagGuard &) = delete;
    FlagGuard &operator=(const FlagGuard &) = delete;

private:
    bool &m_flag;
    bool m_old;
};

// Stored texts break lines with "\r\n" or '\r'; controls show '\n'.
QString forDisplay(const QString &text);
// Sets the text only when it differs, so the cursor of an unchanged field stays put.
void setTextKeepingCursor(QLineEdit *edit, const QString &text);

// A label for `buddy` whose text is also the buddy's accessible name.
QLabel *fieldLabel(const QString &text, QWidget *buddy, QWidget *parent);
QLineEdit *lineEdit(const char *name, int maxLength, QWidget *parent);
// A picture button: its hint is its tooltip and its accessible name.
QToolButton *pictureButton(const char *name, art::Glyph glyph, const QString &hint, QWidget *parent);
SpinEdit *spinEdit(const char *name, int min, int max, int digits, QWidget *parent);
QCheckBox *checkBox(const char *name, const QString &text, QWidget *parent);
QLabel *noteLabel(const QString &text, QWidget *parent);
// A field with its chooser button to the right, and an optional note after it.
QWidget *fieldRow(QWidget *field, QWidget *button, QWidget *parent, QWidget *note = nullptr);

} // namespace formparts
