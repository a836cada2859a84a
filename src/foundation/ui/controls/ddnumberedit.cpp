/*
 * Gives a spin box an optional empty look for zero, on which its three overrides have to agree,
 * and limits a memo's text through a handler on its textChanged signal.
 */
#include "foundation/ui/controls/ddnumberedit.h"

#include <QPlainTextEdit>
#include <QTextCursor>

TDDNumberEdit::TDDNumberEdit(QWidget *parent) : QDoubleSpinBox(parent)
{
    setButtonSymbols(QAbstractSpinBox::NoButtons);
}

void TDDNumberEdit::SetZeroEmpty(bool zeroEmpty)
{
    m_zeroEmpty = zeroEmpty;
}

QString TDDNumberEdit::textFromValue(double value) const
{
    if (m_zeroEmpty && value == 0)
        return QString();
    return QDoubleSpinBox::textFromValue(value);
}

double TDDNumberEdit::valueFromText(const QString &text) const
{
    if (m_zeroEmpty && text.trimmed().isEmpty())
        return 0;
    return QDoubleSpinBox::valueFromText(text);
}

QValidator::State TDDNumberEdit::validate(QString &text, int &pos) const
{
    // The base class treats an empty text as unfinished and would bring back the former value when
    // the field is left, so the empty text is accepted before it is asked.
    if (m_zeroEmpty && text.trimmed().isEmpty())
        return QValidator::Acceptable;
    return QDoubleSpinBox::validate(text, pos);
}

void SetMemoMaxLength(QPlainTextEdit *memo, int maxLength)
{
    memo->setProperty("MaxLength", maxLength);
    // The handler is connected once per memo and reads the limit from the property at each change,
    // so later calls just replace the number.
    if (memo->property("MaxLengthWatched").toBool())
        return;
    memo->setProperty("MaxLengthWatched", true);
    QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [memo] {
        const int limit = memo->property("MaxLength").toInt();
        const QString text = memo->toPlainText();
        if (limit <= 0 || text.size() <= limit)
            return;
        QTextCursor cursor = memo->textCursor();
        // Replacing the text sends the caret to the start. With a limit of 10, a caret at 4
        // returns to 4 and one at 12 goes to 10.
        const int position = qMin(cursor.position(), limit);
        const QSignalBlocker block(memo);
        memo->setPlainText(text.left(limit));
        cursor = memo->textCursor();
        cursor.setPosition(position);
        memo->setTextCursor(cursor);
        // The change stands: those who watch the memo learn of it once.
        emit memo->textChanged();
    });
}
