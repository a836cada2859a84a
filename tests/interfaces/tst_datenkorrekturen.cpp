#include "common/testdb.h"
#include "common/texts.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/schemaupgrade.h"
#include "foundation/db/statementhook.h"
#include "interfaces/datenkorrekturen.h"

#include <QSqlQuery>
#include <QTest>

GASTRION_DB_TEST

namespace {

// A row for every correction of the list: a booking, a reservation and a price rule without the
// portal's id, a firm reservation with the offer mark, an invoice whose balance drifts. A new
// correction adds a row it corrects here.
const QStringList kKorrekturSetup = {
    S("insert into BUCH (BUCH_NR, BUCH_KNDNR) values (4, 2)"),
    S("insert into RES (RES_NR, RES_BUCHNR, RES_ID, RES_TYP, RES_STATUS) values (11, 4, NULL, 0, "
      "6)"),
    S("insert into PREISTYP (PRST_NR, PRST_PLNAME) values (3, 'STANDARD')"),
    S("insert into PREISREGEL (PR_PTNR, PR_NR) values (3, 1)"),
    S("insert into RECHNUNG (R_NR, R_KNDNR, R_FEST, R_SUMME_BRUTTO, R_SALDO) values (1, 1, 0, "
      "100, 89.99999999999999)"),
    S("insert into ZAHLUNG (Z_GUID, Z_TYP, Z_RNR, Z_BETRAG, Z_KASSE) values "
      "('{00000000-0000-0000-0000-000000000001}', 0, 1, 10, 1)"),
    // A channel cancellation an earlier version stored, not marked applied, and one marked.
    S("insert into HSRESERVATION (HSRES_UNIQUEID, HSRES_RESSTATUS, HSRES_QSAPPLIED) values "
      "('R-ALT', 3, 0)"),
    S("insert into HSRESERVATION (HSRES_UNIQUEID, HSRES_RESSTATUS, HSRES_QSAPPLIED) values "
      "('R-MARKIERT', 3, 1)"),
    // A channel delivery and a refusal an earlier version stored with a stamp in 2099.
    S("insert into HSRESERVATION (HSRES_UNIQUEID, HSRES_RESSTATUS, HSRES_MODIFYDATETIME) values "
      "('R-2099', 2, '2099-01-01T00:00:00')"),
    S("insert into HSREFUSAL (HSRF_UNIQUEID, HSRF_COUNT, HSRF_REASON, HSRF_STAMP) values "
      "('R-2099', 1, 'ein Grund', '2099-01-01T00:00:00')"),
    // A channel delivery without booking that an earlier version delivered anew after the
    // cancellation that had marked it, keeping the mark.
    S("insert into HSRESERVATION (HSRES_GUID, HSRES_UNIQUEID, HSRES_RESSTATUS, HSRES_QSAPPLIED, "
      "HSRES_CREATEDATETIME) values ('{00000000-0000-0000-0000-0000000000A1}', 'R-STORNO', 3, 1, "
      "'2026-04-20T09:00:00')"),
    S("insert into HSRESERVATION (HSRES_UNIQUEID, HSRES_RESSTATUS, HSRES_CREATEDATETIME, "
      "HSRES_QSCANCELLEDBY) values ('R-NEU', 1, '2026-04-20T10:00:00', "
      "'{00000000-0000-0000-0000-0000000000A1}')"),
};

// What a database of the previous release lacks of the tables the corrections read: the
// columns its upgrade adds (the fixture's rows are stored first, then the columns go).
const QStringList kPreviousRelease = {
    S("alter table HSRESERVATION drop column HSRES_QSAPPLIED"),
    S("alter table HSRESERVATION drop column HSRES_QSSTAMPVOID"),
    S("alter table HSRESERVATION drop column HSRES_QSNOTE"),
    S("alter table HSRESERVATION drop column HSRES_QSSTALE"),
    S("alter table HSRESERVATION drop column HSRES_QSSTALEOF"),
    S("alter table HSRESERVATION drop column HSRES_QSPORTALBUCHNR"),
    S("alter table HSRESERVATION drop column HSRES_QSANEW"),
    S("alter table HSRESERVATION drop column HSRES_QSMARKORDERED"),
};

bool KorrekturWrites(const QString &sql)
{
    const QString s = sql.trimmed();
    for (const char *verb : {"insert", "update", "delete", "create", "alter", "drop"})
        if (s.startsWith(QLatin1String(verb), Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace

class TestDatenKorrekturen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }
    void cleanup() { BeforeSqlStatement = nullptr; }

    // What check's dry run counts of each correction is what the upgrade then changes, on a
    // database of this release and on one of the previous release, whose stored rows lack the
    // columns the upgrade adds (every stored cancellation is then one to mark); the dry run
    // writes nothing, and afterwards finds nothing more.
    void eachDryRunCountsWhatTheCorrectionChanges_data()
    {
        QTest::addColumn<bool>("previousRelease");
        QTest::addColumn<int>("cancellationsToMark");
        QTest::newRow("this release") << false << 1;
        QTest::newRow("previous release") << true << 3;
    }
    void eachDryRunCountsWhatTheCorrectionChanges()
    {
        QFETCH(bool, previousRelease);
        QFETCH(int, cancellationsToMark);
        TTestDataModule m(QString(), kKorrekturSetup);
        const QSqlDatabase cn = m.Conn();
        if (previousRelease)
            for (const QString &sql : kPreviousRelease)
                SqlRun(cn, sql);
        QStringList writes;
        BeforeSqlStatement = [&](const QString &sql) {
            if (KorrekturWrites(sql))
                writes << sql;
        };
        const QList<TKorrekturBefund> befunde = DatenKorrekturenPruefen(cn);
        BeforeSqlStatement = nullptr;
        QVERIFY2(writes.isEmpty(), qPrintable(writes.join(u"; ")));
        QCOMPARE(befunde.size(), DatenKorrekturen().size());
        if (previousRelease) {
            m.Db->CloseKeptConnection();
            QVERIFY(!SchemaUpgrade::Upgrade(cn, BuiltInSchema()).isEmpty());
        }
        for (const TKorrekturBefund &b : befunde) {
            const TDatenKorrektur &k = *b.Korrektur;
            QVERIFY2(b.Anzahl > 0, qPrintable(k.Befund + S(": ") + b.Fehler));
            if (k.Befund.startsWith(S("Channel-Stornierungen")))
                QCOMPARE(b.Anzahl, cancellationsToMark);
            QCOMPARE(k.Lauf(cn, TKorrekturModus::Ausfuehren), b.Anzahl);
            TReadTransaction snapshot(cn);
            QCOMPARE(k.Lauf(cn, TKorrekturModus::Probelauf), 0);
        }
    }

    // The check reads every correction in one snapshot: a desk that pays an invoice between
    // the dry run's read of the payments and its read of the invoices (and stores the balance
    // that goes with it) shows no wrong balance.
    void theCheckReadsOneSnapshot()
    {
        TTestDataModule m(
            QString(),
            {S("insert into RECHNUNG (R_NR, R_KNDNR, R_FEST, R_SUMME_BRUTTO, R_SALDO) values (2, "
               "1, 0, 100, 100)")});
        const QSqlDatabase desk = m.Db->OpenConnection(S("korrektur-desk"));
        bool paid = false;
        BeforeSqlStatement = [&](const QString &sql) {
            if (paid || !sql.contains(S("from RECHNUNG"), Qt::CaseInsensitive))
                return;
            paid = true;
            DbBeginTransaction(desk);
            SqlRun(desk, S("insert into ZAHLUNG (Z_GUID, Z_TYP, Z_RNR, Z_BETRAG, Z_KASSE) values "
                           "('{00000000-0000-0000-0000-000000000002}', 0, 2, 10, 1)"));
            SqlRun(desk, S("update RECHNUNG set R_SALDO = 90 where R_NR = 2"));
            DbCommit(desk);
        };
        const QList<TKorrekturBefund> befunde = DatenKorrekturenPruefen(m.Conn());
        BeforeSqlStatement = nullptr;
        QVERIFY(paid);
        QCOMPARE(befunde.size(), DatenKorrekturen().size());
        for (const TKorrekturBefund &b : befunde)
            QVERIFY2(b.Anzahl == 0, qPrintable(b.Korrektur->Befund + S(": ") + b.Fehler));
        QVERIFY(!DbInTransaction(m.Conn()));
    }

    // A table the tables' upgrade has yet to add: that correction is named as not checked,
    // the others are still read.
    void aCorrectionThatCannotReadLeavesTheOthers()
    {
        TTestDataModule m(QString(), kKorrekturSetup);
        m.Db->Exec({S("drop table PREISREGEL")});
        const QList<TKorrekturBefund> befunde = DatenKorrekturenPruefen(m.Conn());
        QCOMPARE(befunde.size(), DatenKorrekturen().size());
        QCOMPARE(befunde[0].Anzahl, -1);
        QVERIFY(!befunde[0].Fehler.isEmpty());
        for (qsizetype i = 1; i < befunde.size(); ++i)
            QVERIFY2(befunde[i].Anzahl > 0, qPrintable(befunde[i].Korrektur->Befund));
    }
};

QTEST_GUILESS_MAIN(TestDatenKorrekturen)
#include "tst_datenkorrekturen.moc"
