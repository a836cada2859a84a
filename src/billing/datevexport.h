#pragma once

// The DATEV booking batch ("EXTF", data category "Buchungsstapel", format 1 of version 141) of
// the invoices and payments of one period, which the tax consultant imports. The batch is
// Windows-1252 text with ";" between fields and CR LF after every line; texts are quoted.
// Before the file is made the public import rules are checked: a batch DATEV would refuse is
// never written.

#include "billing/exportfehler.h"
#include "billing/exportrechte.h"
#include "foundation/core/datetime.h"

#include <QString>
#include <QStringList>

class TExportDatei;

struct TDatevParam
{
    TDateTime Von, Bis; // first and last day
    QString Berater, Mandant, Bezeichnung;
    bool Rechnungen = true;
    bool Zahlungen = true;
    TExportVarianten Varianten;
    TDateTime Erstellt; // the batch's time of creation
};

class TDatevExport
{
public:
    // The checks of the inputs, made before anything is stored.
    static TExportFehler PruefeEingaben(const TDatevParam &p);
    // With the payment-account rules: an invoice of the period with an open balance refuses
    // the batch (its lines would be booked against a payment that did not happen).
    static TExportFehler PruefeOffeneRechnungen(const TDatevParam &p);

    // Writes the header, the column line and the records into the file; the first missing
    // account or name stops it with the refusal, and the file is then not to be committed.
    TExportFehler Schreibe(const TDatevParam &p, TExportDatei &datei);
    qint64 Saetze() const { return m_saetze; }

    static QString KopfZeile(const TDatevParam &p);
    static QString SpaltenZeile();

private:
    qint64 m_saetze = 0;
};

// Stores the consultant and client numbers and the batch description for the next export.
[[nodiscard]] bool SaveDatevParams(const TDatevParam &p);
// The stored ones (empty where none is stored).
void LoadDatevParams(TDatevParam &p);
// The folder of the last batch ("Settings/Interfaces/Datev/ExportDir"); the documents folder
// when none is stored or it no longer exists.
QString DatevExportDir();
void SaveDatevExportDir(const QString &folder);
