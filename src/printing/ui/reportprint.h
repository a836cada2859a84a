#pragma once

#include "printing/engine/l20.h"

#include <QString>

class QPrinter;
class QWidget;

// The printer settings of one layout for the current user, kept in the printer settings folder
// as "<layout file name>.ini".
struct TPrinterSettings
{
    QString Printer;
    int Copies = 1;
    bool Duplex = false;
    bool Color = true;

    static QString FileFor(const QString &printerDir, const QString &layoutFile);
    void Load(const QString &printerDir, const QString &layoutFile);
    void Save(const QString &printerDir, const QString &layoutFile) const;
    // Puts the settings on the printer. False when the stored printer is not installed; the
    // printer then stays on the system's default.
    bool ApplyTo(QPrinter &printer) const;
    void TakeFrom(const QPrinter &printer);
};

// Replays pages from..to (1-based, 0: all) on a printer set up by the caller.
bool PrintPagesTo(QPrinter &printer, const TPageList &pages, int fromPage, int toPage,
                  QString &error);

// The print run of the engine: the user chooses printer, copies and page range; returns 0 after
// printing, LL_ERR_USER_ABORTED when the dialog was cancelled, LL_ERR_NO_PRINTER on failure.
int RunPrintDialog(const ReportEngineHooks::TRunInfo &info, const TPageList &pages,
                   QWidget *parent);
