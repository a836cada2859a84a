/*
 * Prints a page list and remembers the printer settings per layout in an ini file. RunPrintDialog
 * leads the way: it loads the settings, applies them to the printer, lets the user change them in
 * the dialog, takes them back from the printer, saves them and then calls PrintPagesTo. The
 * QPrinter carries the choices between these steps, so TakeFrom has to come after the dialog was
 * accepted.
 */
#include "reportprint.h"

#include "foundation/messages/msgdlg.h"
#include "foundation/settings/configstatus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSettings>

QString TPrinterSettings::FileFor(const QString &printerDir, const QString &layoutFile)
{
    // Only the file name of the layout counts, not its folder: "berichte/liste.xml" is kept in
    // "liste.xml.ini" in the printer folder.
    return QDir(printerDir).filePath(QFileInfo(layoutFile).fileName() + QStringLiteral(".ini"));
}

void TPrinterSettings::Load(const QString &printerDir, const QString &layoutFile)
{
    // With no folder the members keep the values they had. A folder without the file gives the
    // defaults below instead: no name, one copy, single-sided, colour.
    if (printerDir.isEmpty())
        return;
    const QSettings s(FileFor(printerDir, layoutFile), QSettings::IniFormat);
    Printer = s.value(QStringLiteral("Drucker/Name")).toString();
    // Text that is no number reads as 0, and zero or a negative count becomes one copy.
    Copies = qMax(1, s.value(QStringLiteral("Drucker/Kopien"), 1).toInt());
    Duplex = s.value(QStringLiteral("Drucker/Duplex"), false).toBool();
    Color = s.value(QStringLiteral("Drucker/Farbe"), true).toBool();
}

void TPrinterSettings::Save(const QString &printerDir, const QString &layoutFile) const
{
    if (printerDir.isEmpty())
        return;
    MakeProgramDir(printerDir);
    QSettings s(FileFor(printerDir, layoutFile), QSettings::IniFormat);
    s.setValue(QStringLiteral("Drucker/Name"), Printer);
    s.setValue(QStringLiteral("Drucker/Kopien"), Copies);
    s.setValue(QStringLiteral("Drucker/Duplex"), Duplex);
    s.setValue(QStringLiteral("Drucker/Farbe"), Color);
    // Writes the file now and not when the QSettings object is destroyed, so that it is there for
    // the permissions set next.
    s.sync();
    QFile::setPermissions(s.fileName(), PrivateFilePermissions(s.fileName()));
}

// Returns false only when a stored printer is not installed. Copies, duplex and colour are applied
// by then, and the QPrinter keeps the printer it already had.
bool TPrinterSettings::ApplyTo(QPrinter &printer) const
{
    printer.setCopyCount(Copies);
    printer.setDuplex(Duplex ? QPrinter::DuplexAuto : QPrinter::DuplexNone);
    printer.setColorMode(Color ? QPrinter::Color : QPrinter::GrayScale);
    // No stored name is a normal case: the printer chosen by Qt stays.
    if (Printer.isEmpty())
        return true;
    if (!QPrinterInfo::availablePrinterNames().contains(Printer))
        return false;
    printer.setPrinterName(Printer);
    return true;
}

void TPrinterSettings::TakeFrom(const QPrinter &printer)
{
    // Output to a file has no printer to remember, so the name is stored empty and the next run
    // starts with the default printer.
    Printer = printer.outputFormat() == QPrinter::NativeFormat ? printer.printerName() : QString();
    Copies = qMax(1, printer.copyCount());
    // Only whether both sides are printed is kept, not along which edge; ApplyTo turns it back
    // into DuplexAuto.
    Duplex = printer.duplex() != QPrinter::DuplexNone;
    Color = printer.colorMode() == QPrinter::Color;
}

// Page numbers count from 1, and 0 or less leaves that end open. Of 5 pages, 2 to 9 prints 2 to 5,
// and 4 to 2 prints page 4 alone, since the last page is never put before the first.
bool PrintPagesTo(QPrinter &printer, const TPageList &pages, int fromPage, int toPage,
                  QString &error)
{
    // Nothing to print counts as success. The check also has to come before the bounds and
    // pages[first - 1], which need at least one page.
    if (pages.isEmpty())
        return true;
    const int first = fromPage > 0 ? qBound(1, fromPage, int(pages.size())) : 1;
    const int last = toPage > 0 ? qBound(first, toPage, int(pages.size())) : int(pages.size());
    // Puts the origin at the corner of the paper instead of the printable area, so that page
    // millimetres are measured from the edge of the sheet.
    printer.setFullPage(true);
    printer.setPageLayout(PageRender::PageLayoutOf(pages[first - 1]));
    QPainter painter;
    if (!painter.begin(&printer)) {
        error = QStringLiteral("Der Drucker \"%1\" kann nicht angesprochen werden.")
                    .arg(printer.printerName());
        return false;
    }
    for (int i = first; i <= last; ++i) {
        // begin has already opened the first page. For later ones the layout is set before newPage
        // so that it applies to the page being started, which lets upright and landscape pages
        // share one job.
        if (i > first) {
            printer.setPageLayout(PageRender::PageLayoutOf(pages[i - 1]));
            printer.newPage();
        }
        // The scale is in dots per millimetre: 1200 dpi gives about 47.2.
        PageRender::PaintPage(painter, pages[i - 1], printer.resolution() / 25.4);
    }
    painter.end();
    return true;
}

int RunPrintDialog(const ReportEngineHooks::TRunInfo &info, const TPageList &pages, QWidget *parent)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(info.Title);
    TPrinterSettings settings;
    settings.Load(info.PrinterDefaultsDir, info.ProjectFile);
    // A missing printer is no reason to stop: after the warning the dialog opens with another one
    // selected.
    if (!settings.ApplyTo(printer))
        ShowMsgDlg(
            QStringLiteral("Der für diesen Report eingestellte Drucker \"%1\" ist nicht vorhanden. "
                           "Bitte wählen Sie einen anderen Drucker.")
                .arg(settings.Printer),
            mtWarning, mbOK, 0);
    QPrintDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("PrintDialog"));
    dialog.setWindowTitle(QStringLiteral("Drucken - %1").arg(info.Title));
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange
                      | QAbstractPrintDialog::PrintCollateCopies
                      | QAbstractPrintDialog::PrintShowPageSize);
    // The upper limit stays at 1 for an empty list, so the range is never reversed.
    dialog.setMinMax(1, qMax(1, int(pages.size())));
    if (dialog.exec() != QDialog::Accepted)
        return LL_ERR_USER_ABORTED;
    // Saved before printing, so the choice is kept even when the job fails; a cancelled dialog has
    // returned above and changes nothing.
    settings.TakeFrom(printer);
    settings.Save(info.PrinterDefaultsDir, info.ProjectFile);
    // The printer's page numbers count only when the user chose a range; otherwise two zeros ask
    // for all pages.
    const bool range = printer.printRange() == QPrinter::PageRange;
    QString error;
    if (!PrintPagesTo(printer, pages, range ? printer.fromPage() : 0, range ? printer.toPage() : 0,
                      error)) {
        ShowMsgDlg(error, mtError, mbOK, 0);
        return LL_ERR_NO_PRINTER;
    }
    return 0;
}
