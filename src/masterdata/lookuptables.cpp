#include "masterdata/lookuptables.h"

#include "billing/kasse.h"
#include "foundation/core/silentabort.h"
#include "foundation/db/dbconnection.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/messages/msgdlg.h"

#include "db/tables/KASSE.h"
#include "db/tables/ZAHLTYP.h"
#include "db/tables/ZAHLUNG.h"

namespace {
namespace K = tbl::KASSE;
namespace Z = tbl::ZAHLUNG;
namespace ZT = tbl::ZAHLTYP;
const QString kNextKasseNr
    = QStringLiteral("select max(%1)+1 as NextID from %2").arg(K::KS_NR, K::TABLE);
const QString kCountPayments
    = QStringLiteral("select count(*) as Anzahl from %1 where %2 = :Zahlart")
          .arg(Z::TABLE, Z::Z_ZAHLART);
const QString kZahlTypen
    = QStringLiteral("select %1, %2 from %3 order by %2").arg(ZT::ZT_BEZ, ZT::ZT_OLDNR, ZT::TABLE);

// Refuses the write with Text, said after the rollback; nothing when Text is empty.
void RefuseIfSet(const QString &Text)
{
    if (Text.isEmpty())
        return;
    ShowMsgDlg(Text, mtWarning, mbOK, 0);
    throw ESilentAbort();
}
} // namespace

int GetNextKasseNr()
{
    const std::unique_ptr<TQuery> q = DDBasic->NewQuery(kNextKasseNr);
    q->Open();
    const int next = q->AsInteger(QStringLiteral("NextID"));
    // Past the numbers that a removed desk's payments or closings still name.
    return Kasse::FreieNummerAb(next > 0 ? next : 1);
}

int CountPaymentsOfZahlart(int zaNr)
{
    const std::unique_ptr<TQuery> q = DDBasic->NewQuery(kCountPayments);
    q->SetParam(QStringLiteral("Zahlart"), zaNr);
    q->Open();
    return q->AsInteger(QStringLiteral("Anzahl"));
}

QList<QPair<QString, int>> ZahlTypen()
{
    QList<QPair<QString, int>> types;
    try {
        const std::unique_ptr<TQuery> q = DDBasic->NewQuery(kZahlTypen);
        q->Open();
        for (; !q->Eof(); q->Next())
            types.append({q->AsString(ZT::ZT_BEZ).trimmed(), q->AsInteger(ZT::ZT_OLDNR)});
    } catch (const std::exception &) {
        // The editor then lists no category, and a type cannot be saved without one.
    }
    return types;
}

TKasseAccess::TKasseAccess() : TDDAccess(K::TABLE, {K::KS_NR}, DeferInit {})
{
    FinishConstruction();
}

bool TKasseAccess::Update()
{
    return RunSave(QStringLiteral("Fehler beim Speichern des Datensatzes: "), [this] {
        const int nr = KeyFieldValues.value(0).toInt();
        const int neu = FieldValues.GetValue(K::KS_NR).toInt();
        if (neu != nr) {
            RefuseIfSet(Kasse::BleibtText(nr, true));
            RefuseIfSet(Kasse::NummerVergebenText(neu, nr));
        }
        // The state and times belong to the openings and closings.
        return UpdateColumns({K::KS_NR, K::KS_BEZ, K::KS_KONTO});
    });
}

bool TKasseAccess::Insert()
{
    return RunSave(QStringLiteral("Fehler beim Einfügen des Datensatzes: "), [this] {
        // New desks are stored one after the other, so that the number proposed at "Einfügen"
        // and taken by another workstation since is seen here (SQLite: its one writer). The
        // table's lock meets only other writes of desk rows, not the payments' row locks.
        if (DbKindOf(DDBasic->Connection()) == TDbKind::Postgres)
            SqlRun(DDBasic->Connection(),
                   QStringLiteral("lock table %1 in share row exclusive mode").arg(K::TABLE));
        const int proposed = FieldValues.GetValue(K::KS_NR).toInt();
        if (TKassenStand stored; Kasse::LoadStand(proposed, stored)) {
            const int next = GetNextKasseNr();
            FieldValues.SetValue(K::KS_NR, next);
            ShowStoredNotice(QStringLiteral("Ein anderer Arbeitsplatz hat inzwischen die Kasse %1 "
                                            "angelegt. Die neue Kasse ist unter der nächsten "
                                            "freien Nummer %2 gespeichert.")
                                 .arg(proposed)
                                 .arg(next));
        }
        RefuseIfSet(Kasse::NummerVergebenText(FieldValues.GetValue(K::KS_NR).toInt(), -1));
        return TDDAccess::Insert();
    });
}

bool TKasseAccess::Delete()
{
    return RunSave(QStringLiteral("Fehler beim Entfernen des Datensatzes: "), [this] {
        RefuseIfSet(Kasse::BleibtText(KeyFieldValues.value(0).toInt(), false));
        return TDDAccess::Delete();
    });
}
