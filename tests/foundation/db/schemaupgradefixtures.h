#pragma once

// What the tests of the schema upgrade share: a database of an older build, waiting for
// closed server connections, the rows and differences as text, and rows written by the
// earlier case rule.

#include "common/adminrun.h"
#include "common/queryplan.h"
#include "common/testdb.h"
#include "foundation/db/dbbuilder.h"
#include "foundation/db/dberror.h"
#include "foundation/db/schemadiff.h"
#include "foundation/db/schemaupgrade.h"
#include "foundation/db/sqliteunicode.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/settings/inifile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QDeadlineTimer>
#include <QSqlRecord>
#include <QThread>
#include <QTest>
#include <QUuid>

#include <sqlite3.h>


// The table set of an older build: without LAENDER and BUNDESLAENDER, without WAEHRUNG.WR_ANZEIGE,
// without the second index of DD, without the view V_PLAN and without the triggers that keep
// a printed invoice's payments and a cash-desk closing's movements from being deleted.
inline TSchema OlderSchema()
{
    BuiltInSchema(); // makes the built-in definitions readable
    TSchema older;
    QDirIterator it(QStringLiteral(":/db/tables"), {QStringLiteral("*.tbl")});
    QStringList files;
    while (it.hasNext())
        files << it.next();
    files.sort();
    for (const QString &file : files) {
        if (file.endsWith(QStringLiteral("/LAENDER.tbl"))
            || file.endsWith(QStringLiteral("/BUNDESLAENDER.tbl"))
            || file.endsWith(QStringLiteral("/V_PLAN.tbl")))
            continue;
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            throw EGastrionError(file);
        QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
        // Without the rule against deleting a printed invoice's payments.
        const qsizetype rule = lines.indexOf(QRegularExpression(
            QStringLiteral("^TRIGGER ZAHLUNG_FEST_LOESCHEN .*")));
        if (rule >= 0)
            lines.remove(rule, 2);
        // Without the rules that keep a cash-desk closing's movements.
        for (qsizetype i = 0; i < lines.size();) {
            if (!lines[i].startsWith(QStringLiteral("TRIGGER ZAHLUNG_ABSCHLUSS_"))) {
                ++i;
                continue;
            }
            lines.removeAt(i);
            while (i < lines.size() && lines[i].startsWith(QStringLiteral("SQL ")))
                lines.removeAt(i);
        }
        lines.removeIf([](const QString &l) {
            return l.startsWith(QStringLiteral("COL WR_ANZEIGE"))
                || l.startsWith(QStringLiteral("INDEX DD_TBLNAME DD_FIELDNAME"));
        });
        static const QRegularExpression value(QStringLiteral(" WR_ANZEIGE=\\S+"));
        for (QString &l : lines)
            l.remove(value);
        older.Parse(lines.join(u'\n'), QFileInfo(file).fileName());
    }
    // Not validated: the company table's country lookup names the table left out.
    return older;
}

// A database built by an older build, in the test's data folder; dropped at the end.
class TOlderDatabase
{
public:
    explicit TOlderDatabase(const QString &dataDir) : m_dataDir(dataDir)
    {
        if (TestOnPostgres()) {
            m_settings = TTestDatabase::PgServerSettings();
            m_settings.DATABASE
                = QStringLiteral("gto_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(16));
        } else {
            m_settings.DATABASE = QStringLiteral("alt.db");
        }
        DbBuilder::CreateDatabase(m_settings, dataDir, OlderSchema());
    }
    ~TOlderDatabase()
    {
        CloseDatabase(QStringLiteral("older"));
        if (!TestOnPostgres())
            return;
        TDbSettings s = TTestDatabase::PgServerSettings();
        s.DATABASE = QStringLiteral("postgres");
        try {
            {
                QSqlDatabase db = OpenDatabase(s, QString(), QStringLiteral("older-drop"));
                SqlRun(db,
                       QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)")
                           .arg(QuoteIdent(db, m_settings.DATABASE)));
            }
            CloseDatabase(QStringLiteral("older-drop"));
        } catch (...) {
        }
    }
    QSqlDatabase Open(const QString &name = QStringLiteral("older")) const
    {
        return OpenDatabase(m_settings, m_dataDir, name);
    }
    const TDbSettings &Settings() const { return m_settings; }

private:
    QString m_dataDir;
    TDbSettings m_settings;
};

// A PostgreSQL connection that was closed leaves the server's list of connections only when
// its server process has ended, which under load takes a while; an upgrade started before
// would count it as another program. Waits until no more than the given number of programs
// stay connected to the database (on the embedded database a closed connection is gone at
// once).
inline void AwaitClosedConnections(const TDbSettings &settings, int staying)
{
    if (!TestOnPostgres())
        return;
    TDbSettings server = settings;
    server.DATABASE = QStringLiteral("postgres");
    const QString conn = QStringLiteral("await-") + QUuid::createUuid().toString();
    {
        QSqlDatabase db = OpenDatabase(server, QString(), conn);
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = :DB AND "
                                 "backend_type = 'client backend'"));
        q.bindValue(QStringLiteral(":DB"), settings.DATABASE);
        QDeadlineTimer deadline(120000);
        for (;;) {
            SqlExec(q);
            if (!q.next() || q.value(0).toInt() <= staying || deadline.hasExpired())
                break;
            QThread::msleep(20);
        }
    }
    CloseDatabase(conn);
}

inline QStringList Texts(const QList<TSchemaDifference> &differences)
{
    QStringList out;
    for (const TSchemaDifference &d : differences)
        out << d.Text();
    return out;
}

inline QStringList Rows(const QSqlDatabase &db, const QString &sql)
{
    QStringList out;
    QSqlQuery q = SqlRun(db, sql);
    while (q.next()) {
        QStringList row;
        for (int i = 0; i < q.record().count(); ++i)
            row << q.value(i).toString();
        out << row.join(u'|');
    }
    return out;
}

// The case rule before "İ" lowered to "i", as earlier builds ordered their SQLite indexes by
// it: every code point lowered by Unicode's one-character mapping.
inline int EarlierCaseRule(void *, int n1, const void *s1, int n2, const void *s2)
{
    auto lowered = [](const void *s, int n) {
        QList<char32_t> out;
        for (char32_t c : QString::fromUtf8(static_cast<const char *>(s), n).toUcs4())
            out << QChar::toLower(c);
        return out;
    };
    const QList<char32_t> a = lowered(s1, n1), b = lowered(s2, n2);
    return a == b ? 0
                  : (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end()) ? -1 : 1);
}

// Rows written on SQLite as an earlier build wrote them: ordered in the indexes by the earlier
// case rule, in a database that records no edition of it. On PostgreSQL as they are.
inline void WriteByTheEarlierCaseRule(const TTestDatabase &db, const QStringList &statements)
{
    const QString conn = QStringLiteral("earlier-rule");
    {
        const QSqlDatabase cn = db.OpenConnection(conn);
        if (!TestOnPostgres()) {
            QCOMPARE(sqlite3_create_collation(SqliteHandle(cn), "UNOCASE", SQLITE_UTF8, nullptr,
                                              EarlierCaseRule),
                     SQLITE_OK);
            SqlRun(cn, QStringLiteral("PRAGMA user_version = 0"));
        }
        for (const QString &sql : statements)
            SqlRun(cn, sql);
    }
    CloseDatabase(conn);
}

inline QStringList IntegrityCheck(const TTestDatabase &db)
{
    const QString conn = QStringLiteral("integrity");
    QStringList out;
    {
        const QSqlDatabase cn = db.OpenConnection(conn);
        out = Rows(cn, QStringLiteral("PRAGMA integrity_check"));
    }
    CloseDatabase(conn);
    return out;
}

inline const QString kStoredRows
    = QStringLiteral("select WR_KUERZEL, WR_BEZ, WR_KURS from WAEHRUNG order by WR_KUERZEL");
inline const QString kDictionary
    = QStringLiteral("select DD_TBLNAME, DD_FIELDNAME, DD_AUTOINCVALUE, DD_CAPTION from DD "
                     "order by DD_TBLNAME, DD_FIELDNUM");
