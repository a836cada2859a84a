// Loading and saving a booking's service accounts of 2,000 positions against the plain
// statements for the same rows. Run by hand: bench_leistkonten [rounds]; set
// GASTRION_TEST_PG=host:port to include PostgreSQL.

#include "booking/accounts/leistkonten.h"
#include "common/testdb.h"
#include "foundation/dictionary/ddbasic.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

#include "benchtools.h"
#include "plainvalue.h"
#include <functional>

namespace {

QTextStream out(stdout);

// The names of the placeholders are those BindPlain binds, and InsertRows cuts the text at "values
// (", so a change here has to keep both in step.
const QString kInsert = QStringLiteral(
    "insert into LEISTKONTO (LK_BUCHNR, LK_RESNR, LK_KNDNR, LK_UKTONR, LK_POS, LK_OBERPOS, "
    "LK_HATUNTERPOS, LK_LSTART, LK_LSTNR, LK_OBJTYP, LK_OBJNR, LK_VON, LK_BIS, LK_MENGE, "
    "LK_SUMME, LK_STKZ, LK_NETTO, LK_TEXT, LK_ABGERECHNET, LK_VONBUCHNR, LK_VONRESNR, "
    "LK_VONKNDNR, LK_ABGERECHNETAM, LK_ABGERECHNETAUF, LK_STORNO, LK_STORNIERT, LK_STORNIERTAM, "
    "LK_DATASTORNO, LK_ERSTELLDAT, LK_ERSTELLVON, LK_REF) "
    "values (:BUCHNR, :RESNR, :KNDNR, :UKTONR, :POS, :OBERPOS, :HATUNTERPOS, :LSTART, :LSTNR, "
    ":OBJTYP, :OBJNR, :VON, :BIS, :MENGE, :SUMME, :STKZ, :NETTO, :TEXT, :ABGERECHNET, "
    ":VONBUCHNR, :VONRESNR, :VONKNDNR, :ABGERECHNETAM, :ABGERECHNETAUF, :STORNO, :STORNIERT, "
    ":STORNIERTAM, :DATASTORNO, :ERSTELLDAT, :ERSTELLVON, :REF)");
// The insert of rows rows; the parameters of each row carry its suffix _0, _1, ...
QString InsertRows(int rows)
{
    // The cut falls 7 characters on, between "values " and its bracket: head ends with the blank,
    // and one is the bracketed row that is repeated.
    const qsizetype open = kInsert.indexOf(QStringLiteral("values ("));
    const QString head = kInsert.left(open + 7);
    const QString one = kInsert.mid(open + 7);
    QStringList values;
    for (int r = 0; r < rows; ++r) {
        QString v = one;
        // The pattern takes the whole run of capitals, so :VONBUCHNR becomes :VONBUCHNR_1 and is
        // not cut after :VON. Without the suffix the rows of one statement would share their
        // parameters.
        v.replace(QRegularExpression(QStringLiteral(":([A-Z]+)")),
                  QStringLiteral(":\\1_%1").arg(r));
        values << v;
    }
    return head + values.join(QStringLiteral(", "));
}

// The key has a placeholder of its own, :LKPOS, because :POS is already used for the column's new
// value. Both are bound to the same number.
const QString kUpdate = QStringLiteral(
    "update LEISTKONTO set LK_BUCHNR = :BUCHNR, LK_RESNR = :RESNR, LK_KNDNR = :KNDNR, "
    "LK_UKTONR = :UKTONR, LK_POS = :POS, LK_OBERPOS = :OBERPOS, LK_HATUNTERPOS = :HATUNTERPOS, "
    "LK_LSTART = :LSTART, LK_LSTNR = :LSTNR, LK_OBJTYP = :OBJTYP, LK_OBJNR = :OBJNR, "
    "LK_VON = :VON, LK_BIS = :BIS, LK_MENGE = :MENGE, LK_SUMME = :SUMME, LK_STKZ = :STKZ, "
    "LK_NETTO = :NETTO, LK_TEXT = :TEXT, LK_ABGERECHNET = :ABGERECHNET, "
    "LK_VONBUCHNR = :VONBUCHNR, LK_VONRESNR = :VONRESNR, LK_VONKNDNR = :VONKNDNR, "
    "LK_ABGERECHNETAM = :ABGERECHNETAM, LK_ABGERECHNETAUF = :ABGERECHNETAUF, "
    "LK_STORNO = :STORNO, LK_STORNIERT = :STORNIERT, LK_STORNIERTAM = :STORNIERTAM, "
    "LK_DATASTORNO = :DATASTORNO, LK_ERSTELLDAT = :ERSTELLDAT, LK_ERSTELLVON = :ERSTELLVON, "
    "LK_REF = :REF where (LK_POS = :LKPOS)");
// Draws a block of numbers in one step: the counter goes up by the count and the new value comes
// back, which is the last number of the block.
const QString kDraw = QStringLiteral(
    "update DD set DD_AUTOINCVALUE = DD_AUTOINCVALUE + :COUNT where (DD_TBLNAME = 'LEISTKONTO') "
    "and (DD_FIELDNAME = 'LK_POS') returning DD_AUTOINCVALUE");
// Rows without a parent have LK_OBERPOS 0 and so come before the rows that hang below another.
const QString kLoad = QStringLiteral("select * from LEISTKONTO WHERE (LK_DATASTORNO <> 1) and "
                                     "(LK_BUCHNR = :PBUCHNR) order by LK_OBERPOS, LK_POS");

constexpr int kAccounts = 4;
constexpr int kParents = 50; // per account, 5 nights each
constexpr int kSingles = 200; // per account
// A parent counts as 6 rows, itself and its 5 nights: 4 * (50 * 6 + 200) = 2000.
constexpr int kPositions = kAccounts * (kParents * 6 + kSingles);
static_assert(kPositions == 2000);

// One row of the fixture: the same values for both ways.
struct TRow
{
    // Pos and OberPos are indexes into the fixture's list, not stored numbers; each side turns
    // them into its own. FixtureRows fills the members by position, so their order matters.
    int ResNr, Pos, OberPos, HatUnterPos, LstArt, Day, Menge;
    double Summe;
    QString Text;
};

// Builds the rows in the order both sides store them, a parent directly before its nights. The
// row's index is the list's size before the append: the second parent is row 6, and its nights are
// rows 7 to 11 with OberPos 6. Its sum of 350 is that of the five nights at 70.
QList<TRow> FixtureRows()
{
    QList<TRow> rows;
    for (int a = 0; a < kAccounts; ++a) {
        for (int p = 0; p < kParents; ++p) {
            rows.append({10 + a, int(rows.size()), 0, 1, LKA_LOGISOBJTYP, p * 5, 5, 350, "Logis"});
            const int parent = int(rows.size()) - 1;
            for (int n = 0; n < 5; ++n)
                rows.append({10 + a, int(rows.size()), parent, 0, LKA_LOGISOBJTYP, p * 5 + n, 1, 70,
                             QStringLiteral("Nacht %1").arg(n)});
        }
        for (int s = 0; s < kSingles; ++s)
            rows.append({10 + a, int(rows.size()), 0, 0, LKA_LEISTUNG, s, 1, 4.5,
                         QStringLiteral("Leistung %1").arg(s)});
    }
    return rows;
}

TDateTime Day(int d)
{
    return TDateTime::fromDate(QDate(2026, 1, 1)).addDays(d);
}

// Turns the rows into the program's own objects, one account for each of the four reservation
// numbers. It runs before the timing starts, so the save turn does not pay for building the set.
void BuildSet(TLeistKonten &set, int buchNr, const QList<TRow> &rows)
{
    // Finds the parent of a later row by its index. The pointers do not own anything; the accounts
    // do. A parent has to come before its nights in rows, or the lookup below would yield a null
    // pointer.
    QHash<int, TLeistKontoPos *> parents;
    for (const TRow &r : rows) {
        auto p = std::make_unique<TLeistKontoPos>();
        p->IsNew = true;
        p->HatUnterPos = r.HatUnterPos;
        p->LSTArt = TLeistKtoPosArt(r.LstArt);
        p->von = p->bis = Day(r.Day);
        p->Menge = r.Menge;
        p->Summe = r.Summe;
        p->Text = r.Text;
        p->STKZ = 1;
        p->vonResNr = r.ResNr;
        if (r.OberPos == 0 && !r.HatUnterPos) {
            set.GetKonto(buchNr, r.ResNr, -1, 0, nullptr)->AddPos(std::move(p));
        } else if (r.HatUnterPos) {
            // The address is noted before the move, which leaves p empty; the position itself is
            // handed on, not copied.
            parents.insert(r.Pos, p.get());
            set.GetKonto(buchNr, r.ResNr, -1, 0, nullptr)->AddPos(std::move(p));
        } else {
            parents.value(r.OberPos)->UnterPosList.push_back(std::move(p));
        }
    }
}

// Binds one row to the insert or the update. pos and oberPos are the final numbers, not the
// fixture's indexes. suffix is empty for the update and names the row's place for the insert, such
// as _3. What the fixture does not vary gets a fixed value, since a placeholder left out would
// keep the value of an earlier row or have none.
void BindPlain(QSqlQuery &q, int buchNr, const TRow &r, int pos, int oberPos, const QString &suffix)
{
    const QVariant day = Day(r.Day).toSqlText();
    q.bindValue(QStringLiteral(":BUCHNR") + suffix, buchNr);
    q.bindValue(QStringLiteral(":RESNR") + suffix, r.ResNr);
    q.bindValue(QStringLiteral(":KNDNR") + suffix, -1);
    q.bindValue(QStringLiteral(":UKTONR") + suffix, 0);
    q.bindValue(QStringLiteral(":POS") + suffix, pos);
    q.bindValue(QStringLiteral(":OBERPOS") + suffix, oberPos);
    q.bindValue(QStringLiteral(":HATUNTERPOS") + suffix, r.HatUnterPos);
    q.bindValue(QStringLiteral(":LSTART") + suffix, r.LstArt);
    q.bindValue(QStringLiteral(":LSTNR") + suffix, -1);
    q.bindValue(QStringLiteral(":OBJTYP") + suffix, QStringLiteral("-1"));
    q.bindValue(QStringLiteral(":OBJNR") + suffix, -1);
    q.bindValue(QStringLiteral(":VON") + suffix, day);
    q.bindValue(QStringLiteral(":BIS") + suffix, day);
    q.bindValue(QStringLiteral(":MENGE") + suffix, r.Menge);
    q.bindValue(QStringLiteral(":SUMME") + suffix, r.Summe);
    q.bindValue(QStringLiteral(":STKZ") + suffix, 1);
    q.bindValue(QStringLiteral(":NETTO") + suffix, 0);
    q.bindValue(QStringLiteral(":TEXT") + suffix, r.Text);
    q.bindValue(QStringLiteral(":ABGERECHNET") + suffix, 0);
    q.bindValue(QStringLiteral(":VONBUCHNR") + suffix, buchNr);
    q.bindValue(QStringLiteral(":VONRESNR") + suffix, r.ResNr);
    q.bindValue(QStringLiteral(":VONKNDNR") + suffix, 0);
    q.bindValue(QStringLiteral(":ABGERECHNETAM") + suffix, TDateTime().toSqlText());
    q.bindValue(QStringLiteral(":ABGERECHNETAUF") + suffix, 0);
    q.bindValue(QStringLiteral(":STORNO") + suffix, 0);
    q.bindValue(QStringLiteral(":STORNIERT") + suffix, 0);
    q.bindValue(QStringLiteral(":STORNIERTAM") + suffix, TDateTime().toSqlText());
    q.bindValue(QStringLiteral(":DATASTORNO") + suffix, 0);
    q.bindValue(QStringLiteral(":ERSTELLDAT") + suffix, TDateTime::Now().toSqlText());
    q.bindValue(QStringLiteral(":ERSTELLVON") + suffix, QString());
    q.bindValue(QStringLiteral(":REF") + suffix, -1);
}

// Every column of the booking's rows, read forward. Not inlined, so that a profile shows it.
[[gnu::noinline]] void PlainLoad(QSqlQuery &load, int buchNr)
{
    load.bindValue(QStringLiteral(":PBUCHNR"), buchNr);
    Check(load.exec(), load);
    const int columns = load.record().count();
    int n = 0;
    while (load.next()) {
        for (int c = 0; c < columns; ++c)
            PlainValue(load, c);
        ++n;
    }
    // Ends the read, so that the prepared statement holds no open cursor while the following saves
    // write to the same table.
    load.finish();
    // A read of any other number of rows would make the comparison worthless, so the run ends
    // here.
    if (n != kPositions)
        throw std::runtime_error("plain load read too few rows");
}

void Report(const char *what, const TTurns &turns)
{
    out << QStringLiteral("  %1 accounts: %2\n")
               .arg(QString::fromLatin1(what), -8)
               .arg(turns.Text(2));
    out.flush();
}

// Measures one database. Each round saves a new booking on both sides, loads it and saves it again
// changed. The order is fixed: the load needs the saved rows, and the second save works on the
// loaded positions.
void RunOn(const QString &label, int rounds)
{
    TTestDataModule m;
    const QSqlDatabase db = m.Conn();
    // On SQLite this takes the write lock at the start instead of at the first write.
    const QString beginSql = DbKindOf(db) == TDbKind::Sqlite ? QStringLiteral("BEGIN IMMEDIATE")
                                                             : QStringLiteral("BEGIN");
    const QList<TRow> rows = FixtureRows();
    out << label << " (" << rounds << " rounds of " << kPositions << " positions)\n";
    // The bookings both sides post on.
    InsertBenchBookings(db, 2 * rounds);

    // On the server several rows a statement, as the program writes them.
    const int perInsert = DbKindOf(db) == TDbKind::Postgres ? 16 : 1;
    // plainSave sends its insert only when a batch is full, so a remainder would never be written.
    // 2,000 rows make 125 statements of 16.
    static_assert(kPositions % 16 == 0);
    QSqlQuery begin(db), commit(db), draw(db), ins(db), upd(db), load(db);
    Check(draw.prepare(kDraw), draw);
    Check(ins.prepare(InsertRows(perInsert)), ins);
    Check(upd.prepare(kUpdate), upd);
    // Has to be set before the statement is prepared; the driver then need not keep the rows
    // already read.
    load.setForwardOnly(true);
    Check(load.prepare(kLoad), load);

    // Made once, so that the timed save does not format them. With one row a statement the single
    // suffix is _0, as InsertRows writes it.
    QStringList suffixes;
    for (int i = 0; i < perInsert; ++i)
        suffixes << QStringLiteral("_%1").arg(i);
    // Saves all rows in one transaction. numbers is read only for an update, where numbers[i] is
    // the stored number of fixture row i; an insert draws its numbers itself.
    auto plainSave = [&](int buchNr, bool update, const QList<int> &numbers) {
        Check(begin.exec(beginSql), begin);
        int first = 0;
        if (!update) {
            draw.bindValue(QStringLiteral(":COUNT"), kPositions);
            Check(draw.exec() && draw.next(), draw);
            // If the counter comes back as 2500, the block is 501 to 2500: row 6 gets 507, and row
            // 7 below it gets 508 with 507 as its parent.
            first = draw.value(0).toInt() - kPositions + 1;
            draw.finish();
        }
        for (const TRow &r : rows) {
            const int pos = update ? numbers[r.Pos] : first + r.Pos;
            const int oberPos = r.OberPos == 0 && !r.HatUnterPos ? 0
                : r.HatUnterPos                                  ? 0
                : update                                         ? numbers[r.OberPos]
                                                                 : first + r.OberPos;
            if (update) {
                BindPlain(upd, buchNr, r, pos, oberPos, QString());
                upd.bindValue(QStringLiteral(":LKPOS"), pos);
                Check(upd.exec(), upd);
                continue;
            }
            // The row's place in the current statement: with 16 rows each, row 17 is bound as _1
            // of the second one. The values stay bound until the last place is filled and the
            // statement runs. With one row each, every row runs at once.
            const int at = r.Pos % perInsert;
            BindPlain(ins, buchNr, r, pos, oberPos, suffixes[at]);
            if (at == perInsert - 1)
                Check(ins.exec(), ins);
        }
        Check(commit.exec(QStringLiteral("COMMIT")), commit);
    };
    auto plainLoad = [&](int buchNr) { PlainLoad(load, buchNr); };

    TTurns saveTurns, loadTurns, resaveTurns;
    for (int r = 0; r < rounds; ++r) {
        // Both numbers are new in each round, so a save always meets a booking without positions:
        // round 0 uses 1 and 2, round 1 uses 3 and 4.
        const int oursNr = 2 * r + 1, plainNr = 2 * r + 2;
        TLeistKonten set;
        BuildSet(set, oursNr, rows);
        auto ours = [&] {
            // A save that gave up early would otherwise count as a fast one.
            if (!set.SaveKonten())
                throw std::runtime_error("save failed");
        };
        auto plain = [&] { plainSave(plainNr, false, {}); };
        saveTurns.Turn(r, ours, plain);

        // Lives on after the load turns, because the second save changes and stores these very
        // positions.
        TLeistKonten loaded;
        auto oursLoad = [&] {
            if (!loaded.LoadKonten(oursNr))
                throw std::runtime_error("load failed");
        };
        // A load is short: several turns a round, each side first in half of them, after an
        // untimed read that pays for the first read after the writes.
        plainLoad(plainNr);
        for (int again = 0; again < 4; ++again)
            loadTurns.Turn(r + again, oursLoad, [&] { plainLoad(plainNr); });

        // Every position changed and saved again.
        QList<int> numbers;
        {
            // The numbers were drawn as one block in the order of the rows, so sorting by LK_POS
            // puts the number of fixture row i at index i.
            QSqlQuery q(db);
            Check(q.exec(QStringLiteral(
                             "select LK_POS from LEISTKONTO where LK_BUCHNR = %1 order by LK_POS")
                             .arg(plainNr)),
                  q);
            while (q.next())
                numbers << q.value(0).toInt();
        }
        // Both levels are marked, as the plain side updates all 2,000 rows and not the upper ones
        // alone.
        for (const auto &k : loaded.KontoList)
            for (const auto &p : k->PosList) {
                p->Changed = true;
                for (const auto &u : p->UnterPosList)
                    u->Changed = true;
            }
        resaveTurns.Turn(
            r,
            [&] {
                if (!loaded.SaveKonten())
                    throw std::runtime_error("update failed");
            },
            [&] { plainSave(plainNr, true, numbers); });
    }
    // Printed after the last round, so an exception in any round leaves this database without
    // figures.
    Report("save", saveTurns);
    Report("load", loadTurns);
    Report("resave", resaveTurns);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const bool smoke = BenchSmoke(); // once at the smallest size
    const int rounds = smoke ? 1 : argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10;
    // A failure on one database ends the whole run with exit code 1, and its message goes to
    // stderr, apart from the figures on stdout.
    try {
        RunOnBothDatabases(out, [rounds](const QString &label) { RunOn(label, rounds); });
        out << "goal: every ratio within 1.5\n";
    } catch (const std::exception &e) {
        QTextStream(stderr) << "bench failed: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
