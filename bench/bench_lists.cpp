// The lists' records on the shared history fixture (rooms booked stay after stay, with their
// bookings, details, guests and customers) plus a year of postings, invoices and payments:
// each list's records, as the report engine takes them one by one, against the plain statement
// that reads the same rows and the same columns (those the list's run read), doing what the
// list prints beyond their values the best plain way (a tax split, counts per day, the guests
// of each reservation by one statement): the plain side runs the very statements the list's
// run ran, caught as they ran, no more and no fewer. The two take turns in five rounds (the ratio's
// min/median/max is printed). Goal: within 1.5 times; the statements of
// a run do not grow with the rooms or the rows (the same count on a hotel of half the size).
// The records are taken by the list's shipped layout with its table's filter false: the fields
// it uses are defined for every record, and nothing is laid out.
// Run by hand: bench_lists [reservations, default 100000] [part of a list's name, several
// separated by "|": those lists alone]; with GASTRION_TEST_PG=host:port also on PostgreSQL.

#include "benchhistory.h"
#include "common/buildpaths.h"
#include "common/testdb.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/sqliteunicode.h"
#include "foundation/db/statementhook.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/money/money.h"
#include "printing/engine/layout.h"
#include "printing/engine/layoutfile.h"
#include "printing/reportfeed.h"
#include "reports/checkinoutliste.h"
#include "reports/gaesteliste.h"
#include "reports/offeneleistungen.h"
#include "reports/reinigungslisten.h"
#include "reports/stammlisten.h"
#include "reports/steuerverteilung.h"
#include "reports/wexaauswertungen.h"
#include "reports/zahlungsliste.h"
#include "reports/zimmertagslisten.h"

#include <QGuiApplication>
#include <QDir>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextStream>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>
#include "benchtools.h"
#include "plainvalue.h"

namespace {

QTextStream out(stdout);

using BenchHistory::Day;

// The day the day lists print: the front desk's states stand as on its morning.
constexpr int kListDay = 180;

// A year of postings, invoices and payments: every reservation of 2026 that is not cancelled
// has a posting of its stay, an invoice on its departure day (net and tax of code 0) and a
// receipt on that day, by one of three methods; every third is still open (not invoiced).
// The reservations' states as on the list day's morning: stays that ended before it checked
// out, stays that began before it checked in, the rest (the day's arrivals too) not arrived;
// every other reservation with board.
void StoreYear(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    const QString from = QStringLiteral(" from RES where RES_DATASTORNO = 0 and RES_VON < '%1'")
                             .arg(Day(365).toSqlText());
    BenchHistory::Run(q, QStringLiteral("BEGIN"));
    BenchHistory::Run(q, QStringLiteral("update RES set RES_STATUS = case when RES_BIS < '%1' then "
                                        "2 when RES_VON < '%1' then 1 else 0 end, RES_VERPFLEGUNG "
                                        "= RES_NR % 2")
                             .arg(Day(kListDay).toSqlText()));
    BenchHistory::Run(q, QStringLiteral("insert into LEISTKONTO (LK_POS, LK_BUCHNR, LK_RESNR, "
                                        "LK_VON, LK_BIS, LK_MENGE, LK_SUMME, LK_TEXT, "
                                        "LK_ABGERECHNET) select RES_NR, RES_BUCHNR, RES_NR, RES_VON, "
                                        "RES_BIS, 1, 100, 'Übernachtung', case when RES_NR % 3 = 0 "
                                        "then 0 else 1 end")
                                 + from);
    BenchHistory::Run(q, QStringLiteral("insert into RECHNUNG (R_NR, R_DATUM, R_BUCHNR, R_NAME1, "
                                        "R_NSUMME0, R_STSATZ0, R_STSUMME0, R_SUMME_BRUTTO) select "
                                        "RES_NR, RES_BIS, RES_BUCHNR, 'Gast', 93.46, 7, 6.54, 100")
                                 + from);
    const QString guid = TestOnPostgres()
        ? QStringLiteral("'{00000000-0000-0000-0000-' || lpad(cast(RES_NR as text), 12, '0') || '}'")
        : QStringLiteral("printf('{00000000-0000-0000-0000-%012d}', RES_NR)");
    BenchHistory::Run(q, QStringLiteral("insert into ZAHLUNG (Z_GUID, Z_TYP, Z_ZEITPUNKT, "
                                        "Z_ZAHLART, Z_KASSE, Z_RNR, Z_BUCHNR, Z_BETRAG, Z_ZWECK) "
                                        "select %1, 0, RES_BIS, 1 + RES_NR % 3, 1, RES_NR, "
                                        "RES_BUCHNR, 100, 'Rechnung'")
                                 .arg(guid)
                             + from);
    BenchHistory::Run(q, QStringLiteral("COMMIT"));
    BenchHistory::Run(q, QStringLiteral("ANALYZE"));
}

// The shipped layout of a list with its table passing over every record, in dir.
QString ProbeLayout(const QString &shipped, const QString &dir)
{
    TReportLayout l;
    QString error;
    if (!LayoutFile::Load(QDir(SourceReportsDir()).filePath(shipped), l, error))
        throw std::runtime_error(error.toStdString());
    l.Table.Filter = QStringLiteral("False");
    const QString file = QDir(dir).filePath(shipped);
    if (!LayoutFile::Save(file, l, error))
        throw std::runtime_error(error.toStdString());
    return file;
}

// The statements a list's run read: the feed's own (of a declared statement, the columns the
// layout uses) and those the list's code ran before and during the walk, in their order.
struct TRunStatements
{
    QString Feed;
    QStringList All;

    // The one the list ran that holds every part; empty when none does.
    QString With(const QStringList &parts) const
    {
        for (const QString &sql : All)
            if (std::all_of(parts.begin(), parts.end(),
                            [&sql](const QString &p) { return sql.contains(p); }))
                return sql;
        return QString();
    }
};

// The records of a list as a print takes them: the fields its layout uses defined for each.
// statements: what the run read (its source made inside the run).
int WalkRecords(TReportSource source, const QString &layout, TRunStatements *statements = nullptr)
{
    int records = 0;
    const auto fields = source.DefineFields;
    source.DefineFields = [&records, fields](TL20_ *ll, const TReportRow &row, bool empty) {
        ++records;
        if (fields)
            fields(ll, row, empty);
    };
    TReportFeed feed(source);
    feed.Component().IncludeDirs = {SourceReportsDir()};
    feed.Component().RenderPages(layout);
    if (!feed.Component().Error().isEmpty())
        throw std::runtime_error(feed.Component().Error().toStdString());
    if (statements)
        statements->Feed = feed.Statement();
    return records - 1; // the design pass before the run asks for one record too
}

// A list's source made and its records walked once, with every statement the two read.
TRunStatements ProbeRun(const std::function<TReportSource()> &source, const QString &layout)
{
    TRunStatements run;
    BeforeSqlStatement = [&run](const QString &sql) { run.All << sql; };
    try {
        WalkRecords(source(), layout, &run);
    } catch (...) {
        BeforeSqlStatement = nullptr;
        throw;
    }
    BeforeSqlStatement = nullptr;
    return run;
}

// A plain statement, its bound values, and what a plain program does with its rows when the
// list prints more than their values (a tax split, counts per day): it reads the rows itself
// and returns their number. Empty: every column's value taken as the driver hands it over.
struct TPlain
{
    QString Sql;
    QHash<QString, QVariant> Bindings;
    std::function<int(QSqlQuery &q)> Rows;
};

// The plain statement: its rows read forward.
[[gnu::noinline]] int PlainRows(const TPlain &p)
{
    QSqlQuery q(DDBasic->Connection());
    q.setForwardOnly(true);
    Check(q.prepare(p.Sql), q);
    for (auto it = p.Bindings.constBegin(); it != p.Bindings.constEnd(); ++it)
        if (p.Sql.contains(QRegularExpression(QStringLiteral(":%1\\b").arg(it.key()))))
            q.bindValue(u':' + it.key(), ToBindable(it.value()));
    Check(q.exec(), q);
    if (p.Rows)
        return p.Rows(q);
    int rows = 0;
    QVariant sink;
    const int n = q.record().count();
    while (q.next()) {
        for (int i = 0; i < n; ++i)
            sink = PlainValue(q, i);
        ++rows;
    }
    return rows;
}

struct TBenchList
{
    QString Name;
    QString Layout; // the shipped layout's file
    std::function<TReportSource()> Source;
    // The plain statements of an in-memory list or of one that reads more than its own
    // statement; given the statements the list's run read, of which the feed's is taken alone
    // otherwise.
    std::function<QList<TPlain>(const TRunStatements &run)> Plain;
};

QHash<QString, QVariant> PeriodBindings(const TListPeriod &p)
{
    return {{QStringLiteral("VON"), QVariant::fromValue(p.Start())},
            {QStringLiteral("BIS"), QVariant::fromValue(p.End())}};
}

// The payments' plain statements: the list's own statement of the payments, and the sums per
// method and per method and VAT rates by one grouping statement, added up as they are read.
QList<TPlain> PlainZahlungen(const QString &statement, const TZahlungslisteAuswahl &a)
{
    const auto sums = [](QSqlQuery &q) {
        QHash<qint64, std::pair<int, TMoneySum>> jeArt;
        int count = 0;
        const int n = q.record().count();
        QVariant sink;
        while (q.next()) {
            for (int i = 0; i < n; ++i)
                sink = PlainValue(q, i);
            auto &sum = jeArt[PlainValue(q, 0).isNull() ? -1 : PlainValue(q, 0).toLongLong()];
            sum.first += PlainValue(q, 4).toInt();
            sum.second += PlainValue(q, 6).toDouble();
            ++count;
        }
        return count;
    };
    return {{statement, PeriodBindings(a.Period), {}},
            {ZahlungslisteSummenSql(a), PeriodBindings(a.Period), sums}};
}

// The guests' plain statements, the list's own two: the named guests in the house on the day,
// counted per reservation, and the checked-in reservations of the day whose persons not named
// the placeholders stand for. Both come in room order, so a plain program merges them as it
// reads them.
QList<TPlain> PlainGaeste(const TRunStatements &run, const TDateTime &day)
{
    QHash<QString, QVariant> bindings;
    RoomDayBindings(bindings, day);
    bindings.insert(QStringLiteral("TAGNACH2"), bindings.value(QStringLiteral("TAGNACH")));
    auto named = std::make_shared<QHash<int, int>>();
    const auto guests = [named](QSqlQuery &q) {
        named->clear();
        const int res = q.record().indexOf(QStringLiteral("BG_RESNR"));
        const int n = q.record().count();
        int count = 0;
        QVariant sink;
        while (q.next()) {
            for (int i = 0; i < n; ++i)
                sink = PlainValue(q, i);
            ++(*named)[VariantToInt(PlainValue(q, res))];
            ++count;
        }
        return count;
    };
    const auto placeholders = [named](QSqlQuery &q) {
        const QSqlRecord rec = q.record();
        const int res = rec.indexOf(QStringLiteral("RES_NR"));
        const int persons[3] = {rec.indexOf(QStringLiteral("RDET_ANZERW")),
                                rec.indexOf(QStringLiteral("RDET_ANZAK1")),
                                rec.indexOf(QStringLiteral("RDET_ANZAK2"))};
        const int n = rec.count();
        int count = 0;
        QVariant sink;
        while (q.next()) {
            for (int i = 0; i < n; ++i)
                sink = PlainValue(q, i);
            const int missing = VariantToInt(PlainValue(q, persons[0])) + VariantToInt(PlainValue(q, persons[1]))
                + VariantToInt(PlainValue(q, persons[2])) - named->value(VariantToInt(PlainValue(q, res)));
            count += std::max(0, missing);
        }
        return count;
    };
    return {{run.With({QStringLiteral("from BUCHGAST g ")}), bindings, guests},
            {run.With({QStringLiteral("from RES r ")}), bindings, placeholders}};
}

// Texts per key gathered by one statement, as a list reads the guests of its reservations:
// the key in the first column, the text what text makes of the row.
std::function<int(QSqlQuery &q)> GatherTexts(std::shared_ptr<QHash<int, QStringList>> texts,
                                             std::function<QString(const QSqlQuery &)> text)
{
    return [texts, text](QSqlQuery &q) {
        texts->clear();
        int count = 0;
        while (q.next()) {
            (*texts)[VariantToInt(PlainValue(q, 0))] << text(q);
            ++count;
        }
        return count;
    };
}

// Every value of the rows, and of each the texts gathered for its reservation joined by
// separator, as the list's field shows them.
std::function<int(QSqlQuery &q)> RowsWithTexts(std::shared_ptr<QHash<int, QStringList>> texts,
                                               const QString &separator)
{
    return [texts, separator](QSqlQuery &q) {
        const int res = q.record().indexOf(QStringLiteral("RES_NR"));
        const int n = q.record().count();
        int count = 0;
        QVariant sink;
        QString joined;
        while (q.next()) {
            for (int i = 0; i < n; ++i)
                sink = PlainValue(q, i);
            joined = texts->value(VariantToInt(PlainValue(q, res))).join(separator);
            ++count;
        }
        return count;
    };
}

// The board list: the guests of the rooms' reservations of the day by the list's one
// statement, then the rooms with the names of their guests.
QList<TPlain> PlainVerpflegung(const TRunStatements &run, const TDateTime &day)
{
    QHash<QString, QVariant> bindings;
    RoomDayBindings(bindings, day);
    auto texts = std::make_shared<QHash<int, QStringList>>();
    return {{run.With({QStringLiteral("inner join BUCHGAST g")}), bindings,
             GatherTexts(texts, [](const QSqlQuery &q) { return PlainValue(q, 1).toString(); })},
            {run.Feed, bindings, RowsWithTexts(texts, QStringLiteral("\r\n"))}};
}

// The housekeeping list: the note kinds and the notes of the day's customers by the list's two
// statements, then the rooms, each with its customer's notes, extra beds and linen change.
QList<TPlain> PlainHausdamen(const TRunStatements &run, const TDateTime &day)
{
    QHash<QString, QVariant> bindings;
    RoomDayBindings(bindings, day);
    bindings.insert(QStringLiteral("TAGNACH2"), bindings.value(QStringLiteral("TAGNACH")));
    auto kinds = std::make_shared<QStringList>();
    auto notes = std::make_shared<QHash<int, QHash<QString, QString>>>();
    const auto readKinds = [kinds](QSqlQuery &q) {
        kinds->clear();
        while (q.next())
            *kinds << UnicodeUpper(PlainValue(q, 0).toString());
        return 0;
    };
    const auto readNotes = [notes](QSqlQuery &q) {
        notes->clear();
        while (q.next())
            (*notes)[VariantToInt(PlainValue(q, 0))].insert(UnicodeUpper(PlainValue(q, 1).toString()),
                                                      PlainValue(q, 2).toString());
        return 0;
    };
    const TDateTime tag = day.dateOnly();
    const auto rooms = [kinds, notes, tag](QSqlQuery &q) {
        const QSqlRecord rec = q.record();
        const auto at = [&rec](const char *name) { return rec.indexOf(QString::fromLatin1(name)); };
        const int res = at("RES_NR"), knd = at("KND_NR"), von = at("RES_VON"), erw = at("RDET_ANZERW"),
                  ak1 = at("RDET_ANZAK1"), betten = at("OBJ_BETTEN"), wechsel = at("OBJ_WWECHSEL");
        const int n = rec.count();
        int count = 0;
        QVariant sink;
        QString note;
        while (q.next()) {
            for (int i = 0; i < n; ++i)
                sink = PlainValue(q, i);
            if (!PlainValue(q, res).isNull()) {
                const QHash<QString, QString> own = notes->value(VariantToInt(PlainValue(q, knd)));
                for (const QString &kind : std::as_const(*kinds))
                    note = own.value(kind);
                const int beds = VariantToInt(PlainValue(q, betten));
                sink = beds >= 1 ? std::max(0, VariantToInt(PlainValue(q, erw)) + VariantToInt(PlainValue(q, ak1)) - beds) : 0;
                const int interval = VariantToInt(PlainValue(q, wechsel));
                const qint64 days = (tag.msecs() - VariantToDateTime(PlainValue(q, von)).dateOnly().msecs())
                    / TDateTime::MSecsPerDay;
                sink = interval > 0 && days >= 0 && days % interval == 0;
            }
            ++count;
        }
        return count;
    };
    return {{run.With({QStringLiteral("from KNDTEXTTYP")}), {}, readKinds},
            {run.With({QStringLiteral("from KNDTEXT t")}), bindings, readNotes},
            {run.Feed, bindings, rooms}};
}

// The rooms of the cleaning list: the list's own statement, the rooms in use counted per
// category as they are read.
QList<TPlain> PlainReinigung(const QString &statement, const TDateTime &day)
{
    QHash<QString, QVariant> bindings;
    RoomDayBindings(bindings, day);
    const auto rows = [](QSqlQuery &q) {
        const QSqlRecord rec = q.record();
        const int status = rec.indexOf(QStringLiteral("OBJ_STATUS"));
        const int typ = rec.indexOf(QStringLiteral("OBJ_TYP"));
        const int n = rec.count();
        QMap<QString, int> perTyp;
        int count = 0;
        QVariant sink;
        while (q.next()) {
            for (int i = 0; i < n; ++i)
                sink = PlainValue(q, i);
            if (VariantToInt(PlainValue(q, status)) != 0)
                ++perTyp[PlainValue(q, typ).toString().toUpper()];
            ++count;
        }
        return count;
    };
    return {{statement, bindings, rows}};
}

// The reservations of the period's cleaning evaluation, by the list's statement: arrivals,
// departures and stays of each category counted per day.
QList<TPlain> PlainWexaReinigung(const TRunStatements &run, const TListPeriod &p)
{
    const auto rows = [p](QSqlQuery &q) {
        const QStringList categories
            = {QStringLiteral("EZk"), QStringLiteral("EZ"), QStringLiteral("DZ")};
        const qint64 days = (p.End().msecs() - p.Start().msecs()) / TDateTime::MSecsPerDay;
        std::vector<int> counts(size_t(days) * 9, 0);
        int count = 0;
        while (q.next()) {
            ++count;
            const int cat = int(categories.indexOf(PlainValue(q, 0).toString()));
            if (cat < 0)
                continue;
            const qint64 von = (VariantToDateTime(PlainValue(q, 1)).dateOnly().msecs() - p.Start().msecs())
                / TDateTime::MSecsPerDay;
            const qint64 bis = (VariantToDateTime(PlainValue(q, 2)).dateOnly().msecs() - p.Start().msecs())
                / TDateTime::MSecsPerDay;
            for (qint64 d = std::max<qint64>(von, 0); d <= std::min(bis, days - 1); ++d)
                ++counts[size_t(d) * 9 + size_t(cat) * 3 + (d == von ? 0 : d == bis ? 1 : 2)];
        }
        return count;
    };
    return {{run.With({QStringLiteral("RES_OBJTYP")}), PeriodBindings(p), rows}};
}

QList<TPlain> PlainWexaFruehstueck(const TRunStatements &run, const TListPeriod &p)
{
    // The persons of each stay counted on every morning after its arrival the period holds.
    const auto rows = [p](QSqlQuery &q) {
        const qint64 days = (p.End().msecs() - p.Start().msecs()) / TDateTime::MSecsPerDay;
        std::vector<int> counts(size_t(days) * 3, 0);
        int count = 0;
        while (q.next()) {
            const qint64 von
                = (VariantToDateTime(PlainValue(q, 0)).dateOnly().msecs() - p.Start().msecs()) / TDateTime::MSecsPerDay;
            const qint64 bis
                = (VariantToDateTime(PlainValue(q, 1)).dateOnly().msecs() - p.Start().msecs()) / TDateTime::MSecsPerDay;
            const int persons[3] = {VariantToInt(PlainValue(q, 2)), VariantToInt(PlainValue(q, 3)), VariantToInt(PlainValue(q, 4))};
            for (qint64 d = std::max<qint64>(von + 1, 0); d <= std::min(bis, days - 1); ++d)
                for (int k = 0; k < 3; ++k)
                    counts[size_t(d) * 3 + k] += persons[k];
            ++count;
        }
        return count;
    };
    return {{run.With({QStringLiteral("RDET_ANZERW")}), PeriodBindings(p), rows}};
}

// The tax split of every invoice as the list prints it, and of all of them: of each code whose
// net or VAT is not nothing, net and VAT added up by rate.
QList<TPlain> PlainSteuer(const QString &statement, const TListPeriod &p)
{
    const auto rows = [](QSqlQuery &q) {
        const QSqlRecord rec = q.record();
        int netto[10], satz[10], mwst[10];
        for (int kz = 0; kz < 10; ++kz) {
            netto[kz] = rec.indexOf(QStringLiteral("R_NSUMME%1").arg(kz));
            satz[kz] = rec.indexOf(QStringLiteral("R_STSATZ%1").arg(kz));
            mwst[kz] = rec.indexOf(QStringLiteral("R_STSUMME%1").arg(kz));
        }
        const int n = rec.count();
        struct TRate
        {
            double Satz;
            TMoneySum Netto, MwSt;
        };
        std::vector<TRate> total;
        const auto add = [](std::vector<TRate> &to, double satz, double netto, double mwst) {
            auto it = std::find_if(to.begin(), to.end(), [&](const TRate &r) { return r.Satz == satz; });
            if (it == to.end())
                it = to.insert(std::upper_bound(to.begin(), to.end(), satz,
                                                [](double s, const TRate &r) { return s < r.Satz; }),
                               TRate {satz, {}, {}});
            it->Netto += netto;
            it->MwSt += mwst;
        };
        int count = 0;
        QVariant sink;
        std::vector<TRate> split;
        while (q.next()) {
            for (int i = 0; i < n; ++i)
                sink = PlainValue(q, i);
            split.clear();
            for (int kz = 0; kz < 10; ++kz) {
                const double nv = PlainValue(q, netto[kz]).toDouble();
                const double mv = PlainValue(q, mwst[kz]).toDouble();
                if (SameMoney(nv, 0) && SameMoney(mv, 0))
                    continue;
                add(split, PlainValue(q, satz[kz]).toDouble(), nv, mv);
            }
            for (const TRate &r : split)
                add(total, r.Satz, r.Netto.Value(), r.MwSt.Value());
            ++count;
        }
        return count;
    };
    return {{statement, PeriodBindings(p), rows}};
}

// The persons among the departures' (or arrivals') guests gathered by reservation by the
// list's one statement, then the rows, each with the persons of its reservation.
QList<TPlain> PlainCheckInOut(const TRunStatements &run, const TCheckInOutAuswahl &a)
{
    auto texts = std::make_shared<QHash<int, QStringList>>();
    return {{run.With({QStringLiteral("inner join BUCHGAST g")}), PeriodBindings(a.Period),
             GatherTexts(texts,
                         [](const QSqlQuery &q) {
                             return (PlainValue(q, 1).toString() + QLatin1Char(' ') + PlainValue(q, 2).toString())
                                 .trimmed();
                         })},
            {run.Feed, PeriodBindings(a.Period), RowsWithTexts(texts, QStringLiteral("\n"))}};
}

// The parts of names, separated by "|", that pick the lists to run; empty: all.
QString g_only;

QList<TBenchList> AllLists();

QList<TBenchList> Lists()
{
    QList<TBenchList> out = AllLists();
    const QStringList parts = g_only.split(u'|');
    out.removeIf([&parts](const TBenchList &l) {
        return std::none_of(parts.begin(), parts.end(), [&l](const QString &part) {
            return l.Name.contains(part, Qt::CaseInsensitive);
        });
    });
    return out;
}

QList<TBenchList> AllLists()
{
    const TDateTime tag = Day(kListDay);
    const TListPeriod monat {Day(150), Day(180)};
    TZahlungslisteAuswahl zahlungen;
    zahlungen.Period = monat;
    TSteuerverteilungAuswahl steuer;
    steuer.Period = monat;
    TCheckInOutAuswahl anreise;
    anreise.Period = TListPeriod::Day(tag);
    anreise.CheckedInOnly = false;
    TCheckInOutAuswahl abreise = anreise;
    abreise.CheckIn = false;
    TGaesteAuswahl gaeste;
    gaeste.Tag = tag;
    gaeste.NurNamentlich = false; // with the placeholders of the persons not named
    TReinigungsAuswahl reinigung;
    reinigung.Tag = tag;
    TStammListeAuswahl kunden;
    return {
        {QStringLiteral("Zahlungen (Monat)"), QStringLiteral("Zahlungsliste.lst"), [=] { return ZahlungslisteSource(zahlungen); },
         [=](const TRunStatements &run) { return PlainZahlungen(run.Feed, zahlungen); }},
        {QStringLiteral("Steuerverteilung (Monat)"), QStringLiteral("Steuerverteilungsliste.lst"), [=] { return SteuerverteilungSource(steuer); },
         [=](const TRunStatements &run) { return PlainSteuer(run.Feed, monat); }},
        {QStringLiteral("Offene Leistungen (Monat)"), QStringLiteral("Offene-Leistungen.lst"),
         [=] { return OffeneLeistungenSource(monat.Von, monat.Bis); }, {}},
        {QStringLiteral("Anreiseliste"), QStringLiteral("Check-In-Liste.lst"), [=] { return CheckInOutSource(anreise); }, 
         [=](const TRunStatements &run) { return PlainCheckInOut(run, anreise); }},
        {QStringLiteral("Abreiseliste"), QStringLiteral("Check-Out-Liste.lst"), [=] { return CheckInOutSource(abreise); }, 
         [=](const TRunStatements &run) { return PlainCheckInOut(run, abreise); }},
        {QStringLiteral("Gästeliste"), QStringLiteral("Gaesteliste.lst"), [=] { return GaesteSource(gaeste); }, [=](const TRunStatements &run) { return PlainGaeste(run, tag); }},
        {QStringLiteral("Belegungsliste"), QStringLiteral("Belegungsliste.lst"), [=] { return BelegungsSource(tag, true); }, {}},
        {QStringLiteral("Verpflegungsliste"), QStringLiteral("Verpflegungsliste.lst"), [=] { return VerpflegungsSource(tag); }, [=](const TRunStatements &run) { return PlainVerpflegung(run, tag); }},
        {QStringLiteral("Reinigungsliste"), QStringLiteral("Reinigungsliste.lst"), [=] { return ReinigungsSource(reinigung); }, [=](const TRunStatements &run) { return PlainReinigung(run.Feed, tag); }},
        {QStringLiteral("Hausdamenliste"), QStringLiteral("Hausdamenliste.lst"), [=] { return HausdamenSource(reinigung); }, [=](const TRunStatements &run) { return PlainHausdamen(run, tag); }},
        {QStringLiteral("Auswertung Reinigung (Monat)"), QStringLiteral("Reinigung-Auswertung.lst"), [=] { return WexaReinigungSource(monat); }, [=](const TRunStatements &run) { return PlainWexaReinigung(run, monat); }},
        {QStringLiteral("Auswertung Frühstück (Monat)"), QStringLiteral("Fruehstueck-Auswertung.lst"), [=] { return WexaFruehstueckSource(monat); }, [=](const TRunStatements &run) { return PlainWexaFruehstueck(run, monat); }},
        {QStringLiteral("Kundenliste"), QStringLiteral("Kundenliste.lst"), [=] { return StammListeSource(kunden); }, {}},
    };
}

// A list's records from its selection on: its statements, then the walk.
[[gnu::noinline]] int ListRecords(const TBenchList &l, const QString &layout)
{
    return WalkRecords(l.Source(), layout);
}

struct TListFigures
{
    double Ours = 1e300; // the best of the rounds
    double Plain = 1e300;
    std::vector<double> Ratios; // of each round, sorted
    int Records = 0;
    int Rows = 0;
    quint64 Statements = 0;
    bool HasPlain = false;
};

QHash<QString, TListFigures> RunOn(int rooms, int stored)
{
    TTestDataModule m(QString(), {QStringLiteral("insert into OBJTYP (OBJT_KUERZEL) values ('DZ')")});
    {
        const TUnboundedWaits unbounded(m.Conn());
        BenchHistory::StoreHistory(m.Conn(), rooms, stored);
        BenchHistory::AddBookingRows(m.Conn());
        StoreYear(m.Conn());
    }
    QHash<QString, TListFigures> figures;
    for (const TBenchList &l : Lists()) {
        TListFigures f;
        // The statements a run reads, the columns its layout uses: the plain side reads the same.
        const TRunStatements run = ProbeRun(l.Source, ProbeLayout(l.Layout, m.Env.Home()));
        // The two sides take turns going first: the machine is shared.
        for (int round = 0; round < 5; ++round) {
            double ours = 0, plainMs = 0;
            auto oursSide = [&] {
                const quint64 before = SqlStatementsRun();
                const QString layout = ProbeLayout(l.Layout, m.Env.Home());
                ours = Millis([&] { f.Records = ListRecords(l, layout); });
                f.Statements = SqlStatementsRun() - before;
            };
            const TReportSource s = l.Source();
            QList<TPlain> plain;
            if (l.Plain)
                plain = l.Plain(run);
            else if (!run.Feed.isEmpty())
                plain = {{run.Feed, s.Bindings, {}}};
            auto plainSide = [&] {
                plainMs = Millis([&] {
                    f.Rows = 0;
                    for (const TPlain &p : plain)
                        f.Rows += PlainRows(p);
                });
            };
            f.HasPlain = !plain.isEmpty();
            if (!f.HasPlain) {
                oursSide();
            } else if (round % 2 == 0) {
                oursSide();
                plainSide();
            } else {
                plainSide();
                oursSide();
            }
            f.Ours = std::min(f.Ours, ours);
            if (f.HasPlain) {
                f.Plain = std::min(f.Plain, plainMs);
                f.Ratios.push_back(ours / plainMs);
            }
        }
        std::sort(f.Ratios.begin(), f.Ratios.end());
        figures.insert(l.Name, f);
    }
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    // The layouts measure their texts with fonts, on no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const bool smoke = BenchSmoke(); // once at the smallest size
    const int stored = smoke ? 1000 : argc > 1 ? std::max(1000, atoi(argv[1])) : 100000;
    if (!smoke && argc > 2)
        g_only = QString::fromLocal8Bit(argv[2]);
    try {
        RunOnBothDatabases(out, [&](const QString &db) {
            if (const QString why = TestDatabaseUnavailable(); !why.isEmpty()) {
                out << why << "\n";
                return;
            }
            const QHash<QString, TListFigures> half = RunOn(250, stored / 2);
            const QHash<QString, TListFigures> full = RunOn(500, stored);
            out << QStringLiteral("%1: 500 rooms, %2 reservations (statements also of 250 rooms, "
                                  "%3 reservations)\n")
                       .arg(db)
                       .arg(stored)
                       .arg(stored / 2);
            for (const TBenchList &l : Lists()) {
                const TListFigures &f = full[l.Name];
                out << QStringLiteral("  %1 %2 records %3 ms")
                           .arg(l.Name, -30)
                           .arg(f.Records, 6)
                           .arg(f.Ours, 8, 'f', 1);
                if (f.HasPlain)
                    out << QStringLiteral(", plain %1 rows %2 ms, ratio min %3 median %4 max %5 "
                                          "(goal 1.5)")
                               .arg(f.Rows)
                               .arg(f.Plain, 0, 'f', 1)
                               .arg(f.Ratios.front(), 0, 'f', 2)
                               .arg(f.Ratios[f.Ratios.size() / 2], 0, 'f', 2)
                               .arg(f.Ratios.back(), 0, 'f', 2);
                out << QStringLiteral(", statements %1 (half size %2)\n")
                           .arg(f.Statements)
                           .arg(half[l.Name].Statements);
                out.flush();
            }
        });
    } catch (const std::exception &e) {
        out << "Fehler: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
