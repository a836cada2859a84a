/*
 * Loads what the overnight tax evaluation needs for a whole set of invoices with at most four
 * statements, driven by one condition on the invoices, and keeps it in maps by invoice, position
 * and booking number. The lines are read first because they decide which positions are held; the
 * parts are then hung on those positions, and the bookings with their reservations and guests
 * follow. The joins repeat rows, so duplicates are dropped and the order is made in memory.
 * Afterwards bookings are lent by pointer and lines are moved to their invoice, while the
 * positions they point to stay owned here and end with this object.
 */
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

#include <algorithm>
#include <optional>
#include <tuple>

namespace {

namespace StatBeDR = tbl::RECHNUNG;
namespace StatBeDD = tbl::RECHDET;
namespace StatBeDL = tbl::LEISTKONTO;
namespace StatBeDB = tbl::BUCH;
namespace StatBeDRes = tbl::RES;
namespace StatBeDDet = tbl::RESDET;
namespace StatBeDG = tbl::BUCHGAST;
namespace StatBeDK = tbl::KND;

// Binds the values before opening, so the caller gets a query that already stands on its first
// row, or at Eof when there is none.
std::unique_ptr<TQuery> StatBeDOpen(const QString &sql, const QHash<QString, QVariant> &bindings)
{
    auto q = std::make_unique<TQuery>(DDBasic->Connection(), sql);
    q->SetParams(bindings);
    q->Open();
    return q;
}

// The lines "d" of the list's invoices "r" that point to a position (only these are
// evaluated), joined to further tables by joins; the invoices drive every read, so no read
// goes over a whole table.
QString StatBeDZeilenVon(const QString &where, const QString &joins)
{
    // All seven markers are filled by one call, so a percent sign inside the joins or the
    // condition is not taken for a marker. A line whose position number is 0 or null fails the
    // last test and is not read.
    return QStringLiteral("from %1 r inner join %2 d on d.%3 = r.%4 %5 where %6 and d.%7 > 0")
        .arg(StatBeDR::TABLE, StatBeDD::TABLE, StatBeDD::RD_RNR, StatBeDR::R_NR, joins, where,
             StatBeDD::RD_LEISTKTOPOS);
}

// What the evaluation reads of a position and of its parts; the text orders the parts.
const TRowColumns<StatBeDL::TRow> &StatBeDPositionSpalten()
{
    using L = StatBeDL::TRow;
    // One table serves both the select list and the reading, so the two cannot differ in order.
    // LK_POS has to stay first: LeseZeilen tests that column for null to see whether the join
    // found a position.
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
    // LeseTeile looks its parents up in m_positionen and does nothing while that map is empty, so
    // the lines have to be read before it. LeseBuchungen uses neither of the two results.
    LeseZeilen(where, bindings);
    LeseTeile(where, bindings);
    LeseBuchungen(where, bindings);
}

TBeStListeDaten::~TBeStListeDaten() = default;

// Fills m_zeilen and m_positionen from one statement. The rows are first collected, with the
// positions stored on the way, and then sorted and split up by invoice.
void TBeStListeDaten::LeseZeilen(const QString &where, const QHash<QString, QVariant> &bindings)
{
    using D = StatBeDD::TRow;
    static const TRowColumns<D> columns
        = TRowColumns<D>()
              .Column(StatBeDD::RD_RNR, &D::RD_RNR)
              .Column(StatBeDD::RD_POSNR, &D::RD_POSNR)
              .Column(StatBeDD::RD_POSART, &D::RD_POSART)
              .Column(StatBeDD::RD_SUMME, &D::RD_SUMME)
              .Column(StatBeDD::RD_STKZ, &D::RD_STKZ)
              .Column(StatBeDD::RD_NETTO, &D::RD_NETTO)
              .Column(StatBeDD::RD_BEST, &D::RD_BEST)
              .Column(StatBeDD::RD_RESNR, &D::RD_RESNR)
              .Column(StatBeDD::RD_LEISTKTOPOS, &D::RD_LEISTKTOPOS)
              .Column(StatBeDD::RD_RABATTIERBAR, &D::RD_RABATTIERBAR);
    const TRowColumns<StatBeDL::TRow> &posColumns = StatBeDPositionSpalten();
    // Each line with the live top-level position of its invoice's booking it points to.
    auto q = StatBeDOpen(
        QStringLiteral("select %1, r.%2, %3 %4")
            .arg(columns.SelectList(u"d"), StatBeDR::R_BUCHNR, posColumns.SelectList(u"l"),
                 StatBeDZeilenVon(where,
                                  QStringLiteral("left join %1 l on l.%2 = d.%3 and l.%4 <> 1 and "
                                                 "l.%5 = 0 and l.%6 = r.%7")
                                      .arg(StatBeDL::TABLE, StatBeDL::LK_POS,
                                           StatBeDD::RD_LEISTKTOPOS, StatBeDL::LK_DATASTORNO,
                                           StatBeDL::LK_OBERPOS, StatBeDL::LK_BUCHNR,
                                           StatBeDR::R_BUCHNR))),
        bindings);
    // The booking number follows the columns of the line, and the position follows the booking
    // number: with the ten line columns above, these are the indexes 10 and 11.
    const int buchNr = columns.Count();
    const int pos = buchNr + 1;
    std::vector<std::pair<D, int>> rows;
    StatBeDL::TRow posRow;
    for (; !q->Eof(); q->Next()) {
        // The line is kept in any case; what follows decides only about its position. The
        // references point into the vector and hold until the next row is added.
        auto &[row, b] = rows.emplace_back();
        columns.Read(*q, row);
        b = VariantToInt(q->Field(buchNr));
        // The left join gives null when the position is cancelled, is itself a part or belongs to
        // another booking. A position that several lines point to is stored once, with its first
        // row, and shared by them.
        if (q->Field(pos).isNull() || m_positionen.count(row.RD_LEISTKTOPOS))
            continue;
        posColumns.Read(*q, posRow, pos);
        // The account key is kept beside the position because LeseTeile compares it with the key
        // of each part.
        m_positionen[posRow.LK_POS] = {posRow.LK_BUCHNR, posRow.LK_RESNR, posRow.LK_KNDNR,
                                       posRow.LK_UKTONR, TLeistKontoPos::FromRow(posRow)};
    }
    // In the order of the invoice's lines, as the invoice sums them. Sorted here: ordered by
    // the database, the lines would be read along their index over every invoice.
    std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) {
        // Invoice first, then line number: the loop below needs the lines of an invoice next to
        // each other. Lines with equal numbers keep the order in which they were read.
        return std::pair(a.first.RD_RNR, a.first.RD_POSNR)
            < std::pair(b.first.RD_RNR, b.first.RD_POSNR);
    });
    TZeilen *zeilen = nullptr;
    for (const auto &[row, b] : rows) {
        // A change of the invoice number opens a new entry, so sorted rows of the invoices 7, 7, 9
        // give two entries with two lines and one. The list has a front here because an entry gets
        // its first line in the same pass that creates it. The pointer survives further
        // insertions, as an unordered_map does not move its elements.
        if (!zeilen || zeilen->Liste.front().RNR != row.RD_RNR) {
            zeilen = &m_zeilen[row.RD_RNR];
            zeilen->BuchNr = b;
        }
        zeilen->Liste.emplace_back().SetValues(row);
    }
}

void TBeStListeDaten::LeseTeile(const QString &where, const QHash<QString, QVariant> &bindings)
{
    // Without a position there is nothing a part could be attached to, so the statement is spared.
    if (m_positionen.empty())
        return;
    // The live parts of the positions the lines point to; a part belongs to the parent of its
    // own account only. Two lines of one package (one per tax code) give its parts twice.
    const TRowColumns<StatBeDL::TRow> &columns = StatBeDPositionSpalten();
    auto q = StatBeDOpen(
        QStringLiteral("select %1 %2")
            .arg(columns.SelectList(u"l"),
                 StatBeDZeilenVon(where,
                                  QStringLiteral("inner join %1 l on l.%2 = d.%3 "
                                                 "and l.%4 <> 1")
                                      .arg(StatBeDL::TABLE, StatBeDL::LK_OBERPOS,
                                           StatBeDD::RD_LEISTKTOPOS, StatBeDL::LK_DATASTORNO))),
        bindings);
    std::vector<StatBeDL::TRow> rows;
    for (; !q->Eof(); q->Next())
        columns.Read(*q, rows.emplace_back());
    // In the order of their numbers, as the accounts read them before sorting by date.
    std::sort(rows.begin(), rows.end(),
              [](const StatBeDL::TRow &a, const StatBeDL::TRow &b) { return a.LK_POS < b.LK_POS; });
    // The sort has put repeated rows side by side, so a comparison with the previous number is
    // enough: parts 12 and 13 fetched for two lines come as 12, 12, 13, 13 and are attached once
    // each.
    int vorige = 0;
    for (const StatBeDL::TRow &row : rows) {
        if (row.LK_POS == vorige)
            continue;
        vorige = row.LK_POS;
        // The join looks at the parent's number alone, so it also brings parts whose parent
        // LeseZeilen did not accept; these are dropped here.
        const auto it = m_positionen.find(row.LK_OBERPOS);
        if (it == m_positionen.end())
            continue;
        const TPosition &p = it->second;
        if (p.BuchNr != row.LK_BUCHNR || p.ResNr != row.LK_RESNR || p.KndNr != row.LK_KNDNR
            || p.UKtoNr != row.LK_UKTONR)
            continue;
        p.Pos->UnterPosList.push_back(TLeistKontoPos::FromRow(row));
    }
    // Sorted once per position, after the last part has been attached.
    for (const auto &[nr, p] : m_positionen)
        p.Pos->SortUnterPos();
}

// Works in three steps: the bookings are created and their guest stays set aside, the reservations
// are built into the bookings, and the guests are added last. The guests cannot go in earlier,
// because their reading is handed the booking and has to find the reservations there.
void TBeStListeDaten::LeseBuchungen(const QString &where, const QHash<QString, QVariant> &bindings)
{
    using namespace TBuchungRows;
    using B = StatBeDB::TRow;
    using G = StatBeDG::TRow;
    // Each invoice's booking with every stay of it, in the order that makes the first one the
    // booking's first guest (sorted here as the lines are); a stay whose address row is gone is
    // kept without name. The stays wait for the reservations they name.
    static const TRowColumns<B> buchColumns
        = TRowColumns<B>()
              .Column(StatBeDB::BUCH_NR, &B::BUCH_NR)
              .Column(StatBeDB::BUCH_BESTEUER, &B::BUCH_BESTEUER);
    static const TRowColumns<G> gastColumns = TRowColumns<G>()
                                                  .Column(StatBeDG::BG_BUCHNR, &G::BG_BUCHNR)
                                                  .Column(StatBeDG::BG_KNDNR, &G::BG_KNDNR)
                                                  .Column(StatBeDG::BG_RESNR, &G::BG_RESNR)
                                                  .Column(StatBeDG::BG_VON, &G::BG_VON)
                                                  .Column(StatBeDG::BG_BIS, &G::BG_BIS)
                                                  .Column(StatBeDG::BG_BESTEUER, &G::BG_BESTEUER);
    // The order of these columns is that of the guest's fields at the end of this method; a column
    // added or moved here has to be changed there too.
    const QLatin1StringView address[]
        = {StatBeDK::KND_NAME1, StatBeDK::KND_NAME2, StatBeDK::KND_STRASSE, StatBeDK::KND_HAUSNR,
           StatBeDK::KND_PLZ,   StatBeDK::KND_ORT,   StatBeDK::KND_LAND};
    // A stay with its address texts, held back until the reservations are in place.
    struct TGastZeile
    {
        G Gast;
        QString Adresse[std::size(address)];
    };
    std::vector<TGastZeile> gaeste;
    {
        // The first call fills nine markers and the second the remaining five, with the condition
        // among the last so that no later replacement goes over its text. The inner join drops
        // invoices without a stored booking, while the left joins keep bookings without a stay.
        auto q = StatBeDOpen(
            QStringLiteral("select r.%1, %2, %3, %4 from %5 r inner join %6 b on b.%7 = r.%8 left "
                           "join %9 g on g.%10 = b.%7 left join %11 k on k.%12 = g.%13 where %14")
                .arg(StatBeDR::R_NR, buchColumns.SelectList(u"b"), gastColumns.SelectList(u"g"),
                     RowSelectList(address, u"k"), StatBeDR::TABLE, StatBeDB::TABLE,
                     StatBeDB::BUCH_NR, StatBeDR::R_BUCHNR, StatBeDG::TABLE)
                .arg(StatBeDG::BG_BUCHNR, StatBeDK::TABLE, StatBeDK::KND_NR, StatBeDG::BG_KNDNR,
                     where),
            bindings);
        // Column 0 is the invoice number and the booking starts at 1; with its two columns and the
        // six of the stay, the stay starts at 3 and the address at 9.
        const int gast = 1 + buchColumns.Count();
        const int a = gast + gastColumns.Count();
        // A booking of several invoices comes once per invoice: its stays are taken from the
        // rows of the first.
        QHash<int, int> ersteRechnung;
        B buchRow;
        for (; !q->Eof(); q->Next()) {
            const int rNr = VariantToInt(q->Field(0));
            buchColumns.Read(*q, buchRow, 1);
            const auto erste = ersteRechnung.constFind(buchRow.BUCH_NR);
            // The first row of a booking creates it and fixes the invoice whose rows count. With
            // three stays and the invoices 20 and 21 there are six rows, and the three of the
            // invoice met first are used. This holds in whatever order the rows arrive, since the
            // number is looked up and not compared with the previous row.
            if (erste == ersteRechnung.constEnd()) {
                ersteRechnung.insert(buchRow.BUCH_NR, rNr);
                auto b = std::make_unique<TBuchung>();
                Read(*b, buchRow);
                b->Nr = buchRow.BUCH_NR;
                m_buchungen[buchRow.BUCH_NR] = std::move(b);
            } else if (erste.value() != rNr) {
                continue;
            }
            // A booking without a stay comes as one row with null here; it remains in the map
            // without guests.
            if (q->Field(gast).isNull())
                continue;
            TGastZeile &z = gaeste.emplace_back();
            gastColumns.Read(*q, z.Gast, gast);
            for (size_t i = 0; i < std::size(address); ++i)
                z.Adresse[i] = q->Field(a + int(i)).toString();
        }
    }
    // Reservations are owned by their booking, so without bookings there is nowhere to put them.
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
        static const TRowColumns<D> detColumns
            = TRowColumns<D>()
                  .Column(StatBeDDet::RDET_VON, &D::RDET_VON)
                  .Column(StatBeDDet::RDET_ANZERW, &D::RDET_ANZERW)
                  .Column(StatBeDDet::RDET_ANZAK1, &D::RDET_ANZAK1)
                  .Column(StatBeDDet::RDET_ANZAK2, &D::RDET_ANZAK2);
        // The inner join leaves out cancelled reservations and lines that name none; the left join
        // keeps a reservation that has no detail.
        auto q = StatBeDOpen(
            QStringLiteral("select %1, %2 %3")
                .arg(resColumns.SelectList(u"s"), detColumns.SelectList(u"t"),
                     StatBeDZeilenVon(where,
                                      QStringLiteral("inner join %1 s on s.%2 = d.%3 and s.%4 <> "
                                                     "1 left join %5 t on t.%6 = s.%2")
                                          .arg(StatBeDRes::TABLE, StatBeDRes::RES_NR,
                                               StatBeDD::RD_RESNR, StatBeDRes::RES_DATASTORNO,
                                               StatBeDDet::TABLE, StatBeDDet::RDET_RESNR))),
            bindings);
        const int detail = resColumns.Count();
        struct TResZeile
        {
            R Res;
            // Empty when the left join found no detail, which is not the same as a detail with no
            // persons.
            std::optional<D> Detail;
        };
        std::vector<TResZeile> rows;
        for (; !q->Eof(); q->Next()) {
            TResZeile &z = rows.emplace_back();
            resColumns.Read(*q, z.Res);
            // The start is the first detail column, so a null there stands for a missing detail.
            if (!q->Field(detail).isNull())
                detColumns.Read(*q, z.Detail.emplace(), detail);
        }
        // Each reservation's details by their start, sorted here as the lines are; a
        // reservation named by several lines comes once per line.
        const auto vor = [](const TResZeile &a, const TResZeile &b) {
            // Two rows of which neither comes before the other count as the same row in the loop
            // below: same reservation and same start of the detail, or a detail missing.
            if (a.Res.RES_NR != b.Res.RES_NR)
                return a.Res.RES_NR < b.Res.RES_NR;
            return a.Detail && b.Detail && a.Detail->RDET_VON < b.Detail->RDET_VON;
        };
        std::stable_sort(rows.begin(), rows.end(), vor);
        TReserv *res = nullptr;
        const TResZeile *vorige = nullptr;
        bool ersteGelesen = false;
        for (const TResZeile &z : rows) {
            // In sorted rows, a previous row that does not come before this one is equal to it. A
            // reservation named by two lines, with details from 1 and 5 May, comes as 1, 1, 5, 5
            // and leaves one row for each start.
            const bool doppelt = vorige && !vor(*vorige, z);
            vorige = &z;
            if (doppelt)
                continue;
            // When the booking of a reservation is not loaded, res stays null, so the lookup is
            // repeated for its further rows and these are passed over as well.
            if (!res || res->Nr != z.Res.RES_NR) {
                res = nullptr;
                const auto b = m_buchungen.find(z.Res.RES_BUCHNR);
                if (b == m_buchungen.end())
                    continue;
                auto r = std::make_unique<TReserv>();
                Read(*r, z.Res);
                r->Details.First()->von = r->von;
                // The plain pointer stays valid after the move below, since only the ownership
                // changes hands and not the object.
                res = r.get();
                b->second->ReservList.push_back(std::move(r));
                ersteGelesen = false;
            }
            if (!z.Detail)
                continue;
            // The first stored detail goes into the default one and later ones are added behind
            // it. With details from 1 and 5 May the reservation ends up with two; adding both
            // would leave the default as a third in front.
            Read(ersteGelesen ? *res->Details.Add() : *res->Details.First(), *z.Detail);
            ersteGelesen = true;
        }
    }
    // Ordered by booking, then start of the stay, reservation and guest, so the earliest stay of a
    // booking comes first in its list.
    const auto key = [](const G &g) {
        return std::tuple(int(g.BG_BUCHNR), g.BG_VON, int(g.BG_RESNR), int(g.BG_KNDNR));
    };
    std::stable_sort(gaeste.begin(), gaeste.end(), [&](const TGastZeile &x, const TGastZeile &y) {
        return key(x.Gast) < key(y.Gast);
    });
    for (const TGastZeile &z : gaeste) {
        // The booking is present: the join ties the stay to it by this number, and it was stored
        // before the stay was set aside.
        TBuchung &b = *m_buchungen.at(z.Gast.BG_BUCHNR);
        auto g = std::make_unique<TGast>();
        Read(*g, b, z.Gast);
        QString *fields[]
            = {&g->Name1, &g->Name2, &g->Strasse, &g->HausNr, &g->Plz, &g->Ort, &g->Land};
        // Texts and fields are matched by index alone; a stay without an address row gets empty
        // texts.
        for (size_t i = 0; i < std::size(address); ++i)
            *fields[i] = z.Adresse[i];
        b.GastList.push_back(std::move(g));
    }
}

// Looks the booking up without giving it away; the pointer ends with this object.
const TBuchung *TBeStListeDaten::Buchung(int buchNr) const
{
    const auto it = m_buchungen.find(buchNr);
    return it == m_buchungen.end() ? nullptr : it->second.get();
}

// Replaces whatever lines R held. A second call for the same invoice finds no entry any more and
// leaves R without lines.
void TBeStListeDaten::ZeilenUebergeben(TRechnung &R)
{
    std::vector<TRechnungsPos> &items = R.Data.RechDet.Liste.Items;
    items.clear();
    const auto it = m_zeilen.find(R.Data.Nr);
    if (it == m_zeilen.end())
        return;
    items = std::move(it->second.Liste);
    // Taken before the entry is erased, which ends the iterator.
    const int buchNr = it->second.BuchNr;
    m_zeilen.erase(it);
    for (TRechnungsPos &p : items) {
        // The map holds positions of many bookings, so a line could name one that was loaded for
        // an invoice of another booking; the comparison keeps such a line unjoined. The pointer is
        // borrowed, the position stays in m_positionen.
        const auto pos = m_positionen.find(p.LEISTKTOPOS);
        if (pos != m_positionen.end() && pos->second.BuchNr == buchNr)
            p.Ktopos = pos->second.Pos.get();
    }
}
