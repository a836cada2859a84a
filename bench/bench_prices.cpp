// Pricing a year of a package (lodging, three services, forty rules per room price) for one
// room and for 200 rooms, against the baseline of loading those rooms' prices from the
// database. Run by hand: bench_prices [rooms]; set GASTRION_TEST_PG=host:port to include
// PostgreSQL.

#include "booking/prices/preisverbuchung.h"
#include "common/testdb.h"
#include "foundation/db/dbconnection.h"
#include "foundation/dictionary/ddbasic.h"
#include "booking/prices/preisstamm.h"
#include "foundation/lookups/mandant.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <functional>
#include "benchtools.h"

namespace {

QTextStream out(stdout);

// The ARR_NR that Fill stores and PriceRooms prices.
const int kPackage = 1;
const int kNights = 365;

TDateTime At(int y, int m, int d)
{
    return TDateTime::fromDate(QDate(y, m, d));
}

// Four seasons with rules and one without, the year 2026 covered.
QStringList Seasons()
{
    // The position in this list gives both SS_NR and the start: 5 seasons of 73 days make the 365
    // days of 2026. The second one starts 73 days after 1 January, on 15 March.
    const QStringList names
        = {QStringLiteral("WINTER"), QStringLiteral("FRUEH"), QStringLiteral("SOMMER"),
           QStringLiteral("HERBST"), QStringLiteral("REST")};
    QStringList sql;
    for (int i = 0; i < names.size(); ++i) {
        const TDateTime von = At(2026, 1, 1).addDays(73 * i);
        // Each season ends on the date the next one starts, so no day is left out between them.
        const TDateTime bis = i + 1 == names.size() ? At(2027, 1, 1) : von.addDays(73);
        sql << QStringLiteral("insert into SAISON (SS_NR, SS_VON, SS_BIS, SS_KUERZEL) values (%1, "
                              "'%2', '%3', '%4')")
                   .arg(i + 1)
                   .arg(von.toSqlText(), bis.toSqlText(), names.at(i));
    }
    return sql;
}

// Forty rules: for four seasons and the season-less rest, base rules at four stay lengths
// and surcharges at four stay lengths.
TPreisRegeln FortyRules(int room)
{
    // The empty name stands for rules without a season. The others must be spelled as in Seasons;
    // REST is not among them and so has no rule of its own.
    const QStringList seasons = {QString(), QStringLiteral("WINTER"), QStringLiteral("FRUEH"),
                                 QStringLiteral("SOMMER"), QStringLiteral("HERBST")};
    const int steps[] = {1, 3, 7, 14};
    TPreisRegeln rules;
    // 2 kinds x 5 seasons x 4 stay lengths make 40, the number RunOn expects when it loads a price
    // back.
    for (bool add : {false, true})
        for (const QString &season : seasons)
            for (int step : steps) {
                TPreisRegel r;
                r.Saison = season;
                r.Menge = step;
                r.Zeiteinheit = QStringLiteral("Tag(e)");
                // The room's index makes prices differ between rooms, repeating after seven. For
                // index 9 and 7 days the base price is 60 + 2 - 7 = 55 and the surcharge 5 + 2 - 7
                // = 0; at 14 days the surcharge is -7.
                r.Preis = (add ? 5 : 60) + room % 7 - step;
                r.addieren = add;
                r.Event = r.GetEventWithPrefix();
                rules.append(r);
            }
    return rules;
}

// What key means depends on kenner: the room number for pkObjekt, the service number for
// pkLeistung. A failed save throws, so Fill never reaches its commit with a price missing.
void SavePrice(TPreisKenner kenner, const QVariant &key, double vg, int rhythm,
               const TPreisRegeln &rules = {})
{
    TPreis p;
    p.SetKeyValues(StandardPreisliste, kenner, key);
    p.VGPreis = vg;
    p.Rhythmus = rhythm;
    p.PreisRegeln = rules;
    if (!p.SavePreis())
        throw std::runtime_error("saving a price failed");
}

// Collects the master data as SQL text first, then runs it and saves the prices. The numbers must
// agree across the tables: services 1 to 3 appear in LEISTUNG, in the package's ARRANGDET rows and
// in the prices saved at the end.
void Fill(int rooms)
{
    QStringList sql = Seasons();
    sql << QStringLiteral("insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('DZ', "
                          "'Doppelzimmer')");
    // OBJ_ID counts from 1 and OBJ_NR from 100, so the first room has ID 1 and number 100. Prices
    // and stays use the number.
    for (int i = 0; i < rooms; ++i)
        sql << QStringLiteral("insert into OBJEKT (OBJ_ID, OBJ_NR, OBJ_TYP, OBJ_BEZ) values (%1, "
                              "%2, 'DZ', 'Zimmer %2')")
                   .arg(i + 1)
                   .arg(100 + i);
    sql << QStringLiteral("insert into LEISTUNG (LST_NR, LST_BEZ) values (1, 'Frühstück')")
        << QStringLiteral("insert into LEISTUNG (LST_NR, LST_BEZ) values (2, 'Parkplatz')")
        << QStringLiteral("insert into LEISTUNG (LST_NR, LST_BEZ) values (3, 'Kurtaxe')")
        << QStringLiteral("insert into ARRANGEMENT (ARR_NR, ARR_BEZ, ARR_UEBERNACHTUNG, "
                          "ARR_PAUSCHALE, ARR_POSAUSWEIS) values (%1, 'Jahresgast', 1, 0, 0)")
               .arg(kPackage)
        << QStringLiteral("insert into ARRANGDET (ADET_ARRNR, ADET_LSTNR, ADET_ANZAHL, "
                          "ADET_ANGLEICHEN, ADET_RHYTHMUS, ADET_INKL) values (%1, 1, 0, 1, 3, 1)")
               .arg(kPackage)
        << QStringLiteral("insert into ARRANGDET (ADET_ARRNR, ADET_LSTNR, ADET_ANZAHL, "
                          "ADET_ANGLEICHEN, ADET_RHYTHMUS, ADET_INKL) values (%1, 2, 1, 0, 3, 0)")
               .arg(kPackage)
        << QStringLiteral("insert into ARRANGDET (ADET_ARRNR, ADET_LSTNR, ADET_ANZAHL, "
                          "ADET_ANGLEICHEN, ADET_RHYTHMUS, ADET_INKL) values (%1, 3, 0, 2, 1, 0)")
               .arg(kPackage);
    // One transaction spans the inserts and the prices, and the commit comes last, so an exception
    // on the way leaves it uncalled.
    TTransaction trans;
    for (const QString &s : sql)
        DDBasic->NewCommand(s)->ExecSQL();
    // The key is the room number 100 + i, while the rules are made from the plain index i.
    for (int i = 0; i < rooms; ++i)
        SavePrice(pkObjekt, 100 + i, 70, 2, FortyRules(i));
    SavePrice(pkLeistung, 1, 9.5, 3);
    SavePrice(pkLeistung, 2, 6, 3);
    SavePrice(pkLeistung, 3, 2.5, 1);
    trans.Commit();
}

// Prices the package for the rooms from 1 January; returns the nights priced.
int PriceRooms(TPreisVerbuchung &engine, int firstRoom, int rooms, int nights)
{
    // The engine belongs to the caller, who decides whether prices loaded for one call are still
    // there for the next. Each room gets a new parameter object, so nothing carries over from the
    // room before.
    int priced = 0;
    for (int i = 0; i < rooms; ++i) {
        TPreisParam param;
        // The end is the day of departure: 7 nights run from 1 to 8 January, 365 nights to 1
        // January 2027.
        SetArrPreisParam(param, kPackage, StandardPreisliste, 0, At(2026, 1, 1),
                         At(2026, 1, 1).addDays(nights), 2, 1, 0, At(2026, 1, 1),
                         At(2026, 1, 1).addDays(nights), QString());
        param.WObjNr = firstRoom + i;
        const auto arr = engine.CreateArrVerbuchungsListe(kPackage, param);
        // The pointers are checked before the list is read. A stay with fewer or more entries than
        // nights stops the run, so the rates printed never rest on stays priced in part.
        if (!arr || !arr->LogisVerbuchungsListe || arr->LogisVerbuchungsListe->size() != nights)
            throw std::runtime_error("a stay was not priced in full");
        priced += nights;
    }
    return priced;
}

void RunOn(const QString &label, int rooms)
{
    TTestDataModule m;
    TDMCommon common;
    DMCommon = &common;
    // These settings are global; the reset makes each database start from the same defaults.
    MandantVorgaben = TMandantVorgaben();
    Fill(rooms);
    out << label << " (" << rooms << " rooms, " << kNights << " nights, 40 rules per room price)\n";

    // Baseline: loading the rooms' prices from the database.
    quint64 before = SqlStatementsRun();
    // The check for 40 rules makes sure the baseline really reads the rules along with each price.
    // It throws rather than time an incomplete load.
    const double load = Millis([&] {
        for (int i = 0; i < rooms; ++i) {
            TPreis p;
            if (!p.LoadPreis(StandardPreisliste, pkObjekt, 100 + i) || p.PreisRegeln.size() != 40)
                throw std::runtime_error("a room price did not load");
        }
    });
    const quint64 loadStatements = SqlStatementsRun() - before;

    // Statements of one room: a week and a year cost the same.
    auto statementsOfOneRoom = [&](int nights) {
        // A new engine for each call, so the year cannot profit from what the week has already
        // loaded and the two counts can be compared.
        TPreisVerbuchung engine;
        const quint64 start = SqlStatementsRun();
        PriceRooms(engine, 100, 1, nights);
        return SqlStatementsRun() - start;
    };
    const quint64 week = statementsOfOneRoom(7);
    const quint64 year = statementsOfOneRoom(kNights);

    // All rooms on one engine: loading included, then again from memory alone.
    TPreisVerbuchung engine;
    before = SqlStatementsRun();
    int nights = 0;
    // The count covers all rooms: 200 rooms at 365 nights are 73,000. The second run prices the
    // same stays, so its rate below uses this number too.
    const double first = Millis([&] { nights = PriceRooms(engine, 100, rooms, kNights); });
    const quint64 allStatements = SqlStatementsRun() - before;
    before = SqlStatementsRun();
    // Has to follow the run above on the same engine, which by then holds the prices. The
    // statement count printed for it shows whether the database was still asked.
    const double again = Millis([&] { PriceRooms(engine, 100, rooms, kNights); });
    const quint64 againStatements = SqlStatementsRun() - before;

    out << QStringLiteral("  statements, one room: %1 for 7 nights, %2 for %3 nights\n")
               .arg(week)
               .arg(year)
               .arg(kNights);
    out << QStringLiteral("  load %1 room prices: %2 ms, %3 statements\n")
               .arg(rooms)
               .arg(load, 0, 'f', 1)
               .arg(loadStatements);
    // Nights per second from milliseconds: 73,000 nights in 500 ms are 146,000 a second.
    out << QStringLiteral("  price %1 rooms with loading: %2 ms, %3 statements, %4 nights/s\n")
               .arg(rooms)
               .arg(first, 0, 'f', 1)
               .arg(allStatements)
               .arg(nights / (first / 1000.0), 0, 'f', 0);
    out << QStringLiteral("  price %1 rooms from memory: %2 ms, %3 statements, %4 nights/s\n")
               .arg(rooms)
               .arg(again, 0, 'f', 1)
               .arg(againStatements)
               .arg(nights / (again / 1000.0), 0, 'f', 0);
    out << QStringLiteral("  ratio pricing from memory / loading the prices: %1 (goal below 1)\n")
               .arg(again / load, 0, 'f', 2);
    // Converted to double because dividing the two integer counts would drop the fraction: 9 to 6
    // would print as 1.00 instead of 1.50.
    out << QStringLiteral("  ratio statements per year / per week: %1 (goal 1)\n")
               .arg(double(year) / double(week), 0, 'f', 2);
    DMCommon = nullptr;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const bool smoke = BenchSmoke(); // once at the smallest size
    // A smoke run ignores the argument and takes one room.
    const int rooms = smoke ? 1 : argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200;
    try {
        // An exception from either database ends the whole run with exit code 1. The goals are
        // only printed and do not change the exit code.
        RunOnBothDatabases(out, [rooms](const QString &label) { RunOn(label, rooms); });
    } catch (const std::exception &e) {
        QTextStream(stderr) << "bench failed: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
