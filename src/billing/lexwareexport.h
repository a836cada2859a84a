#pragma once

// The Lexware booking batch (one record per invoice line and per payment of a period, an
// invoice of several lines as a head record with its lines under it) and the list of person
// accounts with the customers' addresses. Both files are Windows-1252 text, a tab between
// fields and CR LF after every line; nothing is quoted, so a tab or line break inside a text
// becomes a blank.

#include "billing/exportfehler.h"
#include "foundation/core/datetime.h"

#include <QSet>
#include <QString>

class TExportDatei;

struct TLexwareParam
{
    TDateTime Von, Bis; // first and last day
    bool BuchAktiv = true; // the batch file is written
    bool BuchRechnungen = true;
    bool BuchZahlungen = true;
    bool BuchHeaders = true;
    QString BuchDatei;
    bool PersAktiv = true; // the person-account file is written
    bool PersAlle = false; // every customer with an account, else those the batch names
    bool PersHeaders = true;
    QString PersDatei;
    bool Logis5014 = false; // lodging without a room account books to 5014

    // The choices as the registry keeps them ("Settings/Interfaces/Lexware").
    void Load();
    void Save() const;
};

class TLexwareExport
{
public:
    // Checks the period; the files are the caller's.
    static TExportFehler PruefeEingaben(const TLexwareParam &p);

    // Builds the chosen parts: the records go to buch (null when the batch is not chosen; the
    // invoice checks still run and still collect the accounts), the person accounts to pers
    // (null when not chosen). The first missing account or name stops it with the refusal.
    TExportFehler Schreibe(const TLexwareParam &p, TExportDatei *buch, TExportDatei *pers);

    static QString BuchSpalten();
    static QString PersSpalten();

private:
    TExportFehler Rechnungen(const TLexwareParam &p, TExportDatei *buch);
    TExportFehler Zahlungen(const TLexwareParam &p, TExportDatei *buch);
    void Personenkonten(const TLexwareParam &p, TExportDatei &pers);

    QSet<QString> m_konten; // customer accounts the records name
    bool m_buchHeader = false;
};
