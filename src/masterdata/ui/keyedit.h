#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QPalette>

// The key of a master record is typed only for a new record; a stored one shows it read-only
// in the face colour, out of the tab order.
inline void ShowKeyEditable(QLineEdit *edit, bool editable)
{
    edit->setReadOnly(!editable);
    edit->setFocusPolicy(editable ? Qt::StrongFocus : Qt::NoFocus);
    QPalette palette = edit->palette();
    const QColor color
        = QApplication::palette().color(editable ? QPalette::Base : QPalette::Button);
    palette.setColor(QPalette::Active, QPalette::Base, color);
    palette.setColor(QPalette::Inactive, QPalette::Base, color);
    edit->setPalette(palette);
}
