#include "foundation/db/dbconnection.h"
#include "foundation/db/statementhook.h"

#include "foundation/db/catalogsession.h"
#include "foundation/db/dberror.h"
#include "foundation/db/serverrights.h"
#include "foundation/db/sqliteunicode.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QUuid>

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <mutex>

namespace {
// What the program knows of each open connection, kept by driver: how often it was opened and
// whether a transaction is open on it. Looked up on every statement, so a plain hash.
struct TConnectionState
{
    int generation = 0;
    bool inTransaction = false;
};
QMutex stateMutex;
QHash<const QSqlDriver *, TConnectionState> connectionStates;

TConnectionState StateOf(const QSqlDriver *d)
{
    QMutexLocker lock(&stateMutex);
    return connectionStates.value(d);
}

template <class Change>
void ChangeState(const QSqlDriver *d, Change &&change)
{
    QMutexLocker lock(&stateMutex);
    change(connectionStates[d]);
}
} // namespace

QString TDbSettings::SqliteFile(const QString &dataDir) const
{
    const QString name = DATABASE.trimmed().isEmpty() ? QStringLiteral("gastrion.db")
                                                      : DATABASE.trimmed();
    if (QDir::isAbsolutePath(name))
        return name;
    return QDir(dataDir).filePath(name);
}

TDbKind DbKindOf(const QSqlDatabase &db)
{
    return db.driverName() == u"QPSQL" ? TDbKind::Postgres : TDbKind::Sqlite;
}

// A host name with a port, or a socket folder, fits in this many characters.
constexpr qsizetype kMaxServerLength = 300;

static void ThrowOpenError(const QSqlDatabase &db)
{
    throw EDatabaseError::FromSqlError(db.lastError(), false, true);
}

TServerAddress ServerAddress(const TDbSettings &settings)
{
    const QString server = settings.SERVER.trimmed();
    if (server.startsWith(u'[')) {
        if (server.endsWith(u']'))
            return {server.mid(1, server.size() - 2), QString(), false};
        if (const qsizetype close = server.indexOf(QStringLiteral("]:")); close > 0)
            return {server.mid(1, close - 1), server.mid(close + 2), true};
        return {server, QString(), false};
    }
    const qsizetype colon = server.indexOf(u':');
    if (colon < 0 || server.indexOf(u':', colon + 1) >= 0)
        return {server, QString(), false};
    return {server.left(colon), server.mid(colon + 1), true};
}

QString ServerHost(const TDbSettings &settings)
{
    return ServerAddress(settings).host;
}

// The port of a SERVER that names one: 1 to 65535 in plain digits, 0 for anything else.
static int PortNumber(const QString &port)
{
    if (port.isEmpty() || port.size() > 5)
        return 0;
    for (const QChar c : port)
        if (c < u'0' || c > u'9')
            return 0;
    const int number = port.toInt();
    return number <= 65535 ? number : 0;
}

bool IsThisMachine(const QString &host)
{
    const QString h = host.trimmed();
    if (h.isEmpty() || h.startsWith(u'/') || h.compare(u"localhost", Qt::CaseInsensitive) == 0)
        return true;
    const bool bracketed = h.startsWith(u'[') && h.endsWith(u']');
    const QByteArray address = (bracketed ? h.mid(1, h.size() - 2) : h).toLatin1();
    in_addr v4 {};
    if (inet_pton(AF_INET, address.constData(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6 {};
    return inet_pton(AF_INET6, address.constData(), &v6) == 1
        && IN6_ARE_ADDR_EQUAL(&v6, &in6addr_loopback);
}

bool SessionEncrypted(const QSqlDatabase &db)
{
    // Named with their schema: this runs before the session's search path is judged.
    QSqlQuery q
        = SqlRun(db, QStringLiteral("SELECT ssl FROM pg_catalog.pg_stat_ssl WHERE pid "
                                    "OPERATOR(pg_catalog.=) pg_catalog.pg_backend_pid()"));
    return q.next() && q.value(0).toBool();
}

bool IsTlsRefusal(const QString &driverText)
{
    static const QRegularExpression tls(
        QStringLiteral("certificate|zertifikat|SSL error|SSL-Fehler|SSL was required|"
                       "SSL wurde verlangt|sslmode"),
        QRegularExpression::CaseInsensitiveOption);
    return tls.match(driverText).hasMatch();
}

QString TlsRefusedText(const TDbSettings &settings, const QString &driverText)
{
    const QString mode = settings.sslmode.trimmed();
    return QStringLiteral("Die verschlüsselte Verbindung zum Datenbankserver \"%1\"%2 kam nicht "
                          "zustande. Bitte prüfen Sie sslmode und sslrootcert in gastrion.ini, ob "
                          "das Stammzertifikat (sslrootcert, sonst ~/.postgresql/root.crt) das "
                          "Zertifikat des Servers beglaubigt und ob SERVER der Name in diesem "
                          "Zertifikat ist. Meldung der Datenbankbibliothek: %3")
        .arg(settings.SERVER.trimmed().left(80),
             mode.isEmpty() ? QString() : QStringLiteral(" (sslmode %1)").arg(mode.left(20)),
             driverText.trimmed());
}

// libpq's keys taken from gastrion.ini beside SERVER, with their values.
static std::array<std::pair<QString, QString>, 2> TlsKeys(const TDbSettings &settings)
{
    return {std::pair {QStringLiteral("sslmode"), settings.sslmode.trimmed()},
            std::pair {QStringLiteral("sslrootcert"), settings.sslrootcert.trimmed()}};
}

// The start of every sentence about a key of gastrion.ini.
static QString IniEntry(const QString &key)
{
    return QStringLiteral("Der Eintrag %1 im Abschnitt [DATABASE] von gastrion.ini").arg(key);
}

// A value as a sentence shows it: control characters written as an escape, cut after 80.
static QString ShownValue(const QString &value)
{
    QString shown;
    for (const QChar c : value.left(80)) {
        switch (c.unicode()) {
        case u'\0':
            shown += QStringLiteral("\\0");
            break;
        case u'\t':
            shown += QStringLiteral("\\t");
            break;
        case u'\n':
            shown += QStringLiteral("\\n");
            break;
        case u'\r':
            shown += QStringLiteral("\\r");
            break;
        default:
            if (c.category() != QChar::Other_Control)
                shown += c;
            else
                shown += QStringLiteral("\\x")
                    + QString::number(c.unicode(), 16).toUpper().rightJustified(2, u'0');
        }
    }
    return value.size() > 80 ? shown + QStringLiteral("…") : shown;
}

// What to enter under each key of section [DATABASE].
static QString WhatToEnter(const QString &key)
{
    if (key == u"SERVER")
        return QStringLiteral("den Namen oder die Adresse des Datenbankservers, wo er nicht am "
                              "Port 5432 wartet mit dem Port nach einem Doppelpunkt (etwa "
                              "\"dbserver:5433\"; eine IPv6-Adresse mit Port in eckigen Klammern, "
                              "etwa \"[2001:db8::1]:5433\")");
    if (key == u"DATABASE")
        return QStringLiteral("den Namen der Datenbank");
    if (key == u"USERNAME")
        return QStringLiteral("den Namen der Anmeldung am Datenbankserver");
    if (key == u"PASSWORD")
        return QStringLiteral("das Kennwort der Anmeldung");
    if (key == u"sslmode")
        return QStringLiteral("eine der Stufen disable, allow, prefer, require, verify-ca oder "
                              "verify-full (klein geschrieben)");
    return QStringLiteral("den Pfad des Stammzertifikats");
}

// The server keeps this many bytes of a database's or login's name and cuts a longer one
// without a word, so that it means another database or login than the one named.
constexpr qsizetype kMaxServerNameBytes = 63;

// The name the server makes of a longer one: its first 63 bytes, cut at a whole character.
static QString ServerCutName(const QString &name)
{
    qsizetype end = 0, bytes = 0;
    while (end < name.size()) {
        const qsizetype length = name.at(end).isHighSurrogate() && end + 1 < name.size()
                && name.at(end + 1).isLowSurrogate()
            ? 2
            : 1;
        bytes += QStringView(name).mid(end, length).toUtf8().size();
        if (bytes > kMaxServerNameBytes)
            break;
        end += length;
    }
    return name.left(end);
}

// A name of DATABASE or USERNAME beyond the server's 63 bytes, with the name the server would
// take instead; empty where it fits.
static QString ServerNameLengthProblem(const QString &key, const QString &name)
{
    const qsizetype bytes = name.toUtf8().size();
    if (bytes <= kMaxServerNameBytes)
        return {};
    const bool database = key == u"DATABASE";
    const QString cut = ServerCutName(name);
    return QStringLiteral("%1 (\"%2\") ist mit %3 Bytes (in UTF-8) länger als die 63 Bytes, die "
                          "der Datenbankserver von einem Namen behält: Er kürzt ihn zu \"%4\" "
                          "und meint damit womöglich %5 als die des Hotels. Bitte tragen Sie dort "
                          "%6 mit höchstens 63 Bytes ein; %7, ist es dieser Name.")
        .arg(IniEntry(key), ShownValue(name), QString::number(bytes), cut,
             database ? QStringLiteral("eine andere Datenbank")
                      : QStringLiteral("eine andere Anmeldung"),
             WhatToEnter(key),
             (database ? QStringLiteral("arbeitet das Hotel bisher mit der Datenbank \"%1\"")
                       : QStringLiteral("meldet sich das Hotel bisher als \"%1\" an"))
                 .arg(cut));
}

QString ServerSettingsProblem(const TDbSettings &settings)
{
    if (settings.IsEmbedded())
        return {};
    // libpq ends a value at a NUL byte and takes no line break in one; no setting has a use
    // for a control character.
    for (const auto &[key, value] :
         {std::pair {QStringLiteral("SERVER"), settings.SERVER.trimmed()},
          std::pair {QStringLiteral("DATABASE"), settings.DATABASE.trimmed()},
          std::pair {QStringLiteral("USERNAME"), settings.USERNAME},
          std::pair {QStringLiteral("PASSWORD"), settings.PASSWORD},
          std::pair {QStringLiteral("sslmode"), settings.sslmode.trimmed()},
          std::pair {QStringLiteral("sslrootcert"), settings.sslrootcert.trimmed()}}) {
        if (std::none_of(value.begin(), value.end(),
                         [](QChar c) { return c.category() == QChar::Other_Control; }))
            continue;
        // The password is never shown, not even in part.
        const QString shown = key == u"PASSWORD"
            ? QString()
            : QStringLiteral(" (\"%1\", das Steuerzeichen hier mit \\ geschrieben)")
                  .arg(ShownValue(value));
        return QStringLiteral("%1%2 enthält ein Steuerzeichen (etwa einen Zeilenumbruch), das "
                              "keine Verbindung weitergeben kann. Bitte tragen Sie dort %3 ohne "
                              "Steuerzeichen ein.")
            .arg(IniEntry(key), shown, WhatToEnter(key));
    }
    for (const auto &[key, value] :
         {std::pair {QStringLiteral("DATABASE"), settings.DATABASE.trimmed()},
          std::pair {QStringLiteral("USERNAME"), settings.USERNAME}})
        if (const QString problem = ServerNameLengthProblem(key, value); !problem.isEmpty())
            return problem;
    // No server name is this long (a DNS name has at most 253 characters); a damaged
    // gastrion.ini would otherwise have its whole value repeated in the driver's message.
    const QString server = settings.SERVER.trimmed();
    if (server.size() > kMaxServerLength)
        return QStringLiteral("Der Server \"%1…\" aus gastrion.ini ist mit %2 Zeichen kein "
                              "gültiger Servername. Bitte tragen Sie dort unter SERVER den Namen "
                              "des Datenbankservers ein.")
            .arg(server.left(40))
            .arg(server.size());
    // Qt passes the connect options on with every ';' made a blank, so a value cannot hold one.
    for (const auto &[key, value] : TlsKeys(settings)) {
        if (!value.contains(u';'))
            continue;
        return QStringLiteral("%1 enthält ein Semikolon, das die Verbindung nicht weitergeben "
                              "kann. %2")
            .arg(IniEntry(key),
                 key == u"sslmode"
                     ? QStringLiteral("Bitte tragen Sie dort nur die Stufe ein, etwa "
                                      "\"verify-full\".")
                     : QStringLiteral("Bitte legen Sie das Stammzertifikat unter einem Pfad ohne "
                                      "Semikolon ab und tragen Sie diesen dort ein."));
    }
    const TServerAddress address = ServerAddress(settings);
    if (address.host.startsWith(u'['))
        return QStringLiteral("%1 (\"%2\") schließt die eckige Klammer der Adresse nicht, oder "
                              "nach ihr folgt etwas anderes als ein Doppelpunkt und der Port. "
                              "Bitte tragen Sie dort %3 ein.")
            .arg(IniEntry(QStringLiteral("SERVER")), ShownValue(server),
                 WhatToEnter(QStringLiteral("SERVER")));
    if (address.portGiven && PortNumber(address.port) == 0)
        return QStringLiteral("%1 (\"%2\") nennt %3; ein Port ist eine Zahl von 1 bis 65535. "
                              "Bitte tragen Sie dort %4 ein.")
            .arg(IniEntry(QStringLiteral("SERVER")), ShownValue(server),
                 address.port.isEmpty()
                     ? QStringLiteral("nach dem Doppelpunkt keinen Port")
                     : QStringLiteral("als Port \"%1\"").arg(ShownValue(address.port)),
                 WhatToEnter(QStringLiteral("SERVER")));
    // libpq knows these and no others, written as they stand.
    static const QStringList modes {QStringLiteral("disable"),   QStringLiteral("allow"),
                                    QStringLiteral("prefer"),    QStringLiteral("require"),
                                    QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
    if (const QString mode = settings.sslmode.trimmed(); !mode.isEmpty() && !modes.contains(mode))
        return QStringLiteral("%1 (\"%2\") ist keine Stufe der Verschlüsselung, die die Verbindung "
                              "kennt. Bitte tragen Sie dort %3 ein, oder entfernen Sie den "
                              "Eintrag für die Voreinstellung prefer.")
            .arg(IniEntry(QStringLiteral("sslmode")), ShownValue(mode),
                 WhatToEnter(QStringLiteral("sslmode")));
    return {};
}

// sslmode and sslrootcert of the settings as connect options, each value quoted for libpq;
// ServerSettingsProblem has refused a ';' in them.
static QString TlsOptions(const TDbSettings &settings)
{
    QString options;
    for (const auto &[key, value] : TlsKeys(settings)) {
        if (value.isEmpty())
            continue;
        options += u';' + key + u'=' + ConninfoValue(value);
    }
    return options;
}

// SQLite takes a block of some 85 KB for its page cache when a transaction begins and frees it
// at the end. With glibc's sliding defaults that block sits at the top of the heap, so every
// statement gives memory back to the system and asks for it again, which costs several times
// the statement itself. Fixed thresholds keep the memory in the process.
static void KeepHeapAcrossStatements()
{
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, 1 << 20);
        mallopt(M_TRIM_THRESHOLD, 16 << 20);
    });
}

QString OwnSessionName()
{
    // Made anew in a forked child, which is a process of its own.
    static QMutex mutex;
    static pid_t madeIn = 0;
    static QString name;
    QMutexLocker lock(&mutex);
    if (madeIn != getpid()) {
        madeIn = getpid();
        name = QStringLiteral("gastrion-")
            + QUuid::createUuid().toString(QUuid::Id128).left(12);
    }
    return name;
}

static void PrepareSqlite(QSqlDatabase &db)
{
    KeepHeapAcrossStatements();
    RegisterSqliteUnicode(db);
    QSqlQuery q(db);
    // WAL lets readers go on while a writer works; NORMAL is durable across program crashes.
    // The free-room search reads one index page per room: with the default cache of 2 MB a
    // hotel's years of reservations no longer fit and every search reads its pages anew, so
    // the cache may grow to 32 MB.
    for (const char *pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL",
                               "PRAGMA foreign_keys=OFF", "PRAGMA cache_size=-32768"}) {
        if (!q.exec(QString::fromLatin1(pragma)))
            throw EDatabaseError::FromSqlError(q.lastError(), true);
    }
}

static void PreparePostgres(QSqlDatabase &db)
{
    QSqlQuery q(db);
    // Moments are wall-clock values of the hotel. The session speaks UTC, so that a value is
    // stored and read back with the same figures whatever zone the workstation is in; the zone
    // it began with is kept first, read in a subquery of its own before the outer row sets UTC.
    // Named with their schema: this runs before the session's search path is judged.
    const QString utc = QStringLiteral("SELECT pg_catalog.set_config('%1', z, false), "
                                       "pg_catalog.set_config('TimeZone', 'UTC', false) FROM "
                                       "(SELECT pg_catalog.current_setting('TimeZone') AS z "
                                       "OFFSET 0) t")
                            .arg(QLatin1String(SessionStartZoneSetting));
    // A save waits for another's locks only so long, as on the embedded database.
    const QString lockTimeout
        = QStringLiteral("SET lock_timeout = %1").arg(EDatabaseError::BusyWaitSeconds * 1000);
    for (const QString &sql :
         {QStringLiteral("SET client_min_messages TO WARNING"), utc, lockTimeout})
        if (!q.exec(sql))
            throw EDatabaseError::FromSqlError(q.lastError(), true);
}

void SetInteractiveWaits(const QSqlDatabase &db)
{
    if (DbKindOf(db) != TDbKind::Postgres)
        return;
    SqlRun(db, QStringLiteral("SET lock_timeout = '%1ms'").arg(InteractiveLockWaitMs));
    SqlRun(db, QStringLiteral("SET statement_timeout = '%1ms'").arg(InteractiveStatementWaitMs));
}

TUnboundedWaits::TUnboundedWaits(const QSqlDatabase &db) : m_db(db)
{
    if (DbKindOf(db) != TDbKind::Postgres)
        return;
    QSqlQuery q = SqlRun(db, QStringLiteral("SHOW statement_timeout"));
    m_statement = q.next() ? q.value(0).toString() : QString();
    q = SqlRun(db, QStringLiteral("SHOW lock_timeout"));
    m_lock = q.next() ? q.value(0).toString() : QString();
    SqlRun(db, QStringLiteral("SET statement_timeout = 0"));
    SqlRun(db, QStringLiteral("SET lock_timeout = 0"));
}

TUnboundedWaits::~TUnboundedWaits()
{
    if (m_statement.isEmpty() && m_lock.isEmpty())
        return;
    // The values as SHOW gave them ("1min", "0"); set back through bound parameters.
    QSqlQuery q(m_db);
    for (const auto &[name, value] : {std::pair {QStringLiteral("statement_timeout"), m_statement},
                                      std::pair {QStringLiteral("lock_timeout"), m_lock}}) {
        q.prepare(QStringLiteral("SELECT set_config(:NAME, :VALUE, false)"));
        q.bindValue(QStringLiteral(":NAME"), name);
        q.bindValue(QStringLiteral(":VALUE"), value);
        q.exec();
    }
}

static void BumpGeneration(QSqlDatabase &db)
{
    ChangeState(db.driver(), [](TConnectionState &s) {
        ++s.generation;
        s.inTransaction = false;
    });
}

// OpenDatabase with further libpq options (";key=value…") of the server's session.
static QSqlDatabase OpenWithOptions(const TDbSettings &settings, const QString &dataDir,
                                    const QString &connectionName, const QString &options)
{
    const QString driver = settings.IsEmbedded() ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL");
    QSqlDatabase db;
    if (QSqlDatabase::contains(connectionName)) {
        db = QSqlDatabase::database(connectionName, false);
        // The same connection object is opened again, so that queries made on it live on.
        if (db.driverName() != driver) {
            db = QSqlDatabase();
            CloseDatabase(connectionName);
        } else if (db.isOpen()) {
            db.close();
        }
    }
    if (!db.isValid())
        db = QSqlDatabase::addDatabase(driver, connectionName);

    if (settings.IsEmbedded()) {
        const QString file = settings.SqliteFile(dataDir);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1")
                                 .arg(EDatabaseError::BusyWaitSeconds * 1000));
        if (!QFileInfo::exists(file))
            throw EDatabaseError(QStringLiteral("Die Datenbankdatei \"%1\" existiert nicht.").arg(file));
        if (!db.open())
            ThrowOpenError(db);
        PrepareSqlite(db);
        BumpGeneration(db);
        return db;
    }

    if (const QString problem = ServerSettingsProblem(settings); !problem.isEmpty())
        throw EDatabaseError(problem);
    const TServerAddress address = ServerAddress(settings);
    db.setHostName(address.host);
    db.setPort(address.portGiven ? PortNumber(address.port) : -1);
    db.setDatabaseName(settings.DATABASE.trimmed());
    db.setUserName(settings.USERNAME);
    db.setPassword(settings.PASSWORD);
    // A host or network that is gone is noticed within about 30 seconds: the socket's
    // keep-alive probes an idle connection, the user timeout a request left unanswered.
    db.setConnectOptions(QStringLiteral("connect_timeout=10;application_name=%1;keepalives=1;"
                                        "keepalives_idle=10;keepalives_interval=5;"
                                        "keepalives_count=4;tcp_user_timeout=30000")
                             .arg(OwnSessionName())
                         + TlsOptions(settings) + options);
    if (!db.open()) {
        const QString text = db.lastError().databaseText().trimmed();
        if (IsTlsRefusal(text))
            throw EDatabaseError::TlsRefused(TlsRefusedText(settings, text));
        ThrowOpenError(db);
    }
    PreparePostgres(db);
    BumpGeneration(db);
    return db;
}

QSqlDatabase OpenDatabase(const TDbSettings &settings, const QString &dataDir,
                          const QString &connectionName)
{
    return OpenWithOptions(settings, dataDir, connectionName, QString());
}

QSqlDatabase OpenCatalogOnlyDatabase(const TDbSettings &settings, const QString &connectionName)
{
    // Set at the session's start, above the database's own settings.
    return OpenWithOptions(
        settings, QString(), connectionName,
        QStringLiteral(";options=")
            + ConninfoValue(QStringLiteral("-c search_path=pg_catalog -c row_security=off")));
}

int ConnectionGeneration(const QSqlDatabase &db)
{
    return StateOf(db.driver()).generation;
}

void DisconnectDatabase(const QString &connectionName)
{
    if (!QSqlDatabase::contains(connectionName))
        return;
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (db.isOpen())
        db.close();
    ChangeState(db.driver(), [](TConnectionState &s) { s.inTransaction = false; });
}

QSqlDatabase CloneDatabase(const QSqlDatabase &db, const QString &connectionName)
{
    if (QSqlDatabase::contains(connectionName))
        CloseDatabase(connectionName);
    // Cloned by name, which Qt allows from any thread: a worker clones the main connection.
    QSqlDatabase copy = QSqlDatabase::cloneDatabase(db.connectionName(), connectionName);
    if (!copy.open())
        ThrowOpenError(copy);
    if (DbKindOf(copy) == TDbKind::Sqlite)
        PrepareSqlite(copy);
    else
        PreparePostgres(copy);
    BumpGeneration(copy);
    return copy;
}

void CloseDatabase(const QString &connectionName)
{
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        if (db.isOpen())
            db.close();
        QMutexLocker lock(&stateMutex);
        connectionStates.remove(db.driver());
    }
    QSqlDatabase::removeDatabase(connectionName);
}

bool IsSqlIdentifier(const QString &name)
{
    // A letter or underscore, then letters, digits and underscores: 63 characters at most.
    if (name.isEmpty() || name.size() > 63)
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
        if (!letter && (i == 0 || c < u'0' || c > u'9'))
            return false;
    }
    return true;
}

QString QuoteIdent(const QSqlDatabase &db, const QString &name)
{
    if (!IsSqlIdentifier(name))
        throw EGastrionError(QStringLiteral("Ungültiger Tabellen- oder Feldname: \"%1\"").arg(name));
    const QString folded = DbKindOf(db) == TDbKind::Postgres ? name.toLower() : name.toUpper();
    return u'"' + folded + u'"';
}

QString QuoteServerName(const QString &name)
{
    QString quoted = name;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString ConninfoValue(const QString &value)
{
    QString quoted = value;
    quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + quoted + u'\'';
}

namespace {
std::atomic<quint64> g_roundTrips{0};
} // namespace

quint64 SqlRoundTrips()
{
    return g_roundTrips.load(std::memory_order_relaxed);
}

void CountSqlRoundTrip()
{
    g_roundTrips.fetch_add(1, std::memory_order_relaxed);
}

void SqlPrepare(QSqlQuery &query, const QString &sql)
{
    if (query.driver() && query.driver()->dbmsType() == QSqlDriver::PostgreSQL)
        CountSqlRoundTrip();
    if (!query.prepare(sql))
        throw EDatabaseError::FromSqlError(query.lastError(),
                                           query.driver() && query.driver()->isOpen());
}

namespace {
std::atomic<quint64> g_statementsRun{0};
} // namespace

quint64 SqlStatementsRun()
{
    return g_statementsRun.load(std::memory_order_relaxed);
}

std::function<void(const QString &sql)> BeforeSqlStatement;

void SqlExec(QSqlQuery &query)
{
    if (BeforeSqlStatement)
        BeforeSqlStatement(query.lastQuery());
    g_statementsRun.fetch_add(1, std::memory_order_relaxed);
    CountSqlRoundTrip();
    if (!query.exec())
        throw EDatabaseError::FromSqlError(query.lastError(),
                                           query.driver() && query.driver()->isOpen());
}

void SqlExec(QSqlQuery &query, const QString &sql)
{
    if (BeforeSqlStatement)
        BeforeSqlStatement(sql);
    g_statementsRun.fetch_add(1, std::memory_order_relaxed);
    CountSqlRoundTrip();
    if (!query.exec(sql))
        throw EDatabaseError::FromSqlError(query.lastError(),
                                           query.driver() && query.driver()->isOpen());
}

QSqlQuery SqlRun(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    SqlExec(q, sql);
    return q;
}

QVariant ToBindable(const QVariant &value)
{
    if (!value.isValid())
        return QVariant(QMetaType::fromType<QString>());
    if (value.metaType() == QMetaType::fromType<TDateTime>())
        return value.value<TDateTime>().toSqlText();
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.isNull() ? QVariant(QMetaType::fromType<int>()) : QVariant(value.toBool() ? 1 : 0);
    case QMetaType::QDateTime:
        return value.isNull() ? value : QVariant(TDateTime::fromQDateTime(value.toDateTime()).toSqlText());
    case QMetaType::QDate:
        return value.isNull() ? value : QVariant(TDateTime::fromDate(value.toDate()).toSqlText());
    case QMetaType::Float:
        return value.isNull() ? value : QVariant(double(value.toFloat()));
    default:
        return value;
    }
}

void BindValue(QSqlQuery &query, const QString &placeholder, const QVariant &value)
{
    query.bindValue(placeholder, ToBindable(value));
}

int VariantToInt(const QVariant &value)
{
    // The drivers' own types are taken directly: a general conversion costs many times more,
    // and a booking load converts thousands of values.
    switch (value.metaType().id()) {
    case QMetaType::Int:
        return value.value<int>();
    case QMetaType::LongLong:
        return int(value.value<qlonglong>());
    case QMetaType::Double:
        return int(std::llround(value.toDouble()));
    default:
        return value.toInt();
    }
}

TDateTime VariantToDateTime(const QVariant &value, bool *ok)
{
    if (ok)
        *ok = true;
    if (!value.isValid() || value.isNull())
        return TDateTime();
    if (value.metaType() == QMetaType::fromType<TDateTime>())
        return value.value<TDateTime>();
    switch (value.metaType().id()) {
    case QMetaType::QDateTime:
        return TDateTime::fromQDateTime(value.toDateTime());
    case QMetaType::QDate:
        return TDateTime::fromDate(value.toDate());
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return TDateTime::fromDays(value.toDouble());
    default:
        break;
    }
    if (auto parsed = TDateTime::fromSqlText(value.toString()))
        return *parsed;
    if (ok)
        *ok = false;
    return TDateTime();
}

static void SetInTransaction(const QSqlDatabase &db, bool on)
{
    ChangeState(db.driver(), [on](TConnectionState &s) { s.inTransaction = on; });
}

sqlite3 *SqliteHandle(const QSqlDatabase &db)
{
    if (DbKindOf(db) != TDbKind::Sqlite || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    return handle.isValid() ? *static_cast<sqlite3 *const *>(handle.data()) : nullptr;
}

qint64 SqliteTotalChanges(const QSqlDatabase &db)
{
    sqlite3 *h = SqliteHandle(db);
    return h ? sqlite3_total_changes64(h) : -1;
}

bool DbInTransaction(const QSqlDatabase &db)
{
    return StateOf(db.driver()).inTransaction;
}

void DbBeginTransaction(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    // IMMEDIATE takes SQLite's write lock at once, so two writers queue up instead of
    // deadlocking when both read first and then write.
    SqlExec(q, DbKindOf(db) == TDbKind::Sqlite ? QStringLiteral("BEGIN IMMEDIATE")
                                               : QStringLiteral("BEGIN"));
    SetInTransaction(db, true);
}

void DbCommit(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    SqlExec(q, QStringLiteral("COMMIT"));
    SetInTransaction(db, false);
}

namespace {
// Runs a kept statement, preparing it first when it is missing or belongs to an earlier
// opening of the connection; it is reset afterwards, also when it failed.
void RunKept(const QSqlDatabase &db, std::unique_ptr<QSqlQuery> &query, int &generation,
             const QString &sql)
{
    const int current = ConnectionGeneration(db);
    if (!query || generation != current) {
        query.reset();
        auto fresh = std::make_unique<QSqlQuery>(db);
        SqlPrepare(*fresh, sql);
        query = std::move(fresh);
        generation = current;
    }
    try {
        SqlExec(*query);
    } catch (...) {
        query->finish();
        throw;
    }
    query->finish();
}
} // namespace

void DbBeginTransaction(const QSqlDatabase &db, TKeptTransaction &kept)
{
    if (DbKindOf(db) != TDbKind::Sqlite) {
        DbBeginTransaction(db);
        return;
    }
    RunKept(db, kept.Begin, kept.BeginGeneration, QStringLiteral("BEGIN IMMEDIATE"));
    SetInTransaction(db, true);
}

void DbCommit(const QSqlDatabase &db, TKeptTransaction &kept)
{
    if (DbKindOf(db) != TDbKind::Sqlite) {
        DbCommit(db);
        return;
    }
    RunKept(db, kept.Commit, kept.CommitGeneration, QStringLiteral("COMMIT"));
    SetInTransaction(db, false);
}

TReadTransaction::TReadTransaction(const QSqlDatabase &db) : m_db(db)
{
    if (DbInTransaction(db))
        return;
    QSqlQuery q(db);
    SqlExec(q, DbKindOf(db) == TDbKind::Sqlite
                   ? QStringLiteral("BEGIN DEFERRED")
                   : QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
    SetInTransaction(db, true);
    m_own = true;
}

TReadTransaction::~TReadTransaction()
{
    if (!m_own)
        return;
    // Nothing was written: a failed end loses nothing, and a destructor must not throw.
    try {
        DbRollback(m_db);
    } catch (...) {
    }
}

void DbRollback(const QSqlDatabase &db)
{
    SetInTransaction(db, false);
    QSqlQuery q(db);
    SqlExec(q, QStringLiteral("ROLLBACK"));
}
