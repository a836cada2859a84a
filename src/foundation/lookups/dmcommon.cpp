#include "foundation/lookups/dmcommon.h"

#include "foundation/lookups/mandant.h"

#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/messages/workcontext.h"
#include "foundation/money/money.h"

#include "db/tables/ARRANGEMENT.h"
#include "db/tables/DETINTERVALL.h"
#include "db/tables/FEIERTAG.h"
#include "db/tables/INTERVALL.h"
#include "db/tables/LAENDER.h"
#include "db/tables/LEISTTYP.h"
#include "db/tables/LEISTUNG.h"
#include "db/tables/OBJEKT.h"
#include "db/tables/OBJTYP.h"
#include "db/tables/POSTLEITZAHLEN.h"
#include "db/tables/PREISREGEL.h"
#include "db/tables/PREISTYP.h"
#include "db/tables/RES.h"
#include "db/tables/ROOMRATE.h"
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
const QString kQryBelegung
    = QStringLiteral("select %1, %2 from %3 where (%4 <> 1) and (%5 <= :VON) and (%6 > :BIS) "
                     "and (%7 = :OBJNR)")
          .arg(RES::RES_NR, RES::RES_BUCHNR, RES::TABLE, RES::RES_DATASTORNO, RES::RES_VON,
               RES::RES_BIS, RES::RES_OBJ);
const QString kQryBuchung = QStringLiteral("select %1 from %2 where (%3 = :ResNr)")
                                .arg(RES::RES_BUCHNR, RES::TABLE, RES::RES_NR);

bool IsNullKey(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

// A number read from a lookup row, as TQuery::AsInteger reads it.
int IntOf(const QVariant &v)
{
    return v.metaType().id() == QMetaType::Double ? int(std::llround(v.toDouble())) : v.toInt();
}

} // namespace

// ---- Dates

bool TDMCommon::FindPeriod(const QString &table, const QString &vonField, const QString &bisField,
                           const QString &nameField, const TDateTime &Datum, QString &Name,
                           bool InclLastDay) const
{
    const QString key = QStringLiteral("%1.%2.%3").arg(table, vonField, InclLastDay ? u"1" : u"0");
    QString sql;
    {
        QMutexLocker lock(&m_lookupsLock);
        sql = m_lookups.value(key).Sql;
    }
    if (sql.isEmpty()) {
        const QString von = QuoteIdent(DDBasic->cnBasis, vonField);
        const QString bis = QuoteIdent(DDBasic->cnBasis, bisField);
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
    return id == 0 ? QStringLiteral("sauber") : QStringLiteral("schmutzig");
}

void TDMCommon::GetReinigungsStatusList(QStringList &Strings)
{
    Strings = {QStringLiteral("sauber"), QStringLiteral("schmutzig")};
}

int TDMCommon::GetObjektStatus(int ObjNr) const
{
    auto q = DDBasic->NewQuery(kQryObjStatus);
    q->SetParam(QStringLiteral("NR"), ObjNr);
    q->Open();
    return q->Eof() ? 1 : q->AsInteger(tbl::OBJEKT::OBJ_STATUS);
}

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
    if (prefix.size() < 2)
        return;
    auto q = DDBasic->NewQuery(kQryPlz);
    q->SetParam(QStringLiteral("Land"), LandKuerzel);
    q->SetParam(QStringLiteral("Ort"), prefix + u'%');
    q->Open();
    for (; !q->Eof(); q->Next())
        Liste.append(q->AsString(tbl::POSTLEITZAHLEN::PLZ));
}

void TDMCommon::FillOrtListe(const QString &LandKuerzel, const QString &Plz,
                             QStringList &Liste) const
{
    Liste.clear();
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

QString TDMCommon::temp_GetLandID(const QString &LandBez) const
{
    auto q = DDBasic->NewQuery(kQryLandID);
    q->SetParam(QStringLiteral("Bez"), LandBez.trimmed());
    q->Open();
    return q->Eof() ? QString() : q->AsString(tbl::LAENDER::Id);
}

// ---- Price keys and rhythms

TDDAccessValues TDMCommon::GetDDAccessValues(TPreisKenner Kenner, const QVariant &KeyValue) const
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
    case pkKunde:
    case pkAll:
    case pkNone:
        break;
    }
    return v;
}

TPreisKenner TDMCommon::GetKategorieKenner(TPreisKenner Kenner)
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

QVariant TDMCommon::GetKategorieKeyValue(TPreisKenner Kenner, const QVariant &KeyValue) const
{
    const TDDAccessValues dd = GetDDAccessValues(Kenner);
    if (dd.KatKeyFieldName.isEmpty() || IsNullKey(KeyValue))
        return QVariant();
    const auto row = LocateRow(dd.tblName, dd.KeyFieldName, KeyValue);
    return row ? row->value(dd.KatKeyFieldName) : QVariant();
}

QString TDMCommon::GetStammdatenBezeichung(TPreisKenner Kenner, const QVariant &KeyValue) const
{
    const TDDAccessValues dd = GetDDAccessValues(Kenner);
    if (IsNullKey(KeyValue) || dd.tblName.isEmpty())
        return QString();
    const auto row = LocateRow(dd.tblName, dd.KeyFieldName, KeyValue);
    if (!row)
        return QString();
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

QString TDMCommon::GetStammdatenNameFromKenner(TPreisKenner Kenner)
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

TPreisKenner TDMCommon::KeyValuesToKenner(const QString &ObjTypKrz, int ObjNr, const QString &LTBez,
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

void TDMCommon::FillRhythmusList(TPreisKenner Kenner, QStringList &List) const
{
    const TDDAccessValues dd = GetDDAccessValues(Kenner);
    if (dd.tblRythmus.isEmpty())
        return;
    auto q = DDBasic->GetLookupSetA(dd.tblRythmus);
    for (; !q->Eof(); q->Next())
        List.append(q->AsString(dd.RythmusBezFieldName));
}

void TDMCommon::GetRhythmusList(TPreisKenner Kenner, TRhythmusList &List) const
{
    const TDDAccessValues dd = GetDDAccessValues(Kenner);
    if (dd.tblRythmus.isEmpty())
        return;
    auto q = DDBasic->GetLookupSetA(dd.tblRythmus);
    for (int index = 0; !q->Eof(); q->Next(), ++index)
        List.append(TRhythmus {index, q->AsInteger(dd.RythmusKeyFieldName),
                               q->AsString(dd.RythmusBezFieldName)});
}

int TDMCommon::GetRhythmusNr(TPreisKenner Kenner, const QString &Bez) const
{
    const TDDAccessValues dd = GetDDAccessValues(Kenner);
    if (dd.tblRythmus.isEmpty())
        return -1;
    const auto row = LocateRow(dd.tblRythmus, dd.RythmusBezFieldName, Bez);
    return row ? IntOf(row->value(dd.RythmusKeyFieldName)) : -1;
}

QString TDMCommon::GetRhythmusBez(TPreisKenner Kenner, int Nr) const
{
    const TDDAccessValues dd = GetDDAccessValues(Kenner);
    if (dd.tblRythmus.isEmpty())
        return QString();
    const auto row = LocateRow(dd.tblRythmus, dd.RythmusKeyFieldName, Nr);
    return row ? row->value(dd.RythmusBezFieldName).toString() : QString();
}

int TDMCommon::RhythmusBezToNr(const TRhythmusList &RList, const QString &Bez)
{
    for (const TRhythmus &r : RList)
        if (r.Bez == Bez)
            return r.Nr;
    return -1;
}

int TDMCommon::RhythmusNrToIndex(const TRhythmusList &RList, int Nr)
{
    for (const TRhythmus &r : RList)
        if (r.Nr == Nr)
            return r.Index;
    return -1;
}

QString TDMCommon::RhythmusNrToBez(const TRhythmusList &RList, int Nr)
{
    for (const TRhythmus &r : RList)
        if (r.Nr == Nr)
            return r.Bez;
    return QString();
}

int TDMCommon::GetVorgabeRythmus(TPreisKenner Kenner)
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

QString TDMCommon::GetVorgabeRythmusBEZ(TPreisKenner Kenner, int RNr) const
{
    return GetRhythmusBez(Kenner, RNr == -1 ? GetVorgabeRythmus(Kenner) : RNr);
}

// ---- Master-data flags

bool TDMCommon::FlagOf(const QString &table, const QString &keyField, const QVariant &key,
                       const QString &flagField) const
{
    const auto row = LocateRow(table, keyField, key);
    return row && IntOf(row->value(flagField)) == 1;
}

bool TDMCommon::HasPriceRules(int PTNr) const
{
    return LocateRow(tbl::PREISREGEL::TABLE, tbl::PREISREGEL::PR_PTNR, PTNr).has_value();
}

bool TDMCommon::HasArrangementFixedLogisLength(const QVariant &KeyValue) const
{
    const auto row = LocateRow(tbl::ARRANGEMENT::TABLE, tbl::ARRANGEMENT::ARR_NR, KeyValue);
    return row && IntOf(row->value(tbl::ARRANGEMENT::ARR_UEBERNACHTUNG)) == 1
        && IntOf(row->value(tbl::ARRANGEMENT::ARR_VORGABEDAUER)) == 1;
}

bool TDMCommon::IsPauschalArrangement(const QVariant &KeyValue) const
{
    return FlagOf(tbl::ARRANGEMENT::TABLE, tbl::ARRANGEMENT::ARR_NR, KeyValue,
                  tbl::ARRANGEMENT::ARR_PAUSCHALE);
}

bool TDMCommon::isARRRabattierbar(const QVariant &KeyValue) const
{
    return FlagOf(tbl::ARRANGEMENT::TABLE, tbl::ARRANGEMENT::ARR_NR, KeyValue,
                  tbl::ARRANGEMENT::ARR_RABATTIERBAR);
}

bool TDMCommon::isLstRabattierbar(const QVariant &KeyValue) const
{
    return FlagOf(tbl::LEISTUNG::TABLE, tbl::LEISTUNG::LST_NR, KeyValue,
                  tbl::LEISTUNG::LST_RABATTIERBAR);
}

QString TDMCommon::GetZahlungsArtBez(const QVariant &KeyValue) const
{
    const auto row = LocateRow(tbl::ZAHLART::TABLE, tbl::ZAHLART::ZA_NR, KeyValue);
    return row ? row->value(tbl::ZAHLART::ZA_BEZ).toString() : QString();
}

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
    const QString key = table.toUpper() + u'.' + field.toUpper();
    {
        QMutexLocker lock(&m_lookupsLock);
        const auto it = m_lookups.constFind(key);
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
    return ::RoundMoney(Preis);
}

// ---- Plain routines

bool IsZeitraumUeberschneidung(const TDateTime &von1, const TDateTime &bis1, const TDateTime &von2,
                               const TDateTime &bis2)
{
    return von1 > bis1 || von2 > bis2 || (bis2 > von1 && von2 < bis1) || von2 == von1
        || bis2 == bis1;
}

QString GuidOrNullGuid(const QString &guid)
{
    return guid.isEmpty() ? QStringLiteral("{00000000-0000-0000-0000-000000000000}") : guid;
}
