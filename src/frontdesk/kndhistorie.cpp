/*
 * Collects the stays of one address in three reads, then derives the totals from the collected
 * lines and sorts them. Lodging revenue is read first into a map, so that each reservation line
 * can pick up its amounts without a query of its own. The reservation read then turns rows of
 * details into one line each with its person-nights, relying on the statement's order by
 * reservation and detail start. Guest stays are added last, and one common pass over all lines
 * fills the sums.
 */
#include "frontdesk/kndhistorie.h"

#include "booking/accounts/leistkontopos.h"
#include "db/tables/BUCH.h"
#include "db/tables/BUCHGAST.h"
#include "db/tables/LEISTKONTO.h"
#include "db/tables/RES.h"
#include "db/tables/RESDET.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/money/money.h"

#include <QHash>

#include <algorithm>

namespace {

namespace B = tbl::BUCH;
namespace G = tbl::BUCHGAST;
namespace L = tbl::LEISTKONTO;
namespace R = tbl::RES;
namespace D = tbl::RESDET;

// Counts calendar days, not hours: from the 3rd at 14:00 to the 5th at 10:00 is 2. An end before
// the start gives 0, which the detail loop in Load relies on.
int DaysBetween(const TDateTime &von, const TDateTime &bis)
{
    return int(std::max<qint64>(0, von.date().daysTo(bis.date())));
}

// The reservations of the address's own bookings with their details, in order.
const QString kEigene
    = QStringLiteral("select %1, %2, %3, %4, %5, %6, %7, "
                     "%8 + %9 + %10 as ANZ_PERS "
                     "from %11 join %12 on %2 = %13 left join %14 on %1 = %15 "
                     "where (%16 <> 1) and %17 = :KNDNR order by %1, %7")
          .arg(R::RES_NR, R::RES_BUCHNR, R::RES_VON, R::RES_BIS, R::RES_OBJ, R::RES_OBJTYP,
               D::RDET_VON, D::RDET_ANZERW, D::RDET_ANZAK1, D::RDET_ANZAK2, R::TABLE, B::TABLE,
               B::BUCH_NR, D::TABLE, D::RDET_RESNR, R::RES_DATASTORNO, B::BUCH_KNDNR);

// The lodging of all those reservations at once: live positions that are no parents.
const QString kLogis = QStringLiteral("select %1, avg(%2) as Einzel, sum(%2) as Gesamt "
                                      "from %3 join %4 on %1 = %5 join %6 on %7 = %8 "
                                      "where (%9 <> 1) and (%10 <> 1) and %11 = :KNDNR "
                                      "and %12 = 0 and %13 in (%14, %15, %16, %17) group by %1")
                           .arg(L::LK_RESNR, L::LK_SUMME, L::TABLE, R::TABLE, R::RES_NR, B::TABLE,
                                R::RES_BUCHNR, B::BUCH_NR, L::LK_DATASTORNO, R::RES_DATASTORNO,
                                B::BUCH_KNDNR, L::LK_HATUNTERPOS, L::LK_LSTART)
                           .arg(LKA_LOGISOBJNR)
                           .arg(LKA_LOGISOBJTYP)
                           .arg(LKA_ARRLOGIS)
                           .arg(LKA_ARRLOGISPAUSCHAL);

// Stays as guest in other customers' bookings.
const QString kGast = QStringLiteral("select %1, %2, %3, %4, %5 from %6 "
                                     "join %7 on %3 = %8 join %9 on %10 = %11 "
                                     "where (%12 <> 1) and %13 = :KNDNR and %13 <> %14")
                          .arg(G::BG_VON, G::BG_BIS, G::BG_BUCHNR, R::RES_OBJ, R::RES_OBJTYP,
                               G::TABLE, B::TABLE, B::BUCH_NR, R::TABLE, R::RES_NR, G::BG_RESNR,
                               R::RES_DATASTORNO, G::BG_KNDNR, B::BUCH_KNDNR);

} // namespace

void TKndHistorie::Load(int KndNr, const QDate &Heute)
{
    // Emptied before the number is tested, so a call with 0 or less leaves an empty history and
    // not that of the address before.
    Zeilen.clear();
    Summen = THistSummen();
    if (KndNr <= 0)
        return;

    QHash<int, std::pair<double, double>> logis; // reservation -> average, total
    {
        auto q = DDBasic->NewQuery(kLogis);
        q->SetParam(QStringLiteral("KNDNR"), KndNr);
        for (q->Open(); !q->Eof(); q->Next())
            logis.insert(q->AsInteger(L::LK_RESNR),
                         {q->AsFloat(QStringLiteral("Einzel")), q->AsFloat(QStringLiteral("Gesamt"))});
    }

    // The person-nights travel beside the line because THistZeile has no field for them; they are
    // needed only for the sum.
    QList<std::pair<THistZeile, int>> zeilen; // line, persons x nights
    {
        auto q = DDBasic->NewQuery(kEigene);
        q->SetParam(QStringLiteral("KNDNR"), KndNr);
        // -1 stands for no reservation read yet. The three variables describe the detail still
        // open: its reservation, its counted start and its persons.
        int resNr = -1;
        TDateTime detVon;
        int detPers = 0;
        // Adds the open detail's nights to the last line, so it must run before the next
        // reservation's line is appended. A zero start means a reservation without details, which
        // the left join delivers as one row, and counts nothing.
        auto closeDetail = [&](const TDateTime &ende) {
            if (resNr < 0 || detVon.isZero())
                return;
            zeilen.last().second += DaysBetween(detVon, ende) * detPers;
        };
        // A detail's end is known only from the row after it, so each row closes the detail
        // before. Arrival on the 1st, departure on the 6th, 2 persons from the 1st and 3 from the
        // 4th: the second row adds 3 x 2, the end of the reservation 2 x 3, together 12.
        for (q->Open(); !q->Eof(); q->Next()) {
            const int nr = q->AsInteger(R::RES_NR);
            const TDateTime start = q->AsDateTime(D::RDET_VON);
            if (nr != resNr) {
                if (resNr >= 0)
                    closeDetail(zeilen.last().first.Bis);
                resNr = nr;
                THistZeile z;
                z.BuchNr = q->AsInteger(R::RES_BUCHNR);
                z.Von = q->AsDateTime(R::RES_VON);
                z.Bis = q->AsDateTime(R::RES_BIS);
                z.Zimmer = q->AsInteger(R::RES_OBJ);
                z.Kat = q->AsString(R::RES_OBJTYP);
                // A reservation without lodging positions is not in the map and gets 0 for both
                // amounts.
                const auto l = logis.value(nr);
                z.Preis = l.first;
                z.Gesamt = l.second;
                zeilen.append({z, 0});
            } else {
                // A detail starting after the departure must not stretch the one before it, so the
                // end is capped at the departure. If this start lies before the arrival, the
                // earlier detail ends before its counted start and adds 0 nights.
                closeDetail(start < zeilen.last().first.Bis ? start : zeilen.last().first.Bis);
            }
            // A detail counts from its start, but not before the arrival.
            detVon = start.isZero() ? TDateTime() : std::max(start, zeilen.last().first.Von);
            detPers = q->AsInteger(QStringLiteral("ANZ_PERS"));
        }
        // The last reservation has no row after it to close its detail. Without any rows there is
        // no last line to touch, hence the test.
        if (resNr >= 0)
            closeDetail(zeilen.last().first.Bis);
    }
    {
        auto q = DDBasic->NewQuery(kGast);
        q->SetParam(QStringLiteral("KNDNR"), KndNr);
        for (q->Open(); !q->Eof(); q->Next()) {
            THistZeile z;
            z.BuchNr = q->AsInteger(G::BG_BUCHNR);
            z.Von = q->AsDateTime(G::BG_VON);
            z.Bis = q->AsDateTime(G::BG_BIS);
            z.Zimmer = q->AsInteger(R::RES_OBJ);
            z.Kat = q->AsString(R::RES_OBJTYP);
            // Each guest row stands for one person, so its days are its nights. The statement
            // leaves out the customer's own bookings, whose persons are already counted through
            // the details.
            zeilen.append({z, DaysBetween(z.Von, z.Bis)});
        }
    }

    // The window opens the day after this date: with 10 May as today it takes arrivals from 11 May
    // of last year up to and including 10 May.
    const QDate vor12 = Heute.addMonths(-12);
    TMoneySum gesamt, letzte12, vorjahr, aktuell;
    for (const auto &[z, naechte] : zeilen) {
        // Counts lines, so a booking with two reservations counts as two.
        ++Summen.Buchungen;
        Summen.Uebernachtungen += naechte;
        const QDate an = z.Von.date();
        // An arrival today belongs to the next stay, not to the last one. The null test lets the
        // first fitting date in.
        if (an < Heute && (Summen.LetzteBuchung.isNull() || an > Summen.LetzteBuchung))
            Summen.LetzteBuchung = an;
        if (an >= Heute && (Summen.NaechsteBuchung.isNull() || an < Summen.NaechsteBuchung))
            Summen.NaechsteBuchung = an;
        gesamt += z.Gesamt;
        // The periods overlap and go by arrival alone, with the whole revenue of the stay. An
        // arrival last autumn can count here and in the previous year; one still to come this year
        // counts only in the current year and the total.
        if (an > vor12 && an <= Heute)
            letzte12 += z.Gesamt;
        if (an.year() == Heute.year() - 1)
            vorjahr += z.Gesamt;
        if (an.year() == Heute.year())
            aktuell += z.Gesamt;
        Zeilen << z;
    }
    Summen.Gesamt = gesamt.Value();
    Summen.Letzte12Monate = letzte12.Value();
    Summen.Vorjahr = vorjahr.Value();
    Summen.AktuellesJahr = aktuell.Value();
    // Compares days without the time, so two arrivals on one day are ordered by room. Being
    // stable, the sort keeps own reservations before guest stays where day and room are equal.
    std::stable_sort(Zeilen.begin(), Zeilen.end(), [](const THistZeile &a, const THistZeile &b) {
        if (a.Von.date() != b.Von.date())
            return a.Von.date() > b.Von.date();
        return a.Zimmer < b.Zimmer;
    });
}
