#pragma once

// The controls of a window under test, found by object name and worked as a user works them.

#include <QAbstractButton>
#include <QLineEdit>
#include <QString>
#include <QTest>
#include <QWidget>

// The control of that name; a missing one ends the test program, since every later step would
// fail for another reason than the one a test looks for.
template<class T = QWidget> T *Child(QWidget *window, const QString &name)
{
    T *c = window->findChild<T *>(name);
    if (!c)
        qFatal("%s has no control %s", window->metaObject()->className(), qPrintable(name));
    return c;
}

template<class T = QWidget> T *Child(QWidget *window, const char *name)
{
    return Child<T>(window, QString::fromLatin1(name));
}

template<class T = QWidget> T *Child(QWidget &window, const char *name)
{
    return Child<T>(&window, QString::fromLatin1(name));
}

// A click of the mouse on a push or tool button.
inline void Click(QWidget *window, const char *button)
{
    QTest::mouseClick(Child<QAbstractButton>(window, button), Qt::LeftButton);
}

// Types over the field's text key by key, so that the change counts as the user's edit. The
// focus stays where it was: a test that needs the field's focus events moves it itself.
inline void Type(QLineEdit *edit, const QString &text)
{
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

inline void Type(QWidget *window, const QString &field, const QString &text)
{
    Type(Child<QLineEdit>(window, field), text);
}

inline void Type(QWidget *window, const char *field, const QString &text)
{
    Type(Child<QLineEdit>(window, field), text);
}
