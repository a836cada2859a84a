#include "masterdata/roomrateaccess.h"

#include "booking/prices/zeiteinheit.h"
#include "db/tables/ROOMRATE.h"

namespace R = tbl::ROOMRATE;

TRoomRateAccess::TRoomRateAccess() : TDDAccess(R::TABLE, {R::RR_NR}, DeferInit {})
{
    FinishConstruction();
}

QVariant TRoomRateAccess::RateNr() const
{
    return KeyFieldValues.value(0);
}

void TRoomRateAccess::InitData()
{
    TDDAccess::InitData();
    Preis.Init();
    Preis.SetKeyValues(StandardPreisliste, pkRoomRate, QVariant());
}

bool TRoomRateAccess::Load(const QVariantList &AKeyFieldValues)
{
    const bool found = TDDAccess::Load(AKeyFieldValues);
    LoadPreis();
    return found;
}

void TRoomRateAccess::LoadPreis()
{
    const QVariant nr = FieldValues.GetValue(R::RR_NR);
    // Without a stored price the object stays empty, keyed to the rate.
    Preis.LoadPreis(StandardPreisliste, pkRoomRate, nr);
}

bool TRoomRateAccess::SavePreis()
{
    // The stored price is found by the number the last load or save noted.
    if (!Preis.deletePreis())
        return false;
    Preis.SetKeyValues(StandardPreisliste, pkRoomRate, RateNr());
    Preis.PreisNr = 0;
    if (Preis.Rhythmus == -1)
        return true; // no price was ever set
    return Preis.SavePreis();
}

bool TRoomRateAccess::Insert()
{
    // A new rate has no stored price, whatever the object held before.
    Preis.PreisNr = 0;
    return RunSave(QStringLiteral("Fehler beim Einfügen des Datensatzes: "), [&] {
        TTransaction::KeepForRollback(Preis.PreisNr);
        if (!TDDAccess::Insert())
            return false;
        return SavePreis();
    });
}

bool TRoomRateAccess::Update()
{
    // A price held for another rate (or none loaded) is not this rate's: its stored one stays.
    if (Preis.KeyValue.isNull() || Preis.KeyValue.toInt() != RateNr().toInt())
        LoadPreis();
    return RunSave(QStringLiteral("Fehler beim Speichern des Datensatzes: "), [&] {
        TTransaction::KeepForRollback(Preis.PreisNr);
        if (!TDDAccess::Update())
            return false;
        return SavePreis();
    });
}

bool TRoomRateAccess::Delete()
{
    return RunSave(QStringLiteral("Fehler beim Entfernen des Datensatzes: "), [&] {
        TTransaction::KeepForRollback(Preis.PreisNr);
        // The price of the rate being deleted, whatever price the object held.
        TPreis stored;
        stored.LoadPreis(StandardPreisliste, pkRoomRate, RateNr());
        if (!stored.deletePreis())
            return false;
        if (!TDDAccess::Delete())
            return false;
        TTransaction::AfterCommit([this] { Preis.PreisNr = 0; });
        return true;
    });
}
