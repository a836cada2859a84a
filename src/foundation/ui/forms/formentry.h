#pragma once

#include "foundation/ui/forms/formroutines.h"

#include <functional>

class QWidget;

// A window that another part of the program provides and the main window opens in one of the
// ways of the form routines. Empty until that part fills it with FormEntryOf<TForm>(); the
// main window keeps the action that opens an empty entry disabled.
struct TFormEntry
{
    // Shown modally, centred on the main window, and deleted; returns its modal result.
    std::function<int(QWidget *mainForm)> Modal;
    // A child window; an open one of the class comes to the front instead.
    std::function<void(QWidget *mainForm)> Child;
    // Shown modally from the child-window area; an open one of the class comes to the front.
    std::function<void(QWidget *mainForm)> ModalChild;
    // A further child window on every call.
    std::function<void(QWidget *mainForm)> NewChild;

    bool Filled() const { return bool(Modal); }
    void Clear() { *this = TFormEntry(); }
};

// The entry of a form class with a constructor taking the owner. TForm needs Q_OBJECT, since
// child windows are told apart by class name.
template<class TForm> TFormEntry FormEntryOf()
{
    TFormEntry e;
    e.Modal = [](QWidget *mainForm) { return ShowModalForm<TForm>(mainForm, poMainFormCenter); };
    e.Child = [](QWidget *mainForm) { ShowMDIChildForm<TForm>(mainForm, false, true); };
    e.ModalChild = [](QWidget *mainForm) { ShowMDIChildForm<TForm>(mainForm, true, false); };
    e.NewChild = [](QWidget *mainForm) { ShowMDIChildForm<TForm>(mainForm, false, false); };
    return e;
}
