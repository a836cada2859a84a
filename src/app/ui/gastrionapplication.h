#pragma once

#include <QApplication>

// The program's application object: exceptions that escape an event handler go to the
// program's exception handler instead of ending the process, and the program goes on; Tab
// leaves every grid (InstallGridTabRule).
class TGastrionApplication : public QApplication
{
    Q_OBJECT

public:
    TGastrionApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};
