#pragma once

#include "billing/exportrechte.h"
#include "foundation/users/useradmin.h"

#include <QList>
#include <QString>

// One action of the main window. Its tag is the number of the right that enables it (0: no
// right of its own); the tags are stored in the user files and never change.
struct TMainActionDef
{
    const char *Name; // also the object name of the QAction
    const char *Caption; // names the action's right in the list of possible rights
    int Tag;
    const char *Text = nullptr; // the menu item's or bar button's text; null: the caption
    const char *Shortcut = nullptr;
    bool Hidden = false; // hidden unless a client variant or the hotel data show it
    // The status line's hint, "short|long" for a tool tip of its own; null: the caption.
    const char *Hint = nullptr;

    QString CaptionText() const { return QString::fromUtf8(Caption); }
    QString ItemText() const { return QString::fromUtf8(Text ? Text : Caption); }
    // The status line shows the long part of the hint, a tool tip the short one.
    QString StatusText() const;
    QString TipText() const;
};

// The rights of our own for actions that copy, replace or maintain the whole database, export
// the books or show an interface's password (RightBackup, RightRestore, ...) live with the
// users (foundation/users/useradmin.h): a user has them only where they were given.

// Every action of the main window, in the order of its menus.
const QList<TMainActionDef> &MainActionDefs();
const TMainActionDef *FindMainActionDef(const QString &name);

// One line of the menu bar's tree. Depth 0 is a menu of the menu bar, 1 an item of it, 2 an
// item of a submenu. Name is an action's name, "-" a separator, or the object name of a menu
// or submenu (starting with "mn"), which then has its Text.
struct TMenuLine
{
    int Depth;
    const char *Name;
    const char *Text = nullptr;
    bool Hidden = false; // a submenu hidden by design

    bool IsSeparator() const { return qstrcmp(Name, "-") == 0; }
    bool IsMenu() const { return Text != nullptr; }
};
const QList<TMenuLine> &MainMenuLines();

// The action names of the tool bars, "-" for a separator.
const QList<const char *> &QuickToolBarItems();
const QList<const char *> &HelpToolBarItems();
const QList<const char *> &OnvaraToolBarItems();

// A button of the speed bar: its caption and the action it runs.
struct TSpeedButtonDef
{
    const char *Caption;
    const char *Action;
};
const QList<TSpeedButtonDef> &SpeedBarFavoriten();
const QList<TSpeedButtonDef> &SpeedBarHilfe();

// True for the tags that never enter the list of possible rights: no right of its own (0), and
// the window, help and exit actions everybody may use.
bool IsRightFreeTag(int tag);

// Every right the actions carry, as (ID, display text), once each.
QList<QPair<QString, QString>> MainActionRights();

// The caption as the user reads it: access-key marks removed, "&&" standing for one "&".
QString StripHotkey(const QString &text);
