#pragma once

// The room plan's printout of a month as the program makes it: A4 in landscape, printable from
// 5 mm on, the standard margins; read, pages, PDF.

#include "roomplan/bpdata.h"
#include "roomplan/plandruck.h"

#include <QDateTime>
#include <QString>

#include <stdexcept>

inline TPlanDruck MonthPrintout(const TZf &month)
{
    TBPDruckProp p;
    p.von = month.a;
    p.bis = month.e.addDays(-1);
    TPlanDruckBlatt blatt;
    blatt.Druckbereich = QRectF(5, 5, 287, 200);
    TPlanDruckKopf kopf;
    kopf.Firma = QStringLiteral("Hotel");
    kopf.Jetzt = QDateTime::currentDateTime();
    return TPlanDruck(p, blatt, kopf, TPlanDruckArt());
}

// Prints the month for the active rooms into pdf and returns its number of pages.
inline int PrintMonth(const QSqlDatabase &db, const TZf &month, const QString &pdf)
{
    const TPlanDruck druck = MonthPrintout(month);
    TBPData bpd(db);
    if (!bpd.ReadRes(druck.Frame(), true, false))
        throw std::runtime_error(bpd.LastError().toStdString());
    const TPageList pages = druck.Pages(bpd);
    QString error;
    if (!PageRender::WritePdf(pages, pdf, QStringLiteral("Belegungsplan"), error))
        throw std::runtime_error(error.toStdString());
    return int(pages.size());
}
