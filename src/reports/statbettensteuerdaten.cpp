#include "statbettensteuerdaten.h"

#include "billing/rechnung.h"
#include "booking/buchungrows.h"
#include "db/rows/BUCH.h"
#include "db/rows/BUCHGAST.h"
#include "db/rows/LEISTKONTO.h"
#include "db/rows/RECHDET.h"
#include "db/rows/RECHNUNG.h"
#include "db/rows/RES.h"
#include "db/rows/RESDET.h"
#include "db/tables/KND.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/query.h"
#include "foundation/db/rowcolumns.h"
#include "foundation/dictionary/ddbasic.h"

namespace {

namespace StatBeDR = tbl::RECHNUNG;
namespace StatBeDD = tbl::RECHDET;
namespace StatBeDL = tbl::LEISTKONTO;
namespace StatBeDB = tbl::BUCH;
namespace StatBeDRes = tbl::RES;
namespace StatBeDDet = tbl::RESDET;
namespace StatBeDG = tbl::BUCHGAST;
namespace StatBeDK = tbl::KND;

std::unique_ptr<TQuery> StatBeDOpen(const QString &sql, const QHash<QString, QVariant> &bindings)
{
    auto q = std::make_unique<TQuery>(DDBasic->Connection(), sql);
    for (auto it = bindings.constBegin(); it != bindings.constEnd(); ++it)
        q->SetParam(it.key(), it.value());
    q->Open();
    return q;
}

// The lines of the list's invoices that point to a position: only these are evaluated.
QString StatBeDZeilenVon(const QString &where)
{
    return QStringLiteral("from %1 d inner join %2 r on r.%3 = d.%4 where %5 and d.%6 > 0")
        .arg(StatBeDD::TABLE, StatBeDR::TABLE, StatBeDR::R_NR, StatBeDD::RD_RNR, where,
             StatBeDD::RD_LEISTKTOPOS);
}

// What the evaluation reads of a position and of its parts; the text orders the parts.
const TRowColumns<StatBeDL::TRow> &StatBeDPositionSpalten()
{
    using L = StatBeDL::TRow;
    static const TRowColumns<L> columns = TRowColumns<L>()
                                              .Column(StatBeDL::LK_POS, &L::LK_POS)
                                              .Column(StatBeDL::LK_BUCHNR, &L::LK_BUCHNR)
                                              .Column(StatBeDL::LK_RESNR, &L::LK_RESNR)
                                              .Column(StatBeDL::LK_KNDNR, &L::LK_KNDNR)
                                              .Column(StatBeDL::LK_UKTONR, &L::LK_UKTONR)
                                              .Column(StatBeDL::LK_OBERPOS, &L::LK_OBERPOS)
                                              .Column(StatBeDL::LK_HATUNTERPOS, &L::LK_HATUNTERPOS)
                                              .Column(StatBeDL::LK_LSTNR, &L::LK_LSTNR)
                                              .Column(StatBeDL::LK_VON, &L::LK_VON)
                                              .Column(StatBeDL::LK_MENGE, &L::LK_MENGE)
                                              .Column(StatBeDL::LK_SUMME, &L::LK_SUMME)
                                              .Column(StatBeDL::LK_STKZ, &L::LK_STKZ)
                                              .Column(StatBeDL::LK_NETTO, &L::LK_NETTO)
                                              .Column(StatBeDL::LK_TEXT, &L::LK_TEXT);
    return columns;
}

} // namespace

TBeStListeDaten::TBeStListeDaten(const QString &where, const QHash<QString, QVariant> &bindings)
{
    LeseZeilen(where, bindings);
    LesePositionen(where, bindings);
    LeseBuchungen(where, bindings);
}

TBeStListeDaten::~TBeStListeDaten() = default;

void TBeStListeDaten::LeseZeilen(const QString &where, const QHash<QString, QVariant> &bindings)
{
    using D = StatBeDD::TRow;
    static const TRowColumns<D> columns = TRowColumns<D>()
                                              .Column(StatBeDD::RD_RNR, &D::RD_RNR)
                                              .Column(StatBeDD::RD_POSART, &D::RD_POSART)
                                              .Column(StatBeDD::RD_SUMME, &D::RD_SUMME)
                                              .Column(StatBeDD::RD_STKZ, &D::RD_STKZ)
                                              .Column(StatBeDD::RD_NETTO, &D::RD_NETTO)
                                              .Column(StatBeDD::RD_BEST, &D::RD_BEST)
                                              .Column(StatBeDD::RD_RESNR, &D::RD_RESNR)
                                              .Column(StatBeDD::RD_LEISTKTOPOS, &D::RD_LEISTKTOPOS)
                                              .Column(StatBeDD::RD_RABATTIERBAR,
                                                      &D::RD_RABATTIERBAR);
    // In the order of the invoice's lines, as the invoice sums them.
    auto q = StatBeDOpen(QStringLiteral("select %1, r.%2 %3 order by d.%4, d.%5")
                             .arg(columns.SelectList(u"d"), StatBeDR::R_BUCHNR,
                                  StatBeDZeilenVon(where), StatBeDD::RD_RNR, StatBeDD::RD_POSNR),
                         bindings);
    const int buchNr = columns.Count();
    D row;
    TZeilen *zeilen = nullptr;
    for (; !q->Eof(); q->Next()) {
        columns.Read(*q, row);
        if (!zeilen || zeilen->Liste.front().RNR != row.RD_RNR) {
            zeilen = &m_zeilen[row.RD_RNR];
            zeilen->BuchNr = VariantToInt(q->Field(buchNr));
        }
        zeilen->Liste.emplace_back().SetValues(row);
    }
}

void TBeStListeDaten::LesePositionen(const QString &where,
                                     const QHash<QString, QVariant> &bindings)
{
    const TRowColumns<StatBeDL::TRow> &columns = StatBeDPositionSpalten();
    const QString positionen
        = QStringLiteral("select d.%1 %2").arg(StatBeDD::RD_LEISTKTOPOS, StatBeDZeilenVon(where));
    StatBeDL::TRow row;
    {
        // The live top-level positions the lines point to.
        auto q = StatBeDOpen(QStringLiteral("select %1 from %2 l where l.%3 <> 1 and l.%4 = 0 "
                                            "and l.%5 in (%6)")
                                 .arg(columns.SelectList(u"l"), StatBeDL::TABLE,
                                      StatBeDL::LK_DATASTORNO, StatBeDL::LK_OBERPOS,
                                      StatBeDL::LK_POS, positionen),
                             bindings);
        for (; !q->Eof(); q->Next()) {
            columns.Read(*q, row);
            m_positionen[row.LK_POS] = {row.LK_BUCHNR, row.LK_RESNR, row.LK_KNDNR, row.LK_UKTONR,
                                        TLeistKontoPos::FromRow(row)};
        }
    }
    if (m_positionen.empty())
        return;
    {
        // Their live parts; a part belongs to the parent of its own account only.
        auto q = StatBeDOpen(QStringLiteral("select %1 from %2 l where l.%3 <> 1 and l.%4 in (%5) "
                                            "order by l.%4, l.%6")
                                 .arg(columns.SelectList(u"l"), StatBeDL::TABLE,
                                      StatBeDL::LK_DATASTORNO, StatBeDL::LK_OBERPOS, positionen,
                                      StatBeDL::LK_POS),
                             bindings);
        for (; !q->Eof(); q->Next()) {
            columns.Read(*q, row);
            const auto it = m_positionen.find(row.LK_OBERPOS);
            if (it == m_positionen.end())
                continue;
            const TPosition &p = it->second;
            if (p.BuchNr != row.LK_BUCHNR || p.ResNr != row.LK_RESNR || p.KndNr != row.LK_KNDNR
                || p.UKtoNr != row.LK_UKTONR)
                continue;
            p.Pos->UnterPosList.push_back(TLeistKontoPos::FromRow(row));
        }
    }
    for (const auto &[nr, p] : m_positionen)
        p.Pos->SortUnterPos();
}

void TBeStListeDaten::LeseBuchungen(const QString &where, const QHash<QString, QVariant> &bindings)
{
    using namespace TBuchungRows;
    const QString buchungen = QStringLiteral("select r.%1 from %2 r where %3")
                                  .arg(StatBeDR::R_BUCHNR, StatBeDR::TABLE, where);
    {
        using B = StatBeDB::TRow;
        static const TRowColumns<B> columns = TRowColumns<B>()
                                                  .Column(StatBeDB::BUCH_NR, &B::BUCH_NR)
                                                  .Column(StatBeDB::BUCH_BESTEUER,
                                                          &B::BUCH_BESTEUER);
        auto q = StatBeDOpen(QStringLiteral("select %1 from %2 b where b.%3 in (%4)")
                                 .arg(columns.SelectList(u"b"), StatBeDB::TABLE,
                                      StatBeDB::BUCH_NR, buchungen),
                             bindings);
        B row;
        for (; !q->Eof(); q->Next()) {
            columns.Read(*q, row);
            auto b = std::make_unique<TBuchung>();
            Read(*b, row);
            b->Nr = row.BUCH_NR;
            m_buchungen[row.BUCH_NR] = std::move(b);
        }
    }
    if (m_buchungen.empty())
        return;
    {
        // The live reservations the lines name, each with its details (a reservation stored
        // without one keeps the default detail, from its arrival).
        using R = StatBeDRes::TRow;
        using D = StatBeDDet::TRow;
        static const TRowColumns<R> resColumns = TRowColumns<R>()
                                                     .Column(StatBeDRes::RES_NR, &R::RES_NR)
                                                     .Column(StatBeDRes::RES_BUCHNR, &R::RES_BUCHNR)
                                                     .Column(StatBeDRes::RES_VON, &R::RES_VON);
        static const TRowColumns<D> detColumns = TRowColumns<D>()
                                                     .Column(StatBeDDet::RDET_VON, &D::RDET_VON)
                                                     .Column(StatBeDDet::RDET_ANZERW,
                                                             &D::RDET_ANZERW)
                                                     .Column(StatBeDDet::RDET_ANZAK1,
                                                             &D::RDET_ANZAK1)
                                                     .Column(StatBeDDet::RDET_ANZAK2,
                                                             &D::RDET_ANZAK2);
        auto q = StatBeDOpen(
            QStringLiteral("select %1, %2 from %3 s left join %4 t on t.%5 = s.%6 where s.%7 <> 1 "
                           "and s.%6 in (select d.%8 %9) order by s.%6, t.%10")
                .arg(resColumns.SelectList(u"s"), detColumns.SelectList(u"t"), StatBeDRes::TABLE,
                     StatBeDDet::TABLE, StatBeDDet::RDET_RESNR, StatBeDRes::RES_NR,
                     StatBeDRes::RES_DATASTORNO, StatBeDD::RD_RESNR, StatBeDZeilenVon(where))
                .arg(StatBeDDet::RDET_VON),
            bindings);
        const int detail = resColumns.Count();
        TReserv *res = nullptr;
        for (; !q->Eof(); q->Next()) {
            R resRow;
            resColumns.Read(*q, resRow);
            if (!res || res->Nr != resRow.RES_NR) {
                const auto b = m_buchungen.find(resRow.RES_BUCHNR);
                if (b == m_buchungen.end()) {
                    res = nullptr;
                    continue;
                }
                auto r = std::make_unique<TReserv>();
                Read(*r, resRow);
                r->Details.First()->von = r->von;
                res = r.get();
                b->second->ReservList.push_back(std::move(r));
                if (q->Field(detail).isNull())
                    continue;
                D detRow;
                detColumns.Read(*q, detRow, detail);
                Read(*res->Details.First(), detRow);
                continue;
            }
            D detRow;
            detColumns.Read(*q, detRow, detail);
            Read(*res->Details.Add(), detRow);
        }
    }
    // Every stay of the bookings, in the order that makes the first one the booking's first
    // guest; a stay whose address row is gone is kept without name.
    using G = StatBeDG::TRow;
    static const TRowColumns<G> columns = TRowColumns<G>()
                                              .Column(StatBeDG::BG_BUCHNR, &G::BG_BUCHNR)
                                              .Column(StatBeDG::BG_KNDNR, &G::BG_KNDNR)
                                              .Column(StatBeDG::BG_RESNR, &G::BG_RESNR)
                                              .Column(StatBeDG::BG_VON, &G::BG_VON)
                                              .Column(StatBeDG::BG_BIS, &G::BG_BIS)
                                              .Column(StatBeDG::BG_BESTEUER, &G::BG_BESTEUER);
    const QLatin1StringView address[] = {StatBeDK::KND_NAME1, StatBeDK::KND_NAME2,
                                         StatBeDK::KND_STRASSE, StatBeDK::KND_HAUSNR,
                                         StatBeDK::KND_PLZ, StatBeDK::KND_ORT, StatBeDK::KND_LAND};
    auto q = StatBeDOpen(QStringLiteral("select %1, %2 from %3 g left join %4 k on k.%5 = g.%6 "
                                        "where g.%7 in (%8) order by g.%7, g.%9, g.%10, g.%6")
                             .arg(columns.SelectList(u"g"), RowSelectList(address, u"k"),
                                  StatBeDG::TABLE, StatBeDK::TABLE, StatBeDK::KND_NR,
                                  StatBeDG::BG_KNDNR, StatBeDG::BG_BUCHNR, buchungen,
                                  StatBeDG::BG_VON)
                             .arg(StatBeDG::BG_RESNR),
                         bindings);
    const int a = columns.Count();
    G row;
    for (; !q->Eof(); q->Next()) {
        columns.Read(*q, row);
        const auto b = m_buchungen.find(row.BG_BUCHNR);
        if (b == m_buchungen.end())
            continue;
        auto g = std::make_unique<TGast>();
        Read(*g, *b->second, row);
        QString *fields[] = {&g->Name1, &g->Name2, &g->Strasse, &g->HausNr,
                             &g->Plz,   &g->Ort,   &g->Land};
        for (int i = 0; i < 7; ++i)
            *fields[i] = q->Field(a + i).toString();
        b->second->GastList.push_back(std::move(g));
    }
}

const TBuchung *TBeStListeDaten::Buchung(int buchNr) const
{
    const auto it = m_buchungen.find(buchNr);
    return it == m_buchungen.end() ? nullptr : it->second.get();
}

void TBeStListeDaten::ZeilenUebergeben(TRechnung &R)
{
    std::vector<TRechnungsPos> &items = R.Data.RechDet.Liste.Items;
    items.clear();
    const auto it = m_zeilen.find(R.Data.Nr);
    if (it == m_zeilen.end())
        return;
    items = std::move(it->second.Liste);
    const int buchNr = it->second.BuchNr;
    m_zeilen.erase(it);
    for (TRechnungsPos &p : items) {
        const auto pos = m_positionen.find(p.LEISTKTOPOS);
        if (pos != m_positionen.end() && pos->second.BuchNr == buchNr)
            p.Ktopos = pos->second.Pos.get();
    }
}
