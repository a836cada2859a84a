/*
 * Feeds one stored invoice to the report engine. Open reads the invoice with its customer, lines,
 * payments and the payment kinds and lays out the records in print order; the handlers set on LL
 * hand the engine the variables and, call by call, one record. Reservations, guests, addresses and
 * object texts are fetched on first need and kept in maps, so lines of the same reservation share
 * the queries. The cursor m_next and the counter m_done live across the calls of the field handler
 * and return to zero after the last record, so the same object can deliver its table again.
 */
#include "billing/rechnungsdruck.h"

#include "booking/accounts/leistkontopos.h"
#include "db/tables/BUCHGAST.h"
#include "db/tables/KND.h"
#include "db/tables/OBJEKT.h"
#include "db/tables/OBJTEXT.h"
#include "db/tables/RECHDET.h"
#include "db/tables/RECHNUNG.h"
#include "db/tables/RES.h"
#include "db/tables/RESDET.h"
#include "db/tables/ZAHLART.h"
#include "db/tables/ZAHLUNG.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/money/money.h"
#include "foundation/money/mwst.h"
#include "printing/dmdruck.h"
#include "printing/llhelpers.h"

#include <QSqlField>

namespace R = tbl::RECHNUNG;
namespace RD = tbl::RECHDET;
namespace Z = tbl::ZAHLUNG;
namespace ZA = tbl::ZAHLART;
namespace K = tbl::KND;
namespace RS = tbl::RES;
namespace RDT = tbl::RESDET;
namespace BG = tbl::BUCHGAST;
namespace O = tbl::OBJEKT;
namespace OT = tbl::OBJTEXT;

namespace {

// The statement text carries only table and column names; the value goes in as a bound parameter.
// An empty param stands for a statement without one, such as the read of all payment kinds.
TDruckRows ReadRows(const QString &sql, const QString &param, const QVariant &value)
{
    auto q = DDBasic->NewQuery(sql);
    if (!param.isEmpty())
        q->SetParam(param, value);
    return ReadDruckRows(*q);
}

// A null row, a missing column and an SQL NULL all give 0. A 0 may therefore mean "no value",
// which is why reservation numbers are tested with > 0 before they serve as a key.
int IntOf(const QSqlRecord *row, QLatin1StringView column)
{
    return row ? row->value(QString(column)).toInt() : 0;
}

// The fields of a table's columns: the row's values, or the empty values without a row.
void DefineRow(TL20_ *ll, const QString &prefix, const TDruckRows &rows, const QSqlRecord *row)
{
    // Without a row the columns are handed over with the empty flag set, so the layout's fields
    // are defined in every record. The prefix goes in as the table name too; a prefix that is not
    // the table's name needs the direct call, as GAST does in DefineSatz.
    DefineLLFieldsFromDataSet(ll, prefix, row ? *row : rows.Columns, !row, prefix);
}

} // namespace

TRechnungsDruck::TRechnungsDruck(int RNr) : m_rnr(RNr)
{
    // Both handlers capture this, so the object must stay at its address for as long as LL may
    // call them.
    LL.OnDefineVariables
        = [this](TL20_ *ll, int, bool, int &, bool &, int &) { DefineVariables(ll); };
    LL.OnDefineFields = [this](TL20_ *ll, int, bool designMode, int &percentage, bool &last,
                               int &) { DefineFields(ll, designMode, percentage, last); };
}

bool TRechnungsDruck::Open()
{
    m_rech = ReadRows(QStringLiteral("select * from %1 where %2 = :NR").arg(R::TABLE, R::R_NR),
                      QStringLiteral("NR"), m_rnr);
    // Leaving here does not touch m_saetze. After a first Open that found nothing it is still
    // empty, and DefineFields ends the table on that sign.
    if (m_rech.Rows.isEmpty())
        return false;
    m_knd = ReadRows(QStringLiteral("select * from %1 where %2 = :NR").arg(K::TABLE, K::KND_NR),
                     QStringLiteral("NR"), IntOf(m_rech.At(0), R::R_KNDNR));
    m_pos = ReadRows(QStringLiteral("select * from %1 where %2 = :NR order by %3")
                         .arg(RD::TABLE, RD::RD_RNR, RD::RD_POSNR),
                     QStringLiteral("NR"), m_rnr);
    m_zahl = ReadRows(QStringLiteral("select * from %1 where %2 = :NR order by %3")
                          .arg(Z::TABLE, Z::Z_RNR, Z::Z_ZEITPUNKT),
                      QStringLiteral("NR"), m_rnr);
    m_zahlart = ReadRows(QStringLiteral("select * from %1").arg(ZA::TABLE), QString(), {});

    // Comparing neighbours is enough: if any two lines differ in their code, some adjacent pair
    // does. Codes 1, 1, 2 set the flag at the third line. A code outside 0 to 9 marks nothing in
    // m_usedStKz but still counts as a different code.
    m_multiMwSt = false;
    m_usedStKz.fill(false);
    for (int i = 0; i < m_pos.Rows.size(); ++i) {
        const int kz = IntOf(m_pos.At(i), RD::RD_STKZ);
        if (kz >= 0 && kz < int(m_usedStKz.size()))
            m_usedStKz[kz] = true;
        if (i > 0 && kz != IntOf(m_pos.At(i - 1), RD::RD_STKZ))
            m_multiMwSt = true;
    }

    // A first line whose reservation has two guests, a second line without a reservation and one
    // payment give five records: D, G, G, D, C. Guests fills its map here, and DefineSatz later
    // takes the guests from the same rows, so the guest indices stay valid.
    m_saetze.clear();
    for (int p = 0; p < m_pos.Rows.size(); ++p) {
        m_saetze << TSatz {saPosition, p, -1, -1};
        const int resNr = IntOf(m_pos.At(p), RD::RD_RESNR);
        const int guests = resNr > 0 ? int(Guests(resNr).Rows.size()) : 0;
        for (int g = 0; g < guests; ++g)
            m_saetze << TSatz {saGast, p, g, -1};
    }
    for (int z = 0; z < m_zahl.Rows.size(); ++z)
        m_saetze << TSatz {saZahlung, -1, -1, z};
    // The placeholder keeps the list from being empty after a successful Open; otherwise
    // DefineFields would take the invoice for one that was not found and read it again.
    if (m_saetze.isEmpty())
        m_saetze << TSatz {saZahlung, -1, -1, -1};
    m_next = 0;
    m_done = 0;
    if (Mwst) {
        const TDateTime datum = VariantToDateTime(m_rech.Rows[0].value(QString(R::R_DATUM)));
        // The date is set on a copy, so the program's own Mwst keeps its document date. An invoice
        // without a date is taxed as of today.
        m_steuer = *Mwst;
        m_steuer->SetBelegdatum(datum.isZero() ? TDateTime::Today() : datum);
    }
    return true;
}

bool TRechnungsDruck::Drucken()
{
    if (!DMDruck || !Open())
        return false;
    const QString nr = QString::number(m_rnr);
    return DMDruck->CallPrintManager(QStringLiteral("Rechnung"),
                                     {QStringLiteral("Von=") + nr, QStringLiteral("Bis=") + nr},
                                     &LL);
}

double TRechnungsDruck::SummeBrutto(const QSqlRecord &Pos) const
{
    const double summe = Pos.value(QString(RD::RD_SUMME)).toDouble();
    // With RD_NETTO at 0 the stored amount is already gross and is only rounded.
    if (Pos.value(QString(RD::RD_NETTO)).toInt() == 0)
        return RoundMoneyAwayFromZero(summe);
    // Net lines get the VAT of their code at the invoice's date, as the invoice's sums do.
    const int kz = Pos.value(QString(RD::RD_STKZ)).toInt();
    // A net amount of 100.00 whose VAT comes to 19.00 gives 119.00; the sum is rounded once, after
    // the addition. Without m_steuer no VAT is added.
    return RoundMoneyAwayFromZero(summe + (m_steuer ? m_steuer->SteuerVonNetto(kz, summe) : 0));
}

const TDruckRows &TRechnungsDruck::Res(int ResNr)
{
    // The lookup comes before emplace because emplace's arguments, and with them the query, would
    // be evaluated even for a number already stored. References into a std::map survive later
    // insertions; DefineSatz relies on this when it holds rows from several of these maps at once.
    auto it = m_res.find(ResNr);
    if (it == m_res.end())
        it = m_res
                 .emplace(ResNr,
                          ReadRows(QStringLiteral("select * from %1 where %2 = :NR")
                                       .arg(RS::TABLE, RS::RES_NR),
                                   QStringLiteral("NR"), ResNr))
                 .first;
    return it->second;
}

// Ordered by RDET_VON, so the first row, the one DefineSatz shows, is the one that begins
// earliest.
const TDruckRows &TRechnungsDruck::ResDet(int ResNr)
{
    auto it = m_resDet.find(ResNr);
    if (it == m_resDet.end())
        it = m_resDet
                 .emplace(ResNr,
                          ReadRows(QStringLiteral("select * from %1 where %2 = :NR order by %3")
                                       .arg(RDT::TABLE, RDT::RDET_RESNR, RDT::RDET_VON),
                                   QStringLiteral("NR"), ResNr))
                 .first;
    return it->second;
}

const TDruckRows &TRechnungsDruck::Guests(int ResNr)
{
    // The rows hold the columns of BUCHGAST alone. DefineSatz gets a guest's address separately,
    // through Adresse with the guest's BG_KNDNR.
    auto it = m_guests.find(ResNr);
    if (it == m_guests.end()) {
        // Each guest stay with its address: the columns of BUCHGAST, then those of KND.
        it = m_guests
                 .emplace(ResNr,
                          ReadRows(QStringLiteral("select * from %1 where %2 = :NR order by %3")
                                       .arg(BG::TABLE, BG::BG_RESNR, BG::BG_VON),
                                   QStringLiteral("NR"), ResNr))
                 .first;
    }
    return it->second;
}

const TDruckRows &TRechnungsDruck::Adresse(int KndNr)
{
    auto it = m_adressen.find(KndNr);
    if (it == m_adressen.end())
        it = m_adressen
                 .emplace(
                     KndNr,
                     ReadRows(
                         QStringLiteral("select * from %1 where %2 = :NR").arg(K::TABLE, K::KND_NR),
                         QStringLiteral("NR"), KndNr))
                 .first;
    return it->second;
}

QString TRechnungsDruck::ObjektText(int ObjNr)
{
    // Several texts may belong to one object; the descending order on OTXT_STANDARD puts the one
    // with the highest value first, and only that one is used. An object without a text is stored
    // as an empty string, so it is not queried again.
    auto it = m_objText.find(ObjNr);
    if (it == m_objText.end()) {
        const TDruckRows rows = ReadRows(
            QStringLiteral("select ot.%1 from %2 ot join %3 o on o.%4 = ot.%5 where o.%6 = :NR "
                           "order by ot.%7 desc")
                .arg(OT::OTXT_TEXT, OT::TABLE, O::TABLE, O::OBJ_GUID, OT::OTXT_OBJ, O::OBJ_NR,
                     OT::OTXT_STANDARD),
            QStringLiteral("NR"), ObjNr);
        it = m_objText
                 .emplace(ObjNr, rows.Rows.isEmpty() ? QString() : rows.Rows[0].value(0).toString())
                 .first;
    }
    return it->second;
}

void TRechnungsDruck::DefineVariables(TL20_ *ll)
{
    if (DMDruck)
        DMDruck->SetLLVariables(ll);
    LLDefineVarInt(ll, QStringLiteral("Parameter.Nr"), m_rnr);
    DefineLLVariablesFromFirstRow(ll, QStringLiteral("RECHNUNG"), m_rech, R::TABLE);
    DefineLLVariablesFromFirstRow(ll, QStringLiteral("KND"), m_knd, K::TABLE);
    LLDefineVarBool(ll, QStringLiteral("RECHNUNG.MultiStSatz"), m_multiMwSt);
    // The names run from RECHNUNG.StSatz0InUse to RECHNUNG.StSatz9InUse, and each is defined even
    // when false.
    for (int kz = 0; kz < int(m_usedStKz.size()); ++kz)
        LLDefineVarBool(ll, QStringLiteral("RECHNUNG.StSatz%1InUse").arg(kz), m_usedStKz[kz]);
    DefineLLUserVariables(ll);
}

// Defines every field for each kind of record, with empty values where the record has no such row,
// so nothing of the previous record remains. A guest record repeats its line's fields but not its
// amount: a line of 119.00 with two guests delivers 119.00, 0 and 0.
void TRechnungsDruck::DefineSatz(TL20_ *ll, const TSatz &s)
{
    const QSqlRecord *pos = m_pos.At(s.Pos);
    const QSqlRecord *zahl = m_zahl.At(s.Zahlung);
    const int resNr = pos ? IntOf(pos, RD::RD_RESNR) : -1;
    const QSqlRecord *res = resNr > 0 ? Res(resNr).At(0) : nullptr;
    const QSqlRecord *resDet = resNr > 0 ? ResDet(resNr).At(0) : nullptr;
    // A line record shows the first guest of its reservation, a guest record its own.
    const TDruckRows &guests = Guests(resNr > 0 ? resNr : -1);
    const QSqlRecord *gast = pos ? guests.At(std::max(s.Gast, 0)) : nullptr;
    const QSqlRecord *adresse = gast ? Adresse(IntOf(gast, BG::BG_KNDNR)).At(0) : nullptr;
    // Stays null for a record without a payment and for a payment whose kind has no row; the
    // ZAHLART fields are then empty.
    const QSqlRecord *zahlart = nullptr;
    for (int i = 0; zahl && i < m_zahlart.Rows.size(); ++i)
        if (IntOf(m_zahlart.At(i), ZA::ZA_NR) == IntOf(zahl, Z::Z_ZAHLART))
            zahlart = m_zahlart.At(i);

    DefineRow(ll, QStringLiteral("RECHDET"), m_pos, pos);
    DefineRow(ll, QStringLiteral("ZAHLUNG"), m_zahl, zahl);
    DefineRow(ll, QStringLiteral("ZAHLART"), m_zahlart, zahlart);
    // The number -1 serves to get the columns when there is no row to show. Its result is stored
    // like any other, so this costs one query per table and object.
    DefineRow(ll, QStringLiteral("RES"), Res(-1), res);
    DefineRow(ll, QStringLiteral("RESDET"), ResDet(-1), resDet);
    DefineLLFieldsFromDataSet(ll, QStringLiteral("BUCHGAST"), gast ? *gast : guests.Columns, !gast,
                              BG::TABLE);
    DefineLLFieldsFromDataSet(ll, QStringLiteral("GAST"), adresse ? *adresse : Adresse(-1).Columns,
                              !adresse, K::TABLE);
    LLDefineFieldBool(ll, QStringLiteral("RECHDET.IsLogis"),
                      pos && IsLogisPosArt(TLeistKtoPosArt(IntOf(pos, RD::RD_POSART))));
    // The line's amount counts once, in its own record: the table's sums add up the records.
    LLDefineFieldFloat(ll, QStringLiteral("RECHDET.SummeBrutto"),
                       pos && s.Art == saPosition ? SummeBrutto(*pos) : 0.0);
    LLDefineFieldText(ll, QStringLiteral("OBJEKT.OBJEKTTEXT.TEXT"),
                      res ? ObjektText(IntOf(res, RS::RES_OBJ)) : QString());
    LLDefineFieldText(ll, QStringLiteral("Satzart"),
                      s.Art == saPosition
                          ? QStringLiteral("D")
                          : (s.Art == saGast ? QStringLiteral("G") : QStringLiteral("C")));
}

void TRechnungsDruck::DefineFields(TL20_ *ll, bool designMode, int &percentage, bool &isLastRecord)
{
    // LL is public, so the engine may ask for fields without Drucken having run Open.
    if (m_saetze.isEmpty())
        Open();
    if (m_saetze.isEmpty()) {
        isLastRecord = true;
        return;
    }
    const TSatz s = m_saetze.value(m_next);
    DefineSatz(ll, s);
    // Lines and payments are what the user waits for; guests come with their line.
    const int done = m_done + (s.Art != saGast ? 1 : 0);
    // With two lines and one payment the total is 3: the first line reports 1 of 3, and its guests
    // leave it there.
    percentage = ProzentValue(double(m_pos.Rows.size() + m_zahl.Rows.size()), done);
    // In design mode cursor and counter stay put, so each call shows the same record.
    if (designMode)
        return;
    m_done = done;
    if (++m_next >= m_saetze.size()) {
        isLastRecord = true;
        m_next = 0;
        m_done = 0;
    }
}

bool PrintRechnung(int RNr)
{
    TRechnungsDruck druck(RNr);
    return druck.Drucken();
}
