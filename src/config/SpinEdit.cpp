/*
 * A QSpinBox whose validator accepts an out-of-range number as Intermediate while typing, whose
 * fixup clamps it when editing ends, and whose edited signal reports every text change.
 */
#include "config/SpinEdit.h"

#include <QLineEdit>

SpinEdit::SpinEdit(QWidget *parent) : QSpinBox(parent)
{
    // With this mode, an Intermediate text is passed to fixup when editing finishes, instead of
    // reverting to the last valid value.
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    // Typing reaches the editor's signal; values set or corrected reach the spin box's own.
    connect(lineEdit(), &QLineEdit::textChanged, this, &SpinEdit::edited);
    connect(this, &QSpinBox::textChanged, this, &SpinEdit::edited);
}

void SpinEdit::setMaxDigits(int n)
{
    lineEdit()->setMaxLength(n);
}

// Reads the text rather than value(): with bounds 0..20, a typed 35 gives 35, and an empty field
// or a lone "-" gives the minimum.
int SpinEdit::typedValue() const
{
    bool ok = false;
    const int v = cleanText().trimmed().toInt(&ok);
    return ok ? v : minimum();
}

QValidator::State SpinEdit::validate(QString &input, int &) const
{
    const QString t = input.trimmed();
    if (t.isEmpty() || t == "-" || t == "+")
        return QValidator::Intermediate;
    bool ok = false;
    // Parsed as a 64-bit value, so a number too large for int is compared with the bounds and left
    // as Intermediate; text that is not a number is Invalid and the keystroke is refused.
    const qlonglong v = t.toLongLong(&ok);
    if (!ok)
        return QValidator::Invalid;
    return (v >= minimum() && v <= maximum()) ? QValidator::Acceptable : QValidator::Intermediate;
}

void SpinEdit::fixup(QString &input) const
{
    bool ok = false;
    const qlonglong v = input.trimmed().toLongLong(&ok);
    // With bounds 1..100, "250" becomes "100" and "-" becomes "1".
    const qlonglong clamped = ok ? qBound(qlonglong(minimum()), v, qlonglong(maximum())) : minimum();
    input = QString::number(clamped);
}
