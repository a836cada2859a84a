/*
 * Reads the portal's settings, counts its open bookings, runs the transfer and sets the marks and
 * ids the transfer works with. RunOnvaraTransfer is the core: it reads the settings afresh, runs
 * the synchronisation on the main connection and then renews the count. OnvaraTransferFromMain
 * wraps it for calls that must stay quiet, turning exceptions into at most one message per streak.
 * Two flags are shared between them, one against a second run inside the first and one for the
 * streak. ResetOnvaraStatus and FillOnvaraIds stand apart and each write in a transaction of their
 * own.
 */
#include "interfaces/onvara.h"

#include "db/tables/ANREDE.h"
#include "db/tables/BUCH.h"
#include "db/tables/KND.h"
#include "db/tables/OBJEKT.h"
#include "db/tables/ONVAONLBUCH.h"
#include "db/tables/ONVAONLRES.h"
#include "db/tables/ONVARA.h"
#include "db/tables/PREISREGEL.h"
#include "db/tables/PREISTYP.h"
#include "db/tables/RES.h"
#include "db/tables/SAISON.h"
#include "db/tables/VERANSTALTUNG.h"
#include "foundation/core/silentabort.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"
#include "foundation/db/dm.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/settings/configstatus.h"

#include <memory>
#include <vector>

namespace {

namespace OV = tbl::ONVARA;
namespace OB = tbl::ONVAONLBUCH;
namespace OR = tbl::ONVAONLRES;

// Guards against re-entry on the same thread, from a timer firing while a run waits. A plain bool
// does for that; it is no lock between threads.
bool s_ovRunning = false;
// True from a failed run until the next successful one. Only OnvaraTransferFromMain reads or sets
// it, so a run started directly neither begins nor ends a streak.
bool s_ovFailing = false;

} // namespace

TOnvaraConfig ReadOnvaraConfig(const QSqlDatabase &cn)
{
    TOnvaraConfig c;
    // Set here so that an empty table gives the interval 0, whatever a new TOnvaraConfig starts
    // with.
    c.Interval = 0;
    TQuery q(cn, QStringLiteral("select * from %1 order by %2 limit 1").arg(OV::TABLE, OV::OV_Nr));
    q.Open();
    if (q.Eof())
        return c;
    c.Nr = q.AsInteger(OV::OV_Nr);
    c.Mandant = q.AsInteger(OV::OV_Mandant);
    c.User = q.AsString(OV::OV_User);
    c.Pwd = q.AsString(OV::OV_Pwd);
    c.Host = q.AsString(OV::OV_Host);
    c.Path = q.AsString(OV::OV_Path);
    c.Interval = q.AsInteger(OV::OV_Interval);
    c.Active = q.AsInteger(OV::OV_Active) != 0;
    c.SSL = q.AsInteger(OV::OV_SSL) != 0;
    return c;
}

void LoadOnvaraConfig()
{
    if (AppConfig && AppConfig->Onvara && DM)
        *AppConfig->Onvara = ReadOnvaraConfig(DM->cnMain());
}

int CountOVBookings(const QSqlDatabase &cn)
{
    // With exists instead of a join, a booking with three confirmed room lines counts once, not
    // three times. The conditions are those of LoadOpenOVBookings; change both together, or the
    // number and the list drift apart.
    TQuery q(cn, QStringLiteral("select count(*) as ANZAHL from %1 where %2 = 0 and %3 > :OVSTATUS "
                                "and exists (select * from %4 where %5 = :BEST and %6 = %7)")
                     .arg(OB::TABLE, OB::OVOB_STATUS, OB::OVOB_OVSTATUS, OR::TABLE, OR::OVOR_BEST,
                          OR::OVOR_BUCH, OB::OVOB_ID));
    q.SetParam(QStringLiteral("OVSTATUS"), 0);
    q.SetParam(QStringLiteral("BEST"), 1);
    q.Open();
    return q.AsInteger(QStringLiteral("ANZAHL"));
}

QString CheckForOVBookings()
{
    // Cleared before the query, so that a failed count leaves 0 and not the number of an earlier
    // call.
    if (AppConfig)
        AppConfig->NewOVBookings = 0;
    if (!DM)
        return {};
    try {
        const int count = CountOVBookings(DM->cnMain());
        if (AppConfig)
            AppConfig->NewOVBookings = count;
        return {};
    } catch (const EDatabaseError &e) {
        // The connection is opened again in place; the windows keep theirs.
        const QString text = QStringLiteral("DB Connection Error.") + e.Message();
        DM->ReConnect();
        return text;
    }
}

bool ResetOnvaraStatus()
{
    struct TMark
    {
        QString Table, Column;
        int Value;
    };
    // The value each table's status column gets in all its rows. KND alone gets 0.
    const TMark marks[] = {
        {tbl::OBJEKT::TABLE, tbl::OBJEKT::OBJ_OVSTATUS, 1},
        {tbl::BUCH::TABLE, tbl::BUCH::BUCH_OVSTATUS, 1},
        {tbl::RES::TABLE, tbl::RES::RES_OVSTATUS, 1},
        {tbl::PREISREGEL::TABLE, tbl::PREISREGEL::PR_OVSTATUS, 1},
        {tbl::ANREDE::TABLE, tbl::ANREDE::ANR_OVSTATUS, 1},
        {tbl::PREISTYP::TABLE, tbl::PREISTYP::PRST_OVSTATUS, 1},
        {tbl::KND::TABLE, tbl::KND::KND_OVSTATUS, 0},
        {tbl::SAISON::TABLE, tbl::SAISON::SS_OVSTATUS, 1},
        {tbl::VERANSTALTUNG::TABLE, tbl::VERANSTALTUNG::VA_OVSTATUS, 1},
    };
    return RunSave(QStringLiteral("Fehler beim Zurücksetzen des Onvara-Abgleichs: "), [&] {
        // No where clause: every row is written, whatever its status was. An error in a later
        // table takes back the earlier ones too, as all run in one save.
        for (const TMark &m : marks) {
            auto q = DDBasic->NewQuery(
                QStringLiteral("update %1 set %2 = :STATUS").arg(m.Table, m.Column));
            q->SetParam(QStringLiteral("STATUS"), m.Value);
            q->ExecSQL();
        }
        return true;
    });
}

int FillOnvaraIds(const QSqlDatabase &cn, TKorrekturModus modus)
{
    namespace B = tbl::BUCH;
    namespace R = tbl::RES;
    namespace P = tbl::PREISTYP;
    namespace PR = tbl::PREISREGEL;
    struct TIdColumn
    {
        QString Table, Id;
    };
    const TIdColumn columns[] = {
        {B::TABLE, B::BUCH_ID},
        {R::TABLE, R::RES_ID},
        {P::TABLE, P::PRST_ID},
        {PR::TABLE, PR::PR_ID},
    };
    // Only counts and opens no transaction. With 3 bookings and 2 price rules lacking an id it
    // returns 5, the number the real run would then report as changed.
    if (modus == TKorrekturModus::Probelauf) {
        int missing = 0;
        for (const TIdColumn &c : columns) {
            TQuery q(cn, QStringLiteral("select count(*) from %1 where %2 is null")
                             .arg(c.Table, c.Id));
            q.Open();
            missing += VariantToInt(q.Field(0));
        }
        return missing;
    }
    // Booking 17 without an id gets the id 17. Rows that have one are left alone, so a second run
    // changes nothing.
    const QString byNumber = QStringLiteral("update %1 set %2 = %3 where %2 is null");
    // Price rules are named by two columns, so no single number can serve as id. Those without one
    // are numbered in the order of both columns, starting above the largest id: with 40 as the
    // largest, three rules get 41, 42 and 43; with no id at all they get 1, 2 and 3. The pair of
    // columns has to name exactly one rule, as it ties each new number to its row.
    const QStringList statements = {
        byNumber.arg(B::TABLE, B::BUCH_ID, B::BUCH_NR),
        byNumber.arg(R::TABLE, R::RES_ID, R::RES_NR),
        byNumber.arg(P::TABLE, P::PRST_ID, P::PRST_NR),
        QStringLiteral("update %1 set %2 = (select N from (select %3, %4, row_number() over "
                       "(order by %3, %4) + (select coalesce(max(%2), 0) from %1) as N from %1 "
                       "where %2 is null) X where X.%3 = %1.%3 and X.%4 = %1.%4) where %2 is null")
            .arg(PR::TABLE, PR::PR_ID, PR::PR_PTNR, PR::PR_NR),
    };
    // Made before the transaction and freed after its end: a statement freed inside a
    // transaction a failure aborted is refused by PostgreSQL.
    std::vector<std::unique_ptr<TQuery>> queries;
    for (const QString &sql : statements)
        queries.push_back(std::make_unique<TQuery>(cn, sql));
    int changed = 0;
    DbBeginTransaction(cn);
    // The commit is inside the try as well, so a commit that fails is rolled back like a failed
    // statement, and the caller gets the original error.
    try {
        for (const auto &q : queries)
            changed += q->ExecSQL();
        DbCommit(cn);
    } catch (...) {
        DbRollback(cn);
        throw;
    }
    return changed;
}

TOnvaraSync::TResult RunOnvaraTransfer(int timeoutSeconds, QString *countError,
                                       TOnvaraProgress *progress)
{
    // The wait for the portal lets timers fire; a second run must not start inside it.
    if (s_ovRunning)
        throw EGastrionError(QStringLiteral("Ein Abgleich mit dem Onvara-Portal läuft bereits."));
    s_ovRunning = true;
    // Clears the flag on every way out, exceptions included. It is made after the check above:
    // made earlier, a refused second run would clear the flag of the run still under way.
    struct TDone
    {
        ~TDone() { s_ovRunning = false; }
    } done;
    const TOnvaraConfig config = ReadOnvaraConfig(DM->cnMain());
    // Keeps the shared settings equal to those this run uses.
    if (AppConfig && AppConfig->Onvara)
        *AppConfig->Onvara = config;
    TOnvaraSync sync(DM->cnMain(), config);
    sync.TimeoutSeconds = timeoutSeconds;
    sync.Progress = progress;
    TOnvaraSync::TResult r = sync.Run();
    // Counted after the run, which may have changed the portal's bookings. If the run throws, this
    // is not reached and the old count stands.
    const QString error = CheckForOVBookings();
    if (countError)
        *countError = error;
    return r;
}

bool OnvaraTransferRunning()
{
    return s_ovRunning;
}

void OnvaraTransferFromMain(TOnvaraProgress *progress)
{
    // Returns quietly where RunOnvaraTransfer would throw, so a timer tick during a run shows no
    // message.
    if (s_ovRunning || !DM)
        return;
    try {
        RunOnvaraTransfer(30, nullptr, progress);
        // Ends the streak: after fail, fail, success, fail the message appears for the first and
        // the last failure. A cancelled run leaves the flag as it is, so fail, cancel, fail shows
        // one message.
        s_ovFailing = false;
    } catch (const ESilentAbort &) {
        // Cancelled at the window: nothing was stored, and the next run tries again.
    } catch (const std::exception &e) {
        if (s_ovFailing)
            return;
        s_ovFailing = true;
        ShowMsgDlg(QStringLiteral("Der Abgleich mit dem Onvara-Portal ist fehlgeschlagen: ")
                       + ExceptionText(e),
                   mtError, mbOK, 0, QString(), ExceptionDetails(e));
    }
}
