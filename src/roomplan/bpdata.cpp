#include "bpdata.h"

#include "booking/buchung.h"
#include "booking/prices/preisvarianten.h"
#include "db/tables/BUCH.h"
#include "db/tables/BUCHGAST.h"
#include "db/tables/FEIERTAG.h"
#include "db/tables/KND.h"
#include "db/tables/OBJEKT.h"
#include "db/tables/OBJTYP.h"
#include "db/tables/OUTOFORDER.h"
#include "db/tables/RES.h"
#include "db/tables/RESDET.h"
#include "db/tables/SAISON.h"
#include "db/tables/VERANSTALTUNG.h"
#include "db/tables/V_PLAN.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"
#include "foundation/db/dm.h"
#include "foundation/db/query.h"
#include "foundation/db/sqliteunicode.h"
#include "roomplan/bpconf.h"

#include <algorithm>

namespace {

namespace R = tbl::RES;
namespace B = tbl::BUCH;

// The plan's reservations: not cancelled and overlapping the frame, the guests of a reservation
// in the order the booking loads them. The frame test is two plain comparisons, so that an index
// serves it. SQLite cannot weigh the two ranges and takes the index on RES_VON, which reads the
// whole history before the frame; the unary plus leaves it the index on RES_BIS, which reads
// only what ends after the frame's start: little, as a plan mostly shows the present.
// PostgreSQL weighs the two ranges as if unrelated and expects every stay booked after the
// frame's start: for that many it joins the bookings, guests and details by reading them whole.
// The frame's reservation numbers, taken as one array, leave it a small guess, so that it joins
// through the keys what the frame really holds.
} // namespace

QString TBPData::PlanStatement(TDbKind kind)
{
    const QString order = QStringLiteral("order by %1, %2, %3, %4, %5")
                              .arg(R::RES_VON, R::RES_NR, tbl::BUCHGAST::BG_VON,
                                   tbl::BUCHGAST::BG_RESNR, tbl::BUCHGAST::BG_KNDNR);
    if (kind == TDbKind::Postgres)
        return QStringLiteral("select * from %1 where %2 = any(array(select %2 from %3 where %4 <> 1 "
                              "and %5 < :BIS and %6 > :VON))\n%7")
            .arg(tbl::V_PLAN::TABLE, R::RES_NR, R::TABLE, R::RES_DATASTORNO, R::RES_VON,
                 R::RES_BIS, order);
    return QStringLiteral("select * from %1 where %2 <> 1 and +%3 < :BIS and %4 > :VON\n%5")
        .arg(tbl::V_PLAN::TABLE, R::RES_DATASTORNO, R::RES_VON, R::RES_BIS, order);
}

namespace {

const QString OutOfOrderSql = QStringLiteral(
    "select * from %1 where %2 < :BIS and %3 > :VON order by %4, %2");

const QString FeiertagSql = QStringLiteral("select %1 from %2 where %1 >= :VON and %1 <= :BIS");

constexpr int WideningBefore = 14;
constexpr int WideningAfter = 30;

// Days the limits of the cache allow per room: a 75-day widened frame of a full house holds
// about 20 reservations a room, so a year of scrolling stays cached.
constexpr int CachedResPerRoom = 100;
constexpr int CachedOOOPerRoom = 4;
constexpr int MinCachedRes = 5000;
constexpr int MinCachedOOO = 50;


TDateTime OnDayAt(const TDateTime &day, const TDateTime &timeOf)
{
    return TDateTime::fromMSecs(day.dateOnly().msecs() + (timeOf.msecs() - timeOf.dateOnly().msecs()));
}

// Where a reservation's bar lies in time, before the noon rules.
TZf RawTime(const TBelegItem &r, bool exactTimes)
{
    if (!exactTimes)
        return {r.Resvon, r.Resbis};
    if (r.ResObjNr != 0)
        return {r.ResCheckInZeit, r.ResCheckOutZeit};
    return {OnDayAt(r.Resvon, r.ResCheckInZeit), OnDayAt(r.Resbis, r.ResCheckOutZeit)};
}

bool ByTime(const std::unique_ptr<TZeitItem> &x, const std::unique_ptr<TZeitItem> &y)
{
    if (x->Time.a != y->Time.a)
        return x->Time.a < y->Time.a;
    const int nx = x->Beleg ? x->Beleg->ResNr : 0, ny = y->Beleg ? y->Beleg->ResNr : 0;
    return nx < ny;
}


} // namespace

QString PlanGastName(const QString &name1, const QString &name2)
{
    if (!name1.isEmpty() && !name2.isEmpty())
        return name1 + QStringLiteral(", ") + name2;
    return name1 + name2;
}

// What one read brings before it is taken into the cache: nothing of it counts until every
// statement has run.
struct TBPData::TState
{
    bool reset = false;
    std::vector<std::unique_ptr<TObjektRow>> objRows;
    std::vector<std::unique_ptr<TWarteRow>> warteRows;
    TZeitItems saison, veranst;
    std::vector<std::unique_ptr<TBelegItem>> res;
    std::vector<std::unique_ptr<TOutOfOrderItem>> ooo;
    QSet<QDate> holidays;
};

namespace {

TZeitItems ReadCalendarRow(const QSqlDatabase &db, const QString &table, const QString &von,
                           const QString &bis, const QString &text, const TBPConfColorSet &colors)
{
    TZeitItems items;
    TQuery q(db, QStringLiteral("select %1, %2, %3 from %4 order by %1").arg(von, bis, text, table));
    for (q.Open(); !q.Eof(); q.Next()) {
        auto bar = std::make_unique<TZeitItem>();
        bar->Time = {q.AsDateTime(von), q.AsDateTime(bis).addDays(1)};
        bar->tiTextm = q.AsString(text);
        bar->RColor = colors.RColor;
        bar->GColor = colors.BColor;
        bar->TColor = colors.TColor;
        items.push_back(std::move(bar));
    }
    q.Close();
    return items;
}

void ReadRows(const QSqlDatabase &db, std::vector<std::unique_ptr<TObjektRow>> &objRows,
              std::vector<std::unique_ptr<TWarteRow>> &warteRows, TZeitItems &saison,
              TZeitItems &veranst)
{
    namespace SS = tbl::SAISON;
    namespace VA = tbl::VERANSTALTUNG;
    namespace O = tbl::OBJEKT;
    namespace OT = tbl::OBJTYP;
    const TBPConfObjects &colors = BPConf.Display.Objects;
    saison = ReadCalendarRow(db, SS::TABLE, SS::SS_VON, SS::SS_BIS, SS::SS_KUERZEL, colors.Saison);
    veranst = ReadCalendarRow(db, VA::TABLE, VA::VA_VON, VA::VA_BIS, VA::VA_BEZ,
                              colors.Veranstaltung);

    TQuery q(db, QStringLiteral("select * from %1 where %2 = :Inaktiv order by %3")
                     .arg(O::TABLE, O::OBJ_INAKTIV, O::OBJ_NR));
    q.SetParam(QStringLiteral("Inaktiv"), 0);
    for (q.Open(); !q.Eof(); q.Next()) {
        auto row = std::make_unique<TObjektRow>();
        row->ObjNr = q.AsInteger(O::OBJ_NR);
        row->ObjTyp = q.AsString(O::OBJ_TYP);
        row->ObjKBez = q.AsString(O::OBJ_KURZBEZ);
        row->ObjHaus = q.AsInteger(O::OBJ_HAUS);
        row->ObjAufgang = q.AsInteger(O::OBJ_AUFGANG);
        row->ObjEtage = q.AsInteger(O::OBJ_ETAGE);
        row->ObjGruppe = q.AsInteger(O::OBJ_GRUPPE);
        row->ObjBetten = q.AsInteger(O::OBJ_BETTEN);
        row->ObjOrderNr = q.AsInteger(O::OBJ_SORTIERUNG);
        const int bg = q.AsInteger(O::OBJ_BGCOLOR);
        row->BGColor = bg == -1 ? clNone : bg;
        row->NoSmoke = q.AsInteger(O::OBJ_NICHTRAUCHER) != 0;
        row->Status = q.AsInteger(O::OBJ_STATUS);
        row->visible = true;
        objRows.push_back(std::move(row));
    }
    q.Close();

    TQuery t(db, QStringLiteral("select %1 from %2 order by %1").arg(OT::OBJT_KUERZEL, OT::TABLE));
    for (t.Open(); !t.Eof(); t.Next()) {
        auto row = std::make_unique<TWarteRow>();
        row->ObjTyp = t.AsString(OT::OBJT_KUERZEL);
        row->visible = true;
        warteRows.push_back(std::move(row));
    }
    t.Close();
}

// The plan statement's columns, found once per result: a name looked up per row and field
// costs more than reading the value.
struct TPlanColumns
{
    enum {
        BuchNr, BuchTyp, BuchDatum, BuchKndNr, KndName1, KndName2, GastAnrede, GastName1,
        GastName2, NichtAbgerechnet, BuchKontingent, BuchText, BuchBemerkung, KndBemerkung,
        BuchColor, ResNr, ResTyp, ResOptBis, ResVon, ResBis, AnzErw, AnzAK1, AnzAK2,
        CheckInZeit, CheckOutZeit, ResObjTyp, ResWunschObj, ResObj, ResStatus, ResFlag, ResColor,
        ResVonNr, ResZuNr, Portal, PortalID, GastKndNr, Count
    };
    int At[Count] = {};

    TPlanColumns() = default;
    explicit TPlanColumns(const TQuery &q)
    {
        namespace K = tbl::KND;
        namespace D = tbl::RESDET;
        const QString names[Count] = {B::BUCH_NR,
                                      B::BUCH_TYP,
                                      B::BUCH_DATUM,
                                      B::BUCH_KNDNR,
                                      K::KND_NAME1,
                                      K::KND_NAME2,
                                      QStringLiteral("GAST_ANREDE"),
                                      QStringLiteral("GAST_NAME1"),
                                      QStringLiteral("GAST_NAME2"),
                                      QStringLiteral("NICHTABGERECHNET"),
                                      B::BUCH_KONTINGENT,
                                      B::BUCH_TEXT,
                                      B::BUCH_BEMERKUNG,
                                      K::KND_BEMERKUNG,
                                      B::BUCH_COLOR,
                                      R::RES_NR,
                                      R::RES_TYP,
                                      R::RES_OPTBIS,
                                      R::RES_VON,
                                      R::RES_BIS,
                                      D::RDET_ANZERW,
                                      D::RDET_ANZAK1,
                                      D::RDET_ANZAK2,
                                      R::RES_CHECKINZEIT,
                                      R::RES_CHECKOUTZEIT,
                                      R::RES_OBJTYP,
                                      R::RES_WUNSCHOBJ,
                                      R::RES_OBJ,
                                      R::RES_STATUS,
                                      R::RES_FLAG,
                                      R::RES_COLOR,
                                      R::RES_RESVON,
                                      R::RES_RESZU,
                                      B::BUCH_PORTAL,
                                      B::BUCH_PORTALID,
                                      tbl::BUCHGAST::BG_KNDNR};
        for (int i = 0; i < Count; ++i) {
            At[i] = q.FieldIndex(names[i]);
            if (At[i] < 0)
                throw EDatabaseError(QStringLiteral("Feld '%1' nicht gefunden").arg(names[i]));
        }
    }
    int Int(const TQuery &q, int c) const { return VariantToInt(q.Field(At[c])); }
    QString Text(const TQuery &q, int c) const { return q.Field(At[c]).toString(); }
    TDateTime Time(const TQuery &q, int c) const { return VariantToDateTime(q.Field(At[c])); }
};

std::unique_ptr<TBelegItem> BelegFromRow(const TQuery &q, const TPlanColumns &c)
{
    using C = TPlanColumns;
    auto r = std::make_unique<TBelegItem>();
    r->BuchNr = c.Int(q, C::BuchNr);
    r->BuchTyp = c.Int(q, C::BuchTyp);
    r->BuchDatum = c.Time(q, C::BuchDatum);
    r->BuchKndNr = c.Int(q, C::BuchKndNr);
    r->KndName1 = c.Text(q, C::KndName1);
    r->KndName2 = c.Text(q, C::KndName2);
    r->GastAnrede = c.Text(q, C::GastAnrede);
    r->GastName1 = PlanGastName(c.Text(q, C::GastName1), c.Text(q, C::GastName2));
    r->Abgerechnet = c.Int(q, C::NichtAbgerechnet) == 0;
    r->BuchKontingent = c.Int(q, C::BuchKontingent);
    r->BuchText = c.Text(q, C::BuchText);
    r->BuchBemerkung = c.Text(q, C::BuchBemerkung);
    r->KndBemerkung = c.Text(q, C::KndBemerkung);
    r->BuchColor = c.Int(q, C::BuchColor);
    r->ResNr = c.Int(q, C::ResNr);
    r->ResTyp = c.Int(q, C::ResTyp);
    r->ResOptBis = c.Time(q, C::ResOptBis);
    r->Resvon = c.Time(q, C::ResVon);
    r->Resbis = c.Time(q, C::ResBis);
    r->ResAnzErw = c.Int(q, C::AnzErw);
    r->ResAnzAK1 = c.Int(q, C::AnzAK1);
    r->ResAnzAK2 = c.Int(q, C::AnzAK2);
    r->ResCheckInZeit = c.Time(q, C::CheckInZeit);
    r->ResCheckOutZeit = c.Time(q, C::CheckOutZeit);
    r->ResObjTyp = c.Text(q, C::ResObjTyp);
    r->ResWunschObj = c.Int(q, C::ResWunschObj);
    r->ResObjNr = c.Int(q, C::ResObj);
    r->ResStatus = c.Int(q, C::ResStatus);
    r->ResFlag = c.Int(q, C::ResFlag);
    r->ResColor = c.Int(q, C::ResColor);
    r->ResNrVon = c.Int(q, C::ResVonNr);
    r->ResNrZu = c.Int(q, C::ResZuNr);
    r->Portal = c.Text(q, C::Portal);
    r->PortalID = c.Text(q, C::PortalID);
    return r;
}

} // namespace

TBPData::TBPData(const QSqlDatabase &db) : FDb(db.isValid() ? db : DM->cnMain())
{
    ExactTimes = PreisVarianten.orvik;
    Buchung = std::make_unique<TBuchung>(); // made as a new booking
    // A failure throws, with the driver's words, to whoever opens the plan.
    ReadRows(FDb, ObjRows, WarteRows, SaisonRow.tl, VeranstRow.tl);
    Reindex();
    FResetCount = 1;
    FRowsFresh = true;
}

TBPData::~TBPData() = default;

int TBPData::MaxCacheCount() const
{
    if (FMaxRes > 0)
        return FMaxRes;
    return std::max(MinCachedRes, int(ObjRows.size()) * CachedResPerRoom);
}

int TBPData::MaxOOOCacheCount() const
{
    if (FMaxOOO > 0)
        return FMaxOOO;
    return std::max(MinCachedOOO, int(ObjRows.size()) * CachedOOOPerRoom);
}

void TBPData::SetCacheLimits(int maxRes, int maxOOO)
{
    FMaxRes = maxRes;
    FMaxOOO = maxOOO;
}

bool TBPData::CacheFull() const
{
    return CachedResCount() > MaxCacheCount() || CachedOOOCount() > MaxOOOCacheCount();
}

namespace {

// The walk over the cached frames: drops those zf covers, trims zf to what is left to read,
// true when nothing is.
bool TrimToUncached(QList<TZf> &cached, TZf &zf)
{
    for (int i = 0; i < cached.size();) {
        const TZf &c = cached[i];
        if (!(zf.e > c.a && zf.a < c.e)) {
            ++i;
            continue;
        }
        if (zf.a < c.a && zf.e > c.e) {
            cached.removeAt(i);
            continue;
        }
        if (c.a <= zf.a && zf.e <= c.e)
            return true;
        if (zf.a < c.a)
            zf.e = c.a;
        else
            zf.a = c.e;
        ++i;
    }
    return false;
}

} // namespace

bool TBPData::IsZfCached(TZf &Zf)
{
    return TrimToUncached(FCachedZfs, Zf);
}

bool TBPData::IsResCached(int ResNr) const
{
    return FBelegList.count(ResNr) != 0;
}

bool TBPData::IsOOOCached(int OOONr) const
{
    return FOutOfOrderList.count(OOONr) != 0;
}

TBelegItem *TBPData::GetBelegItemByResNr(int ResNr) const
{
    const auto it = FBelegList.find(ResNr);
    return it == FBelegList.end() ? nullptr : it->second.get();
}

TObjektRow *TBPData::GetObjRowByNr(int ObjNr) const
{
    return FObjByNr.value(ObjNr, nullptr);
}

TWarteRow *TBPData::GetWarteRow(const QString &ObjTyp) const
{
    return FWarteByTyp.value(UnicodeUpper(ObjTyp), nullptr);
}

void TBPData::SetError(const std::exception &e)
{
    FLastError = ExceptionText(e);
    FLastErrorDetails = ExceptionDetails(e);
}

QList<TZeitItem *> TBPData::TakeNewBars()
{
    QList<TZeitItem *> bars;
    bars.swap(FNewBars);
    return bars;
}

void TBPData::Reindex()
{
    FBarByRes.clear();
    FNewBars.clear();
    FObjByNr.clear();
    FObjByNr.reserve(int(ObjRows.size()));
    for (const auto &row : ObjRows)
        FObjByNr.insert(row->ObjNr, row.get());
    FWarteByTyp.clear();
    for (const auto &row : WarteRows)
        FWarteByTyp.insert(UnicodeUpper(row->ObjTyp), row.get());
}

bool TBPData::ResetRes()
{
    FLastError.clear();
    FLastErrorDetails.clear();
    TState s;
    try {
        ReadRows(FDb, s.objRows, s.warteRows, s.saison, s.veranst);
    } catch (const std::exception &e) {
        SetError(e);
        return false;
    }
    ObjRows = std::move(s.objRows);
    WarteRows = std::move(s.warteRows);
    SaisonRow.tl = std::move(s.saison);
    VeranstRow.tl = std::move(s.veranst);
    FBelegList.clear();
    FOutOfOrderList.clear();
    FCachedZfs.clear();
    FFeiertage.clear();
    Reindex();
    ++FResetCount;
    FRowsFresh = true;
    return true;
}

void TBPData::Place(TBelegItem *item, QSet<TObjektRow *> &touched)
{
    auto bar = std::make_unique<TZeitItem>();
    bar->Beleg = item;
    bar->Time = RawTime(*item, ExactTimes);
    TZeitItem *placed = bar.get();
    if (item->ResObjNr != 0) {
        TObjektRow *row = GetObjRowByNr(item->ResObjNr);
        if (!row)
            return; // an inactive room: cached, without a bar
        row->tl.push_back(std::move(bar));
        touched.insert(row);
    } else {
        TWarteRow *w = GetWarteRow(item->ResObjTyp);
        if (!w)
            return;
        // In order of time, whatever order the frames were read in.
        const auto at = std::upper_bound(w->tl.begin(), w->tl.end(), bar, ByTime);
        w->tl.insert(at, std::move(bar));
    }
    FBarByRes.insert(item->ResNr, placed);
    FNewBars.append(placed);
    // The other parts of a room move name this one's room in their texts.
    for (int partner : {item->ResNrVon, item->ResNrZu})
        if (TZeitItem *other = partner ? BarOfRes(partner) : nullptr)
            FNewBars.append(other);
}

// Bars of a room in order of time, each linked to its neighbours in time: Pred is the end of
// the bar before, Succ the start of the bar after. With exact times a start after noon moves
// back to noon and an end before noon forward, but never over a neighbour.
void TBPData::LinkInTime(TObjektRow &row) const
{
    for (auto &bar : row.tl)
        bar->Time = RawTime(*bar->Beleg, ExactTimes);
    std::stable_sort(row.tl.begin(), row.tl.end(), ByTime);
    for (size_t i = 0; i < row.tl.size(); ++i) {
        TZeitItem &bar = *row.tl[i];
        bar.Pred = i > 0 ? row.tl[i - 1]->Time.e : TDateTime();
        bar.Succ = i + 1 < row.tl.size() ? row.tl[i + 1]->Time.a : NoSuccessor;
    }
    if (!ExactTimes)
        return;
    for (auto &p : row.tl) {
        TZeitItem &bar = *p;
        const TDateTime noonA = TDateTime::fromMSecs(bar.Time.a.dateOnly().msecs() + TDateTime::MSecsPerDay / 2);
        const TDateTime noonE = TDateTime::fromMSecs(bar.Time.e.dateOnly().msecs() + TDateTime::MSecsPerDay / 2);
        if (bar.Time.a > noonA)
            bar.Time.a = noonA;
        if (bar.Time.e < noonE)
            bar.Time.e = noonE;
        if (bar.Time.a < bar.Pred)
            bar.Time.a = bar.Pred;
        if (bar.Time.e > bar.Succ)
            bar.Time.e = bar.Succ;
        // Overlapping neighbours (a room sold twice) must not turn a bar inside out.
        if (bar.Time.e < bar.Time.a)
            bar.Time.e = bar.Time.a;
    }
}

TQuery &TBPData::ReadStatement(std::unique_ptr<TQuery> &kept, const QString &sql)
{
    if (!kept || DbKindOf(FDb) != TDbKind::Sqlite)
        kept = std::make_unique<TQuery>(FDb, sql);
    return *kept;
}

bool TBPData::ReadRes(const TZf &AktZF, bool Reset, bool CacheUpDown)
{
    FLastError.clear();
    FLastErrorDetails.clear();
    TZf f = AktZF;
    if (CacheUpDown)
        f = {AktZF.a.addDays(-WideningBefore), AktZF.e.addDays(WideningAfter)};

    TState s;
    s.reset = Reset || CacheFull();
    QList<TZf> cached = s.reset ? QList<TZf>() : FCachedZfs;
    if (!s.reset && TrimToUncached(cached, f))
        return true;

    auto isCached = [&](int resNr) { return !s.reset && IsResCached(resNr); };
    // A reset right after the rows were read (the window's first reload) reads them once.
    const bool readRows = s.reset && !FRowsFresh;
    try {
        if (readRows)
            ReadRows(FDb, s.objRows, s.warteRows, s.saison, s.veranst);

        namespace OOO = tbl::OUTOFORDER;
        TQuery &o = ReadStatement(FOOOQuery,
                                  OutOfOrderSql.arg(OOO::TABLE, OOO::Von, OOO::Bis, OOO::ObjNr));
        o.SetParam(QStringLiteral("VON"), QVariant::fromValue(f.a));
        o.SetParam(QStringLiteral("BIS"), QVariant::fromValue(f.e));
        for (o.Open(); !o.Eof(); o.Next()) {
            const int nr = o.AsInteger(OOO::OOO_Nr);
            if (!s.reset && IsOOOCached(nr))
                continue;
            auto item = std::make_unique<TOutOfOrderItem>();
            item->OOONr = nr;
            item->ObjNr = o.AsInteger(OOO::ObjNr);
            item->Von = o.AsDateTime(OOO::Von);
            item->Bis = o.AsDateTime(OOO::Bis);
            item->Grund = o.AsString(OOO::Grund);
            item->Erledigt = o.AsInteger(OOO::Erledigt) != 0;
            item->ErledigtText = o.AsString(OOO::ErledigtText);
            s.ooo.push_back(std::move(item));
        }
        o.Close();

        namespace FT = tbl::FEIERTAG;
        TQuery &h = ReadStatement(FHolidayQuery, FeiertagSql.arg(FT::FT_DATUM, FT::TABLE));
        h.SetParam(QStringLiteral("VON"), QVariant::fromValue(f.a));
        h.SetParam(QStringLiteral("BIS"), QVariant::fromValue(f.e));
        for (h.Open(); !h.Eof(); h.Next())
            s.holidays.insert(h.AsDateTime(FT::FT_DATUM).date());
        h.Close();

        TQuery &q = ReadStatement(FPlanQuery, PlanStatement(DbKindOf(FDb)));
        q.SetParam(QStringLiteral("VON"), QVariant::fromValue(f.a));
        q.SetParam(QStringLiteral("BIS"), QVariant::fromValue(f.e));
        TBelegItem *created = nullptr; // the reservation whose guest rows are being walked
        int firstGuest = 0;
        q.Open();
        // An empty result needs no columns.
        const TPlanColumns c = q.Eof() ? TPlanColumns() : TPlanColumns(q);
        using C = TPlanColumns;
        for (; !q.Eof(); q.Next()) {
            const int resNr = c.Int(q, C::ResNr);
            if (created && created->ResNr == resNr) {
                // The second guest: the next row naming another guest than the first.
                const int guest = c.Int(q, C::GastKndNr);
                if (created->GastName2.isEmpty() && guest != firstGuest)
                    created->GastName2 =
                        PlanGastName(c.Text(q, C::GastName1), c.Text(q, C::GastName2));
                continue;
            }
            created = nullptr;
            if (isCached(resNr))
                continue;
            auto item = BelegFromRow(q, c);
            created = item.get();
            firstGuest = c.Int(q, C::GastKndNr);
            s.res.push_back(std::move(item));
        }
        q.Close();
    } catch (const std::exception &e) {
        SetError(e);
        FOOOQuery.reset();
        FHolidayQuery.reset();
        FPlanQuery.reset();
        return false;
    }
    if (DbKindOf(FDb) != TDbKind::Sqlite) {
        FOOOQuery.reset();
        FHolidayQuery.reset();
        FPlanQuery.reset();
    }

    // Every statement ran: take what was read. Nothing below touches the database.
    if (s.reset) {
        if (readRows) {
            ObjRows = std::move(s.objRows);
            WarteRows = std::move(s.warteRows);
            SaisonRow.tl = std::move(s.saison);
            VeranstRow.tl = std::move(s.veranst);
        }
        FBelegList.clear();
        FOutOfOrderList.clear();
        FFeiertage.clear();
        Reindex();
        ++FResetCount;
    }
    FRowsFresh = false;
    FCachedZfs = cached;
    FCachedZfs.append(f);
    FFeiertage.unite(s.holidays);

    for (auto &item : s.ooo) {
        TOutOfOrderItem *p = item.get();
        const int nr = p->OOONr;
        FOutOfOrderList.emplace(nr, std::move(item));
        if (p->ObjNr == 0)
            continue;
        if (TObjektRow *row = GetObjRowByNr(p->ObjNr)) {
            auto bar = std::make_unique<TZeitItem>();
            bar->Time = {p->Von, p->Bis};
            bar->OutOfOrder = p;
            FNewBars.append(bar.get());
            row->OutOfOrder.push_back(std::move(bar));
        }
    }

    QSet<TObjektRow *> touched;
    for (auto &item : s.res) {
        TBelegItem *p = item.get();
        const int nr = p->ResNr;
        if (!FBelegList.emplace(nr, std::move(item)).second)
            continue;
        Place(p, touched);
    }
    // Exact times move bars by their neighbours, so every room row is checked again.
    if (ExactTimes) {
        for (auto &row : ObjRows)
            LinkInTime(*row);
    } else {
        for (TObjektRow *row : touched)
            LinkInTime(*row);
    }
    return true;
}
