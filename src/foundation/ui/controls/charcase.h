#pragma once

#include <QString>

class QLineEdit;

// Makes the field turn whatever it receives, typed, pasted or set, into capitals by the
// database's rule (UnicodeUpper: one character for one, so the length limit holds; "ß" stays).
void SetCharCaseUpper(QLineEdit *edit);
