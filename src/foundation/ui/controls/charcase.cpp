/*
 * Keeps a line edit's text in capitals on two paths: a validator rewrites input as it is typed or
 * pasted, and a textChanged handler converts what setText puts in.
 */
#include "foundation/ui/controls/charcase.h"

#include "foundation/db/sqliteunicode.h"

#include <QLineEdit>
#include <QValidator>

namespace {

// Typed and pasted text passes the validator, which may change it.
class TUpperCaseValidator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override
    {
        input = UnicodeUpper(input);
        return Acceptable;
    }
};

} // namespace

void SetCharCaseUpper(QLineEdit *edit)
{
    edit->setValidator(new TUpperCaseValidator(edit));
    // setText() bypasses the validator.
    auto convert = [edit] {
        const QString text = edit->text();
        const QString upper = UnicodeUpper(text);
        // The setText below emits textChanged and enters this handler again; equal text ends that.
        if (upper == text)
            return;
        // Saved because setText moves the cursor to the end.
        const int cursor = edit->cursorPosition();
        edit->setText(upper);
        edit->setCursorPosition(cursor);
    };
    QObject::connect(edit, &QLineEdit::textChanged, edit, convert);
    convert();
}
