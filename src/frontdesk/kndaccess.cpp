/*
 * Loads, stores and deletes a customer address together with its properties and notes. Each
 * writing method does its steps inside RunSave, address row first when saving and last when
 * deleting, and gives up at the first step that fails. Values are stamped in FieldValues before
 * they are written, and the properties and notes are filed under the number found in KND_NR, which
 * must therefore be set by then.
 */
#include "frontdesk/kndaccess.h"

#include "db/tables/BUCH.h"
#include "db/tables/BUCHGAST.h"
#include "db/tables/KND.h"
#include "db/tables/LEISTKONTO.h"
#include "db/tables/RECHNUNG.h"
#include "foundation/core/datetime.h"
#include "foundation/core/silentabort.h"
#include "foundation/db/query.h"
#include "foundation/db/sqliteunicode.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/messages/workcontext.h"
#include "foundation/users/useradmin.h"

namespace K = tbl::KND;

// The base is told to defer its initialisation because a virtual call from its constructor would
// not reach the InitData of this class, whose members do not exist yet. FinishConstruction
// therefore comes last, after the property list is set up.
TKndAccess::TKndAccess(bool AUseRelations)
    : TDDAccess(K::TABLE, {K::KND_NR}, DeferInit {})
    , UseRelations(AUseRelations)
    , KndEigList(KndEigTableDescr())
{
    KndEigList.InitEigList();
    FinishConstruction();
}

int TKndAccess::KndNr()
{
    return FieldValues.GetValue(K::KND_NR).toInt();
}

// Only FieldValues change here; the caller has to write them. One time value serves both stamps,
// so a new address has equal creation and change times.
void TKndAccess::Stamp(bool created)
{
    const QVariant now = QVariant::fromValue(TDateTime::Now());
    if (created) {
        FieldValues.SetValue(K::KND_ERSTELLDAT, now);
        FieldValues.SetValue(K::KND_ERSTELLVON, AuditUserID());
    }
    FieldValues.SetValue(K::KND_AENDERDAT, now);
    FieldValues.SetValue(K::KND_AENDERVON, AuditUserID());
}

void TKndAccess::InitData()
{
    TDDAccess::InitData();
    KndEigList.InitEigValues(true);
    KndTexte.Clear();
    const TMandantVorgaben &v = WorkContext().Vorgaben();
    FieldValues.SetValue(K::KND_LAND, v.VGLAND);
    FieldValues.SetValue(K::KND_SPRACHE, v.VGSPRACHE);
    FieldValues.SetValue(K::KND_ANREDE, v.VGANREDE);
    // The creation stamp is set here and not in Insert, so a new address carries the time at which
    // it was begun.
    Stamp(true);
}

bool TKndAccess::LoadKunde(int KndNr)
{
    const bool found = Load({KndNr});
    // Without UseRelations both lists keep what they held before, and SaveRelations does not write
    // them either.
    if (UseRelations) {
        KndEigList.LoadEigValues(KndNr);
        KndTexte.Load(found ? KndNr : 0);
    }
    return found;
}

void TKndAccess::SaveRelations(bool isNew)
{
    if (!UseRelations)
        return;
    const int nr = KndNr();
    // This method has no result, so a failure is raised as an exception, which leaves the caller's
    // save before it can return true.
    if (!KndEigList.SaveEigValues(nr, isNew))
        throw ESilentAbort();
    KndTexte.Save(nr, isNew);
}

bool TKndAccess::Update()
{
    return RunSave(QStringLiteral("Fehler beim Speichern des Kunden: "), [&] {
        // Must precede Stamp, so that the values kept for a rollback are those from before the
        // save.
        TTransaction::KeepForRollback(FieldValues);
        Stamp(false);
        if (!TDDAccess::Update())
            return false;
        SaveRelations(false);
        return true;
    });
}

bool TKndAccess::UpdateColumnsStamped(int KndNr, const QStringList &columns)
{
    return RunSave(QStringLiteral("Fehler beim Speichern des Kunden: "), [&] {
        TTransaction::KeepForRollback(FieldValues);
        TTransaction::KeepForRollback(KeyFieldValues);
        // The object may hold another address or none, so number and key are both pointed at the
        // target. With UseRelations, the properties and notes in the object must already be those
        // meant for this address, as they are written under its number.
        FieldValues.SetValue(K::KND_NR, KndNr);
        KeyFieldValues = {KndNr};
        Stamp(false);
        // Stamp only fills the values, so its two columns have to be named too: a call with one
        // column writes three.
        if (!UpdateColumns(columns + QStringList{K::KND_AENDERDAT, K::KND_AENDERVON}))
            return false;
        SaveRelations(false);
        return true;
    });
}

bool TKndAccess::Insert()
{
    return RunSave(QStringLiteral("Fehler beim Einfügen des Kunden: "), [&] {
        if (!TDDAccess::Insert())
            return false;
        // Comes after the base insert, which draws the number that the properties and notes are
        // stored under.
        SaveRelations(true);
        return true;
    });
}

QString KndInUseText(int KndNr)
{
    namespace B = tbl::BUCH;
    namespace G = tbl::BUCHGAST;
    namespace L = tbl::LEISTKONTO;
    namespace R = tbl::RECHNUNG;
    const struct
    {
        QLatin1StringView table, column;
        const char *what;
    } users[] = {{B::TABLE, B::BUCH_KNDNR, "Buchungen"},
                 {G::TABLE, G::BG_KNDNR, "Gastaufenthalten"},
                 {L::TABLE, L::LK_KNDNR, "Gastkonten"},
                 {R::TABLE, R::R_KNDNR, "Rechnungen"}};
    // The first table with a hit ends the search, so the array order decides which use is named:
    // an address with both bookings and invoices is reported for its bookings only.
    for (const auto &u : users) {
        auto q = DDBasic->NewQuery(QStringLiteral("select %1 from %2 where %1 = :KNDNR limit 1")
                                       .arg(u.column, u.table));
        q->SetParam(QStringLiteral("KNDNR"), KndNr);
        q->Open();
        if (!q->Eof())
            return QStringLiteral("Die Adresse Nr. %1 wird noch in %2 verwendet und kann nicht "
                                  "gelöscht werden.")
                .arg(KndNr)
                .arg(QLatin1String(u.what));
    }
    return QString();
}

bool TKndAccess::Delete()
{
    const int nr = KndNr();
    if (nr == PassantenKndNr) {
        ShowMsgDlg(QStringLiteral("Der Kunde mit der Nummer %1 wird für Passantenrechnungen "
                                  "benötigt und kann nicht gelöscht werden.")
                       .arg(nr),
                   mtInformation, mbOK, 0);
        return false;
    }
    return RunSave(QStringLiteral("Fehler beim Entfernen des Kunden: "), [&] {
        // Checked inside the save, so that a booking stored meanwhile is seen.
        if (const QString inUse = KndInUseText(nr); !inUse.isEmpty()) {
            ShowMsgDlg(inUse, mtWarning, mbOK, 0);
            return false;
        }
        // Properties and notes go before the address row, and they go even when UseRelations is
        // off.
        if (!KndEigList.DeleteEigValues(nr))
            return false;
        TKndTexte::DeleteAll(nr);
        return TDDAccess::Delete();
    });
}

bool SaveKunde(TKndAccess &Knd, bool isNew)
{
    if (!isNew)
        return Knd.Update();
    // The outer save spans the insert and the following update, so a new address is not kept
    // without its account.
    return RunSave(QStringLiteral("Fehler beim Einfügen des Kunden: "), [&] {
        TTransaction::KeepForRollback(Knd.FieldValues);
        if (!Knd.Insert())
            return false;
        // An account of blanks counts as not typed. The number is known only after the insert,
        // hence the second write: address 1234 gets the account "1234".
        if (!Knd.FieldValues.GetValue(K::KND_KONTO).toString().trimmed().isEmpty())
            return true;
        Knd.FieldValues.SetValue(K::KND_KONTO, QString::number(Knd.KndNr()));
        return Knd.Update();
    });
}

QString KndMatchcode(const QString &Name1, const QString &Name2)
{
    QString term = UnicodeUpper(Name1);
    if (!Name2.isEmpty())
        term += QStringLiteral(", ") + UnicodeUpper(Name2);
    return term;
}

QString NeuerKndName(const QString &Name)
{
    // Trimmed before cutting, so leading blanks do not use up any of the 50 characters.
    return Name.trimmed().left(50);
}

int FirmaFuerTyp(int KndTyp, int KndFirma)
{
    return KndTyp == 0 ? KndFirma : 0;
}
