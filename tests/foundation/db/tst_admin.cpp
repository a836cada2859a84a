#include "common/adminrun.h"
#include "common/pglogin.h"
#include "common/testdb.h"
#include "foundation/db/dberror.h"
#include "foundation/settings/inifile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QUuid>

GASTRION_DB_TEST

namespace {

QByteArray Hash(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

void DropPg(const QString &name)
{
    TDbSettings s = TTestDatabase::PgServerSettings();
    s.DATABASE = QStringLiteral("postgres");
    {
        QSqlDatabase db = OpenDatabase(s, QString(), QStringLiteral("admin-drop"));
        SqlRun(db,
               QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(QuoteIdent(db, name)));
    }
    CloseDatabase(QStringLiteral("admin-drop"));
}
} // namespace

class TestAdmin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_DATABASE(); }

    void createsOnceAndChecks()
    {
        TTestEnvironment env;
        const QString ini = QDir(AppConfig->DirAppData()).filePath(QStringLiteral("gastrion.ini"));
        QString dbName;
        if (TestOnPostgres()) {
            const TDbSettings s = TTestDatabase::PgServerSettings();
            dbName
                = QStringLiteral("ga_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(16));
            TIniFile f(ini);
            f.WriteString(QStringLiteral("DATABASE"), QStringLiteral("SERVER"), s.SERVER);
            f.WriteString(QStringLiteral("DATABASE"), QStringLiteral("DATABASE"), dbName);
            f.WriteString(QStringLiteral("DATABASE"), QStringLiteral("USERNAME"), s.USERNAME);
            f.WriteString(QStringLiteral("DATABASE"), QStringLiteral("PASSWORD"), s.PASSWORD);
            QVERIFY(f.Save());
        } else {
            QVERIFY(!QFileInfo::exists(ini));
        }
        const TRun created = RunAdmin({QStringLiteral("create")});
        QCOMPARE(created.exitCode, 0);
        QVERIFY(created.out.contains(QStringLiteral("Datenbank angelegt")));
        // The embedded default was written with owner-only rights.
        QVERIFY(QFileInfo::exists(ini));
        QCOMPARE(QFileInfo(ini).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());

        const QString file = QDir(AppConfig->DirAppData()).filePath(QStringLiteral("gastrion.db"));
        const QByteArray before = TestOnPostgres() ? QByteArray() : Hash(file);
        const TRun again = RunAdmin({QStringLiteral("create")});
        QVERIFY(again.exitCode != 0);
        QVERIFY2(again.err.contains(QStringLiteral("existiert bereits")), qPrintable(again.err));
        if (!TestOnPostgres())
            QCOMPARE(Hash(file), before);

        const TRun check = RunAdmin({QStringLiteral("check")});
        QCOMPARE(check.exitCode, 0);
        QVERIFY(check.out.contains(QStringLiteral("Schemaversion: 201801")));
        if (TestOnPostgres())
            DropPg(dbName);
    }

    void refusesBadSettings()
    {
        if (!TestOnPostgres())
            QSKIP("server settings only");
        TTestEnvironment env;
        const QString ini = QDir(AppConfig->DirAppData()).filePath(QStringLiteral("gastrion.ini"));
        const TDbSettings s = TTestDatabase::PgServerSettings();
        TIniFile f(ini);
        f.WriteString(QStringLiteral("DATABASE"), QStringLiteral("SERVER"), s.SERVER);
        f.WriteString(QStringLiteral("DATABASE"), QStringLiteral("USERNAME"), s.USERNAME);
        QVERIFY(f.Save());
        TRun r = RunAdmin({QStringLiteral("create")});
        QVERIFY(r.exitCode != 0);
        QVERIFY(r.err.contains(QStringLiteral("DATABASE")));

        f.WriteString(QStringLiteral("DATABASE"), QStringLiteral("DATABASE"),
                      QStringLiteral("x\"; DROP DATABASE postgres; --"));
        QVERIFY(f.Save());
        r = RunAdmin({QStringLiteral("create")});
        QVERIFY(r.exitCode != 0);
        QVERIFY2(r.err.contains(QStringLiteral("ungültig")), qPrintable(r.err));
    }

    void checkNamesAnEmptyDatabase()
    {
        TTestEnvironment env;
        TTestDatabase db(AppConfig->DirAppData());
        db.DropAllTables();
        db.WriteIni();
        const TRun r = RunAdmin({QStringLiteral("check")});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.out.contains(u"ist leer") && r.out.contains(u"\"gastrion-admin create\""),
                 qPrintable(r.out));
        QVERIFY(!r.out.contains(u"200500"));
    }

    // The upgrade runs only on a database no other program works on, also on a login that
    // sees another login's sessions without their kind.
    void upgradeOnOwnLogin_refusedBesideAnotherLogin()
    {
        if (!TestOnPostgres())
            QSKIP("server logins only");
        TTestEnvironment env;
        TPgLogin login;
        const TRun created = login.Create();
        QVERIFY2(created.exitCode == 0, qPrintable(created.err));
        TDbSettings other = TTestDatabase::PgServerSettings();
        other.DATABASE = login.Settings.DATABASE;
        {
            const QSqlDatabase desk = OpenDatabase(other, QString(), QStringLiteral("desk"));
            const TRun refused = RunAdmin({QStringLiteral("upgrade")});
            QCOMPARE(refused.exitCode, 1);
            QVERIFY2(refused.err.contains(QStringLiteral("von einem anderen Programm benutzt")),
                     qPrintable(refused.out + refused.err));
        }
        CloseDatabase(QStringLiteral("desk"));
        PgSessionStashFlush();
        AwaitNoSessions(login.Settings.DATABASE);
        const TRun upgraded = RunAdmin({QStringLiteral("upgrade")});
        QVERIFY2(upgraded.exitCode == 0, qPrintable(upgraded.out + upgraded.err));
    }

    void checkWithoutDatabaseFails()
    {
        TTestEnvironment env;
        TIniFile f(QDir(AppConfig->DirAppData()).filePath(QStringLiteral("gastrion.ini")));
        f.WriteString(QStringLiteral("DATABASE"), QStringLiteral("DATABASE"),
                      QStringLiteral("fehlt.db"));
        QVERIFY(f.Save());
        const TRun r = RunAdmin({QStringLiteral("check")});
        QVERIFY(r.exitCode != 0);
        QVERIFY(r.err.startsWith(QStringLiteral("Fehler: ")));
        QVERIFY(RunAdmin({QStringLiteral("unbekannt")}).exitCode != 0);
    }
};

QTEST_MAIN(TestAdmin)
#include "tst_admin.moc"
