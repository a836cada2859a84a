#pragma once

#include "foundation/core/ownerthread.h"

#include "foundation/core/datetime.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <utility>

// The values of one tax code at a document date.
struct TMwstKzData
{
    double Satz = 0; // rate in percent
    bool ImHundert = true; // true: the tax is Satz percent of the net amount
    QString Bezeichnung; // at most 30 characters
    QString ExternKennz; // at most 2 characters
    TDateTime GueltigAb;
};

// One rate of a code from a day on, as a row of MWST holds it.
struct TMwstRate
{
    int Stkz = 0;
    TDateTime GueltigAb;
    double Satz = 0;
    bool ImHundert = true;
    QString Text;
    QString ExtKz;
};

// The rows of MWST, read once: which rate of a code applies on a day. It keeps nothing for the
// windows, so it is made and read on any thread (on that thread's connection); the program's
// VAT at its document date (TMwst) and the statistics, which take each posting's own day, both
// look their rates up here.
class TMwstSaetze
{
public:
    // Reads the rows on the connection; a database error passes on to the caller.
    explicit TMwstSaetze(const QSqlDatabase &cn);
    // The given rows instead of the table's.
    explicit TMwstSaetze(const QList<TMwstRate> &rows);

    // The row of code Kz that applies on the day of Tag: the one with the latest valid-from
    // day on or before it; null when the code has none by then.
    const TMwstRate *Am(int Kz, const TDateTime &Tag) const;
    // Its rate in percent; 0 when there is none.
    double Satz(int Kz, const TDateTime &Tag) const;
    // Every row, per code in ascending valid-from order.
    const QList<TMwstRate> &Rows() const { return m_rows; }

private:
    void Index();

    QList<TMwstRate> m_rows;
    QHash<int, std::pair<qsizetype, qsizetype>> m_codes; // per code its first row and count
};

// The VAT rates of the ten tax codes 0 to 9 at one document date (Belegdatum). Table MWST holds
// per code one row per rate with the day from which it applies; a code answers with the row of
// the latest such day on or before the document date (TMwstSaetze::Am), and with rate 0
// "im Hundert" when there is none. The rows are read once (Active) and kept until ReLoad.
// Conversions, with s the rate:
//   im Hundert:  net = gross / (s + 100) * 100,  tax = s * (net / 100)
//   von Hundert: tax = s * (gross / 100),        gross = net / (100 - s) * 100
// They do not round; callers round with RoundMoney or their own rule.
class TMwst
{
public:
    using TRateRow = TMwstRate;

    // Reads the rows on the connection and sets the document date to today. A database error
    // passes on to the caller.
    explicit TMwst(const QSqlDatabase &cn);
    // The given rates instead of the table's, at the document date (work that reads no
    // database, such as the sums of an invoice in a test); ReLoad keeps them.
    TMwst(const QList<TRateRow> &rows, const TDateTime &Belegdatum);

    TDateTime Belegdatum() const { return FDate; }
    // Takes the values of every code at the date; reads the rows again only when they were
    // closed. A database error passes on and leaves the values as they were.
    void SetBelegdatum(const TDateTime &x);

    // Whether the rows of MWST are read and held.
    bool Active() const { return FRows.has_value(); }
    void SetActive(bool active);

    // Reads MWST again and recomputes every code for the current document date.
    void ReLoad();

    // The texts "0" to "9".
    static void KennzListe(QStringList &l);

    // A code outside 0 to 9 gives 0, true, empty, empty and no date.
    double Satz(int Kz) const;
    bool ImHundert(int Kz) const;
    QString Bezeichnung(int Kz) const;
    QString ExternKennz(int Kz) const;
    TDateTime GueltigAb(int Kz) const;

    // Net and tax of a gross amount, gross and tax of a net amount. A code outside 0 to 9 leaves
    // both outputs unchanged. A rate that allows no conversion (a divisor of 0, such as 100 %
    // "von Hundert" from net) shows a message and gives 0 for both.
    void BruttoNetto(int Kz, double Brutto, double &Netto, double &Steuer) const;
    void NettoBrutto(int Kz, double Netto, double &Brutto, double &Steuer) const;

    // The single parts; for a code outside 0 to 9 the amount counts as free of tax (net and
    // gross equal the amount, the tax is 0).
    double Netto(int Kz, double Brutto) const;
    double SteuerVonBrutto(int Kz, double Brutto) const;
    double Brutto(int Kz, double Netto) const;
    double SteuerVonNetto(int Kz, double Netto) const;

    // The lowest code whose current rate equals Satz exactly; -1 when none does.
    int GetKZ(double Satz) const;

    static constexpr int KzCount = 10;
    static bool IsValidKz(int Kz) { return Kz >= 0 && Kz < KzCount; }

private:
    void ReadRows();
    bool CanConvert(int Kz, double divisor) const;

    QSqlDatabase FConnection;
    TOwnerThread FOwner {"Mwst"}; // state of the windows: main thread only
    TDateTime FDate; // day 0: none set yet
    TDateTime FFirstDate; // the values stand for dates from FFirstDate ...
    TDateTime FLastDate; // ... up to but not including FLastDate
    std::optional<TMwstSaetze> FRows;
    std::array<TMwstKzData, KzCount> FData;
};

// The one VAT object of the program.
extern TMwst *Mwst;
