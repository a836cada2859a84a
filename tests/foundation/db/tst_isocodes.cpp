#include "common/testdb.h"
#include "foundation/db/isocodes.h"
#include "foundation/db/schemadiff.h"
#include "foundation/db/schemaupgrade.h"

#include <QTest>

GASTRION_DB_TEST

namespace {

QString CountryName(const QList<TIsoCountry> &list, const QString &code)
{
    for (const TIsoCountry &c : list)
        if (c.Alpha2 == code)
            return c.Name;
    return {};
}

int Count(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q = SqlRun(db, sql);
    return q.next() ? q.value(0).toInt() : -1;
}

} // namespace

class TestIsoCodes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (const QString why = TestDatabaseUnavailable(); !why.isEmpty())
            QSKIP(qPrintable(why));
    }

    void countriesCarryGermanNames_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("DE") << "DE"
                            << "Deutschland";
        QTest::newRow("AT") << "AT"
                            << "Österreich";
        QTest::newRow("CH") << "CH"
                            << "Schweiz";
        QTest::newRow("NL") << "NL"
                            << "Niederlande";
        QTest::newRow("GB") << "GB"
                            << "Vereinigtes Königreich";
    }
    void countriesCarryGermanNames()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QCOMPARE(CountryName(IsoCodes::Countries(), code), name);
    }

    void withoutThePackageThereAreNone()
    {
        QVERIFY(IsoCodes::Countries(QStringLiteral("/gibt/es/nicht")).isEmpty());
    }

    void aNewDatabaseHasEveryCountry()
    {
        TTestDataModule m;
        const QList<TIsoCountry> countries = IsoCodes::Countries();
        QVERIFY(countries.size() > 240);
        QCOMPARE(Count(m.Conn(), QStringLiteral("select count(*) from LAENDER")),
                 int(countries.size()));
        QCOMPARE(Count(m.Conn(),
                       QStringLiteral("select count(*) from LAENDER where Id = 'DE' and "
                                      "Bezeichnung = 'Deutschland'")),
                 1);
        // Names longer than the column are cut, never refused.
        QCOMPARE(
            Count(m.Conn(), QStringLiteral("select count(*) from LAENDER where Bezeichnung = ''")),
            0);
    }

    void anUpgradeFillsAnEmptyCountryTableAndKeepsOwnRows()
    {
        TTestEnvironment env;
        TTestDatabase db(AppConfig->DirAppData());
        QSqlDatabase conn = db.OpenConnection(QStringLiteral("iso"));
        SqlRun(conn, QStringLiteral("delete from LAENDER"));
        SqlRun(conn,
               QStringLiteral("insert into LAENDER (Id, Bezeichnung, NR) values ('DE', "
                              "'Deutschland (Inland)', 1)"));
        const int all = int(IsoCodes::Countries().size());
        QStringList texts;
        for (const TSchemaDifference &d : CompareSchema(conn, BuiltInSchema()))
            texts << d.Text();
        QCOMPARE(
            texts,
            QStringList {QStringLiteral("Tabelle LAENDER: %1 Grundzeile(n) fehlen").arg(all - 1)});
        SchemaUpgrade::Upgrade(conn, BuiltInSchema());
        QCOMPARE(Count(conn, QStringLiteral("select count(*) from LAENDER")), all);
        // The hotel's own row stays as it was.
        QCOMPARE(Count(conn,
                       QStringLiteral("select NR from LAENDER where Id = 'DE' and Bezeichnung = "
                                      "'Deutschland (Inland)'")),
                 1);
        conn = QSqlDatabase();
        CloseDatabase(QStringLiteral("iso"));
    }
};

QTEST_MAIN(TestIsoCodes)
#include "tst_isocodes.moc"
