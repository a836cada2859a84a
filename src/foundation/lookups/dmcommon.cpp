/*
 * Answers questions on base data from the database: seasons, events and holidays, room status and
 * occupancy, postcodes, and single rows found by a key. Most methods run a fixed statement through
 * DDBasic->NewQuery. FindPeriod and LocateRow build theirs from table and field names, remember
 * the text in m_lookups under m_lookupsLock and run it through DDBasic->KeptQuery, closing the
 * query after each use. DDBasic must therefore be set up before the database methods are called.
 */
#include "foundation/lookups/dmcommon.h"

#include "foundation/db/schema.h"
#include "foundation/lookups/mandant.h"

#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/messages/workcontext.h"
#include "foundation/money/money.h"

#include "db/tables/FEIERTAG.h"
#include "db/tables/LAENDER.h"
#include "db/tables/OBJEKT.h"
#include "db/tables/POSTLEITZAHLEN.h"
#include "db/tables/RES.h"
#include "db/tables/SAISON.h"
#include "db/tables/VERANSTALTUNG.h"
#include "db/tables/ZAHLART.h"

#include <cmath>

TDMCommon *DMCommon = nullptr;

namespace {

namespace PLZ = tbl::POSTLEITZAHLEN;
namespace OBJ = tbl::OBJEKT;
namespace RES = tbl::RES;

const QString kQryPlz
    = QStringLiteral("select distinct %1 from %2 where %3 = :Land and %4 like :Ort order by %1")
          .arg(PLZ::PLZ, PLZ::TABLE, PLZ::Land, PLZ::ORT);
const QString kQryOrt
    = QStringLiteral("select distinct %1 from %2 where %3 = :Land and %4 like :Plz order by %1")
          .arg(PLZ::ORT, PLZ::TABLE, PLZ::Land, PLZ::PLZ);
const QString kQryLandID
    = QStringLiteral("select %1 from %2 where %3 = :Bez")
          .arg(tbl::LAENDER::Id, tbl::LAENDER::TABLE, tbl::LAENDER::Bezeichnung);
const QString kQryFeiertag
    = QStringLiteral("select %1 from %2 where %3 = :Datum")
          .arg(tbl::FEIERTAG::FT_BEZ, tbl::FEIERTAG::TABLE, tbl::FEIERTAG::FT_DATUM);
const QString kQryObjStatus = QStringLiteral("select %1 from %2 where %3 = :NR")
                                  .arg(OBJ::OBJ_STATUS, OBJ::TABLE, OBJ::OBJ_NR);
const QString kSetAllObjStatus
    = QStringLiteral("update %1 set %2 = :STATUS").arg(OBJ::TABLE, OBJ::OBJ_STATUS);
const QString kSetObjStatus = QStringLiteral("update %1 set %2 = :STATUS where %3 = :NR")
                                  .arg(OBJ::TABLE, OBJ::OBJ_STATUS, OBJ::OBJ_NR);
// Arrival is inclusive and departure exclusive: a stay from the 3rd to the 5th matches the 3rd and
// 4th, so a room can be left and taken on the same day.
const QString kQryBelegung
    = QStringLiteral("select %1, %2 from %3 where (%4 <> 1) and (%5 <= :VON) and (%6 > :BIS) "
                     "and (%7 = :OBJNR)")
          .arg(RES::RES_NR, RES::RES_BUCHNR, RES::TABLE, RES::RES_DATASTORNO, RES::RES_VON,
               RES::RES_BIS, RES::RES_OBJ);
const QString kQryBuchung = QStringLiteral("select %1 from %2 where (%3 = :ResNr)")
                                .arg(RES::RES_BUCHNR, RES::TABLE, RES::RES_NR);

// A key of 0 is not null and is looked up like any other.
bool IsNullKey(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

} // namespace

// ---- Dates

bool TDMCommon::FindPeriod(const QString &table, const QString &vonField, const QString &bisField,
                           const QString &nameField, const TDateTime &Datum, QString &Name,
                           bool InclLastDay) const
{
    // The flag belongs to the key because it changes the statement. The field bisField does not,
    // so one table and vonField must always come with the same bisField. The third part keeps
    // these entries apart from those of KeyedLookup, which have two.
    const QString key = QStringLiteral("%1.%2.%3").arg(table, vonField, InclLastDay ? u"1" : u"0");
    QString sql;
    {
        // The lock covers only the map and not the building of the text, which asks the
        // dictionary. Two threads may both build it; the later insert then stores the same text
        // again.
        QMutexLocker lock(&m_lookupsLock);
        sql = m_lookups.value(key).Sql;
    }
    if (sql.isEmpty()) {
        const QString von = QuoteIdent(DDBasic->cnBasis, vonField);
        const QString bis = QuoteIdent(DDBasic->cnBasis, bisField);
        // For a period from the 1st to the 10th, the 10th is found only with InclLastDay. Where
        // periods overlap, the order by LookupOrder decides which single row is taken.
        sql = QStringLiteral("select * from %1 where (%2 <= :D1) and ((%3 > :D2)%4) order by %5 "
                             "limit 1")
                  .arg(QuoteIdent(DDBasic->cnBasis, table), von, bis,
                       InclLastDay ? QStringLiteral(" or (%1 = :D3)").arg(bis) : QString(),
                       LookupOrder(table));
        QMutexLocker lock(&m_lookupsLock);
        m_lookups.insert(key, TKeyedLookup {sql, TFieldType::ftUnknown});
    }
    TQuery &q = DDBasic->KeptQuery(sql);
    const QVariant day = QVariant::fromValue(Datum);
    q.SetParam(QStringLiteral("D1"), day);
    q.SetParam(QStringLiteral("D2"), day);
    if (InclLastDay)
        q.SetParam(QStringLiteral("D3"), day);
    q.Open();
    const bool found = !q.Eof();
    // Without a match Name keeps the caller's value. It has to be read before Close.
    if (found)
        Name = q.AsString(nameField);
    q.Close();
    return found;
}

bool TDMCommon::GetSaison(const TDateTime &Datum, QString &Name, bool InclLastDay) const
{
    return FindPeriod(tbl::SAISON::TABLE, tbl::SAISON::SS_VON, tbl::SAISON::SS_BIS,
                      tbl::SAISON::SS_KUERZEL, Datum, Name, InclLastDay);
}

bool TDMCommon::GetVeranstaltung(const TDateTime &Datum, QString &Name, bool InclLastDay) const
{
    return FindPeriod(tbl::VERANSTALTUNG::TABLE, tbl::VERANSTALTUNG::VA_VON,
                      tbl::VERANSTALTUNG::VA_BIS, tbl::VERANSTALTUNG::VA_BEZ, Datum, Name,
                      InclLastDay);
}

// An event takes precedence over a season, and the last day of either no longer counts. The result
// is empty when neither is found.
QString TDMCommon::GetEventFromDate(const TDateTime &Datum) const
{
    QString name;
    if (GetVeranstaltung(Datum, name, false))
        return name;
    GetSaison(Datum, name, false);
    return name;
}

bool TDMCommon::GetFeierTag(const TDateTime &Datum, QString &Name) const
{
    // Cleared first, so Name is empty when there is no holiday, unlike in FindPeriod.
    Name.clear();
    auto q = DDBasic->NewQuery(kQryFeiertag);
    q->SetParam(QStringLiteral("Datum"), QVariant::fromValue(Datum));
    q->Open();
    if (q->Eof())
        return false;
    Name = q->AsString(tbl::FEIERTAG::FT_BEZ);
    return true;
}

// ---- Rooms

QString TDMCommon::GetReinigungsStatus(int id)
{
    // Every status other than 0 reads as "schmutzig".
    return id == 0 ? QStringLiteral("sauber") : QStringLiteral("schmutzig");
}

// The positions match the status codes: 0 is "sauber", 1 is "schmutzig".
void TDMCommon::GetReinigungsStatusList(QStringList &Strings)
{
    Strings = {QStringLiteral("sauber"), QStringLiteral("schmutzig")};
}

int TDMCommon::GetObjektStatus(int ObjNr) const
{
    auto q = DDBasic->NewQuery(kQryObjStatus);
    q->SetParam(QStringLiteral("NR"), ObjNr);
    q->Open();
    // A room that is not found counts as not cleaned, so AskForCheckInRes warns about it.
    return q->Eof() ? 1 : q->AsInteger(tbl::OBJEKT::OBJ_STATUS);
}

// With All the number ObjNr is ignored and every room is set. A result of true says that the
// statement ran, not that a room of that number exists; an exception ends here as false.
bool TDMCommon::SetObjektStatus(int ObjNr, int Status, bool All) const
{
    try {
        auto q = DDBasic->NewQuery(All ? kSetAllObjStatus : kSetObjStatus);
        q->SetParam(QStringLiteral("STATUS"), Status);
        if (!All)
            q->SetParam(QStringLiteral("NR"), ObjNr);
        q->ExecSQL();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

bool TDMCommon::AskForCheckInRes(int ObjNr) const
{
    const QString question = GetObjektStatus(ObjNr) != 0
        ? QStringLiteral("Das Zimmer ist nicht gereinigt. Trotzdem Check-In durchführen?")
        : QStringLiteral("Check-In durchführen?");
    return WorkContext().Ask({CheckInFrage, question, mbYes | mbNo}) == mrYes;
}

// Finds the reservation that holds the room at a moment; ResNr and BuchNr stay untouched when
// there is none. With the offset, the default times are taken off the moment instead of being
// added to the stored days. With check-in at 14:00 and check-out at 11:00, noon on the 5th gives
// 22:00 on the 4th and 01:00 on the 5th: a stay ending on the 5th is over, and one starting that
// day has not begun.
bool TDMCommon::GetBelegung(int ObjNr, const TDateTime &Zeit, int &BuchNr, int &ResNr,
                            bool UseCiCoOffset) const
{
    TDateTime lower = Zeit;
    TDateTime upper = Zeit;
    if (UseCiCoOffset) {
        // Zeit - check-in >= arrival day  <=>  Zeit >= arrival day + check-in time.
        // The hotel's default times, kept as times of day on day 0.
        lower = TDateTime::fromMSecs(Zeit.msecs() - WorkContext().Vorgaben().VGCHECKINZEIT.msecs());
        upper = TDateTime::fromMSecs(Zeit.msecs() - WorkContext().Vorgaben().VGCHECKOUTZEIT.msecs());
    }
    auto q = DDBasic->NewQuery(kQryBelegung);
    q->SetParam(QStringLiteral("VON"), QVariant::fromValue(lower));
    q->SetParam(QStringLiteral("BIS"), QVariant::fromValue(upper));
    q->SetParam(QStringLiteral("OBJNR"), ObjNr);
    q->Open();
    if (q->Eof())
        return false;
    ResNr = q->AsInteger(tbl::RES::RES_NR);
    BuchNr = q->AsInteger(tbl::RES::RES_BUCHNR);
    return true;
}

// Finds the booking by reservation number alone, without the RES_DATASTORNO condition that
// GetBelegung applies.
bool TDMCommon::GetBuchung(int ResNr, int &BuchNr) const
{
    auto q = DDBasic->NewQuery(kQryBuchung);
    q->SetParam(QStringLiteral("ResNr"), ResNr);
    q->Open();
    if (q->Eof())
        return false;
    BuchNr = q->AsInteger(tbl::RES::RES_BUCHNR);
    return true;
}

// ---- Addresses

void TDMCommon::FillPLZListe(const QString &LandKuerzel, const QString &Ort,
                             QStringList &Liste) const
{
    Liste.clear();
    const QString prefix = Ort.trimmed();
    // A single character would match too much of the table, so the list stays empty until two are
    // typed.
    if (prefix.size() < 2)
        return;
    auto q = DDBasic->NewQuery(kQryPlz);
    q->SetParam(QStringLiteral("Land"), LandKuerzel);
    // The entry is matched as a beginning: "Ber" is sent as "Ber%".
    q->SetParam(QStringLiteral("Ort"), prefix + u'%');
    q->Open();
    for (; !q->Eof(); q->Next())
        Liste.append(q->AsString(tbl::POSTLEITZAHLEN::PLZ));
}

void TDMCommon::FillOrtListe(const QString &LandKuerzel, const QString &Plz,
                             QStringList &Liste) const
{
    Liste.clear();
    // Same rule as in FillPLZListe: "80" is searched as "80%", and "8" gives an empty list.
    const QString prefix = Plz.trimmed();
    if (prefix.size() < 2)
        return;
    auto q = DDBasic->NewQuery(kQryOrt);
    q->SetParam(QStringLiteral("Land"), LandKuerzel);
    q->SetParam(QStringLiteral("Plz"), prefix + u'%');
    q->Open();
    for (; !q->Eof(); q->Next())
        Liste.append(q->AsString(PLZ::ORT));
}

// The name must match the stored one in full once outer blanks are removed; otherwise the result
// is empty.
QString TDMCommon::temp_GetLandID(const QString &LandBez) const
{
    auto q = DDBasic->NewQuery(kQryLandID);
    q->SetParam(QStringLiteral("Bez"), LandBez.trimmed());
    q->Open();
    return q->Eof() ? QString() : q->AsString(tbl::LAENDER::Id);
}

// A null key and an unknown one both give an empty text.
QString TDMCommon::GetZahlungsArtBez(const QVariant &KeyValue) const
{
    const auto row = LocateRow(tbl::ZAHLART::TABLE, tbl::ZAHLART::ZA_NR, KeyValue);
    return row ? row->value(tbl::ZAHLART::ZA_BEZ).toString() : QString();
}

// Throws for a table the dictionary does not describe. FindPeriod and KeyedLookup pass that on,
// but only while building a statement, as a remembered one no longer comes here.
QString TDMCommon::LookupOrder(const QString &table) const
{
    // The order of the table's lookup set: its first described column.
    TDDTblDescList desc;
    DDBasic->GetTableDesc(table, desc);
    if (desc.Count() == 0)
        throw EGastrionError(
            QStringLiteral("Die Tabelle \"%1\" ist im Datenwörterbuch nicht beschrieben.")
                .arg(table));
    return QuoteIdent(DDBasic->cnBasis, desc.FieldDescByIndex(0)->FieldName);
}

TDMCommon::TKeyedLookup TDMCommon::KeyedLookup(const QString &table, const QString &field) const
{
    // Upper case lets different spellings of one column share an entry.
    const QString key = table.toUpper() + u'.' + field.toUpper();
    {
        QMutexLocker lock(&m_lookupsLock);
        const auto it = m_lookups.constFind(key);
        // The entry is copied while the lock is still held, so a later insert by another thread
        // cannot disturb it.
        if (it != m_lookups.constEnd())
            return *it;
    }
    const TDDFieldDesc *desc = DDBasic->GetFieldDesc(table, field);
    TKeyedLookup lookup;
    lookup.FieldType = desc ? desc->FieldType : TFieldType::ftUnknown;
    lookup.Sql = QStringLiteral("select * from %1 where %2 = :VALUE order by %3 limit 1")
                     .arg(QuoteIdent(DDBasic->cnBasis, table), QuoteIdent(DDBasic->cnBasis, field),
                          LookupOrder(table));
    QMutexLocker lock(&m_lookupsLock);
    m_lookups.insert(key, lookup);
    return lookup;
}

// Returns the first row whose field equals value, or nothing for a null value, one that does not
// fit the column's type, or one not found. The value is converted to the column's class first, so
// the text "12" finds the number 12.
std::optional<QSqlRecord> TDMCommon::LocateRow(const QString &table, const QString &field,
                                               const QVariant &value) const
{
    if (IsNullKey(value))
        return std::nullopt;
    const TKeyedLookup lookup = KeyedLookup(table, field);
    // The key in the column's type; a value that cannot be one matches no row.
    QVariant key;
    bool ok = true;
    switch (FieldClassOf(lookup.FieldType)) {
    case TFieldClass::Integer:
    case TFieldClass::Boolean: {
        const double d = value.toDouble(&ok);
        // A fraction such as 12.5 must match no row instead of being cut to 12. Below 9.0e15 a
        // double still holds every whole number exactly, so the conversion to an integer loses
        // nothing.
        ok = ok && std::isfinite(d) && d == std::floor(d) && std::abs(d) < 9.0e15;
        key = qlonglong(d);
        break;
    }
    case TFieldClass::Float:
        key = value.toDouble(&ok);
        break;
    case TFieldClass::Date:
        key = QVariant::fromValue(VariantToDateTime(value, &ok));
        break;
    case TFieldClass::Text:
    case TFieldClass::Other:
        key = value.toString();
        break;
    }
    if (!ok)
        return std::nullopt;
    TQuery &q = DDBasic->KeptQuery(lookup.Sql);
    q.SetParam(QStringLiteral("VALUE"), key);
    q.Open();
    std::optional<QSqlRecord> row;
    if (!q.Eof()) {
        // The record is filled with the values q.Field gives, and as a copy it remains usable
        // after Close.
        row = q.Record();
        for (int i = 0; i < row->count(); ++i)
            row->setValue(i, q.Field(i));
    }
    // Closed at once: an open read would hold an old view of the data on the connection.
    q.Close();
    return row;
}

// ---- Money

double TDMCommon::RoundMoney(double Preis)
{
    // The leading "::" selects the free function; without it the method would call itself.
    return ::RoundMoney(Preis);
}

// ---- Plain routines

bool IsZeitraumUeberschneidung(const TDateTime &von1, const TDateTime &bis1, const TDateTime &von2,
                               const TDateTime &bis2)
{
    // A period that ends before it starts counts as an overlap. Periods that merely touch do not:
    // 1 to 5 and 5 to 8 give false. The tests for equal starts and equal ends catch periods of no
    // length, such as 5 to 5 against 5 to 8, which the strict comparison misses.
    return von1 > bis1 || von2 > bis2 || (bis2 > von1 && von2 < bis1) || von2 == von1
        || bis2 == bis1;
}

QString GuidOrNullGuid(const QString &guid)
{
    // Only an empty text is replaced; any other is returned unchecked.
    return guid.isEmpty() ? QString(kNullGuid) : guid;
}
