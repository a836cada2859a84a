/*
 * Lists the reservations held as options together with their booking and customer data, and
 * confirms a single one. OptionenSql and LoadOptionen must agree on NurAbgelaufen, because it
 * decides whether the statement contains :DATUM and the value has to be bound. Confirming does not
 * use the list but loads the booking by its number, so a list read earlier does not show the
 * change.
 */
#include "frontdesk/optionen.h"

#include "booking/buchung.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"

#include "db/tables/BUCH.h"
#include "db/tables/KND.h"
#include "db/tables/RES.h"

namespace {

namespace OPB = tbl::BUCH;
namespace OPK = tbl::KND;
namespace OPR = tbl::RES;

// The inner joins drop a reservation whose booking or customer row is missing. The reservation
// number as last sort key gives equal rows a fixed order.
QString OptionenSql(bool NurAbgelaufen)
{
    QString sql = QStringLiteral(
        "select R.%1, R.%2, R.%3, R.%4, R.%5, R.%6, R.%7, B.%8, B.%9, B.%10, B.%11, B.%12, "
        "B.%13, B.%14, K.%15 from %16 R join %17 B on B.%18 = R.%2 join %19 K on K.%20 = B.%8 "
        "where R.%21 <> 1 and coalesce(B.%22, 0) <> 1 and R.%23 = :TYP")
        .arg(OPR::RES_NR, OPR::RES_BUCHNR, OPR::RES_OPTBIS, OPR::RES_OBJTYP, OPR::RES_OBJ,
             OPR::RES_VON, OPR::RES_BIS, OPB::BUCH_KNDNR, OPB::BUCH_DATUM)
        .arg(OPB::BUCH_TEXT, OPB::BUCH_ANZAHLUNG, OPB::BUCH_ANZFAELLIG, OPB::BUCH_ANZBEZAHLT,
             OPB::BUCH_BEMERKUNG, OPK::KND_NAME1, OPR::TABLE, OPB::TABLE, OPB::BUCH_NR)
        .arg(OPK::TABLE, OPK::KND_NR, OPR::RES_DATASTORNO, OPB::BUCH_DATASTORNO, OPR::RES_TYP);
    // The comparison is strict and is made against the day without its time: on 10 March an option
    // until 9 March is listed, one until 10 March is not. An option without an end date is not
    // listed either.
    if (NurAbgelaufen)
        sql += QStringLiteral(" and R.%1 < :DATUM").arg(OPR::RES_OPTBIS);
    return sql
        + QStringLiteral(" order by R.%1, R.%2, R.%3, R.%4")
              .arg(OPR::RES_OPTBIS, OPR::RES_VON, OPR::RES_BUCHNR, OPR::RES_NR);
}

} // namespace

std::vector<TOptionZeile> LoadOptionen(bool NurAbgelaufen, const TDateTime &Heute)
{
    std::vector<TOptionZeile> list;
    auto q = DDBasic->NewQuery(OptionenSql(NurAbgelaufen));
    q->SetParam(QStringLiteral("TYP"), int(rtOption));
    if (NurAbgelaufen)
        q->SetParam(QStringLiteral("DATUM"), QVariant::fromValue(Heute.dateOnly()));
    for (q->Open(); !q->Eof(); q->Next()) {
        // The columns are read by their bare names, without the R, B or K of the statement.
        TOptionZeile z;
        z.ResNr = q->AsInteger(OPR::RES_NR);
        z.BuchNr = q->AsInteger(OPR::RES_BUCHNR);
        z.OptBis = q->AsDateTime(OPR::RES_OPTBIS);
        z.ObjTyp = q->AsString(OPR::RES_OBJTYP);
        z.Obj = q->AsInteger(OPR::RES_OBJ);
        z.Von = q->AsDateTime(OPR::RES_VON);
        z.Bis = q->AsDateTime(OPR::RES_BIS);
        z.KndNr = q->AsInteger(OPB::BUCH_KNDNR);
        z.BuchDatum = q->AsDateTime(OPB::BUCH_DATUM);
        z.BText = q->AsString(OPB::BUCH_TEXT);
        z.Anzahlung = q->AsFloat(OPB::BUCH_ANZAHLUNG);
        z.AnzFaellig = q->AsDateTime(OPB::BUCH_ANZFAELLIG);
        z.AnzBezahlt = q->AsDateTime(OPB::BUCH_ANZBEZAHLT);
        z.Bemerkung = q->AsString(OPB::BUCH_BEMERKUNG);
        z.KndName1 = q->AsString(OPK::KND_NAME1);
        list.push_back(std::move(z));
    }
    return list;
}

bool OptionBestaetigen(int BuchNr, int ResNr)
{
    TBuchung b;
    if (!b.LoadBuchung(BuchNr))
        return false;
    // The booking may exist without holding this reservation; then nothing is saved.
    TReserv *r = b.ResByNr(ResNr);
    if (!r)
        return false;
    // This changes the reservation inside the loaded booking; it is stored only when the booking
    // is saved, whose result is passed on.
    r->OptionBestaetigen();
    return b.SaveBuchung();
}
