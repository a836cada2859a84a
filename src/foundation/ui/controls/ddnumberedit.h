#pragma once

#include <QDoubleSpinBox>

class QPlainTextEdit;

// The number edit of a dictionary-bound column. With its zero shown empty (the formats ",#."
// of whole numbers and "0.00;0.00;#." of floats), 0 shows as an empty field and an empty field
// reads as 0; a negative amount keeps its minus sign.
class TDDNumberEdit : public QDoubleSpinBox
{
    Q_OBJECT

public:
    explicit TDDNumberEdit(QWidget *parent = nullptr);

    void SetZeroEmpty(bool zeroEmpty);
    bool ZeroEmpty() const { return m_zeroEmpty; }

    QString textFromValue(double value) const override;
    double valueFromText(const QString &text) const override;
    QValidator::State validate(QString &text, int &pos) const override;

private:
    bool m_zeroEmpty = false;
};

// Keeps a memo's text within a maximum length: what is typed or pasted beyond it is cut off.
// 0 lifts the limit.
void SetMemoMaxLength(QPlainTextEdit *memo, int maxLength);
