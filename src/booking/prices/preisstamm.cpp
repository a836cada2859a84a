/*
 * Describes for each kind of price key which table, columns and rhythm table belong to it, and
 * answers lookups from that description. GetDDAccessValues is the centre: the generic lookups ask
 * it for names and then locate a row through m_common or read a whole lookup set through DDBasic.
 * An empty table or field name means that the kind has no such thing, and callers test for it
 * before looking up. Lodging and services use different rhythm tables, so a rhythm number has a
 * meaning only together with its kind.
 */
#include "booking/prices/preisstamm.h"

#include "db/tables/ARRANGEMENT.h"
#include "db/tables/DETINTERVALL.h"
#include "db/tables/INTERVALL.h"
#include "db/tables/LEISTTYP.h"
#include "db/tables/LEISTUNG.h"
#include "db/tables/OBJEKT.h"
#include "db/tables/OBJTYP.h"
#include "db/tables/PREISREGEL.h"
#include "db/tables/PREISTYP.h"
#include "db/tables/ROOMRATE.h"

#include "foundation/dictionary/ddbasic.h"
#include "foundation/db/query.h"

#include <cmath>

namespace {

// A missing value and a database NULL both count as no key. The number 0 does not, and is looked
// up like any other key.
bool IsNullKey(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

// A number read from a lookup row, as TQuery::AsInteger reads it.
int IntOf(const QVariant &v)
{
    // Doubles are rounded to the nearest integer, halves away from zero: 2.5 gives 3. Other types
    // go through toInt, which gives 0 when the value cannot be converted.
    return v.metaType().id() == QMetaType::Double ? int(std::llround(v.toDouble())) : v.toInt();
}

} // namespace

// Members that a kind does not set keep their defaults. KeyValue matters only for pkArrangement:
// without it a package gets no price criteria, which is enough for callers that need only table
// and column names.
TDDAccessValues TPreisStamm::GetDDAccessValues(TPreisKenner Kenner, const QVariant &KeyValue) const
{
    TDDAccessValues v;
    const QString emptyText = QStringLiteral(""); // an empty text, not NULL, when bound
    auto lodgingRhythms = [&v] {
        v.tblRythmus = tbl::INTERVALL::TABLE;
        v.RythmusKeyFieldName = tbl::INTERVALL::IV_ID;
        v.RythmusBezFieldName = tbl::INTERVALL::IV_BEZ;
    };
    auto serviceRhythms = [&v] {
        v.tblRythmus = tbl::DETINTERVALL::TABLE;
        v.RythmusKeyFieldName = tbl::DETINTERVALL::DIV_NR;
        v.RythmusBezFieldName = tbl::DETINTERVALL::DIV_BEZ;
    };
    switch (Kenner) {
    case pkObjektTyp:
        v.tblName = tbl::OBJTYP::TABLE;
        v.KeyFieldName = tbl::OBJTYP::OBJT_KUERZEL;
        v.BezFieldName = tbl::OBJTYP::OBJT_BEZ;
        v.NullValue = emptyText;
        v.PreisFieldName = tbl::PREISTYP::PRST_OBJTKUERZEL;
        v.PreisKriterien = stSaison | stPersonen | stDauer;
        lodgingRhythms();
        break;
    case pkObjekt:
        v.tblName = tbl::OBJEKT::TABLE;
        v.KeyFieldName = tbl::OBJEKT::OBJ_NR;
        v.BezFieldName = tbl::OBJEKT::OBJ_BEZ;
        // These two members link a room to its category: the kind under which the category is
        // priced, and the column of the room's own row that holds the category key.
        v.KatPreisTyp = pkObjektTyp;
        v.KatKeyFieldName = tbl::OBJEKT::OBJ_TYP;
        v.NullValue = 0;
        v.PreisFieldName = tbl::PREISTYP::PRST_OBJNR;
        v.PreisKriterien = stSaison | stPersonen | stDauer;
        lodgingRhythms();
        break;
    case pkLeistungstyp:
        v.tblName = tbl::LEISTTYP::TABLE;
        v.KeyFieldName = tbl::LEISTTYP::LT_BEZ;
        // Key and description are the same column, so the description found for a service category
        // is its key.
        v.BezFieldName = tbl::LEISTTYP::LT_BEZ;
        v.NullValue = emptyText;
        v.PreisFieldName = tbl::PREISTYP::PRST_LTBEZ;
        v.PreisKriterien = stSaison | stMenge;
        serviceRhythms();
        break;
    case pkLeistung:
        v.tblName = tbl::LEISTUNG::TABLE;
        v.KeyFieldName = tbl::LEISTUNG::LST_NR;
        v.BezFieldName = tbl::LEISTUNG::LST_BEZ;
        v.KatPreisTyp = pkLeistungstyp;
        v.KatKeyFieldName = tbl::LEISTUNG::LST_TYP;
        v.NullValue = 0;
        v.PreisFieldName = tbl::PREISTYP::PRST_LSTNR;
        v.PreisKriterien = stSaison | stMenge;
        serviceRhythms();
        break;
    case pkArrangement:
        v.tblName = tbl::ARRANGEMENT::TABLE;
        v.KeyFieldName = tbl::ARRANGEMENT::ARR_NR;
        v.BezFieldName = tbl::ARRANGEMENT::ARR_BEZ;
        v.NullValue = 0;
        v.PreisFieldName = tbl::PREISTYP::PRST_ARRNR;
        // A package that fixes the stay length has no stay-length rules.
        if (!IsNullKey(KeyValue)) {
            v.PreisKriterien = stSaison | stPersonen;
            // With lodging and fixed-length flags both 1, the criteria stay at season and persons;
            // if either differs, stay length is added. A package that is not found counts as not
            // fixed and gets it too.
            if (!HasArrangementFixedLogisLength(KeyValue))
                v.PreisKriterien |= stDauer;
        }
        lodgingRhythms();
        break;
    case pkRoomRate:
        v.tblName = tbl::ROOMRATE::TABLE;
        v.KeyFieldName = tbl::ROOMRATE::RR_NR;
        v.BezFieldName = tbl::ROOMRATE::RR_BEZ;
        v.NullValue = 0;
        v.PreisFieldName = tbl::PREISTYP::PRST_RRNR;
        lodgingRhythms();
        break;
    // These kinds have no master table here, so the names stay empty and the lookups below return
    // their empty results.
    case pkKunde:
    case pkAll:
    case pkNone:
        break;
    }
    return v;
}

// Repeats the pairing set as KatPreisTyp in GetDDAccessValues; the two must be changed together.
TPreisKenner TPreisStamm::GetKategorieKenner(TPreisKenner Kenner)
{
    switch (Kenner) {
    case pkObjekt:
        return pkObjektTyp;
    case pkLeistung:
        return pkLeistungstyp;
    default:
        return pkNone;
    }
}

QVariant TPreisStamm::GetKategorieKeyValue(TPreisKenner Kenner, const QVariant &KeyValue) const
{
    const TDDAccessValues dd = GetDDAccessValues(Kenner);
    // Only rooms and services name a category column. For other kinds, a null key or a missing
    // record, the result is an invalid value.
    if (dd.KatKeyFieldName.isEmpty() || IsNullKey(KeyValue))
        return QVariant();
    const auto row = m_common.LocateRow(dd.tblName, dd.KeyFieldName, KeyValue);
    return row ? row->value(dd.KatKeyFieldName) : QVariant();
}

QString TPreisStamm::GetStammdatenBezeichung(TPreisKenner Kenner, const QVariant &KeyValue) const
{
    const TDDAccessValues dd = GetDDAccessValues(Kenner);
    if (IsNullKey(KeyValue) || dd.tblName.isEmpty())
        return QString();
    const auto row = m_common.LocateRow(dd.tblName, dd.KeyFieldName, KeyValue);
    if (!row)
        return QString();
    // A record that exists without a description is named by its key: room 12 becomes "Zimmer 12",
    // a category just its key. A record that is not found has already returned an empty text.
    const QString bez = row->value(dd.BezFieldName).toString();
    if (!bez.isEmpty())
        return bez;
    const QString key = KeyValue.toString();
    switch (Kenner) {
    case pkObjekt:
        return QStringLiteral("Zimmer ") + key;
    case pkLeistung:
        return QStringLiteral("Leistung ") + key;
    case pkArrangement:
        return QStringLiteral("Arrangement ") + key;
    default:
        return key;
    }
}

QString TPreisStamm::GetStammdatenNameFromKenner(TPreisKenner Kenner)
{
    switch (Kenner) {
    case pkKunde:
        return QStringLiteral("Kunden");
    case pkObjektTyp:
        return QStringLiteral("Zimmer- / Objektkategorie");
    case pkObjekt:
        return QStringLiteral("Zimmer / Objekt");
    case pkLeistungstyp:
        return QStringLiteral("Leistungskategorie");
    case pkLeistung:
        return QStringLiteral("Leistung");
    case pkArrangement:
        return QStringLiteral("Arrangement");
    case pkRoomRate:
        return QStringLiteral("Room Rate");
    case pkAll:
    case pkNone:
        break;
    }
    return QString();
}

// The first filled part decides, so the order of the tests is a priority: a category "DZ" together
// with room number 5 gives pkObjektTyp. Unused parts must hold the NullValue of their kind, an
// empty text or 0. pkKunde is never a result.
TPreisKenner TPreisStamm::KeyValuesToKenner(const QString &ObjTypKrz, int ObjNr, const QString &LTBez,
                                          int LstNr, int ArrNr, int RRNr)
{
    if (!ObjTypKrz.isEmpty())
        return pkObjektTyp;
    if (ObjNr != 0)
        return pkObjekt;
    if (!LTBez.isEmpty())
        return pkLeistungstyp;
    if (LstNr != 0)
        return pkLeistung;
    if (ArrNr != 0)
        return pkArrangement;
    if (RRNr != 0)
        return pkRoomRate;
    return pkNone;
}

// Appends without clearing, so a caller who reuses a list must empty it first. A kind without a
// rhythm table leaves it unchanged.
void TPreisStamm::FillRhythmusList(TPreisKenner Kenner, QStringList &List) const
{
    const TDDAccessValues dd = GetDDAccessValues(Kenner);
    if (dd.tblRythmus.isEmpty())
        return;
    auto q = DDBasic->GetLookupSetA(dd.tblRythmus);
    for (; !q->Eof(); q->Next())
        List.append(q->AsString(dd.RythmusBezFieldName));
}

void TPreisStamm::GetRhythmusList(TPreisKenner Kenner, TRhythmusList &List) const
{
    const TDDAccessValues dd = GetDDAccessValues(Kenner);
    if (dd.tblRythmus.isEmpty())
        return;
    auto q = DDBasic->GetLookupSetA(dd.tblRythmus);
    // Index is the position in the lookup set, Nr the stored key; they need not agree. A rhythm
    // numbered 7 in third place gets index 2.
    for (int index = 0; !q->Eof(); q->Next(), ++index)
        List.append(TRhythmus {index, q->AsInteger(dd.RythmusKeyFieldName),
                               q->AsString(dd.RythmusBezFieldName)});
}

int TPreisStamm::GetRhythmusNr(TPreisKenner Kenner, const QString &Bez) const
{
    const TDDAccessValues dd = GetDDAccessValues(Kenner);
    // -1 stands for an unknown text as well as for a kind without rhythms, the same value by which
    // a price marks its rhythm as not set.
    if (dd.tblRythmus.isEmpty())
        return -1;
    const auto row = m_common.LocateRow(dd.tblRythmus, dd.RythmusBezFieldName, Bez);
    return row ? IntOf(row->value(dd.RythmusKeyFieldName)) : -1;
}

QString TPreisStamm::GetRhythmusBez(TPreisKenner Kenner, int Nr) const
{
    const TDDAccessValues dd = GetDDAccessValues(Kenner);
    if (dd.tblRythmus.isEmpty())
        return QString();
    const auto row = m_common.LocateRow(dd.tblRythmus, dd.RythmusKeyFieldName, Nr);
    return row ? row->value(dd.RythmusBezFieldName).toString() : QString();
}

// This and the next two functions search a list already filled by GetRhythmusList, without a
// database access. The text must match exactly, including case, and the first match wins.
int TPreisStamm::RhythmusBezToNr(const TRhythmusList &RList, const QString &Bez)
{
    for (const TRhythmus &r : RList)
        if (r.Bez == Bez)
            return r.Nr;
    return -1;
}

// Returns the stored Index, not the place in the list passed in; the two differ once the list has
// been filtered or reordered.
int TPreisStamm::RhythmusNrToIndex(const TRhythmusList &RList, int Nr)
{
    for (const TRhythmus &r : RList)
        if (r.Nr == Nr)
            return r.Index;
    return -1;
}

QString TPreisStamm::RhythmusNrToBez(const TRhythmusList &RList, int Nr)
{
    for (const TRhythmus &r : RList)
        if (r.Nr == Nr)
            return r.Bez;
    return QString();
}

// The numbers are keys of the kind's own rhythm table: 2 refers to INTERVALL and 1 to
// DETINTERVALL. The remaining kinds have no such table, so their 0 leads GetRhythmusBez to an
// empty text.
int TPreisStamm::GetVorgabeRythmus(TPreisKenner Kenner)
{
    switch (Kenner) {
    case pkObjektTyp:
    case pkObjekt:
    case pkArrangement:
    case pkRoomRate:
        return 2; // per night
    case pkLeistungstyp:
    case pkLeistung:
        return 1; // at once
    default:
        return 0;
    }
}

QString TPreisStamm::GetVorgabeRythmusBEZ(TPreisKenner Kenner, int RNr) const
{
    // Only -1 is replaced by the default; 0 is looked up as a rhythm number of its own.
    return GetRhythmusBez(Kenner, RNr == -1 ? GetVorgabeRythmus(Kenner) : RNr);
}

bool TPreisStamm::FlagOf(const QString &table, const QString &keyField, const QVariant &key,
                       const QString &flagField) const
{
    const auto row = m_common.LocateRow(table, keyField, key);
    // A missing row reads as false, just like a flag other than 1, so callers cannot tell the two
    // apart.
    return row && IntOf(row->value(flagField)) == 1;
}

bool TPreisStamm::HasPriceRules(int PTNr) const
{
    // One matching row is enough; the rules themselves are not loaded. PTNr is the number of the
    // stored price, not the key of a room or service.
    return m_common.LocateRow(tbl::PREISREGEL::TABLE, tbl::PREISREGEL::PR_PTNR, PTNr).has_value();
}

// Both flags come from one row and both must be 1: a fixed length without lodging does not count.
// GetDDAccessValues calls this, so it names its table directly; asking for the access values with
// the key here would recurse.
bool TPreisStamm::HasArrangementFixedLogisLength(const QVariant &KeyValue) const
{
    const auto row = m_common.LocateRow(tbl::ARRANGEMENT::TABLE, tbl::ARRANGEMENT::ARR_NR, KeyValue);
    return row && IntOf(row->value(tbl::ARRANGEMENT::ARR_UEBERNACHTUNG)) == 1
        && IntOf(row->value(tbl::ARRANGEMENT::ARR_VORGABEDAUER)) == 1;
}

bool TPreisStamm::IsPauschalArrangement(const QVariant &KeyValue) const
{
    return FlagOf(tbl::ARRANGEMENT::TABLE, tbl::ARRANGEMENT::ARR_NR, KeyValue,
                  tbl::ARRANGEMENT::ARR_PAUSCHALE);
}

bool TPreisStamm::isARRRabattierbar(const QVariant &KeyValue) const
{
    return FlagOf(tbl::ARRANGEMENT::TABLE, tbl::ARRANGEMENT::ARR_NR, KeyValue,
                  tbl::ARRANGEMENT::ARR_RABATTIERBAR);
}

// Packages and services are numbered in separate tables, so the caller must pick this or the
// package function by kind: number 5 may exist in both.
bool TPreisStamm::isLstRabattierbar(const QVariant &KeyValue) const
{
    return FlagOf(tbl::LEISTUNG::TABLE, tbl::LEISTUNG::LST_NR, KeyValue,
                  tbl::LEISTUNG::LST_RABATTIERBAR);
}

