#include "masterdata/stammaccess.h"

#include "booking/prices/zeiteinheit.h"
#include "foundation/core/datetime.h"
#include "foundation/core/silentabort.h"
#include "foundation/db/query.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/users/useradmin.h"

namespace {

// A price nobody has set up: no rhythm, no amount, no rules. Saving the record writes no price
// row for it.
bool IsUnsetPrice(const TPreis &p)
{
    return p.Rhythmus == -1 && p.VGPreis == 0 && p.PreisRegeln.isEmpty();
}

} // namespace

TStammAccess::TStammAccess(const QString &ATablename, const QStringList &AKeyFieldNames,
                           TPreisKenner APreisKenner, const QString &AAuditPrefix,
                           TStammMessages AMessages)
    : TDDAccess(ATablename, AKeyFieldNames, DeferInit {})
    , Preis(std::make_unique<TPreis>())
    , m_kenner(APreisKenner)
    , m_auditPrefix(AAuditPrefix)
    , m_messages(std::move(AMessages))
{
    Preis->SetKeyValues(StandardPreisliste, m_kenner, QVariant());
}

TStammAccess::~TStammAccess() = default;

void TStammAccess::SetAudit(const char *dateSuffix, const char *userSuffix)
{
    FieldValues.SetValue(m_auditPrefix + QLatin1String(dateSuffix),
                         QVariant::fromValue(TDateTime::Now()));
    FieldValues.SetValue(m_auditPrefix + QLatin1String(userSuffix), AuditUserID());
}

void TStammAccess::InitData()
{
    TDDAccess::InitData();
    Preis->Init();
    Preis->SetKeyValues(StandardPreisliste, m_kenner, QVariant());
    SetAudit("ErstellDat", "ErstellVon");
    SetAudit("AenderDat", "AenderVon");
}

QVariant TStammAccess::FirstKeyValue() const
{
    return KeyFieldValues.isEmpty() ? QVariant() : KeyFieldValues.first();
}

void TStammAccess::DeclareUse(const QString &table, const QString &column,
                              const QString &message)
{
    m_uses.append({table, column, message});
}

void TStammAccess::SetOrderColumn(const QString &positionColumn)
{
    m_order.emplace(Tablename, positionColumn, KeyFieldNames.value(0));
}

QString TStammAccess::InUseText(const QVariant &key) const
{
    for (const TStammUse &use : m_uses) {
        auto q = DDBasic->NewQuery(QStringLiteral("select 1 from %1 where %2 = :KEY limit 1")
                                       .arg(use.Table, use.Column));
        q->SetParam(QStringLiteral("KEY"), key);
        q->Open();
        if (q->Eof())
            continue;
        return use.Message.contains(QLatin1String("%1"))
            ? use.Message.arg(key.toString().trimmed())
            : use.Message;
    }
    return QString();
}

void TStammAccess::PlaceInOrder(const QVariant &storedKey)
{
    if (!m_order)
        return;
    const QString column = m_order->PositionColumn();
    const int wanted = FieldValues.GetValue(column).toInt();
    FieldValues.SetValue(column, m_order->Place(storedKey, wanted));
}

bool TStammAccess::LoadWithPrice(const QVariantList &AKeyFieldValues)
{
    const bool found = TDDAccess::Load(AKeyFieldValues);
    OldKeyValue = AKeyFieldValues.value(0);
    Preis->LoadPreis(StandardPreisliste, m_kenner, OldKeyValue);
    return found;
}

bool TStammAccess::SaveStandardPrice(const QVariant &oldKey, const QVariant &newKey)
{
    // The stored price is found by its number, which the last load or save noted.
    if (oldKey.isValid())
        Preis->SetKeyValues(StandardPreisliste, m_kenner, oldKey);
    if (!Preis->deletePreis())
        return false;
    Preis->SetKeyValues(StandardPreisliste, m_kenner, newKey);
    if (IsUnsetPrice(*Preis)) {
        Preis->PreisNr = 0;
        return true;
    }
    return Preis->SavePreis();
}

bool TStammAccess::Update()
{
    SetAudit("AenderDat", "AenderVon");
    const QVariant storedKey = FirstKeyValue();
    return RunSave(m_messages.Update, [&] {
        // After a rollback the stored price is the one loaded.
        TTransaction::KeepForRollback(Preis->PreisNr);
        PlaceInOrder(storedKey);
        if (!TDDAccess::Update())
            return false;
        if (!SaveRelations(storedKey, FirstKeyValue()))
            return false;
        return SaveStandardPrice(OldKeyValue, FirstKeyValue());
    });
}

bool TStammAccess::Insert()
{
    // A new record has no stored price yet, whatever the object held before.
    Preis->PreisNr = 0;
    return RunSave(m_messages.Insert, [&] {
        TTransaction::KeepForRollback(Preis->PreisNr);
        PlaceInOrder(QVariant());
        if (!TDDAccess::Insert())
            return false;
        if (!SaveRelations(QVariant(), FirstKeyValue()))
            return false;
        return SaveStandardPrice(QVariant(), FirstKeyValue());
    });
}

bool TStammAccess::Delete()
{
    return RunSave(m_messages.Delete, [&] {
        TTransaction::KeepForRollback(Preis->PreisNr);
        TTransaction::AfterCommit([this] { Preis->PreisNr = 0; });
        const QVariant key = FirstKeyValue();
        if (const QString inUse = InUseText(key); !inUse.isEmpty()) {
            ShowMsgDlg(inUse, mtWarning, mbOK, 0);
            return false;
        }
        const int position = m_order ? m_order->StoredPosition(key) : 0;
        if (!DeleteRelations(key))
            return false;
        Preis->SetKeyValues(StandardPreisliste, m_kenner, key);
        if (!Preis->deletePreis())
            return false;
        if (!TDDAccess::Delete())
            return false;
        if (m_order)
            m_order->Remove(position);
        return true;
    });
}
