/*
 * Adds audit stamps and a guard against deleting a condition in use to the generic record handling
 * of TDDAccess. InitData stamps a fresh record, Update renews the change columns, and Delete first
 * looks for addresses that name the condition. Update and Delete hand their work to RunSave as a
 * lambda whose result says whether it succeeded.
 */
#include "frontdesk/konditionaccess.h"

#include "db/tables/KND.h"
#include "db/tables/KONDITION.h"
#include "foundation/db/query.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/core/datetime.h"
#include "foundation/users/useradmin.h"

namespace KO = tbl::KONDITION;

// A virtual call from a base constructor does not reach the overrides of a derived class. The base
// is therefore built with DeferInit, and FinishConstruction is called from this body, where the
// overrides are in force.
TKonditionAccess::TKonditionAccess() : TDDAccess(KO::TABLE, {KO::KOND_BEZ}, DeferInit {})
{
    FinishConstruction();
}

void TKonditionAccess::InitData()
{
    // The base goes first so that the stamps are set on top of what it leaves in FieldValues.
    TDDAccess::InitData();
    const QVariant now = QVariant::fromValue(TDateTime::Now());
    FieldValues.SetValue(KO::KOND_ErstellDat, now);
    FieldValues.SetValue(KO::KOND_ErstellVon, AuditUserID());
    FieldValues.SetValue(KO::KOND_AenderDat, now);
    FieldValues.SetValue(KO::KOND_AenderVon, AuditUserID());
}

bool TKonditionAccess::Update()
{
    return RunSave(QStringLiteral("Fehler beim Speichern der Konditionen: "), [&] {
        // Must come before the stamps change, so that the values handed over are those from before
        // this save.
        TTransaction::KeepForRollback(FieldValues);
        FieldValues.SetValue(KO::KOND_AenderDat, QVariant::fromValue(TDateTime::Now()));
        FieldValues.SetValue(KO::KOND_AenderVon, AuditUserID());
        return TDDAccess::Update();
    });
}

bool TKonditionAccess::Delete()
{
    return RunSave(QStringLiteral("Fehler beim Entfernen des Datensatzes: "), [&] {
        // Checked inside the delete's transaction: an address would keep a name that no longer
        // leads anywhere.
        namespace K = tbl::KND;
        const QString bez = FieldValues.GetValue(KO::KOND_BEZ).toString();
        // One hit is enough to refuse the delete, hence the limit of 1.
        const std::unique_ptr<TQuery> q = DDBasic->NewQuery(
            QStringLiteral("select %1 from %2 where %3 = :BEZ limit 1").arg(K::KND_NR, K::TABLE,
                                                                           K::KND_KONDITION));
        q->SetParam(QStringLiteral("BEZ"), bez);
        q->Open();
        if (!q->Eof()) {
            ShowMsgDlg(QStringLiteral("Die Kondition \"%1\" ist Adressen zugeordnet und kann nicht "
                                      "gelöscht werden.")
                           .arg(bez),
                       mtError, mbOK, 0);
            return false;
        }
        q->Close();
        return TDDAccess::Delete();
    });
}
