/*
 * Runs event delivery inside a try block; after a caught exception notify returns false, so Qt
 * treats the event as not handled and the loop continues.
 */
#include "gastrionapplication.h"

#include "app/appexception.h"
#include "foundation/ui/controls/gridtab.h"

TGastrionApplication::TGastrionApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    InstallGridTabRule(this);
}

bool TGastrionApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        AppExceptionHandler().Handle(e);
    } catch (...) {
        AppExceptionHandler().HandleUnknown();
    }
    return false;
}
