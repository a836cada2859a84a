#pragma once

#include <QAction>
#include <QList>
#include <QPointer>
#include <QToolBox>
#include <QToolButton>

// The bar of large picture buttons at the main window's left edge, with its pages. A button
// runs its action only while the action is enabled, and is greyed while it is not. A double
// click on the bar asks for its default width again.
class TSpeedBar : public QToolBox
{
    Q_OBJECT
public:
    static constexpr int DefaultWidth = 105;

    explicit TSpeedBar(QWidget *parent = nullptr);

    // Adds a page and returns its index.
    int AddPage(const QString &caption);
    // Adds a button that runs the action to the page.
    QToolButton *AddButton(int page, const QString &caption, QAction *action);
    // Removes the button at position index of the page (counting from 0).
    void RemoveButton(int page, int index);
    QList<QToolButton *> Buttons(int page) const;

signals:
    void DefaultWidthRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
};

// An action's picture: the theme's icon of that name, or, where the theme has none, the first
// letters of its text on a tile.
QIcon ActionPicture(const QString &iconName, const QString &text, int size);
