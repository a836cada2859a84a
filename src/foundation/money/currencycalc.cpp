/*
 * Converts amounts using a currency list read from the database and held in memory. ReloadCurrList
 * fills the list, the setters choose the lead and second currency from it, and the public
 * conversions all end in Change. The list, both choices and the conversions belong to one thread,
 * which FOwner checks. Rates are looked up at each conversion, so a reload takes effect with the
 * next one.
 */
#include "foundation/money/currencycalc.h"

#include "foundation/core/silentabort.h"
#include "foundation/db/query.h"
#include "foundation/messages/msgdlg.h"

#include "db/tables/WAEHRUNG.h"

TQSCurrencyCalc *CurrencyCalc = nullptr;

namespace {
namespace WR = tbl::WAEHRUNG;

constexpr int kKuerzelLength = 3;
constexpr int kAnzeigeLength = 3;
constexpr int kBezLength = 30;
} // namespace

TQSCurrencyCalc::TQSCurrencyCalc(const QSqlDatabase &cn) : FConnection(cn)
{
    ReloadCurrList();
}

void TQSCurrencyCalc::ReloadCurrList()
{
    FOwner.Check();
    TQuery q(FConnection,
             QStringLiteral("select * from %1 order by %2").arg(WR::TABLE, WR::WR_KUERZEL));
    q.Open();
    // Rows are gathered in a local list, so an exception while reading leaves the former list in
    // use.
    QList<TCurrItem> list;
    for (; !q.Eof(); q.Next()) {
        TCurrItem item;
        item.Kuerzel = q.AsString(WR::WR_KUERZEL).left(kKuerzelLength);
        item.Anzeige = q.AsString(WR::WR_ANZEIGE).left(kAnzeigeLength);
        item.Bez = q.AsString(WR::WR_BEZ).left(kBezLength);
        item.Kurs = q.AsFloat(WR::WR_KURS);
        list.append(item);
    }
    q.Close();
    FCurrList = std::move(list);
}

bool TQSCurrencyCalc::SetCurr(QString &target, const QString &code, const QString &missingMessage)
{
    FOwner.Check();
    // An empty code is accepted and clears the choice. An unknown one is reported and leaves the
    // target as it was.
    if (!code.isEmpty() && IndexOfCurr(code) < 0) {
        ShowMsgDlg(missingMessage, mtError, mbOK, 0);
        return false;
    }
    target = code;
    return true;
}

bool TQSCurrencyCalc::SetFirstCurr(const QString &code)
{
    return SetCurr(FFirstCurr, code, QStringLiteral("Leitwährung fehlt in Währungstabelle!"));
}

bool TQSCurrencyCalc::SetSecondCurr(const QString &code)
{
    return SetCurr(FSecondCurr, code, QStringLiteral("Zweitwährung fehlt in Währungstabelle!"));
}

void TQSCurrencyCalc::GetCurrLongList(QStringList &l) const
{
    FOwner.Check();
    l.clear();
    for (const TCurrItem &item : FCurrList)
        l << item.Bez + QStringLiteral(" (") + item.Kuerzel + QStringLiteral(")");
}

void TQSCurrencyCalc::GetCurrShortList(QStringList &l) const
{
    FOwner.Check();
    l.clear();
    for (const TCurrItem &item : FCurrList)
        l << item.Kuerzel;
}

QString TQSCurrencyCalc::CurrByIndex(int i) const
{
    FOwner.Check();
    const TCurrItem *item = CurrItemByIndex(i);
    return item ? item->Kuerzel : QString();
}

const TCurrItem *TQSCurrencyCalc::CurrItemByIndex(int i) const
{
    FOwner.Check();
    // The pointer leads into FCurrList, so it must not be kept across a reload.
    return i >= 0 && i < FCurrList.size() ? &FCurrList[i] : nullptr;
}

int TQSCurrencyCalc::IndexOfCurr(const QString &Curr) const
{
    FOwner.Check();
    // The comparison is exact, including case. Listed codes were cut to three characters on
    // loading, so a longer code is never found.
    for (int i = 0; i < FCurrList.size(); ++i)
        if (FCurrList[i].Kuerzel == Curr)
            return i;
    return -1;
}

double TQSCurrencyCalc::ChangeToCurr(const QString &ToCurr, double Value) const
{
    return Change(ToCurr, TDirection::ToCurr, Value);
}

double TQSCurrencyCalc::ChangeToSecCurr(double Value) const
{
    // While no second currency is chosen, its code is empty and Change returns the amount as it
    // came.
    return Change(FSecondCurr, TDirection::ToCurr, Value);
}

double TQSCurrencyCalc::ChangeFromCurr(const QString &FromCurr, double Value) const
{
    return Change(FromCurr, TDirection::FromCurr, Value);
}

double TQSCurrencyCalc::Change(const QString &curr, TDirection direction, double value) const
{
    FOwner.Check();
    // Comes before the lookups, so an amount without a currency passes even when the list is
    // empty.
    if (curr.isEmpty())
        return value;
    const TCurrItem *item = CurrItemByIndex(IndexOfCurr(curr));
    const TCurrItem *lead = CurrItemByIndex(IndexOfCurr(FFirstCurr));
    // The lead currency must be listed in both directions, although its rate does not enter the
    // arithmetic.
    if (!item || !lead) {
        ShowMsgDlg(QStringLiteral("Währungsumrechnung nicht möglich. Währung fehlt in der Liste."),
                   mtError, mbOK, 0);
        throw ESilentAbort();
    }
    // Into a currency the amount is divided by its rate; from a currency the lead currency's
    // rate must not be 0 either, since every rate is meant against it.
    const TCurrItem *zeroRate = item->Kurs == 0                  ? item
        : (direction == TDirection::FromCurr && lead->Kurs == 0) ? lead
                                                                 : nullptr;
    // Unlike a missing currency, a zero rate does not abort: the user is told and the caller goes
    // on with 0.
    if (zeroRate) {
        ShowMsgDlg(
            QStringLiteral(
                "Der Kurs der Währung \"%1\" ist 0. Der Betrag kann nicht umgerechnet werden.\r"
                "Bitte tragen Sie unter \"Währungen\" einen Kurs ein.")
                .arg(zeroRate->Kuerzel),
            mtError, mbOK, 0);
        return 0;
    }
    // With a rate of 0.5, 100 becomes 200 going into the currency and 50 coming from it. The
    // result is not rounded here.
    return direction == TDirection::ToCurr ? value / item->Kurs : value * item->Kurs;
}
