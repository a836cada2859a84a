// The room editor's save through the room's record access (the row, its place in the room
// order, its properties, its standard price with twenty rules and its document text, in one
// transaction) against the same writes as plain prepared statements. Each save moves the last
// room to the front. Run with 100 and 1,000 rooms: the statements of a save must not grow with
// the rooms, and the record access must stay within 1.5 times the plain statements. The sides
// take turns; the ratio of the turns is printed as min/median/max.
// Run by hand: bench_objekt [saves]; set GASTRION_TEST_PG=host:port to include PostgreSQL.

#include "common/testdb.h"
#include "foundation/db/dbconnection.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/dmcommon.h"
#include "foundation/users/useradmin.h"
#include "masterdata/objaccess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

#include <functional>
#include "benchtools.h"

namespace {

// Two routes write the same room data, and their times are compared. RunOn calls RunAccess and
// RunPlain in turn; each opens its own test database, has Fill store the rooms, and for each save
// picks LastRoom and writes it to place 1, so the next save meets another room. RunAccess sets the
// values through FillRoom and times Update, while RunPlain times TPlainSave::Save. The values in
// FillRoom and Save must stay equal, or the sides no longer do the same work. A thrown failure
// ends in main, which then returns 1.
QTextStream out(stdout);

// Twenty rules give each pair of 1 + r % 4 (1 to 4) and 1 + r / 4 (1 to 5) exactly once, so no two
// rules of a price share both values.
const int kRules = 20;
const int kTurns = 6; // turns of each side per number of rooms
// The columns of OBJEKT that the record access writes.
const char *const kRowColumns[]
    = {"OBJ_NR",         "OBJ_ID",           "OBJ_TYP",        "OBJ_BEZ",        "OBJ_KURZBEZ",
       "OBJ_KONTO",      "OBJ_STATUS",       "OBJ_BETTEN",     "OBJ_BETTENZUS",  "OBJ_BEMERKUNG",
       "OBJ_INAKTIV",    "OBJ_HAUS",         "OBJ_GRUPPE",     "OBJ_SORTIERUNG", "OBJ_ETAGE",
       "OBJ_AUFGANG",    "OBJ_BEHERBERGUNG", "OBJ_AUSLASTUNG", "OBJ_KURTAXE",    "OBJ_NICHTRAUCHER",
       "OBJ_ONVARA",     "OBJ_HOTELSPIDER",  "OBJ_WWECHSEL",   "OBJ_BGCOLOR",    "OBJ_ErstellDat",
       "OBJ_ErstellVon", "OBJ_AenderDat",    "OBJ_AenderVon"};
// Fill creates the property types 1 to kProperties, and both saves write one value for each, so
// the three loops depend on this one number.
const int kProperties = 5;

// For statements run once without parameters, transaction control included; the repeated ones are
// prepared instead.
void Exec(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    Check(q.exec(sql), q);
}

// Rooms 1..n at places 1..n of category DZ, five property types.
void Fill(const QSqlDatabase &db, int rooms)
{
    Exec(db, QStringLiteral("insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('DZ', 'Doppel')"));
    // The single arg call replaces both places of %1, so t = 3 gives type number 3 with the name
    // "Eigenschaft 3".
    for (int t = 1; t <= kProperties; ++t)
        Exec(db,
             QStringLiteral("insert into OBJEIGTYP (OET_NR, OET_BEZ, OET_TYP, OET_VORGABE) "
                            "values (%1, 'Eigenschaft %1', 1, '')")
                 .arg(t));
    // One transaction around the inserts spares a commit per room, which would dominate the
    // filling with 1,000 rooms.
    Exec(db, QStringLiteral("begin"));
    QSqlQuery ins(db);
    Check(ins.prepare(QStringLiteral("insert into OBJEKT (OBJ_ID, OBJ_NR, OBJ_TYP, OBJ_BEZ, "
                                     "OBJ_SORTIERUNG) values (:ID, :NR, 'DZ', :BEZ, :POS)")),
          ins);
    // Number, ID and place all start equal to i; later saves change only the place, so a room's
    // number still tells where it began.
    for (int i = 1; i <= rooms; ++i) {
        ins.bindValue(QStringLiteral(":ID"), i);
        ins.bindValue(QStringLiteral(":NR"), i);
        ins.bindValue(QStringLiteral(":BEZ"), QStringLiteral("Zimmer %1").arg(i));
        ins.bindValue(QStringLiteral(":POS"), i);
        Check(ins.exec(), ins);
    }
    Exec(db, QStringLiteral("commit"));
    // The counters follow the rows written by hand.
    Exec(db,
         QStringLiteral("update DD set DD_AUTOINCVALUE = %1 where DD_TBLNAME = 'OBJEKT' and "
                        "DD_FIELDNAME = 'OBJ_ID'")
             .arg(rooms));
}

// The room now at the last place.
int LastRoom(const QSqlDatabase &db)
{
    // Only the first row of the descending order is read. An empty table makes next() false and so
    // counts as a failure. With 100 rooms the first call gives room 100; once that has moved to
    // the front, room 99 stands last and comes next.
    QSqlQuery q(db);
    Check(q.exec(QStringLiteral("select OBJ_NR from OBJEKT order by OBJ_SORTIERUNG desc"))
              && q.next(),
          q);
    return q.value(0).toInt();
}

// Sets the new values on a room already loaded; nothing is stored before Update. TPlainSave::Save
// repeats the same values by hand, so a change here needs the same change there.
void FillRoom(TObjAccess &room, int round)
{
    room.FieldValues.SetValue(QStringLiteral("OBJ_BEZ"), QStringLiteral("Runde %1").arg(round));
    // Place 1 is the front. The room comes from the last place, so the save has to make room by
    // moving the others, the case whose cost could grow with their number.
    room.FieldValues.SetValue(QStringLiteral("OBJ_SORTIERUNG"), 1);
    for (int t = 1; t <= kProperties; ++t)
        room.ObjEigList.SetEigValue(t, QStringLiteral("Wert %1/%2").arg(round).arg(t));
    room.ObjText.Text = QStringLiteral("Belegtext der Runde %1").arg(round);
    TPreis &p = *room.Preis;
    p.Rhythmus = 1;
    // The price changes from round to round within 80 to 86: round 9 gives 80 + 2 = 82.
    p.VGPreis = 80 + round % 7;
    // The same TObjAccess serves all saves of a run, so the list is emptied first to hold exactly
    // kRules rules afterwards.
    p.PreisRegeln.clear();
    for (int r = 0; r < kRules; ++r) {
        TPreisRegel rule;
        // For example r = 7 gives Anzahl 1 + 3 = 4, Menge 1 + 1 = 2 and Preis 77.
        rule.Anzahl = 1 + r % 4;
        rule.Personenart = QStringLiteral("Erwachsener");
        rule.Menge = 1 + r / 4;
        rule.Preis = 70 + r;
        p.PreisRegeln.append(rule);
    }
}

// The same writes as plain prepared statements in one transaction.
class TPlainSave
{
public:
    // Prepares every statement but the transaction control once, so that Save only binds and
    // executes. This happens before the timing starts, as RunPlain builds the object outside
    // Millis.
    explicit TPlainSave(const QSqlDatabase &db) : m_db(db)
    {
        auto prep = [&](QSqlQuery &q, const char *sql) {
            q = QSqlQuery(db);
            // Forward-only has to be set before the query is executed; the results here are read
            // once from the front, so nothing needs to be kept for going back.
            q.setForwardOnly(true);
            Check(q.prepare(QString::fromUtf8(sql)), q);
        };
        prep(m_pos,
             "select (select max(OBJ_SORTIERUNG) from OBJEKT) as LASTPOS, "
             "(select OBJ_SORTIERUNG from OBJEKT where OBJ_NR = :NR) as OWNPOS");
        prep(m_shift,
             "update OBJEKT set OBJ_SORTIERUNG = OBJ_SORTIERUNG + 1 where "
             "OBJ_SORTIERUNG >= :FROMPOS and OBJ_SORTIERUNG <= :TOPOS");
        // The whole row, as the record access writes it.
        QStringList sets;
        // Builds "OBJ_NR = :OBJ_NR" and so on from the column list. Save binds from the same list,
        // so a column added there gets its placeholder and a value together.
        for (const char *c : kRowColumns)
            sets << QStringLiteral("%1 = :%1").arg(QLatin1String(c));
        m_row = QSqlQuery(db);
        m_row.setForwardOnly(true);
        // The key has its own placeholder KEYNR, because OBJ_NR is also among the columns being
        // set.
        Check(m_row.prepare(QStringLiteral("update OBJEKT set %1 where OBJ_NR = :KEYNR")
                                .arg(sets.join(QStringLiteral(", ")))),
              m_row);
        prep(m_delEig, "delete from OBJEIG where OEIG_OBJNR = :NR");
        prep(m_insEig,
             "insert into OBJEIG (OEIG_OBJNR, OEIG_TYP, OEIG_WERT) values (:NR, :TYP, "
             ":WERT)");
        prep(m_guid, "select OBJ_GUID from OBJEKT where OBJ_NR = :NR");
        prep(m_textGuid, "select OTXT_GUID from OBJTEXT where OTXT_OBJ = :OBJ");
        prep(m_insText,
             "insert into OBJTEXT (OTXT_OBJ, OTXT_STANDARD, OTXT_MINPERSON, OTXT_TEXT) "
             "values (:OBJ, 1, 1, :TEXT)");
        prep(m_updText,
             "update OBJTEXT set OTXT_TEXT = :TEXT, OTXT_AENDERDAT = :AENDERDAT where "
             "OTXT_GUID = :GUID");
        prep(m_oldPrice,
             "select PRST_NR from PREISTYP where PRST_PLNAME = 'STANDARD' and "
             "PRST_OBJNR = :NR");
        prep(m_delRules, "delete from PREISREGEL where PR_PTNR = :PTNR");
        prep(m_delPrice, "delete from PREISTYP where PRST_NR = :PTNR");
        // Draws the next price number by raising the counter and reading it back in one statement,
        // so no second select is needed and two savers cannot get the same number.
        prep(m_draw,
             "update DD set DD_AUTOINCVALUE = DD_AUTOINCVALUE + 1 where DD_TBLNAME = "
             "'PREISTYP' and DD_FIELDNAME = 'PRST_NR' returning DD_AUTOINCVALUE");
        prep(m_insPrice,
             "insert into PREISTYP (PRST_NR, PRST_PLNAME, PRST_OBJNR, PRST_VGPREIS, "
             "PRST_RYTHM) values (:PTNR, 'STANDARD', :NR, :PREIS, 1)");
        prep(m_insRule,
             "insert into PREISREGEL (PR_PTNR, PR_NR, PR_PABEZ, PR_ANZAHL, PR_MENGE, "
             "PR_PREIS) values (:PTNR, :RNR, :PABEZ, :ANZAHL, :MENGE, :PREIS)");
    }

    // Writes one room in one transaction: order, row, properties, text, then price with its rules.
    // The room must exist; its old place is read first, as the shift depends on it.
    void Save(int nr, int round)
    {
        const QString now = TDateTime::Now().toSqlText();
        // On SQLite, IMMEDIATE takes the write lock at the start rather than at the first write
        // after the reads. PostgreSQL does not know the word and gets a plain BEGIN.
        Exec(m_db,
             DbKindOf(m_db) == TDbKind::Sqlite ? QStringLiteral("BEGIN IMMEDIATE")
                                               : QStringLiteral("BEGIN"));
        m_pos.bindValue(QStringLiteral(":NR"), nr);
        Check(m_pos.exec() && m_pos.next(), m_pos);
        // Column 1 is OWNPOS, the place the room leaves. It has to be read before finish(), which
        // gives up the result.
        const int own = m_pos.value(1).toInt();
        m_pos.finish();
        m_shift.bindValue(QStringLiteral(":FROMPOS"), 1);
        // Moves the rooms before the old place up by one: with own = 100, places 1 to 99 become 2
        // to 100 and place 1 is free. With own = 1 the range 1 to 0 is empty and nothing moves.
        // The shift must precede the row's update, or the room, already at place 1, would be moved
        // to 2 as well.
        m_shift.bindValue(QStringLiteral(":TOPOS"), own - 1);
        Check(m_shift.exec(), m_shift);
        // First every column gets 1, then the binds below replace the value where a column needs
        // another one. The order matters, since the last bind wins. OBJ_SORTIERUNG keeps the 1,
        // and this is what puts the room at the front.
        for (const char *c : kRowColumns)
            m_row.bindValue(QLatin1Char(':') + QLatin1String(c), 1);
        m_row.bindValue(QStringLiteral(":OBJ_NR"), nr);
        m_row.bindValue(QStringLiteral(":OBJ_ID"), nr);
        m_row.bindValue(QStringLiteral(":OBJ_TYP"), QStringLiteral("DZ"));
        m_row.bindValue(QStringLiteral(":OBJ_BEZ"), QStringLiteral("Runde %1").arg(round));
        m_row.bindValue(QStringLiteral(":OBJ_KURZBEZ"), QString());
        m_row.bindValue(QStringLiteral(":OBJ_KONTO"), QString());
        m_row.bindValue(QStringLiteral(":OBJ_BEMERKUNG"), QString());
        m_row.bindValue(QStringLiteral(":OBJ_BGCOLOR"), ObjKeineSchattierung);
        m_row.bindValue(QStringLiteral(":OBJ_ErstellDat"), now);
        m_row.bindValue(QStringLiteral(":OBJ_ErstellVon"), QStringLiteral("EMMA"));
        m_row.bindValue(QStringLiteral(":OBJ_AenderDat"), now);
        m_row.bindValue(QStringLiteral(":OBJ_AenderVon"), QStringLiteral("EMMA"));
        m_row.bindValue(QStringLiteral(":KEYNR"), nr);
        Check(m_row.exec(), m_row);
        // Properties are replaced as a whole: the old rows go first, so saving a room again leaves
        // one row per type.
        m_delEig.bindValue(QStringLiteral(":NR"), nr);
        Check(m_delEig.exec(), m_delEig);
        for (int t = 1; t <= kProperties; ++t) {
            m_insEig.bindValue(QStringLiteral(":NR"), nr);
            m_insEig.bindValue(QStringLiteral(":TYP"), t);
            m_insEig.bindValue(QStringLiteral(":WERT"),
                               QStringLiteral("Wert %1/%2").arg(round).arg(t));
            Check(m_insEig.exec(), m_insEig);
        }
        // Texts refer to the room by its GUID, not its number. Fill sets no GUID, so it is read
        // from the stored row.
        m_guid.bindValue(QStringLiteral(":NR"), nr);
        Check(m_guid.exec() && m_guid.next(), m_guid);
        const QString guid = m_guid.value(0).toString();
        m_guid.finish();
        m_textGuid.bindValue(QStringLiteral(":OBJ"), guid);
        Check(m_textGuid.exec(), m_textGuid);
        // No text row yet leaves the string empty, which selects the insert below; otherwise the
        // row found is updated in place.
        const QString textGuid = m_textGuid.next() ? m_textGuid.value(0).toString() : QString();
        m_textGuid.finish();
        const QString text = QStringLiteral("Belegtext der Runde %1").arg(round);
        if (textGuid.isEmpty()) {
            m_insText.bindValue(QStringLiteral(":OBJ"), guid);
            m_insText.bindValue(QStringLiteral(":TEXT"), text);
            Check(m_insText.exec(), m_insText);
        } else {
            m_updText.bindValue(QStringLiteral(":TEXT"), text);
            m_updText.bindValue(QStringLiteral(":AENDERDAT"), now);
            m_updText.bindValue(QStringLiteral(":GUID"), textGuid);
            Check(m_updText.exec(), m_updText);
        }
        m_oldPrice.bindValue(QStringLiteral(":NR"), nr);
        Check(m_oldPrice.exec(), m_oldPrice);
        // 0 stands for a room without a standard price, as on its first save; then there is
        // nothing to delete.
        const int oldPrice = m_oldPrice.next() ? m_oldPrice.value(0).toInt() : 0;
        m_oldPrice.finish();
        if (oldPrice != 0) {
            // The rules carry the price's number, so they are deleted before the price they belong
            // to.
            m_delRules.bindValue(QStringLiteral(":PTNR"), oldPrice);
            Check(m_delRules.exec(), m_delRules);
            m_delPrice.bindValue(QStringLiteral(":PTNR"), oldPrice);
            Check(m_delPrice.exec(), m_delPrice);
        }
        Check(m_draw.exec() && m_draw.next(), m_draw);
        const int price = m_draw.value(0).toInt();
        // Ends the update that returned the number; on SQLite a writing statement still in
        // progress would keep the COMMIT from succeeding.
        m_draw.finish();
        m_insPrice.bindValue(QStringLiteral(":PTNR"), price);
        m_insPrice.bindValue(QStringLiteral(":NR"), nr);
        m_insPrice.bindValue(QStringLiteral(":PREIS"), 80 + round % 7);
        Check(m_insPrice.exec(), m_insPrice);
        for (int r = 0; r < kRules; ++r) {
            m_insRule.bindValue(QStringLiteral(":PTNR"), price);
            // Rules are numbered from 1 to 20 within their price, while r counts from 0.
            m_insRule.bindValue(QStringLiteral(":RNR"), r + 1);
            m_insRule.bindValue(QStringLiteral(":PABEZ"), QStringLiteral("Erwachsener"));
            m_insRule.bindValue(QStringLiteral(":ANZAHL"), 1 + r % 4);
            m_insRule.bindValue(QStringLiteral(":MENGE"), 1 + r / 4);
            m_insRule.bindValue(QStringLiteral(":PREIS"), 70 + r);
            Check(m_insRule.exec(), m_insRule);
        }
        Exec(m_db, QStringLiteral("COMMIT"));
    }

private:
    // Declared before the queries, so it is destroyed after them and the connection handle
    // outlasts its statements.
    QSqlDatabase m_db;
    QSqlQuery m_pos, m_shift, m_row, m_delEig, m_insEig, m_guid, m_textGuid, m_insText, m_updText,
        m_oldPrice, m_delRules, m_delPrice, m_draw, m_insPrice, m_insRule;
};

// Statements per save, and the time of all saves.
struct TResult
{
    // The highest count of a single save, not a sum. It is filled by RunAccess only and stays 0
    // for the plain side.
    quint64 statements = 0;
    // The sum over the saves of one run; finding, loading and filling the room are not in it.
    double millis = 0;
};

// Loads, fills and saves the last room as often as asked, with one TObjAccess on a fresh database.
TResult RunAccess(int rooms, int saves)
{
    TTestDataModule m;
    Fill(m.Conn(), rooms);
    TResult r;
    TObjAccess room(true);
    for (int i = 0; i < saves; ++i) {
        if (!room.LoadObjekt(LastRoom(m.Conn())))
            throw std::runtime_error("room not found");
        FillRoom(room, i);
        // Taken after loading and filling, so the difference holds the statements of Update alone.
        const quint64 before = SqlStatementsRun();
        r.millis += Millis([&] {
            if (!room.Update())
                throw std::runtime_error(
                    ("save failed: " + m.Env.Msgs().Texts().join(u'/')).toStdString());
        });
        // Keeping the maximum lets one save that needs more statements show up, even if the others
        // need fewer.
        r.statements = std::max(r.statements, SqlStatementsRun() - before);
    }
    return r;
}

// The counterpart of RunAccess with the same choice of rooms. The statements are prepared once per
// run, and the room is looked up outside the timed part.
TResult RunPlain(int rooms, int saves)
{
    TTestDataModule m;
    Fill(m.Conn(), rooms);
    TPlainSave plain(m.Conn());
    TResult r;
    for (int i = 0; i < saves; ++i) {
        const int nr = LastRoom(m.Conn());
        r.millis += Millis([&] { plain.Save(nr, i); });
    }
    return r;
}

void RunOn(const QString &label, int saves)
{
    // Its statements are made for one kind of database.
    TDMCommon common;
    // The global pointer borrows this local object, so it is set back to null at the end, before
    // the object is gone.
    DMCommon = &common;
    out << label << " (" << saves << " saves each way, " << kTurns << " turns)\n";
    quint64 statements[2] = {0, 0};
    int k = 0;
    for (int rooms : {100, 1000}) {
        // The sides take turns, each on a fresh hotel, the first of a turn alternating, so that
        // neither gains from a warmer cache or a quieter moment of the machine.
        TTurns turns;
        // The highest statement count of the access side over all turns at this number of rooms.
        quint64 count = 0;
        for (int t = 0; t < kTurns; ++t) {
            TResult a, p;
            if (t % 2 == 0) {
                // Whole-number division: 200 saves make 200 / 6 = 33 per turn, so 198 on each
                // side.
                a = RunAccess(rooms, saves / kTurns);
                p = RunPlain(rooms, saves / kTurns);
            } else {
                p = RunPlain(rooms, saves / kTurns);
                a = RunAccess(rooms, saves / kTurns);
            }
            turns.Add(a.millis, p.millis);
            count = std::max(count, a.statements);
        }
        // Index 0 holds the count for 100 rooms and index 1 that for 1,000; the comparison after
        // the loop relies on these two sizes.
        statements[k++] = count;
        out << QStringLiteral("  %1 rooms: %2 (goal 1.5), %3 statements a save\n")
                   .arg(rooms, 5)
                   .arg(turns.Text())
                   .arg(count);
        out.flush();
    }
    // The counts must be exactly equal, as a single statement more at 1,000 rooms already hints at
    // work per room. The result is only printed and does not change the exit code.
    out << (statements[0] == statements[1] ? "  statements do not grow with the rooms\n"
                                           : "  STATEMENTS GROW WITH THE ROOMS\n");
    DMCommon = nullptr;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const bool smoke = BenchSmoke(); // once at the smallest size
    // A smoke run overrides the argument, and without an argument 200 saves are made.
    const int saves = smoke ? 1 : argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200;
    try {
        RunOnBothDatabases(out, [saves](const QString &label) { RunOn(label, saves); });
    } catch (const std::exception &e) {
        QTextStream(stderr) << "bench failed: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
