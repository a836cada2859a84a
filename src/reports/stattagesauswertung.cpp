/*
 * Builds the report source from the live postings of a period, which one shared SQL condition
 * selects. One statement reads the lodging positions as narrow records. A second runs over the
 * same postings again, lodging included, to fill the VAT split and to add up what is not lodging
 * in an ordered map. The sums follow as full-width records, so the source holds two record shapes,
 * which the field callback tells apart by their width. For a narrow record TagesLogisFelder looks
 * up reservation, room and category while printing. The callbacks own what they need, as they run
 * after the function has returned.
 */
#include "stattagesauswertung.h"

#include "db/rows/ARRANGEMENT.h"
#include "db/rows/LEISTKONTO.h"
#include "db/rows/LEISTUNG.h"
#include "db/rows/OBJEKT.h"
#include "db/rows/OBJTYP.h"
#include "db/rows/RES.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/money/money.h"
#include "foundation/money/mwst.h"
#include "printing/llhelpers.h"
#include "reports/statumsatz.h"

#include <QSqlField>

#include <algorithm>
#include <memory>

#include <array>
#include <map>
#include <tuple>

namespace {

namespace TaL = tbl::LEISTKONTO;
namespace TaR = tbl::RES;
namespace TaO = tbl::OBJEKT;
namespace TaT = tbl::OBJTYP;
namespace TaS = tbl::LEISTUNG;
namespace TaA = tbl::ARRANGEMENT;

// The columns of a table by its key, read once.
template<size_t N>
QHash<int, QList<QVariant>> TagesZeilen(QLatin1StringView table,
                                        const QLatin1StringView (&columns)[N])
{
    // The first entry of columns must be the numeric key, because it becomes the hash key below;
    // of rows with the same key the last one read stays. The values keep the order of columns, so
    // a caller can copy them one by one into a record from the table's first place on.
    TQuery q(DDBasic->Connection(),
             QStringLiteral("select %1 from %2").arg(RowSelectList(columns, QString()), table));
    q.Open();
    QHash<int, QList<QVariant>> out;
    for (; !q.Eof(); q.Next()) {
        QList<QVariant> values;
        for (size_t i = 0; i < N; ++i)
            values << q.Field(int(i));
        out.insert(VariantToInt(values.first()), values);
    }
    return out;
}

// The place holds for both record shapes, because LEISTKONTO is the first table of either. A
// column that is not in the list yields the number of columns, not -1.
int TagesSpalte(QLatin1StringView column)
{
    return int(std::find(std::begin(TaL::Columns), std::end(TaL::Columns), column)
               - std::begin(TaL::Columns));
}

// The VAT split of the period per tax code: gross and tax.
struct TagesSteuer
{
    std::array<TMoneySum, 10> Brutto {};
    std::array<TMoneySum, 10> Steuer {};

    // Summe is gross or net according to netto, satz a percentage. At 7 percent a gross 107 and a
    // net 100 both add 107 to Brutto and 7 to Steuer. A code outside 0 to 9 has no place in the
    // arrays and is left out here, though its posting still enters the sums of its kind.
    void Add(int stkz, double summe, bool netto, double satz)
    {
        if (stkz < 0 || stkz > 9)
            return;
        const TStatBetrag b = TStatBetrag::Of(summe, netto, satz);
        Brutto[stkz] += b.Brutto;
        Steuer[stkz] += b.MwSt;
    }
};

// The fields of a lodging position: its own columns from the statement's row, those of its
// reservation, room and category from rows read once and kept by key (a month repeats them on
// every night), no service and no package. A position's row carries its own columns only, not
// a copy of its reservation, room and category.
class TagesLogisFelder
{
public:
    // The condition logis must use the alias l, as it is put into a subselect over LEISTKONTO, and
    // bindings must hold the parameters it names. The column lists have to be filled before the
    // reads and the blank records, which take their width from them.
    explicit TagesLogisFelder(const QHash<QString, QVariant> &bindings, const QString &logis)
    {
        m_logis.Table(QStringLiteral("LEISTKONTO"), TaL::TABLE, TaL::Columns, QStringLiteral("l"));
        m_res.Table(QStringLiteral("RES"), TaR::TABLE, TaR::Columns, QStringLiteral("r"));
        m_objekt.Table(QStringLiteral("OBJEKT"), TaO::TABLE, TaO::Columns, QStringLiteral("o"));
        m_objtyp.Table(QStringLiteral("OBJTYP"), TaT::TABLE, TaT::Columns, QStringLiteral("t"));
        m_ohne.Absent(QStringLiteral("LEISTUNG"), TaS::TABLE, TaS::Columns)
            .Absent(QStringLiteral("ARRANGEMENT"), TaA::TABLE, TaA::Columns);
        // Limits the reservations read to those the lodging positions of the period refer to,
        // instead of the whole table.
        const QString reservierungen = QStringLiteral("select l.%1 from %2 l where %3")
                                           .arg(TaL::LK_RESNR, TaL::TABLE, logis);
        m_resRows = Read(m_res, QStringLiteral("from %1 r where r.%2 in (%3)")
                                    .arg(TaR::TABLE, TaR::RES_NR, reservierungen),
                         bindings, QStringLiteral("RES.RES_NR"));
        // Every room: a hotel's rooms are few beside a month of positions.
        m_objektRows = Read(m_objekt, QStringLiteral("from %1 o").arg(TaO::TABLE), {},
                            QStringLiteral("OBJEKT.OBJ_NR"));
        m_objtypRows = Read(m_objtyp, QStringLiteral("from %1 t").arg(TaT::TABLE), {},
                            QStringLiteral("OBJTYP.OBJT_KUERZEL"));
        m_blankRes = Blank(m_res.Count());
        m_blankObjekt = Blank(m_objekt.Count());
        m_blankObjtyp = Blank(m_objtyp.Count());
        m_blankOhne = Blank(m_ohne.Count());
        // The first place is one in a position's row, the next two are places in a reservation's
        // row.
        m_resNr = TagesSpalte(TaL::LK_RESNR);
        m_resObj = m_res.IndexOf(QStringLiteral("RES.RES_OBJ"));
        m_resObjtyp = m_res.IndexOf(QStringLiteral("RES.RES_OBJTYP"));
    }

    // The columns of a position's row.
    const TListColumns &Columns() const { return m_logis; }

    // Follows the keys from position to reservation and from there to room and category. Each
    // table is defined on every call, with a blank record and the empty flag when nothing was
    // found. Without a reservation room and category are therefore blank too, while a missing room
    // leaves the category untouched.
    void Define(TL20_ *ll, const QSqlRecord &row, bool empty) const
    {
        m_logis.Define(ll, row, empty);
        const QSqlRecord *res = empty ? nullptr : Find(m_resRows, row.value(m_resNr));
        m_res.Define(ll, res ? *res : m_blankRes, !res);
        const QSqlRecord *objekt = res ? Find(m_objektRows, res->value(m_resObj)) : nullptr;
        m_objekt.Define(ll, objekt ? *objekt : m_blankObjekt, !objekt);
        const QSqlRecord *objtyp = res ? Find(m_objtypRows, res->value(m_resObjtyp)) : nullptr;
        m_objtyp.Define(ll, objtyp ? *objtyp : m_blankObjtyp, !objtyp);
        m_ohne.Define(ll, m_blankOhne, true);
    }

private:
    using Rows = QHash<QString, QSqlRecord>;

    // The key is kept as text so that one hash type serves the numbers of reservations and rooms
    // as well as the category codes. Find must convert its key in the same way.
    static Rows Read(const TListColumns &columns, const QString &from,
                     const QHash<QString, QVariant> &bindings, const QString &key)
    {
        const int at = columns.IndexOf(key);
        TListStatement s;
        s.Columns = columns;
        s.From = from;
        s.Bindings = bindings;
        Rows out;
        for (const QSqlRecord &row : s.ReadRows())
            out.insert(row.value(at).toString(), row);
        return out;
    }

    // Gives a pointer into the hash, which stays valid because the hashes are not changed after
    // construction. A null key finds nothing; as text it would be the same as an empty code.
    static const QSqlRecord *Find(const Rows &rows, const QVariant &key)
    {
        if (key.isNull())
            return nullptr;
        const auto it = rows.constFind(key.toString());
        return it == rows.constEnd() ? nullptr : &*it;
    }

    // The fields are null and named by place only; what counts is that there are as many as the
    // column list has.
    static QSqlRecord Blank(int n)
    {
        QSqlRecord blank;
        for (int i = 0; i < n; ++i)
            blank.append(QSqlField(QStringLiteral("F%1").arg(i), QMetaType::fromType<QString>()));
        return blank;
    }

    TListColumns m_logis, m_res, m_objekt, m_objtyp, m_ohne;
    Rows m_resRows, m_objektRows, m_objtypRows;
    QSqlRecord m_blankRes, m_blankObjekt, m_blankObjtyp, m_blankOhne;
    int m_resNr = -1, m_resObj = -1, m_resObjtyp = -1;
};

} // namespace

TReportSource TagesAuswertungSource(const TListPeriod &period, bool detail)
{
    TListColumns columns;
    columns.Table(QStringLiteral("LEISTKONTO"), TaL::TABLE, TaL::Columns, QStringLiteral("l"))
        .Table(QStringLiteral("RES"), TaR::TABLE, TaR::Columns, QStringLiteral("r"))
        .Table(QStringLiteral("OBJEKT"), TaO::TABLE, TaO::Columns, QStringLiteral("o"))
        .Table(QStringLiteral("OBJTYP"), TaT::TABLE, TaT::Columns, QStringLiteral("t"));
    // The count before a table is added is the place of its first column: with 100 columns so far,
    // column i of LEISTUNG lies at 100 + i. The sums below copy their values to these places.
    const int leistungAt = columns.Count();
    columns.Table(QStringLiteral("LEISTUNG"), TaS::TABLE, TaS::Columns, QStringLiteral("s"));
    const int arrangementAt = columns.Count();
    columns.Table(QStringLiteral("ARRANGEMENT"), TaA::TABLE, TaA::Columns, QStringLiteral("a"));
    QSqlRecord blank;
    for (int i = 0; i < columns.Count(); ++i)
        blank.append(QSqlField(QStringLiteral("F%1").arg(i), QMetaType::fromType<QString>()));

    const TMwstSaetze mwst(DDBasic->Connection());
    TagesSteuer steuer;
    const QHash<QString, QVariant> bindings
        = {{QStringLiteral("VON"), QVariant::fromValue(period.Start())},
           {QStringLiteral("NACH"), QVariant::fromValue(period.End())}};
    // The period is half open: a position starting exactly at NACH belongs to the next one.
    // Leaving out positions with children keeps an amount from counting once in the parent and
    // again in the children. A null in one of the compared columns makes the condition unknown and
    // drops the position.
    const QString live = QStringLiteral("l.%1 <> 1 and l.%2 = 0 and l.%3 >= :VON and l.%3 < :NACH")
                             .arg(TaL::LK_DATASTORNO, TaL::LK_HATUNTERPOS, TaL::LK_VON);
    const int cVon = TagesSpalte(TaL::LK_VON), cStkz = TagesSpalte(TaL::LK_STKZ),
              cNetto = TagesSpalte(TaL::LK_NETTO), cSumme = TagesSpalte(TaL::LK_SUMME);

    TReportSource src;
    src.RepTyp = detail ? QStringLiteral("Tagesauswertung detailliert")
                        : QStringLiteral("Tagesauswertung");
    // Lodging whether or not its reservation lives: it was posted all the same. Its records
    // come first, in the order category, room, date; its VAT is counted with the rest below.
    // They are read here rather than by the feed: kept as records of their own, a month of
    // positions costs less than in the result of a statement read whole.
    const QString logis = QStringLiteral("%1 and l.%2 between 1 and 2").arg(live, TaL::LK_LSTART);
    // Shared, so that copies of the source's callback use the same cached rows instead of copying
    // them.
    const auto logisFelder = std::make_shared<const TagesLogisFelder>(bindings, logis);
    {
        // The reservation is joined only for sorting; its columns are not selected. The left join
        // keeps positions whose reservation is missing, and these come first as their category is
        // null. LK_POS settles the order of positions with the same start.
        TListStatement s;
        s.Columns = logisFelder->Columns();
        s.From = QStringLiteral("from %1 l left join %2 r on r.%3 = l.%4 where %5 ")
                     .arg(TaL::TABLE, TaR::TABLE, TaR::RES_NR, TaL::LK_RESNR, logis)
            + QStringLiteral("order by r.%1%5, r.%2%5, l.%3, l.%4")
                  .arg(TaR::RES_OBJTYP, TaR::RES_OBJ, TaL::LK_VON, TaL::LK_POS,
                       SqlNullsFirst(DDBasic->Connection()));
        s.Bindings = bindings;
        src.Rows = s.ReadRows();
    }

    // Services, then packages and the rest, summed per kind, service, day, tax code, net flag
    // and package; a child's package is its own reference or its parent's. Every live
    // posting, lodging too, counts in the VAT split.
    using TagesKey = std::tuple<int, int, qint64, int, int, int>;
    struct TagesSumme
    {
        qint64 Menge = 0;
        TMoneySum Summe;
    };
    // The map's order is the print order: the tuple compares kind first, so kind 0 precedes the
    // kinds above 2, then service, day, tax code, net flag and package.
    std::map<TagesKey, TagesSumme> sums;
    {
        // Field 7 is the posting's own reference, field 8 that of its parent p. The test for 0
        // keeps a posting without a parent from being joined to a row numbered 0.
        TQuery q(
            DDBasic->Connection(),
            QStringLiteral("select l.%1, l.%2, l.%3, l.%4, l.%5, l.%6, l.%7, l.%8, p.%8 from %9 "
                           "l ")
                    .arg(TaL::LK_LSTART, TaL::LK_LSTNR, TaL::LK_VON, TaL::LK_STKZ, TaL::LK_NETTO,
                         TaL::LK_MENGE, TaL::LK_SUMME, TaL::LK_REF, TaL::TABLE)
                + QStringLiteral("left join %1 p on p.%2 = l.%3 and l.%3 <> 0 where %4")
                      .arg(TaL::TABLE, TaL::LK_POS, TaL::LK_OBERPOS, live));
        q.SetParams(bindings);
        q.Open();
        for (; !q.Eof(); q.Next()) {
            const int art = VariantToInt(q.Field(0));
            const TDateTime von = VariantToDateTime(q.Field(2));
            const int stkz = VariantToInt(q.Field(3));
            // Reduced to 0 or 1, so that other values or null do not split a sum.
            const int netto = VariantToInt(q.Field(4)) == 1 ? 1 : 0;
            // Must stand before the skip of kinds 1 and 2, or lodging would be missing from the
            // VAT split.
            steuer.Add(stkz, q.Field(6).toDouble(), netto == 1, mwst.Satz(stkz, von));
            if (art == 1 || art == 2)
                continue;
            // Kind 0 keeps -1 whatever its reference, so services are not split by it. A posting
            // of kind 4 with a null or -1 reference whose parent has 7 gets 7; without a parent it
            // stays at -1.
            int arr = -1;
            if (art > 2) {
                arr = q.Field(7).isNull() ? -1 : VariantToInt(q.Field(7));
                if (arr == -1 && !q.Field(8).isNull())
                    arr = VariantToInt(q.Field(8));
            }
            // Cutting the time off puts postings of 08:00 and 19:30 on one day into the same sum.
            // A new key starts with zero amounts.
            TagesSumme &s
                = sums[{art, VariantToInt(q.Field(1)), von.dateOnly().msecs(), stkz, netto, arr}];
            s.Menge += VariantToInt(q.Field(5));
            s.Summe += q.Field(6).toDouble();
        }
    }
    const auto leistungen = TagesZeilen(TaS::TABLE, TaS::Columns);
    const auto arrangements = TagesZeilen(TaA::TABLE, TaA::Columns);
    // Columns not set here stay null. The amount is left as posted, net or gross; as the net flag
    // is part of the key, a sum does not mix the two.
    for (const auto &[key, s] : sums) {
        const auto &[art, lstNr, day, stkz, netto, arr] = key;
        QSqlRecord row = blank;
        row.setValue(TagesSpalte(TaL::LK_LSTART), art);
        row.setValue(TagesSpalte(TaL::LK_LSTNR), lstNr);
        row.setValue(cVon, QVariant::fromValue(TDateTime::fromMSecs(day)));
        row.setValue(cStkz, stkz);
        row.setValue(cNetto, netto);
        row.setValue(TagesSpalte(TaL::LK_MENGE), s.Menge);
        row.setValue(cSumme, s.Summe.Value());
        row.setValue(TagesSpalte(TaL::LK_REF), arr);
        const auto leistung = leistungen.constFind(lstNr);
        if (leistung != leistungen.constEnd())
            for (int i = 0; i < leistung->size(); ++i)
                row.setValue(leistungAt + i, leistung->at(i));
        const auto arrangement = arrangements.constFind(arr);
        if (art > 2 && arrangement != arrangements.constEnd())
            for (int i = 0; i < arrangement->size(); ++i)
                row.setValue(arrangementAt + i, arrangement->at(i));
        src.Rows << row;
    }

    // A lodging position's row carries its own columns, a sum's every column.
    src.DefineFields = [columns, logisFelder](TL20_ *ll, const QSqlRecord &row, bool empty) {
        if (row.count() == logisFelder->Columns().Count())
            logisFelder->Define(ll, row, empty);
        else
            columns.Define(ll, row, empty);
    };
    src.Params = {{QStringLiteral("DatumVon"), QVariant::fromValue(period.Start())},
                  {QStringLiteral("DatumBis"), QVariant::fromValue(period.Bis.dateOnly())}};
    // These rates are for display only. If a rate changed within the period, the tax printed
    // beside it is not that rate applied to the gross amount, since each posting was split at the
    // rate of its own date.
    std::array<double, 10> saetze {};
    for (int k = 0; k < 10; ++k)
        saetze[k] = mwst.Satz(k, period.Bis);
    src.DefineVariables = [steuer, saetze](TL20_ *ll) {
        for (int k = 0; k < 10; ++k) {
            LLDefineVarFloat(ll, QStringLiteral("Steuer.StSatz%1").arg(k), saetze[k]);
            LLDefineVarFloat(ll, QStringLiteral("Steuer.Brutto%1").arg(k),
                             steuer.Brutto[k].ValueAwayFromZero());
            LLDefineVarFloat(ll, QStringLiteral("Steuer.Steuer%1").arg(k),
                             steuer.Steuer[k].ValueAwayFromZero());
        }
    };
    return src;
}
