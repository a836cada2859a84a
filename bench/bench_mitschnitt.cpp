// The recording of a window's change (TKontoMitschnitt) on a booking of 5,000 positions: the
// same save recorded, as under the room plan, and unrecorded, round by round in turns, printed
// as the medians and the ratio recorded / unrecorded (min/median/max of the rounds; goal 1.5).
// Three saves: the booking dialog's save of the booking (its text and the amount of a service it
// posted changed), the service window's save (a service posted and another position's amount
// changed), and the room plan's change of a 60-night stay of another booking by one night,
// lengthened and shortened in turn (every night of its lodging deleted and posted anew), with
// the statements each side runs.
// Run by hand:
// bench_mitschnitt [positions] [rounds] (default 5000 and 20; the smallest, 1 and 1, is a
// smoke run); set GASTRION_TEST_PG=host:port (and GASTRION_TEST_PG_USER as scripts/test does)
// to include PostgreSQL, or run it through scripts/bench.

#include "booking/accounts/kontomitschnitt.h"
#include "booking/accounts/leistkonten.h"
#include "booking/accounts/leistkontowriter.h"
#include "booking/buchung.h"
#include "common/bookingfixture.h"
#include "common/leistungheute.h"
#include "common/testdb.h"
#include "foundation/db/statementhook.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/dmcommon.h"
#include "roomplan/planaktion.h"

#include <QCoreApplication>
#include <QTextStream>

#include "benchtools.h"
#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <tuple>

namespace {

QTextStream out(stdout);

// The booking of customer 1 with positions lodging nights and services on its booking account.
int StoreBooking(int positions)
{
    TBuchung b;
    b.KndNr = 1;
    if (!b.SaveBuchung())
        throw std::runtime_error("booking not stored");
    const bool stored = RunSave(QStringLiteral("Fehler: "), [&] {
        TLeistKonto konto;
        konto.BuchNr = b.Nr;
        konto.ResNr = konto.KNDNr = -1;
        TLeistKontoWriter writer;
        for (int i = 1; i <= positions; ++i) {
            TLeistKontoPos p;
            p.Pos = i;
            p.LSTArt = LKA_LEISTUNG;
            p.von = p.bis = TDateTime::Today().addDays(i % 400);
            p.Menge = 1;
            p.Summe = 10 + i % 7;
            p.STKZ = 1;
            p.Text = QStringLiteral("Leistung %1").arg(i);
            writer.Insert(konto, p);
        }
        writer.Flush();
        return true;
    });
    if (!stored)
        throw std::runtime_error("positions not stored");
    // New positions draw numbers above them.
    SqlRun(DDBasic->Connection(),
           QStringLiteral("update DD set DD_AUTOINCVALUE = %1 where DD_TBLNAME = 'LEISTKONTO' and "
                          "DD_FIELDNAME = 'LK_POS'")
               .arg(positions + 1));
    return b.Nr;
}

// A stay of 60 nights in room 101 at 80.00 a night, its lodging posted night by night.
int StoreStay(const TDateTime &von)
{
    TBuchung b;
    b.KndNr = 1;
    b.AddRes(rtFest, von, von.addDays(60), QStringLiteral("DZ"), TDateTime(), 101, false, 2, 0, 0,
             0, 0, 0, 0, QStringLiteral("STANDARD"), 80);
    if (!b.SaveBuchung())
        throw std::runtime_error("stay not stored");
    return b.Nr;
}

// The statements one save runs.
int Statements(const std::function<bool()> &save)
{
    int count = 0;
    BeforeSqlStatement = [&count](const QString &) { ++count; };
    const bool ok = save();
    BeforeSqlStatement = nullptr;
    if (!ok)
        throw std::runtime_error("save failed");
    return count;
}

// One save, recorded or not, timed.
double Timed(bool recorded, int nr, const std::function<bool()> &save)
{
    std::optional<TKontoMitschnitt> window;
    if (recorded)
        window.emplace(nr);
    bool ok = false;
    const double ms = Millis([&] { ok = save(); });
    if (!ok)
        throw std::runtime_error("save failed");
    return ms;
}

void RunOn(const QString &name, int positions, int rounds)
{
    TTestDataModule m(QString(), kBookingSetup);
    if (!m.Dm)
        throw std::runtime_error("no database");
    TDMCommon common;
    DMCommon = &common;
    const int nr = StoreBooking(positions);
    out << name << QStringLiteral(": booking of %1 positions\n").arg(positions);

    // The booking dialog with the booking's accounts: its save writes the booking and the
    // position it changed, a service it posted itself (in its first, untimed save).
    TBuchung b;
    if (!b.LoadBuchung(nr))
        throw std::runtime_error("booking not loaded");
    b.Konten = std::make_unique<TLeistKonten>();
    if (!b.Konten->LoadKonten(nr))
        throw std::runtime_error("accounts not loaded");
    TLeistKontoPos *posted = nullptr;
    int step = 0;
    const auto bookingSave = [&] {
        b.BText = QStringLiteral("Runde %1").arg(++step);
        if (!posted) {
            posted = AddLeistungHeute(*b.Konten->GetKonto(nr, -1, -1, 0, nullptr),
                                      QStringLiteral("Telefon"), 2);
        } else {
            posted->Summe = 2 + step % 5;
            posted->Changed = true;
        }
        return b.SaveBuchung();
    };
    TLeistKonten konten;
    if (!konten.LoadKonten(nr))
        throw std::runtime_error("accounts not loaded");
    TLeistKonto *konto = konten.GetKonto(nr, -1, -1, 0, nullptr);
    const auto serviceSave = [&] {
        ++step;
        AddLeistungHeute(*konto, QStringLiteral("Minibar"), 5);
        TLeistKontoPos *p = konto->PosList.front().get();
        p->Summe = 10 + step % 5;
        p->Changed = true;
        return konten.SaveKonten();
    };

    // The room plan's action on the stay's bar, as the plan showed it before.
    const TDateTime arrival = TDateTime::Today().addDays(10);
    const int stayNr = StoreStay(arrival);
    TBuchung stay;
    if (!stay.LoadBuchung(stayNr))
        throw std::runtime_error("stay not loaded");
    TBarSeen seen;
    seen.BuchNr = stayNr;
    seen.ResNr = stay.ReservList.front()->Nr;
    seen.Von = stay.ReservList.front()->von;
    seen.Bis = stay.ReservList.front()->bis;
    seen.ObjTyp = stay.ReservList.front()->ObjTyp;
    seen.ObjNr = stay.ReservList.front()->ObjNr;
    seen.Status = int(stay.ReservList.front()->Status);
    seen.Typ = int(stay.ReservList.front()->Typ);
    const auto stayChange = [&] {
        TBuchung working;
        TPlanAktion action(working, nullptr);
        const TDateTime bis
            = seen.Bis == arrival.addDays(60) ? arrival.addDays(61) : arrival.addDays(60);
        m.Env.Msgs().QueueAnswer(mrYes);
        if (action.Veraendern(seen, arrival, bis) != TPlanResult::Done)
            return false;
        seen.Bis = bis;
        return true;
    };
    {
        // A night added and taken away again on each side.
        const int plain = Statements(stayChange) + Statements(stayChange);
        std::optional<TKontoMitschnitt> window(std::in_place, stayNr);
        const int recorded = Statements(stayChange) + Statements(stayChange);
        out << QStringLiteral("  stay change of 60 nights, lengthened and shortened: %1 "
                              "statements recorded, %2 unrecorded\n")
                   .arg(recorded)
                   .arg(plain);
    }

    for (const auto &[what, save, booking] :
         {std::tuple {QStringLiteral("booking dialog's save"), std::function<bool()>(bookingSave),
                      nr},
          std::tuple {QStringLiteral("service window's save"), std::function<bool()>(serviceSave),
                      nr},
          std::tuple {QStringLiteral("stay change, 60 nights"), std::function<bool()>(stayChange),
                      stayNr}}) {
        TTurns turns;
        // A first pair of rounds prepares the statements, as a program that has run a while.
        for (int round = -1; round < rounds; ++round) {
            double recorded = 0, plain = 0;
            // Turn about, so that neither side always meets the caches the other left.
            if (round % 2 == 0) {
                recorded = Timed(true, booking, save);
                plain = Timed(false, booking, save);
            } else {
                plain = Timed(false, booking, save);
                recorded = Timed(true, booking, save);
            }
            if (round >= 0)
                turns.Add(recorded, plain);
        }
        const auto [least, most] = std::minmax_element(turns.Ratios.begin(), turns.Ratios.end());
        out << QStringLiteral("  %1 recorded %2 ms, unrecorded %3 ms, ratio min/median/max "
                              "%4/%5/%6 (goal 1.5)\n")
                   .arg(what, -22)
                   .arg(TTurns::Median(turns.Ours), 0, 'f', 2)
                   .arg(TTurns::Median(turns.Plain), 0, 'f', 2)
                   .arg(*least, 0, 'f', 2)
                   .arg(turns.MedianRatio(), 0, 'f', 2)
                   .arg(*most, 0, 'f', 2);
    }
    out.flush();
    DMCommon = nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool smoke = BenchSmoke(); // once at the smallest size
    const int positions = smoke ? 1 : argc > 1 ? std::clamp(atoi(argv[1]), 1, 100000) : 5000;
    const int rounds = smoke ? 1 : argc > 2 ? std::clamp(atoi(argv[2]), 1, 200) : 20;
    try {
        RunOnBothDatabases(out, [&](const QString &label) { RunOn(label, positions, rounds); });
    } catch (const std::exception &e) {
        out << "Fehler: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
