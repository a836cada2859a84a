#pragma once

#include "foundation/core/ownerthread.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// One currency of table WAEHRUNG. Kurs is the value of one unit in the lead currency.
class TCurrItem
{
public:
    QString Kuerzel; // at most 3 characters
    QString Anzeige; // at most 3 characters
    QString Bez; // at most 30 characters
    double Kurs = 0;

    friend bool operator==(const TCurrItem &, const TCurrItem &) = default;
};

// The currencies of table WAEHRUNG in memory, in ascending order of their code, with the lead
// currency (FirstCurr) and the second currency (SecondCurr). Rates are always meant against the
// lead currency: an amount v of the lead currency is v / Kurs in a currency, and v in a currency
// is v * Kurs in the lead currency. Codes compare exactly, letter case included.
class TQSCurrencyCalc
{
public:
    // Reads the list; a database error passes on to the caller. Both currencies start empty.
    explicit TQSCurrencyCalc(const QSqlDatabase &cn);

    // Reads the table again; a database error passes on and leaves the list as it was.
    void ReloadCurrList();

    // An empty code empties the currency; a code of the list is taken. A code missing from the
    // list shows its message, keeps the old value and returns false.
    bool SetFirstCurr(const QString &code);
    bool SetSecondCurr(const QString &code);
    QString FirstCurr() const { return FFirstCurr; }
    QString SecondCurr() const { return FSecondCurr; }

    // "Name (Code)" per currency, and the codes.
    void GetCurrLongList(QStringList &l) const;
    void GetCurrShortList(QStringList &l) const;

    int Count() const { return int(FCurrList.size()); }
    // The code at a position; empty outside the list.
    QString CurrByIndex(int i) const;
    // The currency at a position; null outside the list.
    const TCurrItem *CurrItemByIndex(int i) const;
    // The position of a code; -1 when absent.
    int IndexOfCurr(const QString &Curr) const;

    // An amount of the lead currency in ToCurr, in the second currency, and an amount of
    // FromCurr in the lead currency. An empty code gives the amount unchanged. A code or a lead
    // currency missing from the list shows its message and throws ESilentAbort. A rate of 0
    // that the conversion would need shows its message and gives 0. Results are not rounded.
    double ChangeToCurr(const QString &ToCurr, double Value) const;
    double ChangeToSecCurr(double Value) const;
    double ChangeFromCurr(const QString &FromCurr, double Value) const;

private:
    enum class TDirection { ToCurr, FromCurr };
    double Change(const QString &curr, TDirection direction, double value) const;
    bool SetCurr(QString &target, const QString &code, const QString &missingMessage);

    QSqlDatabase FConnection;
    TOwnerThread FOwner {"CurrencyCalc"}; // state of the windows: main thread only

    QList<TCurrItem> FCurrList;
    QString FFirstCurr;
    QString FSecondCurr;
};

// The one currency object of the program.
extern TQSCurrencyCalc *CurrencyCalc;
