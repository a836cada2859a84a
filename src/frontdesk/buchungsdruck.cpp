/*
 * Turns one stored booking into the stream of records that the report engine pulls through two
 * callbacks. Open reads the tables into memory and lays out m_saetze, whose entries are only
 * indexes into m_res, m_pos and a reservation's guest rows. DefineVariables then hands over the
 * booking and its customer, and DefineFields resolves one entry per call. m_next and m_done carry
 * the position from call to call, so Open has to run before the engine starts; Drucken keeps that
 * order. Guests are read per reservation on first need and kept in m_gaeste.
 */
#include "frontdesk/buchungsdruck.h"

#include "booking/accounts/leistkontopos.h"
#include "db/tables/BUCH.h"
#include "db/tables/BUCHGAST.h"
#include "db/tables/KND.h"
#include "db/tables/LEISTKONTO.h"
#include "db/tables/OBJEKT.h"
#include "db/tables/OBJTEXT.h"
#include "db/tables/RES.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/mandant.h"
#include "foundation/messages/workcontext.h"
#include "foundation/money/money.h"
#include "printing/dmdruck.h"
#include "printing/llhelpers.h"

#include <QVariantMap>

namespace BDB = tbl::BUCH;
namespace BDG = tbl::BUCHGAST;
namespace BDK = tbl::KND;
namespace BDL = tbl::LEISTKONTO;
namespace BDO = tbl::OBJEKT;
namespace BDT = tbl::OBJTEXT;
namespace BDR = tbl::RES;

namespace {

// The RES_STATUS that an offer selects by. It is bound as :STATUS in both the reservation and the
// position query, so the two lists cover the same reservations.
constexpr int kBdAngebotStatus = 6;

int BdInt(const QSqlRecord *row, QLatin1StringView column)
{
    // No row and a NULL column both give 0, which the callers treat as "no such number".
    return row ? row->value(QString(column)).toInt() : 0;
}

TDruckRows BdRows(const QString &sql, const QVariantMap &params)
{
    auto q = DDBasic->NewQuery(sql);
    for (auto it = params.begin(); it != params.end(); ++it)
        q->SetParam(it.key(), it.value());
    return ReadDruckRows(*q);
}

void BdDefine(TL20_ *ll, const QString &prefix, const TDruckRows &rows, const QSqlRecord *row,
              const QString &table)
{
    // Without a row the columns of the result stand in and the flag is set, so each record hands
    // over the same groups of fields, whether it is a reservation or a position.
    DefineLLFieldsFromDataSet(ll, prefix, row ? *row : rows.Columns, !row, table);
}

} // namespace

TBuchungsDruck::TBuchungsDruck(int BuchNr, bool NurAngebot) : m_buchNr(BuchNr), m_angebot(NurAngebot)
{
    // Both callbacks hold the address of this object, so it must stay in place for as long as LL
    // may call them.
    LL.OnDefineVariables
        = [this](TL20_ *ll, int, bool, int &, bool &, int &) { DefineVariables(ll); };
    LL.OnDefineFields = [this](TL20_ *ll, int, bool designMode, int &percentage, bool &last,
                               int &) { DefineFields(ll, designMode, percentage, last); };
}

void TBuchungsDruck::Open()
{
    const TMandantVorgaben &vorgaben = WorkContext().Vorgaben();
    m_gaesteAusweis = vorgaben.VGBUCHGAESTE;
    m_objektText = vorgaben.VGBUCHOBJTEXT;
    m_buch = BdRows(QStringLiteral("select * from %1 where %2 = :NR").arg(BDB::TABLE, BDB::BUCH_NR),
                    {{"NR", m_buchNr}});
    // The customer number comes from the booking just read, so this query has to follow it; a
    // missing booking searches for number 0.
    m_knd = BdRows(QStringLiteral("select * from %1 where %2 = :NR").arg(BDK::TABLE, BDK::KND_NR),
                   {{"NR", BdInt(m_buch.At(0), BDB::BUCH_KNDNR)}});
    if (m_angebot)
        m_res = BdRows(QStringLiteral("select * from %1 where %2 = :NR and %3 <> 1 and %4 = :STATUS "
                                      "order by %5, %6")
                           .arg(BDR::TABLE, BDR::RES_BUCHNR, BDR::RES_DATASTORNO, BDR::RES_STATUS,
                                BDR::RES_VON, BDR::RES_NR),
                       {{"NR", m_buchNr}, {"STATUS", kBdAngebotStatus}});
    else
        m_res = BdRows(QStringLiteral("select * from %1 where %2 = :NR and %3 <> 1 order by %4, %5, %6")
                           .arg(BDR::TABLE, BDR::RES_BUCHNR, BDR::RES_DATASTORNO, BDR::RES_VON,
                                BDR::RES_OBJ, BDR::RES_NR),
                       {{"NR", m_buchNr}});

    // Top-level live positions of a live reservation, or of none (the booking's own); the
    // offer takes those of its offered reservations and the booking's own.
    const QString resCondition = m_angebot
        ? QStringLiteral("r.%1 = :STATUS").arg(BDR::RES_STATUS)
        : QStringLiteral("l.%1 > 0").arg(BDL::LK_RESNR);
    // Puts positions with one of these four kinds before the others, but only among those with the
    // same start date and room, since LeistSort is the third sort key.
    const QString leistSort = QStringLiteral("case when l.%1 in (1, 2, 3, 5) then 0 else 1 end")
                                  .arg(BDL::LK_LSTART);
    // The cancelled reservations are shut out in the join, not in the where clause: their
    // positions then find no r row and fall to the "is not null" test, while the booking's own
    // positions, with a negative LK_RESNR, still pass. RES_OBJ is selected along because
    // DefineFields looks up the position's room by it. The first arg call fills %1 to %9 and the
    // second %10 to %13, so the order of the arguments matters.
    m_pos = BdRows(
        QStringLiteral("select l.*, r.%1, r.%2, %3 as LeistSort from %4 l "
                       "left join %5 r on r.%1 = l.%6 and r.%7 <> 1 "
                       "where l.%8 = :NR and l.%9 = 0 and l.%10 <> 1 "
                       "and (l.%6 < 0 or (r.%1 is not null and %11)) "
                       "order by l.%12, coalesce(r.%2, 0), LeistSort, l.%13")
            .arg(BDR::RES_NR, BDR::RES_OBJ, leistSort, BDL::TABLE, BDR::TABLE, BDL::LK_RESNR,
                 BDR::RES_DATASTORNO, BDL::LK_BUCHNR, BDL::LK_OBERPOS)
            .arg(BDL::LK_DATASTORNO, resCondition, BDL::LK_VON, BDL::LK_POS),
        m_angebot ? QVariantMap {{"NR", m_buchNr}, {"STATUS", kBdAngebotStatus}}
                  : QVariantMap {{"NR", m_buchNr}});
    m_obj = BdRows(QStringLiteral("select * from %1").arg(BDO::TABLE), {});
    // The descending order decides which text a room gets: ObjektText takes the first match, so
    // the highest OTXT_STANDARD wins.
    m_objText = BdRows(QStringLiteral("select * from %1 order by %2 desc")
                           .arg(BDT::TABLE, BDT::OTXT_STANDARD),
                       {});
    // Must come before the records are laid out, because add counts guests through Gaeste and
    // would otherwise get those of an earlier Open.
    m_gaeste.clear();

    m_saetze.clear();
    // A stay's guest lines: the first guest on the own record, then each guest, then none.
    const auto add = [this](int res, int pos, int resNr, const QString &art) {
        const int n = resNr > 0 ? int(Gaeste(resNr).Rows.size()) : 0;
        // A reservation with two guests gives four records: R/R with guest 0, R/G with guest 0,
        // R/G with guest 1, and R/G with -1. Without guests only the first is made, with -1.
        m_saetze << TSatz {res, pos, n > 0 ? 0 : -1, art, art};
        if (n == 0)
            return;
        for (int g = 0; g < n; ++g)
            m_saetze << TSatz {res, pos, g, art, QStringLiteral("G")};
        m_saetze << TSatz {res, pos, -1, art, QStringLiteral("G")};
    };
    const bool gaesteBeiLeistung = m_gaesteAusweis == 2;
    // Guest lines go either with the reservations or with the positions. The side that shall have
    // none passes 0 as its number, which add takes as no guests.
    for (int r = 0; r < m_res.Rows.size(); ++r)
        add(r, -1, gaesteBeiLeistung ? 0 : BdInt(m_res.At(r), BDR::RES_NR), QStringLiteral("R"));
    for (int p = 0; p < m_pos.Rows.size(); ++p)
        add(-1, p, gaesteBeiLeistung ? BdInt(m_pos.At(p), BDL::LK_RESNR) : 0, QStringLiteral("L"));
    m_next = 0;
    m_done = 0;
}

bool TBuchungsDruck::Drucken()
{
    // Checked before Open, so that nothing is read when there is no print module to use it.
    if (!DMDruck)
        return false;
    Open();
    return DMDruck->CallPrintManager(m_angebot ? QStringLiteral("Angebot") : QStringLiteral("Buchung"),
                                     {QStringLiteral("Nr=%1").arg(m_buchNr)}, &LL);
}

TBuchungsDruck::TBetraege TBuchungsDruck::Betraege(double Summe, bool Netto, int StKz,
                                                   const TMwst &Steuer)
{
    TBetraege b;
    b.Satz = Steuer.Satz(StKz);
    double netto = 0, steuer = 0, brutto = 0;
    if (Netto) {
        netto = Summe;
        steuer = Steuer.SteuerVonNetto(StKz, Summe);
        brutto = netto + steuer;
    } else {
        brutto = Summe;
        steuer = Steuer.SteuerVonBrutto(StKz, Summe);
        netto = brutto - steuer;
    }
    b.Netto = RoundMoneyAwayFromZero(netto);
    b.MwSt = RoundMoneyAwayFromZero(steuer);
    b.Brutto = RoundMoneyAwayFromZero(brutto);
    return b;
}

const TDruckRows &TBuchungsDruck::Gaeste(int ResNr)
{
    // One query per reservation, even when it finds no guests, since the empty result is kept too.
    // The map leaves its entries in place when others are added, so a returned reference holds
    // until Open clears it.
    auto it = m_gaeste.find(ResNr);
    if (it == m_gaeste.end())
        it = m_gaeste
                 .emplace(ResNr, BdRows(QStringLiteral("select g.*, k.* from %1 g left join %2 k "
                                                       "on k.%3 = g.%4 where g.%5 = :NR "
                                                       "order by g.%6, g.%4")
                                            .arg(BDG::TABLE, BDK::TABLE, BDK::KND_NR,
                                                 BDG::BG_KNDNR, BDG::BG_RESNR, BDG::BG_VON),
                                        {{"NR", ResNr}}))
                 .first;
    return it->second;
}

const QSqlRecord *TBuchungsDruck::Objekt(int ObjNr) const
{
    // Positions of the booking itself have no joined room and arrive here as 0. A pointer returned
    // below points into m_obj and is good until the next Open.
    if (ObjNr <= 0)
        return nullptr;
    for (const QSqlRecord &o : m_obj.Rows)
        if (o.value(QString(BDO::OBJ_NR)).toInt() == ObjNr)
            return &o;
    return nullptr;
}

QString TBuchungsDruck::ObjektText(const QSqlRecord *objekt) const
{
    if (!objekt)
        return QString();
    const QString guid = objekt->value(QString(BDO::OBJ_GUID)).toString();
    // The texts refer to their room by its GUID, not its number, and the case of the letters may
    // differ between the two tables.
    for (const QSqlRecord &t : m_objText.Rows)
        if (t.value(QString(BDT::OTXT_OBJ)).toString().compare(guid, Qt::CaseInsensitive) == 0)
            return t.value(QString(BDT::OTXT_TEXT)).toString();
    return QString();
}

void TBuchungsDruck::DefineVariables(TL20_ *ll)
{
    if (DMDruck)
        DMDruck->SetLLVariables(ll);
    LLDefineVarInt(ll, QStringLiteral("Parameter.Nr"), m_buchNr);
    DefineLLVariablesFromFirstRow(ll, QStringLiteral("BUCH"), m_buch, BDB::TABLE);
    DefineLLVariablesFromFirstRow(ll, QStringLiteral("KND"), m_knd, BDK::TABLE);
    LLDefineVarInt(ll, QStringLiteral("Parameter.Gästeausweis"), m_gaesteAusweis);
    // Only passed on: whether the room text is printed is left to the layout, as DefineFields
    // supplies it regardless of this setting.
    LLDefineVarInt(ll, QStringLiteral("Parameter.ObjektText"), m_objektText);
    DefineLLUserVariables(ll);
}

void TBuchungsDruck::DefineFields(TL20_ *ll, bool designMode, int &percentage, bool &isLastRecord)
{
    if (m_saetze.isEmpty()) {
        // Nothing to list: one empty record, so that the booking's own data still prints.
        m_saetze << TSatz {-1, -1, -1, QString(), QString()};
    }
    // An entry has a reservation, a position or neither; the index -1 leaves the pointer null, and
    // the code below tests for that.
    const TSatz s = m_saetze.value(m_next);
    const QSqlRecord *res = m_res.At(s.Res);
    const QSqlRecord *pos = m_pos.At(s.Pos);
    const int gastRes = pos ? BdInt(pos, BDL::LK_RESNR) : BdInt(res, BDR::RES_NR);
    // Records without a reservation ask for -1, so that there is still a result whose columns can
    // describe the guest fields.
    const TDruckRows &gaeste = Gaeste(gastRes > 0 ? gastRes : -1);
    const QSqlRecord *gast = gaeste.At(s.Gast);
    const QSqlRecord *objekt = Objekt(pos ? BdInt(pos, BDR::RES_OBJ) : BdInt(res, BDR::RES_OBJ));
    const bool logis = pos && IsLogisPosArt(TLeistKtoPosArt(BdInt(pos, BDL::LK_LSTART)));
    // A position's room text is wanted for lodging only; a reservation's always.
    const bool textGewuenscht = pos ? logis : res != nullptr;

    BdDefine(ll, QStringLiteral("RES"), m_res, res, BDR::TABLE);
    BdDefine(ll, QStringLiteral("LEISTKONTO"), m_pos, pos, BDL::TABLE);
    BdDefine(ll, QStringLiteral("OBJEKT"), m_obj, objekt, BDO::TABLE);
    // A guest row joins the stay and the address: each with its own table's description.
    const QSqlRecord &gastRow = gast ? *gast : gaeste.Columns;
    const QStringList stay = {QStringLiteral("BG_")};
    DefineLLFieldsFromDataSet(ll, QStringLiteral("GAST"), DruckSpalten(gastRow, stay), !gast,
                              BDG::TABLE);
    DefineLLFieldsFromDataSet(ll, QStringLiteral("GAST"), DruckSpalten(gastRow, stay, true), !gast,
                              BDK::TABLE);
    LLDefineFieldBool(ll, QStringLiteral("LEISTKONTO.IsLogis"), logis);
    LLDefineFieldText(ll, QStringLiteral("OBJEKT.OBJEKTTEXT.TEXT"),
                      textGewuenscht ? ObjektText(objekt) : QString());
    // Stays at zero for reservations and guest lines, so a layout that sums all records gets each
    // position once.
    TBetraege b;
    // A position's amounts count once, on its own record: the layouts add up the records.
    if (pos && Mwst && s.UnterSatzart != QStringLiteral("G")) {
        // The tax at the position's own date.
        TMwst steuer = *Mwst;
        // The date is set on the copy, so the shared Mwst object does not keep the date of the
        // last printed position.
        steuer.SetBelegdatum(VariantToDateTime(pos->value(QString(BDL::LK_VON))));
        b = Betraege(pos->value(QString(BDL::LK_SUMME)).toDouble(), BdInt(pos, BDL::LK_NETTO) != 0,
                     BdInt(pos, BDL::LK_STKZ), steuer);
    }
    LLDefineFieldFloat(ll, QStringLiteral("LEISTKONTO.MwStSatz"), b.Satz);
    LLDefineFieldFloat(ll, QStringLiteral("LEISTKONTO.SummeNetto"), b.Netto);
    LLDefineFieldFloat(ll, QStringLiteral("LEISTKONTO.SummeMwSt"), b.MwSt);
    LLDefineFieldFloat(ll, QStringLiteral("LEISTKONTO.SummeBrutto"), b.Brutto);
    LLDefineFieldText(ll, QStringLiteral("Satzart"), s.Satzart);
    LLDefineFieldText(ll, QStringLiteral("UnterSatzart"), s.UnterSatzart);

    // Guest lines and the empty record do not count. With one reservation of two guests and one
    // position the total is 2: done is 1 for the first four records and 2 for the fifth.
    const int done = m_done + (s.UnterSatzart != QStringLiteral("G") && (res || pos) ? 1 : 0);
    percentage = ProzentValue(double(m_res.Rows.size() + m_pos.Rows.size()), done);
    // The designer gets sample data only: the position does not move on, so a later print still
    // starts at the same record.
    if (designMode)
        return;
    m_done = done;
    // Going back to the start after the last record lets the engine run through the same data
    // again, say for a print after a preview, without another Open.
    if (++m_next >= m_saetze.size()) {
        isLastRecord = true;
        m_next = 0;
        m_done = 0;
    }
}

void PrintBuchung(int BuchNr, bool NurAngebot)
{
    // The object lives until Drucken returns, which the callbacks in LL need.
    TBuchungsDruck druck(BuchNr, NurAngebot);
    druck.Drucken();
}
