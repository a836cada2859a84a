#pragma once

// What the DATEV and Lexware exports read of the invoices of a period: one record per invoice
// line with its invoice, customer, position and the accounts its service or room names, and
// the payments booked to invoices. The line's amount is its gross after the invoice discount,
// as the invoice computes it, so that one invoice's lines add up to its gross sum whether a
// line was entered net or gross.

#include "foundation/core/datetime.h"
#include "foundation/money/mwst.h"

#include <QString>

#include <memory>
#include <optional>

class TQuery;

struct TExportZeile
{
    int RNr = 0;
    TDateTime RDatum;
    double RSummeBrutto = 0;
    QString RWaehrung;
    double RBettensteuer = 0;
    bool RBestInkl = false;
    int KndNr = 0;
    QString KndKonto; // trimmed
    int KndTyp = 0;
    QString KndName1, KndName2;
    int PosNr = 0;
    QString Text;
    int StKz = 0;
    double Brutto = 0; // gross after the invoice discount
    int LkArt = -1; // kind of the account position; -1 when the position is gone
    QString LstKonto; // trimmed
    int LstNr = 0;
    QString LstBez;
    QString ObjKonto; // trimmed
    int ObjNr = 0;
    bool Kurtaxe = false; // a spa-tax line: booked to the spa tax's own account
};

struct TExportZahlung
{
    int RNr = 0;
    TDateTime RDatum;
    TDateTime Zeitpunkt;
    int KndNr = 0;
    QString KndKonto; // trimmed
    int KndTyp = 0;
    QString KndName1, KndName2;
    int ZaNr = 0;
    QString ZaBez;
    QString ZaKonto; // trimmed
    double Betrag = 0;
    QString Waehrung;
};

// The lines of the invoices dated from Von (inclusive) to Bis (exclusive), by invoice number
// and line number, read forward.
class TExportZeilenLeser
{
public:
    TExportZeilenLeser(const TDateTime &Von, const TDateTime &Bis);
    ~TExportZeilenLeser();
    bool Next(TExportZeile &z);

private:
    std::unique_ptr<TQuery> m_q;
    TMwst m_steuer;
    std::optional<TDateTime> m_steuerDatum;
    std::optional<TExportZeile> m_rechnung; // the invoice and customer of the last line read
    double m_rabatt = 0;
};

// The payments of types 0 (income) and 4 (deposit) booked to an invoice, whose payment time
// lies from Von (inclusive) to Bis (exclusive), by payment time.
class TExportZahlungsLeser
{
public:
    TExportZahlungsLeser(const TDateTime &Von, const TDateTime &Bis);
    ~TExportZahlungsLeser();
    bool Next(TExportZahlung &z);

private:
    std::unique_ptr<TQuery> m_q;
};

// The name an account statement shows: a person as "surname, first name", a firm or travel
// agency by its first name line; trimmed.
QString ExportKundenName(int KndTyp, const QString &Name1, const QString &Name2);
// Kinds booked to their service's account (services, package services, bed and spa tax, a
// line whose position is gone); every other kind books to its room's account.
bool BuchtAufLeistung(int LkArt);
// The account as a number when the text is one within [min, max]; nullopt otherwise.
std::optional<int> ExportKonto(const QString &text, int min, int max);

// The refusals of an account the exports miss, each naming the window and field where the
// account is entered. The payment type's number is named when nr is not negative.
QString ExportKundeKontoFehlt(const QString &name, int nr);
QString ExportZahlartKontoFehlt(const QString &bez, int nr = -1);
QString ExportLeistungKontoFehlt(const QString &bez, int nr);
QString ExportZimmerKontoFehlt(int nr);
QString ExportKurtaxeKontoFehlt();
// The account the settings give the spa tax, trimmed; empty when none is entered.
QString ExportKurtaxeKonto();
