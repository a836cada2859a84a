#include "gastrionapplication.h"

#include "app/appexception.h"

TGastrionApplication::TGastrionApplication(int &argc, char **argv) : QApplication(argc, argv)
{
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
