#pragma once

// The cash takings of a period for Lexware as daily totals: per day and currency one record
// of the takings (cash 1000 to revenue 8400) and one of the refunds (8400 to 1000), with a
// protocol file that lists every payment behind them. Only cash payments of invoices and
// deposits count; cash put in or taken out and expenses are no takings.

#include "billing/exportfehler.h"
#include "foundation/core/datetime.h"

#include <QString>

class TExportDatei;

struct TLexwareSummenParam
{
    TDateTime Von, Bis; // first and last day
    QString Datei;
    bool Headers = true;
    QString Leitwaehrung = QStringLiteral("EUR"); // for payments without a currency

    // The protocol beside the export file: "Lexware_<today>_Protokoll.txt".
    QString ProtokollDatei(const QDate &heute) const;
};

class TLexwareSummen
{
public:
    static TExportFehler PruefeEingaben(const TLexwareSummenParam &p);
    // Writes the totals into datei and every payment into protokoll.
    void Schreibe(const TLexwareSummenParam &p, TExportDatei &datei, TExportDatei &protokoll);
    // The records of the export file, the column line not counted.
    qint64 Saetze() const { return m_saetze; }

    static QString Spalten();

    // The folder of the last export, with a trailing separator ("Settings/Lexware-Exportpath");
    // the documents folder when none is stored.
    static QString ExportPfad();
    static void SaveExportPfad(const QString &folder);

private:
    qint64 m_saetze = 0;
};
