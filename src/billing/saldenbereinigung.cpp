#include "billing/saldenbereinigung.h"

#include "db/tables/RECHNUNG.h"
#include "db/tables/ZAHLUNG.h"
#include "foundation/db/dberror.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/query.h"
#include "foundation/money/money.h"

#include <QHash>

namespace SbR = tbl::RECHNUNG;
namespace SbZ = tbl::ZAHLUNG;

namespace {

// PostgreSQL's SQLSTATE for a row another transaction changed after this one's snapshot.
constexpr int kSerializationFailure = 40001;
// Runs of the correction before it gives up while desks keep paying the invoices it corrects.
constexpr int kSaldenVersuche = 20;

// The correction's statements. Made before its transaction and freed after its end: freeing a
// prepared statement on PostgreSQL runs a statement of its own, which a transaction a failed
// write aborted refuses (the driver then writes its own warning to the console).
struct TSaldenStatements
{
    explicit TSaldenStatements(const QSqlDatabase &cn)
        : Zahlungen(cn,
                    QStringLiteral("select %1, %2 from %3 where %1 > 0")
                        .arg(SbZ::Z_RNR, SbZ::Z_BETRAG, SbZ::TABLE))
        , Rechnungen(cn,
                     QStringLiteral("select %1, %2, %3 from %4 order by %1")
                         .arg(SbR::R_NR, SbR::R_SUMME_BRUTTO, SbR::R_SALDO, SbR::TABLE))
        , Setzen(cn,
                 QStringLiteral("update %1 set %2 = :SALDO where %3 = :RNR")
                     .arg(SbR::TABLE, SbR::R_SALDO, SbR::R_NR))
    {
    }

    TQuery Zahlungen;
    TQuery Rechnungen;
    TQuery Setzen;
};

// Every invoice whose stored balance is not its gross sum less its payments in whole cents,
// with that balance, by invoice number; read in the caller's transaction.
QList<std::pair<int, double>> AbweichendeSalden(TSaldenStatements &st)
{
    QHash<int, TMoneySum> paid;
    TQuery &z = st.Zahlungen;
    for (z.Open(); !z.Eof(); z.Next())
        paid[z.AsInteger(SbZ::Z_RNR)] += z.AsFloat(SbZ::Z_BETRAG);
    z.Close();
    QList<std::pair<int, double>> changed;
    TQuery &r = st.Rechnungen;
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
    // protocol: one transaction on the connection itself. On SQLite it takes the write lock at
    // once, before the balances are read, and no desk writes until it ends. On PostgreSQL it
    // reads payments and invoices in one snapshot (REPEATABLE READ): an invoice made or paid
    // after it is not seen and not written; one whose row a desk changed since (every payment
    // writes its invoice's balance under the row's lock) refuses the write, and the whole
    // correction runs again on a newer snapshot. A desk that pays after a write here waits
    // for this transaction and sets the balance anew from every payment.
    TSaldenStatements st(cn);
    DbBeginTransaction(cn);
    try {
        if (DbKindOf(cn) == TDbKind::Postgres)
            SqlRun(cn, QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ"));
        const QList<std::pair<int, double>> changed = AbweichendeSalden(st);
        for (const auto &[nr, saldo] : changed) {
            st.Setzen.SetParam(QStringLiteral("SALDO"), saldo);
            st.Setzen.SetParam(QStringLiteral("RNR"), nr);
            st.Setzen.ExecSQL();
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
    if (modus == TKorrekturModus::Probelauf) {
        TSaldenStatements st(cn);
        return int(AbweichendeSalden(st).size());
    }
    for (int attempt = 1;; ++attempt) {
        try {
            return SaldenSetzen(cn);
        } catch (const EDatabaseError &e) {
            if (e.NativeError() != kSerializationFailure)
                throw;
            if (attempt == kSaldenVersuche)
                throw EGastrionError(
                    QStringLiteral("Die Rechnungssalden wurden nicht berichtigt: andere "
                                   "Arbeitsplätze haben während %1 Versuchen Zahlungen auf "
                                   "dieselben Rechnungen gespeichert. Es wurde nichts geändert; "
                                   "bitte versuchen Sie es erneut, wenn weniger gebucht wird.")
                        .arg(kSaldenVersuche));
        }
    }
}
