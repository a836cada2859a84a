/*
 * Holds a record's free properties as a list in memory and moves their values to and from the
 * value table. Table and column names come from a descriptor, so the same code serves rooms and
 * addresses. InitEigList has to run first, because loading, saving and deleting do nothing on an
 * empty list. After that, values are loaded or set to defaults, changed in memory, and written
 * back by deleting the record's rows and inserting the non-empty values.
 */
#include "foundation/lookups/eiglist.h"

#include "db/tables/KNDEIG.h"
#include "db/tables/KNDEIGTYP.h"
#include "db/tables/OBJEIG.h"
#include "db/tables/OBJEIGTYP.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"

TEigTableDescr ObjEigTableDescr()
{
    namespace T = tbl::OBJEIGTYP;
    namespace V = tbl::OBJEIG;
    return {T::TABLE, T::OET_NR,     T::OET_BEZ,  T::OET_TYP,  T::OET_VORGABE,
            V::TABLE, V::OEIG_OBJNR, V::OEIG_TYP, V::OEIG_WERT};
}

TEigTableDescr KndEigTableDescr()
{
    namespace T = tbl::KNDEIGTYP;
    namespace V = tbl::KNDEIG;
    return {T::TABLE, T::KEIGT_NR,   T::KEIGT_BEZ, T::KEIGT_TYP, T::KEIGT_VORGABE,
            V::TABLE, V::KEIG_KNDNR, V::KEIG_TYP,  V::KEIG_WERT};
}

QStringList EigPickList(const TEig &eig)
{
    if (eig.EigTypDTyp == edtJaNein)
        return {QStringLiteral("Ja"), QStringLiteral("Nein")};
    if (eig.EigTypDTyp != edtAuswahl)
        return {};
    // "Rot;Blau;" splits into "Rot", "Blau" and an empty part, which is dropped. An empty default
    // splits into one empty part, so the result is an empty list.
    QStringList choices = eig.EigTypVorgabe.split(u';');
    if (!choices.isEmpty() && choices.last().isEmpty())
        choices.removeLast();
    return choices;
}

TEigList::TEigList(const TEigTableDescr &AEigTableDescr) : EigTableDescr(AEigTableDescr)
{
}

void TEigList::InitEigList()
{
    // Without this, a second call would append every type again. Values set before are lost, since
    // the new entries start empty.
    clear();
    const TEigTableDescr &d = EigTableDescr;
    auto q = DDBasic->GetLookupSetA(d.EigTyp_Table);
    for (; !q->Eof(); q->Next()) {
        TEig eig;
        eig.EigTypNr = q->AsInteger(d.EigTyp_NrField);
        eig.EigTypBez = q->AsString(d.EigTyp_BezField);
        eig.EigTypDTyp = q->AsInteger(d.EigTyp_DTypField);
        eig.EigTypVorgabe = q->AsString(d.EigTyp_VorgabeField);
        append(eig);
    }
}

void TEigList::InitEigValues(bool UseVorgabe)
{
    // With UseVorgabe, an entry whose data type is none of the three known ones keeps the value it
    // had.
    for (TEig &eig : *this) {
        if (!UseVorgabe) {
            eig.EigValue.clear();
        } else if (eig.EigTypDTyp == edtText || eig.EigTypDTyp == edtJaNein) {
            eig.EigValue = eig.EigTypVorgabe;
        } else if (eig.EigTypDTyp == edtAuswahl) {
            // "Rot;Blau" gives "Rot"; a default without a separator is taken whole.
            const qsizetype sep = eig.EigTypVorgabe.indexOf(u';');
            eig.EigValue = sep < 0 ? eig.EigTypVorgabe : eig.EigTypVorgabe.left(sep);
        }
    }
}

void TEigList::LoadEigValues(int Nr)
{
    if (isEmpty())
        return;
    const TEigTableDescr &d = EigTableDescr;
    const QSqlDatabase db = DDBasic->cnBasis;
    auto q = DDBasic->NewQuery(QStringLiteral("select * from %1 where (%2 = :PNR)")
                                   .arg(QuoteIdent(db, d.EigTable), QuoteIdent(db, d.Eig_NrField)));
    q->SetParam(QStringLiteral("PNR"), Nr);
    q->Open();
    // Types without a stored row would otherwise keep the value of the record loaded before.
    InitEigValues(false);
    // A row whose type is not in the list is passed over, because SetEigValue finds no entry for
    // it.
    for (; !q->Eof(); q->Next())
        SetEigValue(q->AsInteger(d.Eig_TypNrField), q->AsString(d.Eig_WertField));
}

void TEigList::DeleteRows(int Nr)
{
    // Matches by record number alone, so rows of types that are not in the list go too.
    const TEigTableDescr &d = EigTableDescr;
    const QSqlDatabase db = DDBasic->cnBasis;
    TQuery &del
        = DDBasic->KeptQuery(QStringLiteral("delete from %1 where (%2 = :PNR)")
                                 .arg(QuoteIdent(db, d.EigTable), QuoteIdent(db, d.Eig_NrField)));
    del.SetParam(QStringLiteral("PNR"), Nr);
    del.ExecSQL();
}

bool TEigList::SaveEigValues(int Nr, bool isNew)
{
    if (isEmpty())
        return true;
    return RunSave(QStringLiteral("Fehler beim Speichern der Eigenschaften: "), [&] {
        // Deleting first lets the inserts below start from nothing, and a value emptied in memory
        // loses its old row.
        if (!isNew)
            DeleteRows(Nr);
        const TEigTableDescr &d = EigTableDescr;
        const QSqlDatabase db = DDBasic->cnBasis;
        // Kept prepared: an import saves the values of every record it stores.
        TQuery &ins = DDBasic->KeptQuery(
            QStringLiteral("insert into %1 (%2, %3, %4) values (:PNR, :PTYP, :PWERT)")
                .arg(QuoteIdent(db, d.EigTable), QuoteIdent(db, d.Eig_NrField),
                     QuoteIdent(db, d.Eig_TypNrField), QuoteIdent(db, d.Eig_WertField)));
        for (const TEig &eig : *this) {
            if (eig.EigValue.isEmpty())
                continue;
            ins.SetParam(QStringLiteral("PNR"), Nr);
            ins.SetParam(QStringLiteral("PTYP"), eig.EigTypNr);
            ins.SetParam(QStringLiteral("PWERT"), eig.EigValue);
            ins.ExecSQL();
        }
        return true;
    });
}

bool TEigList::DeleteEigValues(int Nr)
{
    if (isEmpty())
        return true;
    return RunSave(QStringLiteral("Fehler beim Löschen der Eigenschaften: "), [&] {
        DeleteRows(Nr);
        return true;
    });
}

bool TEigList::SetEigValue(int EigTypNr, const QString &Value)
{
    // Changes the entry in memory; the table follows with SaveEigValues.
    for (TEig &eig : *this)
        if (eig.EigTypNr == EigTypNr) {
            eig.EigValue = Value;
            return true;
        }
    return false;
}

QString TEigList::GetEigValue(int EigTypNr) const
{
    for (const TEig &eig : *this)
        if (eig.EigTypNr == EigTypNr)
            return eig.EigValue;
    // An unknown type reads the same as an empty value.
    return QString();
}
