#pragma once

// The occupancy printout: every room of the house over a period, a row of reservation bars per
// room below a time scale and a season and event strip, above a legend, with header and footer
// on each page. The pages are laid out in the report engine's page model (millimetres on the
// sheet), so that the engine's preview, print and PDF routines replay them on any device.

#include "printing/engine/pagelist.h"
#include "roomplan/zeitskala.h"

#include <QDateTime>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>

class TBPData;

// The period (both days printed) and the margins in whole millimetres.
struct TBPDruckProp
{
    TDateTime von, bis;
    int oben = 15, unten = 15, links = 25, rechts = 15;

    // The margins a new dialog starts with.
    static TBPDruckProp Standard();
    // A period shorter than seven days is widened to seven (bis = von + 6).
    void MindestensSiebenTage();
};

// The sheet the printer offers: its size, its printable area (both in millimetres from the
// sheet's top left corner) and its resolution, which the rows' pixel arithmetic counts in.
struct TPlanDruckBlatt
{
    QSizeF Papier {297, 210};
    QRectF Druckbereich {0, 0, 297, 210};
    double Dpi = 300;
};

// What the header and the footer name.
struct TPlanDruckKopf
{
    QString Firma, Ort; // the company's first name line and its town
    QString Produkt; // the product's full name
    QDateTime Jetzt;
};

// What the rows show and how the bars are placed (the print settings and client variants).
struct TPlanDruckArt
{
    bool ShowKurzBez = false, ShowKategorie = false, KundeFirst = true;
    bool NoHalfDay = false; // bars from the start of a day (tuvq)
    bool AnredeFarben = false; // texts coloured by the guest's salutation (rqm)
};

class TPlanDruck
{
public:
    TPlanDruck(const TBPDruckProp &p, const TPlanDruckBlatt &blatt, const TPlanDruckKopf &kopf,
               const TPlanDruckArt &art);

    // The printed frame: von to bis + 1 day.
    TZf Frame() const;
    // How many room rows a page holds; 0 when the margins leave no row (nothing may be
    // printed then).
    int RowsPerPage() const;
    static QString NoRowText();

    // The pages for the rooms of data (read for Frame()); at least one page, also without
    // rooms. progress gets the share of rooms laid out (0 to 100) and may cancel (false): the
    // pages are then empty.
    TPageList Pages(const TBPData &data, const std::function<bool(int)> &progress = {}) const;

private:
    struct TLayout;
    TLayout Layout() const;

    TBPDruckProp P;
    TPlanDruckBlatt Blatt;
    TPlanDruckKopf Kopf;
    TPlanDruckArt Art;
};
