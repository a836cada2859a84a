#include "frontdesk/konditionaccess.h"

#include "db/tables/KONDITION.h"
#include "foundation/core/datetime.h"
#include "foundation/users/useradmin.h"

namespace KO = tbl::KONDITION;

TKonditionAccess::TKonditionAccess() : TDDAccess(KO::TABLE, {KO::KOND_BEZ}, DeferInit {})
{
    FinishConstruction();
}

void TKonditionAccess::InitData()
{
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
        TTransaction::KeepForRollback(FieldValues);
        FieldValues.SetValue(KO::KOND_AenderDat, QVariant::fromValue(TDateTime::Now()));
        FieldValues.SetValue(KO::KOND_AenderVon, AuditUserID());
        return TDDAccess::Update();
    });
}
