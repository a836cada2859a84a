#include "billing/saldenbereinigung.h"

#include "db/tables/RECHNUNG.h"
#include "db/tables/ZAHLUNG.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/query.h"
#include "foundation/money/money.h"

#include <QHash>

namespace SbR = tbl::RECHNUNG;
namespace SbZ = tbl::ZAHLUNG;

namespace {

// Every invoice whose stored balance is not its gross sum less its payments in whole cents,
// with that balance, by invoice number; read in the caller's transaction.
QList<std::pair<int, double>> AbweichendeSalden(const QSqlDatabase &cn)
{
    QHash<int, TMoneySum> paid;
    TQuery z(cn, QStringLiteral("select %1, %2 from %3 where %1 > 0")
                     .arg(SbZ::Z_RNR, SbZ::Z_BETRAG, SbZ::TABLE));
    for (z.Open(); !z.Eof(); z.Next())
        paid[z.AsInteger(SbZ::Z_RNR)] += z.AsFloat(SbZ::Z_BETRAG);
    z.Close();
    QList<std::pair<int, double>> changed;
    TQuery r(cn, QStringLiteral("select %1, %2, %3 from %4 order by %1")
                     .arg(SbR::R_NR, SbR::R_SUMME_BRUTTO, SbR::R_SALDO, SbR::TABLE));
    for (r.Open(); !r.Eof(); r.Next()) {
        const int nr = r.AsInteger(SbR::R_NR);
        // As the save computes it: the payments' rounded sum taken from the gross sum.
        const double saldo
            = RoundMoneyAwayFromZero(r.AsFloat(SbR::R_SUMME_BRUTTO) - paid.value(nr).Value());
        if (saldo != r.AsFloat(SbR::R_SALDO))
            changed.append({nr, saldo});
    }
    r.Close();
    return changed;
}

int SaldenSetzen(const QSqlDatabase &cn)
{
    // The administration program works without the dictionary, so without its transaction
    // protocol: one transaction on the connection itself (on SQLite with the write lock taken
    // at once, before the balances are read).
    DbBeginTransaction(cn);
    try {
        // PostgreSQL: every invoice row locked first, in one order, before the payments are
        // read. A desk that pays meanwhile holds its invoice's row until its payment is in:
        // the lock waits for it, and the payments read afterwards count it; a desk that pays
        // later waits for this correction and sets the balance anew from every payment.
        if (DbKindOf(cn) == TDbKind::Postgres) {
            TQuery lock(cn,
                        QStringLiteral("select count(*) from (select %1 from %2 order by %1 "
                                       "for update) L")
                            .arg(SbR::R_NR, SbR::TABLE));
            lock.Open();
            lock.Close();
        }
        const QList<std::pair<int, double>> changed = AbweichendeSalden(cn);
        TQuery upd(cn, QStringLiteral("update %1 set %2 = :SALDO where %3 = :RNR")
                           .arg(SbR::TABLE, SbR::R_SALDO, SbR::R_NR));
        for (const auto &[nr, saldo] : changed) {
            upd.SetParam(QStringLiteral("SALDO"), saldo);
            upd.SetParam(QStringLiteral("RNR"), nr);
            upd.ExecSQL();
        }
        DbCommit(cn);
        return int(changed.size());
    } catch (...) {
        try {
            DbRollback(cn);
        } catch (...) {
        }
        throw;
    }
}

} // namespace

int RechnungsSaldenBereinigen(const QSqlDatabase &cn, TKorrekturModus modus)
{
    if (modus == TKorrekturModus::Probelauf)
        return int(AbweichendeSalden(cn).size());
    return SaldenSetzen(cn);
}
