/*
 * Handles a room category together with its document text. Callers know a category by its short
 * name, but its text is stored under its GUID, so loading, saving and deleting the text each go
 * through ObjTypGuid first. The same lookup tells whether a short name is already taken. Tables
 * that name a category are declared in the constructor, each with its own refusal text.
 */
#include "masterdata/objekttypaccess.h"

#include "db/tables/ARRANGEMENT.h"
#include "db/tables/OBJEKT.h"
#include "db/tables/OBJTYP.h"
#include "db/tables/RES.h"
#include "db/tables/ROOMRATE.h"
#include "foundation/db/query.h"

namespace T = tbl::OBJTYP;

namespace {

// The sentence needs two wordings: what the category is assigned to, and where the user has to
// remove it. For rooms these are "Zimmern/Objekten" and "Objekten". The "%1" is replaced by itself
// and so stays open for the category.
QString ObjTypInUse(const char *what, const char *where)
{
    return QStringLiteral("Die Kategorie \"%1\" ist aktuell %2 zugeordnet und kann nicht "
                          "gelöscht werden. Um die Kategorie löschen zu können, entfernen Sie "
                          "diese Zuordnung zuvor aus den betreffenden %3.")
        .arg(QStringLiteral("%1"), QString::fromUtf8(what), QString::fromUtf8(where));
}

} // namespace

TObjektTypAccess::TObjektTypAccess(const QString &ATablename, const QStringList &AKeyFieldNames)
    : TStammAccess(ATablename, AKeyFieldNames, pkObjektTyp, QStringLiteral("OBJT_"),
                   {QStringLiteral("Fehler beim Speichern der Zimmerkategorie: "),
                    QStringLiteral("Fehler beim Einfügen der Zimmerkategorie: "),
                    QStringLiteral("Fehler beim Entfernen der Zimmerkategorie: ")})
    , ObjText(TObjText::otObjektTyp)
{
    namespace O = tbl::OBJEKT;
    namespace R = tbl::RES;
    namespace A = tbl::ARRANGEMENT;
    namespace RR = tbl::ROOMRATE;
    DeclareUse(O::TABLE, O::OBJ_TYP, ObjTypInUse("Zimmern/Objekten", "Objekten"));
    DeclareUse(R::TABLE, R::RES_OBJTYP, ObjTypInUse("Reservierungen", "Reservierungen"));
    DeclareUse(A::TABLE, A::ARR_OBJTYP, ObjTypInUse("Arrangements", "Arrangements"));
    DeclareUse(RR::TABLE, RR::RR_OBJTYP, ObjTypInUse("Room Rates", "Room Rates"));
    FinishConstruction();
}

// The text is not part of the row's fields, so it is emptied separately; otherwise a new category
// would show the text of the one loaded before.
void TObjektTypAccess::InitData()
{
    TStammAccess::InitData();
    ObjText.Text.clear();
}

// Blanks around the name are ignored in both tests, so " DZ " is refused when "DZ" is stored. The
// check sees only what is stored at this moment.
QString TObjektTypAccess::NewKuerzelError(const QString &text)
{
    if (text.trimmed().isEmpty())
        return QStringLiteral("Bitte geben Sie ein Kürzel für die Kategorie an.");
    if (!ObjTypGuid(text.trimmed()).isEmpty())
        return QStringLiteral("Das Kürzel \"%1\" ist bereits vergeben. Wählen Sie ein anderes "
                              "Kürzel für die Kategorie !")
            .arg(text.trimmed());
    return QString();
}

QString TObjektTypAccess::ObjTypGuid(const QString &Kuerzel)
{
    auto q = DDBasic->NewQuery(QStringLiteral("select %1 from %2 where %3 = :KUERZEL")
                                   .arg(T::OBJT_GUID, T::TABLE, T::OBJT_KUERZEL));
    q->SetParam(QStringLiteral("KUERZEL"), Kuerzel);
    q->Open();
    return q->Eof() ? QString() : q->Field(0).toString();
}

// When no category is found, the empty GUID makes ObjText.Load clear the text, so none from an
// earlier category remains.
bool TObjektTypAccess::Load(const QVariantList &AKeyFieldValues)
{
    const bool found = LoadWithPrice(AKeyFieldValues);
    ObjText.Load(found ? ObjTypGuid(AKeyFieldValues.value(0).toString()) : QString());
    return found;
}

// The old short name is not needed: the text hangs on the GUID, so a renamed category keeps it
// without a move. The lookup uses the new name, under which the row must already be stored.
bool TObjektTypAccess::SaveRelations(const QVariant &, const QVariant &key)
{
    // The text names the category's GUID, which the database gave the row.
    ObjText.Save(ObjTypGuid(key.toString()));
    return true;
}

// The GUID can be read only while the category's row is still there, so this must come before the
// row is deleted.
bool TObjektTypAccess::DeleteRelations(const QVariant &key)
{
    ObjText.Delete(ObjTypGuid(key.toString()));
    return true;
}
