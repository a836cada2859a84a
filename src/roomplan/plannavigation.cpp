/*
 * Works out which months the tab strip holds and which frame follows from a tab or a chosen
 * period, checks the remembered waiting height and reads the category codes. Fill builds the strip
 * and clears Selected. Back and Forward may shift Days but only return an index, so the caller has
 * to store it in Selected and move the plan.
 */
#include "roomplan/plannavigation.h"

#include "db/tables/OBJTYP.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "roomplan/bpconf.h"

namespace {

// A narrow tab or a strip without width would never fill the strip.
constexpr int MaxMonthTabs = 120;

QDate FirstOfMonth(const QDate &day)
{
    return QDate(day.year(), day.month(), 1);
}

int SumOfWidths(const QList<QDate> &days, const std::function<int(const QDate &)> &width)
{
    int sum = 0;
    for (const QDate &d : days)
        sum += width(d);
    return sum;
}

} // namespace

QDate MonthTabDay(const QDate &day)
{
    // The 15th exists in every month, so addMonths and addYears never have to clamp the day.
    return QDate(day.year(), day.month(), 15);
}

bool TMonthTabs::HoldsAnchor(int index, const TDateTime &anchor) const
{
    if (index < 0 || index >= Days.size())
        return false;
    const QDate d = anchor.date();
    return d.year() == Days[index].year() && d.month() == Days[index].month();
}

int TMonthTabs::TabOf(const TDateTime &anchor) const
{
    for (int i = 0; i < Days.size(); ++i)
        if (HoldsAnchor(i, anchor))
            return i;
    return -1;
}

void TMonthTabs::Fill(const QDate &today, int monthsBefore,
                      const std::function<int(const QDate &)> &width, int clientWidth)
{
    Days.clear();
    Selected = -1;
    const QDate current = MonthTabDay(today);
    for (int i = monthsBefore; i >= 1; --i)
        Days.append(current.addMonths(-i));
    Days.append(current);
    AddMore(width, clientWidth);
}

void TMonthTabs::AddMore(const std::function<int(const QDate &)> &width, int clientWidth)
{
    if (Days.isEmpty())
        return;
    int sum = SumOfWidths(Days, width);
    // Equality still appends: with tabs 50 wide and a client width of 200, four tabs sum to 200
    // and a fifth ends the loop at 250.
    while (sum <= clientWidth && Days.size() < MaxMonthTabs) {
        Days.append(Days.last().addMonths(1));
        sum += width(Days.last());
    }
}

int TMonthTabs::Back(const TDateTime &frameStart)
{
    if (Selected < 0 || Selected >= Days.size())
        return -1;
    // Tested before the frame start, so the first tab leads to the month before it even from
    // mid-month; index 0 then stands for that new month.
    if (Selected == 0) {
        Days.prepend(Days.first().addMonths(-1));
        Days.removeLast();
        return 0;
    }
    // With March selected, a frame from 1 March leads to February, one from 10 March back to
    // March.
    if (TDateTime::fromDate(FirstOfMonth(Days[Selected])) >= frameStart)
        return Selected - 1;
    return Selected;
}

int TMonthTabs::Forward()
{
    if (Days.isEmpty())
        return -1;
    if (Selected == Days.size() - 1) {
        Days.append(Days.last().addMonths(1));
        Days.removeFirst();
        return Days.size() - 1;
    }
    return Selected + 1;
}

void TMonthTabs::ShiftYears(int years)
{
    for (QDate &d : Days)
        d = d.addYears(years);
}

QStringList TMonthTabs::Captions() const
{
    QStringList captions;
    for (const QDate &d : Days)
        captions << MonthTabText(d);
    return captions;
}

TZf MonthFrame(const QDate &tabDay, const TBPConfTimeSet &days31)
{
    const TDateTime a = TDateTime::fromDate(FirstOfMonth(tabDay));
    return {a, a.addDays(days31.ShowDays)};
}

TChosenPeriod ChosenPeriod(const TDateTime &start, const TDateTime &end)
{
    const TDateTime a = start.dateOnly();
    TDateTime e = end.dateOnly();
    if (a >= e)
        e = a.addDays(1);
    // Choosing 10 to 12 June gives VarZf 10 to 12 and AktZf 10 to 13, so that the last chosen day
    // is shown too.
    return {{a, e}, {a, e.addDays(1)}};
}

int RestoredWarteHeight(int stored, int mainHeight, int skalaHeight, int current)
{
    const int height = stored == 0 ? 1 : stored;
    // With a main height of 600 and a scale of 50, a stored 499 is taken, while 500 or a negative
    // value yields current.
    return height > 0 && height < mainHeight - skalaHeight - 50 ? height : current;
}

QStringList PlanKategorien()
{
    namespace O = tbl::OBJTYP;
    auto q = DDBasic->NewQuery(QStringLiteral("select %1 from %2").arg(O::OBJT_KUERZEL, O::TABLE));
    QStringList codes;
    for (q->Open(); !q->Eof(); q->Next())
        codes << q->AsString(O::OBJT_KUERZEL);
    q->Close();
    return codes;
}
