/*
 * Builds the small widgets the main window's panels share. Each gets its object name, its length
 * or range, and an accessible name taken from its visible text or hint. Stored line breaks are
 * also converted for display.
 */
#include "config/FormParts.h"

#include "config/SpinEdit.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace formparts
{

QString forDisplay(const QString &text)
{
    QString t = text;
    // Pairs are replaced before lone CRs, so "a\r\nb\rc" becomes "a\nb\nc". Doing '\r' first would
    // turn each CR LF into two breaks.
    return t.replace("\r\n", "\n").replace('\r', '\n');
}

void setTextKeepingCursor(QLineEdit *edit, const QString &text)
{
    // setText moves the cursor to the end, so skipping it for equal text keeps the user's place.
    if (edit->text() != text)
        edit->setText(text);
}

QLabel *fieldLabel(const QString &text, QWidget *buddy, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setBuddy(buddy);
    buddy->setAccessibleName(text);
    return l;
}

QLineEdit *lineEdit(const char *name, int maxLength, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setMaxLength(maxLength);
    return e;
}

QToolButton *pictureButton(const char *name, art::Glyph glyph, const QString &hint, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIcon(art::icon(glyph));
    b->setIconSize(QSize(18, 18));
    b->setToolTip(hint);
    b->setAccessibleName(hint);
    b->setAutoRaise(true);
    // StrongFocus lets the button take focus by Tab as well as by click.
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

SpinEdit *spinEdit(const char *name, int min, int max, int digits, QWidget *parent)
{
    auto *s = new SpinEdit(parent);
    s->setObjectName(name);
    s->setRange(min, max);
    // A digits value of 0 or less leaves the spin edit's digit limit untouched.
    if (digits > 0)
        s->setMaxDigits(digits);
    return s;
}

QCheckBox *checkBox(const char *name, const QString &text, QWidget *parent)
{
    auto *c = new QCheckBox(text, parent);
    c->setObjectName(name);
    c->setAccessibleName(text);
    return c;
}

QLabel *noteLabel(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setStyleSheet("color: #6b7280;");
    return l;
}

QWidget *fieldRow(QWidget *field, QWidget *button, QWidget *parent, QWidget *note)
{
    auto *w = new QWidget(parent);
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(2);
    // Stretch 1 gives the field all the spare width, while the button and note keep their own
    // size.
    h->addWidget(field, 1);
    if (button)
        h->addWidget(button);
    if (note)
        h->addWidget(note);
    return w;
}

} // namespace formparts
