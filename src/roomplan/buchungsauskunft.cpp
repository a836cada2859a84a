/*
 * Turns an arrival and a departure into a list of free rooms, keeps the user's ticks on it and
 * hands the ticked rooms to a booking. LoadKategorien has to run first: it fills the tabs, and
 * Calculate finds nothing while tab 0 stands alone. Calculate then refills the list and the free
 * counts in one pass, and Toggle keeps ticks and tab counters in step, from which the summary
 * texts are made. Row numbers from RowsOf are positions in the list and hold until the next
 * Calculate. BuildBooking fills the booking it is given and leaves saving to the caller.
 */
#include "roomplan/buchungsauskunft.h"

#include "booking/buchung.h"
#include "booking/buchungspeicher.h"
#include "db/tables/ARRANGEMENT.h"
#include "db/tables/OBJEKT.h"
#include "db/tables/OBJTYP.h"
#include "db/tables/RES.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/query.h"
#include "roomplan/bpconf.h"
#include "roomplan/planaktion.h"

namespace O = tbl::OBJEKT;
namespace T = tbl::OBJTYP;
namespace R = tbl::RES;

namespace {

const QString kAlle = QStringLiteral("Alle Kategorien");

// Counts changes of date and ignores the time of day: 3 May 18:00 to 5 May 09:00 gives 2.
int WholeDays(const TDateTime &from, const TDateTime &to)
{
    return int(from.date().daysTo(to.date()));
}

} // namespace

void TBuchungsAuskunft::LoadKategorien()
{
    FTabs.clear();
    // Tab 0 must come first, since the counters and the summary address it by index. Its room
    // total starts at 0 and grows in the loop below.
    FTabs.append({QString(), kAlle, kAlle, 0, 0, 0});
    auto q = DDBasic->NewQuery(
        QStringLiteral("select T.%1, T.%2, T.%3, (select count(*) from %4 O where O.%5 = T.%3 and "
                       "O.%6 = 0) as OBJGESAMT from %7 T order by T.%3")
            .arg(T::OBJT_GUID, T::OBJT_BEZ, T::OBJT_KUERZEL, O::TABLE, O::OBJ_TYP, O::OBJ_INAKTIV,
                 T::TABLE));
    for (q->Open(); !q->Eof(); q->Next()) {
        const int gesamt = q->AsInteger(QStringLiteral("OBJGESAMT"));
        // A category without active rooms gets no tab, so TabOf answers -1 for its code.
        if (gesamt <= 0)
            continue;
        FTabs.append({q->AsString(T::OBJT_GUID), q->AsString(T::OBJT_BEZ),
                      q->AsString(T::OBJT_KUERZEL), 0, gesamt, 0});
        FTabs[0].ObjGesamt += gesamt;
    }
}

// Starts at 1 because tab 0 is no category; callers test for a result above 0. Both codes are
// trimmed, so padding blanks do not prevent a match.
int TBuchungsAuskunft::TabOf(const QString &ObjTyp) const
{
    for (int i = 1; i < FTabs.size(); ++i)
        if (FTabs[i].Kuerzel.trimmed() == ObjTyp.trimmed())
            return i;
    return -1;
}

void TBuchungsAuskunft::Calculate(const TDateTime &Anreise, const TDateTime &Abreise)
{
    FSelListe.clear();
    // The old results go before the early return below, so no outdated list survives. ObjGesamt
    // stays, as it belongs to the loaded categories and not to the period.
    for (TAuskunftEntry &t : FTabs) {
        t.ObjFrei = 0;
        t.ObjSelected = 0;
    }
    if (FTabs.size() <= 1)
        return;
    // The active rooms of the listed categories that are free as the booking's own room
    // assignment finds them, in one statement; with each its last stay ending by the arrival
    // and its next starting from the departure, asked for the free rooms alone: the room's
    // index finds each with one step, however long the house's history. The days between are
    // counted here, alike on every database.
    TQuery &q = DDBasic->KeptQuery(
        QStringLiteral("select O.%1, O.%2, O.%3, O.%4, O.%5, T.%6, "
                       "(select R.%11 from %12 R where R.%13 = O.%1 and R.%11 <= :VON and "
                       "R.%14 <> 1 order by R.%11 desc limit 1) as LETZTES, "
                       "(select R.%15 from %12 R where R.%13 = O.%1 and R.%15 >= :BIS and "
                       "R.%14 <> 1 order by R.%15 limit 1) as NAECHSTES "
                       "from %7 O join %8 T on O.%2 = T.%9 where O.%10 = 0 and %16 "
                       "order by O.%1")
            .arg(O::OBJ_NR, O::OBJ_TYP, O::OBJ_ETAGE, O::OBJ_BETTEN, O::OBJ_BETTENZUS, T::OBJT_BEZ,
                 O::TABLE, T::TABLE, T::OBJT_KUERZEL)
            .arg(O::OBJ_INAKTIV, R::RES_BIS, R::TABLE, R::RES_OBJ, R::RES_DATASTORNO, R::RES_VON,
                 TBuchungSpeicher::RoomFreeCondition()));
    q.SetParam(QStringLiteral("VON"), QVariant::fromValue(Anreise));
    q.SetParam(QStringLiteral("BIS"), QVariant::fromValue(Abreise));
    // The columns by their place in the select list: every free room passes.
    for (q.Open(); !q.Eof(); q.Next()) {
        TSelListEntry e;
        e.Anreise = Anreise;
        e.Abreise = Abreise;
        e.ObjNr = VariantToInt(q.Field(0));
        e.ObjTyp = q.Field(1).toString();
        e.ObjEtage = VariantToInt(q.Field(2));
        e.ObjBetten = VariantToInt(q.Field(3));
        e.ObjBettenZus = VariantToInt(q.Field(4));
        e.ObjtBez = q.Field(5).toString();
        // Null means the room has no earlier stay and leaves ZuvorFrei empty. That differs from 0,
        // which means a stay ends on the arrival day itself. A last stay ending 28 April before an
        // arrival on 3 May gives 5.
        if (const QVariant letztes = q.Field(6); !letztes.isNull())
            e.ZuvorFrei = WholeDays(VariantToDateTime(letztes), Anreise);
        // The same towards the future: departure 10 May and next arrival 12 May give 2.
        if (const QVariant naechstes = q.Field(7); !naechstes.isNull())
            e.DanachFrei = WholeDays(Abreise, VariantToDateTime(naechstes));
        FSelListe.append(e);
        if (const int tab = TabOf(e.ObjTyp); tab > 0)
            ++FTabs[tab].ObjFrei;
        // Tab 0 counts the room even when its category has no tab.
        if (!FTabs.isEmpty())
            ++FTabs[0].ObjFrei;
    }
    q.Close();
}

QString TBuchungsAuskunft::TabCaption(int tab) const
{
    // The index is not checked here: tab must be from 0 to the number of tabs less one.
    const TAuskunftEntry &t = FTabs[tab];
    return QStringLiteral("   %1  %2/%3   ").arg(t.Kuerzel).arg(t.ObjFrei).arg(t.ObjGesamt);
}

// A tab number outside the list acts like tab 0 and yields all rows. With rooms DZ, EZ, DZ, the DZ
// tab yields 0 and 2.
QList<int> TBuchungsAuskunft::RowsOf(int tab) const
{
    QList<int> rows;
    for (int i = 0; i < FSelListe.size(); ++i)
        // The category compared by value: a code holding a quote is a code like any other.
        if (tab <= 0 || tab >= FTabs.size() || FSelListe[i].ObjTyp == FTabs[tab].Kuerzel)
            rows << i;
    return rows;
}

void TBuchungsAuskunft::Toggle(int row)
{
    if (row < 0 || row >= FSelListe.size())
        return;
    TSelListEntry &e = FSelListe[row];
    e.Selected = !e.Selected;
    // The counters move by one with the flag and are not recounted, so a change to Selected
    // elsewhere would have to adjust both tabs too.
    const int step = e.Selected ? 1 : -1;
    if (const int tab = TabOf(e.ObjTyp); tab > 0)
        FTabs[tab].ObjSelected += step;
    if (!FTabs.isEmpty())
        FTabs[0].ObjSelected += step;
}

QString TBuchungsAuskunft::Summary() const
{
    // The plural ending follows a count of one as well.
    if (SummaryEnabled())
        return QStringLiteral("%1 Zimmer / Objekt%2 gewählt")
            .arg(FTabs[0].ObjSelected)
            .arg(QStringLiteral("e"));
    return QStringLiteral("Kein Zimmer / Objekt gewählt");
}

QStringList TBuchungsAuskunft::DetailLines() const
{
    QStringList lines;
    // Starts at 1, since tab 0 would repeat the sum of the others.
    for (int i = 1; i < FTabs.size(); ++i)
        if (FTabs[i].ObjSelected > 0)
            lines << QStringLiteral("- %1 %2").arg(FTabs[i].ObjSelected).arg(FTabs[i].Kuerzel);
    return lines;
}

bool TBuchungsAuskunft::BuildBooking(TBuchung &b) const
{
    // Tested before InitBuchung, so b stays untouched on false. A list with no row ticked still
    // returns true, with no reservation added.
    if (FSelListe.isEmpty())
        return false;
    b.InitBuchung();
    namespace A = tbl::ARRANGEMENT;
    for (const TSelListEntry &e : FSelListe) {
        if (!e.Selected)
            continue;
        int arrang = 0;
        {
            // The lowest arrangement number marked as standard wins; without one, arrang stays 0.
            auto q = DDBasic->NewQuery(QStringLiteral("select %1 from %2 where %3 = 1 order by %1")
                                           .arg(A::ARR_NR, A::TABLE, A::ARR_STANDARD));
            q->Open();
            if (!q->Eof())
                arrang = q->AsInteger(A::ARR_NR);
        }
        // Extra beds do not count: with the switch on, 2 beds and 1 extra bed give 2 adults.
        const int erw = TPlanAktion::NeueErwachsene(e.ObjBetten, PlanSwitches.ResSetMaxPersAnzahl);
        b.AddRes(rtFest, e.Anreise.dateOnly(), e.Abreise.dateOnly(), e.ObjTyp, TDateTime(), e.ObjNr,
                 false, erw, 0, 0, erw, 0, 0, arrang, QStringLiteral("STANDARD"), 0);
    }
    return true;
}
