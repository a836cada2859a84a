#pragma once

// Labels and buttons of the account windows, found by their object names in tests and by the
// window's own code.

#include <QLabel>
#include <QPushButton>

inline QLabel *NamedLabel(const QString &name, const QString &text)
{
    auto *l = new QLabel(text);
    l->setObjectName(name);
    return l;
}

// Return stays with the window's default button, never the button last clicked.
inline QPushButton *NamedButton(const QString &name, const QString &text)
{
    auto *b = new QPushButton(text);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}
