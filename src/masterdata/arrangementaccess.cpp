/*
 * Carries a package's service lines along with the record and price that TStammAccess handles.
 * Loading takes record and price first, then fills ArrLstRel; SaveRelations and DeleteRelations
 * write or remove the lines by the package's key. OldKeyValue tells OtherStandard which package is
 * its own, and InitData makes it invalid for a new one.
 */
#include "masterdata/arrangementaccess.h"

#include "db/tables/ARRANGEMENT.h"
#include "db/tables/LEISTKONTO.h"
#include "db/tables/RESDET.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/messages/msgdlg.h"

namespace A = tbl::ARRANGEMENT;

TArrangementAccess::TArrangementAccess()
    : TStammAccess(A::TABLE, {A::ARR_NR}, pkArrangement, QStringLiteral("ARR_"),
                   {QStringLiteral("Fehler beim Speichern des Arrangements: "),
                    QStringLiteral("Fehler beim Einfügen des Arrangements: "),
                    QStringLiteral("Fehler beim Entfernen des Arrangements: ")})
{
    namespace R = tbl::RESDET;
    DeclareUse(R::TABLE, R::RDET_ARRANG,
               QStringLiteral("Das Arrangement %1 ist Reservierungen zugeordnet und kann nicht "
                              "gelöscht werden."));
    FinishConstruction();
}

void TArrangementAccess::InitData()
{
    TStammAccess::InitData();
    // A new package is no stored one: every standard package is another.
    OldKeyValue = QVariant();
    // Drops the lines only; the rhythms in ArrLstRel.RList stay, as they belong to no package.
    ArrLstRel.clear();
}

bool TArrangementAccess::LoadArrangement(int ArrNr)
{
    if (!LoadWithPrice({ArrNr}))
        return false;
    // If only the lines fail, the result is false although the record before them is already
    // loaded.
    return ArrLstRel.Load(ArrNr);
}

QString TArrangementAccess::InUseText(const QVariant &key) const
{
    namespace K = tbl::LEISTKONTO;
    // Package positions (with or without lodging, flat-priced or not) name the package.
    auto q = DDBasic->NewQuery(
        QStringLiteral("select 1 from %1 where %2 = :KEY and %3 in (3, 4, 5, 6) limit 1")
            .arg(K::TABLE, K::LK_LSTNR, K::LK_LSTART));
    q->SetParam(QStringLiteral("KEY"), key);
    q->Open();
    if (!q->Eof())
        return QStringLiteral("Das Arrangement %1 ist auf Leistungskonten gebucht und kann nicht "
                              "gelöscht werden.")
            .arg(key.toString().trimmed());
    // Reached only when no account position names the package, so the account text takes
    // precedence.
    return TStammAccess::InUseText(key);
}

bool TArrangementAccess::isValidLogisInput(int Logis, const QString &ObjTyp)
{
    const bool valid = Logis == 0 || (Logis == 1 && !ObjTyp.isEmpty());
    if (!valid)
        ShowMsgDlg(QStringLiteral("Bitte überprüfen Sie Ihre Eingabe.\r\nArrangements die Logis "
                                  "enthalten, benötigen die Angabe der Objekt / Zimmerkategorie !"),
                   mtInformation, mbCancel, 0);
    return valid;
}

void TArrangementAccess::DropPreis()
{
    // The stored price is found by its number at the next save, which then removes it.
    const int stored = Preis->PreisNr;
    Preis->Init();
    Preis->PreisNr = stored;
}

int TArrangementAccess::OtherStandard(QString *Bez) const
{
    auto q = DDBasic->NewQuery(QStringLiteral("select %1, %2 from %3 where %4 = 1 order by %1")
                                   .arg(A::ARR_NR, A::ARR_BEZ, A::TABLE, A::ARR_STANDARD));
    // A new package gets 0 here. With standard packages 3 and 7 stored, own number 3 returns 7,
    // while a new package returns 3, the lowest.
    const int own = OldKeyValue.isValid() ? OldKeyValue.toInt() : 0;
    for (q->Open(); !q->Eof(); q->Next()) {
        const int nr = q->AsInteger(A::ARR_NR);
        if (nr == own)
            continue;
        // Written only on a hit; otherwise the caller's text stays as it was.
        if (Bez)
            *Bez = q->AsString(A::ARR_BEZ);
        return nr;
    }
    return 0;
}

bool TArrangementAccess::SaveRelations(const QVariant &, const QVariant &key)
{
    // Saving a package without the flag leaves the present standard package alone. The package's
    // own row is exempt from the update through its key.
    if (FieldValues.GetValue(A::ARR_STANDARD).toInt() == 1) {
        auto clear = DDBasic->NewCommand(
            QStringLiteral("update %1 set %2 = 0 where %2 = 1 and %3 <> :ARRNR")
                .arg(A::TABLE, A::ARR_STANDARD, A::ARR_NR));
        clear->SetParam(QStringLiteral("ARRNR"), key.toInt());
        clear->ExecSQL();
    }
    return ArrLstRel.Save(key.toInt());
}

bool TArrangementAccess::DeleteRelations(const QVariant &key)
{
    // Works by number alone, so the lines held in ArrLstRel play no part.
    return TArrLstRel::Delete(key.toInt());
}
