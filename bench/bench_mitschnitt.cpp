// The recording of a window's change (TKontoMitschnitt) on a booking of 5,000 positions: the
// same save recorded, as under the room plan, and unrecorded, round by round in turns, printed
// as the medians and the ratio recorded / unrecorded (min/median/max of the rounds; goal 1.5).
// Two saves: the booking dialog's save of the booking (its text changed) and the service
// window's save (a service posted and another position's amount changed). Run by hand:
// bench_mitschnitt [positions] [rounds] (default 5000 and 20; the smallest, 1 and 1, is a
// smoke run); set GASTRION_TEST_PG=host:port (and GASTRION_TEST_PG_USER as scripts/test does)
// to include PostgreSQL, or run it through scripts/bench.

#include "booking/accounts/kontomitschnitt.h"
#include "booking/accounts/leistkonten.h"
#include "booking/accounts/leistkontowriter.h"
#include "booking/buchung.h"
#include "common/leistungheute.h"
#include "common/testdb.h"
#include "foundation/dictionary/ddbasic.h"

#include <QCoreApplication>
#include <QTextStream>

#include "benchtools.h"
#include <algorithm>
#include <optional>
#include <stdexcept>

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
    TTestDataModule m;
    if (!m.Dm)
        throw std::runtime_error("no database");
    const int nr = StoreBooking(positions);
    out << name << QStringLiteral(": booking of %1 positions\n").arg(positions);

    TBuchung b;
    if (!b.LoadBuchung(nr))
        throw std::runtime_error("booking not loaded");
    int step = 0;
    const auto bookingSave = [&] {
        b.BText = QStringLiteral("Runde %1").arg(++step);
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

    for (const auto &[what, save] :
         {std::pair {QStringLiteral("booking dialog's save"), std::function<bool()>(bookingSave)},
          std::pair {QStringLiteral("service window's save"),
                     std::function<bool()>(serviceSave)}}) {
        TTurns turns;
        // A first pair of rounds prepares the statements, as a program that has run a while.
        for (int round = -1; round < rounds; ++round) {
            double recorded = 0, plain = 0;
            // Turn about, so that neither side always meets the caches the other left.
            if (round % 2 == 0) {
                recorded = Timed(true, nr, save);
                plain = Timed(false, nr, save);
            } else {
                plain = Timed(false, nr, save);
                recorded = Timed(true, nr, save);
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
