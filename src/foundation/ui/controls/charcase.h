#pragma once

#include <QString>

class QLineEdit;

// Every letter as its capital, one character for one, so that a field's length limit holds
// ("ß" stays as it is).
QString UpperCaseChars(const QString &text);

// Makes the field turn whatever it receives, typed, pasted or set, into capitals.
void SetCharCaseUpper(QLineEdit *edit);
