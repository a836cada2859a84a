#pragma once

// The data of a period for a tax audit, in the GDPdU description format: a folder with
// "Index.xml", the document type definition it names, and one tab-separated UTF-8 data file per
// chosen table. Each column's kind is fixed here, not taken from the database driver, so the
// description is the same on every database. Texts are quoted (inner quotes doubled), so a tab
// or line break inside one keeps the layout; decimals carry a comma.

#include "billing/exportfehler.h"
#include "foundation/core/datetime.h"

#include <QList>
#include <QString>

struct TGoBDExportParam
{
    QString ExportDir;
    TDateTime Start, Ende; // first and last day
    bool ExportMandant = true;
    bool ExportMwSt = true;
    bool ExportRechKopf = true;
    bool ExportRechPos = true;
    bool ExportLeistkto = false;
    TDateTime Zeitpunkt; // the export's time, naming its folder
};

// How a column is described and written.
enum class TGoBDArt { Ganzzahl, Dezimal, Dezimal4, Datum, Text };

struct TGoBDSpalte
{
    QString Name; // the column
    TGoBDArt Art;
    QString Label; // its name in "Index.xml" and the data file's first line
};

struct TGoBDTabelle
{
    QString Url, Name, Beschreibung;
    QList<TGoBDSpalte> Spalten;
};

class TGoBDExport
{
public:
    // The checks of the dialog's inputs, in this order.
    static TExportFehler PruefeEingaben(const TGoBDExportParam &p);

    // Runs one export: the folder is written under a name ending in ".tmp" and renamed when it
    // is complete; a second export in the same second gets a folder of its own. A database or
    // file error throws; the unfinished folder is then removed.
    void ExportData(const TGoBDExportParam &p);
    // The folder the last export wrote.
    const QString &ExportOrdner() const { return m_ordner; }

    static const QList<TGoBDTabelle> &Tabellen();
    // The text of "Index.xml" for the given tables (without line ends converted).
    static QString IndexXml(const QList<const TGoBDTabelle *> &tabellen);
    // One value as the data file holds it.
    static QString Wert(TGoBDArt art, const QVariant &v);

private:
    QString m_ordner;
};
