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
#include "printing/llhelpers.h"
#include "reports/statumsatz.h"

#include <QSqlField>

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

int TagesSpalte(QLatin1StringView column)
{
    return int(std::find(std::begin(TaL::Columns), std::end(TaL::Columns), column)
               - std::begin(TaL::Columns));
}

// The VAT split of the period per tax code: gross and tax.
struct TagesSteuer
{
    std::array<double, 10> Brutto {};
    std::array<double, 10> Steuer {};

    void Add(int stkz, double summe, bool netto, double satz)
    {
        if (stkz < 0 || stkz > 9)
            return;
        const TStatBetrag b = TStatBetrag::Of(summe, netto, satz);
        Brutto[stkz] += b.Brutto;
        Steuer[stkz] += b.MwSt;
    }
};

} // namespace

TReportSource TagesAuswertungSource(const TListPeriod &period, bool detail)
{
    TListColumns columns;
    columns.Table(QStringLiteral("LEISTKONTO"), TaL::TABLE, TaL::Columns, QStringLiteral("l"))
        .Table(QStringLiteral("RES"), TaR::TABLE, TaR::Columns, QStringLiteral("r"))
        .Table(QStringLiteral("OBJEKT"), TaO::TABLE, TaO::Columns, QStringLiteral("o"))
        .Table(QStringLiteral("OBJTYP"), TaT::TABLE, TaT::Columns, QStringLiteral("t"));
    const QString logisSelect = columns.SelectList();
    const int nLogis = columns.Count();
    const int leistungAt = nLogis;
    columns.Table(QStringLiteral("LEISTUNG"), TaS::TABLE, TaS::Columns, QStringLiteral("s"));
    const int arrangementAt = columns.Count();
    columns.Table(QStringLiteral("ARRANGEMENT"), TaA::TABLE, TaA::Columns, QStringLiteral("a"));
    QSqlRecord blank;
    for (int i = 0; i < columns.Count(); ++i)
        blank.append(QSqlField(QStringLiteral("F%1").arg(i), QMetaType::fromType<QString>()));

    const TStatMwst mwst;
    TagesSteuer steuer;
    const QHash<QString, QVariant> bindings
        = {{QStringLiteral("VON"), QVariant::fromValue(period.Start())},
           {QStringLiteral("NACH"), QVariant::fromValue(period.End())}};
    const QString live = QStringLiteral("l.%1 <> 1 and l.%2 = 0 and l.%3 >= :VON and l.%3 < :NACH")
                             .arg(TaL::LK_DATASTORNO, TaL::LK_HATUNTERPOS, TaL::LK_VON);
    const int cVon = TagesSpalte(TaL::LK_VON), cStkz = TagesSpalte(TaL::LK_STKZ),
              cNetto = TagesSpalte(TaL::LK_NETTO), cSumme = TagesSpalte(TaL::LK_SUMME);

    TReportSource src;
    src.RepTyp = detail ? QStringLiteral("Tagesauswertung detailliert")
                        : QStringLiteral("Tagesauswertung");
    {
        // Lodging whether or not its reservation lives: it was posted all the same. Its records
        // are the rows of a statement the feed walks (no package, no service); its VAT is
        // counted with the rest below.
        const QString logis = QStringLiteral("%1 and l.%2 between 1 and 2").arg(live, TaL::LK_LSTART);
        QStringList leer;
        for (int i = nLogis; i < columns.Count(); ++i)
            leer << QStringLiteral("null");
        src.Sql = QStringLiteral("select %1, %2 from %3 l left join %4 r on r.%5 = l.%6 left join "
                                 "%7 o on o.%8 = r.%9 ")
                      .arg(logisSelect, leer.join(QStringLiteral(", ")), TaL::TABLE, TaR::TABLE,
                           TaR::RES_NR, TaL::LK_RESNR, TaO::TABLE, TaO::OBJ_NR, TaR::RES_OBJ)
            + QStringLiteral("left join %1 t on t.%2 = r.%3 where %4 order by r.%3%8, r.%5%8, "
                             "l.%6, l.%7")
                  .arg(TaT::TABLE, TaT::OBJT_KUERZEL, TaR::RES_OBJTYP, logis, TaR::RES_OBJ,
                       TaL::LK_VON, TaL::LK_POS, SqlNullsFirst(DDBasic->Connection()));
        src.Bindings = bindings;
    }

    // Services, then packages and the rest, summed per kind, service, day, tax code, net flag
    // and package; a child's package is its own reference or its parent's. Every live
    // posting, lodging too, counts in the VAT split.
    using TagesKey = std::tuple<int, int, qint64, int, int, int>;
    struct TagesSumme
    {
        qint64 Menge = 0;
        double Summe = 0;
    };
    std::map<TagesKey, TagesSumme> sums;
    {
        TQuery q(
            DDBasic->Connection(),
            QStringLiteral("select l.%1, l.%2, l.%3, l.%4, l.%5, l.%6, l.%7, l.%8, p.%8 from %9 "
                           "l ")
                    .arg(TaL::LK_LSTART, TaL::LK_LSTNR, TaL::LK_VON, TaL::LK_STKZ, TaL::LK_NETTO,
                         TaL::LK_MENGE, TaL::LK_SUMME, TaL::LK_REF, TaL::TABLE)
                + QStringLiteral("left join %1 p on p.%2 = l.%3 and l.%3 <> 0 where %4")
                      .arg(TaL::TABLE, TaL::LK_POS, TaL::LK_OBERPOS, live));
        for (auto it = bindings.constBegin(); it != bindings.constEnd(); ++it)
            q.SetParam(it.key(), it.value());
        q.Open();
        for (; !q.Eof(); q.Next()) {
            const int art = VariantToInt(q.Field(0));
            const TDateTime von = VariantToDateTime(q.Field(2));
            const int stkz = VariantToInt(q.Field(3));
            const int netto = VariantToInt(q.Field(4)) == 1 ? 1 : 0;
            steuer.Add(stkz, q.Field(6).toDouble(), netto == 1, mwst.Satz(stkz, von));
            if (art == 1 || art == 2)
                continue;
            int arr = -1;
            if (art > 2) {
                arr = q.Field(7).isNull() ? -1 : VariantToInt(q.Field(7));
                if (arr == -1 && !q.Field(8).isNull())
                    arr = VariantToInt(q.Field(8));
            }
            TagesSumme &s
                = sums[{art, VariantToInt(q.Field(1)), von.dateOnly().msecs(), stkz, netto, arr}];
            s.Menge += VariantToInt(q.Field(5));
            s.Summe += q.Field(6).toDouble();
        }
    }
    const auto leistungen = TagesZeilen(TaS::TABLE, TaS::Columns);
    const auto arrangements = TagesZeilen(TaA::TABLE, TaA::Columns);
    for (const auto &[key, s] : sums) {
        const auto &[art, lstNr, day, stkz, netto, arr] = key;
        QSqlRecord row = blank;
        row.setValue(TagesSpalte(TaL::LK_LSTART), art);
        row.setValue(TagesSpalte(TaL::LK_LSTNR), lstNr);
        row.setValue(cVon, QVariant::fromValue(TDateTime::fromMSecs(day)));
        row.setValue(cStkz, stkz);
        row.setValue(cNetto, netto);
        row.setValue(TagesSpalte(TaL::LK_MENGE), s.Menge);
        row.setValue(cSumme, s.Summe);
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

    src.DefineFields = [columns](TL20_ *ll, const QSqlRecord &row, bool empty) {
        columns.Define(ll, row, empty);
    };
    src.Params = {{QStringLiteral("DatumVon"), QVariant::fromValue(period.Start())},
                  {QStringLiteral("DatumBis"), QVariant::fromValue(period.Bis.dateOnly())}};
    std::array<double, 10> saetze {};
    for (int k = 0; k < 10; ++k)
        saetze[k] = mwst.Satz(k, period.Bis);
    src.DefineVariables = [steuer, saetze](TL20_ *ll) {
        for (int k = 0; k < 10; ++k) {
            LLDefineVarFloat(ll, QStringLiteral("Steuer.StSatz%1").arg(k), saetze[k]);
            LLDefineVarFloat(ll, QStringLiteral("Steuer.Brutto%1").arg(k),
                             RoundMoneyAwayFromZero(steuer.Brutto[k]));
            LLDefineVarFloat(ll, QStringLiteral("Steuer.Steuer%1").arg(k),
                             RoundMoneyAwayFromZero(steuer.Steuer[k]));
        }
    };
    return src;
}
