#pragma once
#include <QSpinBox>

// A spin edit that behaves like the classic one: a typed number outside the bounds stays as
// typed until the field loses focus, then it is clamped; its value is the displayed text read
// as a number, or the lower bound when the text is no number.
class SpinEdit : public QSpinBox
{
    Q_OBJECT
public:
    explicit SpinEdit(QWidget *parent = nullptr);

    // Limits the number of characters that can be typed.
    void setMaxDigits(int n);
    // The value as the field shows it right now (may lie outside the bounds while typing).
    int typedValue() const;

signals:
    // Every change of the displayed text, typed or set, also while it is out of bounds.
    void edited();

protected:
    QValidator::State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;
};
