#include "foundation/db/serverrights.h"

#include "foundation/db/schema.h"

#include <QSqlQuery>

namespace {

QString Database(const TDbSettings &settings)
{
    return settings.DATABASE.trimmed().left(80);
}

// The database and the login in a statement printed for psql: quoted exactly as libpq connects
// with them, never cut.
QString DatabaseSql(const TDbSettings &settings)
{
    return QuoteServerName(settings.DATABASE.trimmed());
}

QString LoginSql(const TDbSettings &settings)
{
    return QuoteServerName(settings.USERNAME);
}

QString Server(const TDbSettings &settings)
{
    return settings.SERVER.trimmed().left(80);
}

// '"gastrion-admin unlock" wird unter der Anmeldung "owner" ausgeführt, der die Datenbank
// gehört (…)': the way out that a command has under the login owning what it needs.
QString UnderOwnerText(const QString &command, const QString &owner, const QString &owns)
{
    return QStringLiteral("\"gastrion-admin %1\" wird unter der Anmeldung \"%2\" ausgeführt, der "
                          "%3 (USERNAME und PASSWORD in gastrion.ini)")
        .arg(command, owner.left(80), owns);
}

// The tables of the database's schema the login may not read, with their owner, by name.
const QString kUnreadableTables = QStringLiteral(
    "SELECT c.relname, pg_get_userbyid(c.relowner), n.nspname FROM pg_class c "
    "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = current_schema() "
    "AND c.relkind IN ('r', 'p') AND NOT has_table_privilege(c.oid, 'SELECT') ORDER BY c.relname");

// The owner of the program's table VERSION, and its schema.
const QString kVersionOwner = QStringLiteral(
    "SELECT pg_get_userbyid(c.relowner), n.nspname FROM pg_class c "
    "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = current_schema() "
    "AND c.relname = 'version'");

} // namespace

QString MissingDatabaseText(const TDbSettings &settings)
{
    return QStringLiteral("Die Datenbank \"%1\" gibt es auf dem Server \"%2\" nicht. Mit "
                          "\"gastrion-admin create\" wird sie angelegt.")
        .arg(Database(settings), Server(settings));
}

QString ServerUnreachableText(const TDbSettings &settings)
{
    return QStringLiteral("Der Datenbankserver \"%1\" ist nicht erreichbar oder nimmt die "
                          "Anmeldung \"%2\" nicht an. Bitte prüfen Sie SERVER, USERNAME und "
                          "PASSWORD in gastrion.ini und ob der Server läuft.")
        .arg(Server(settings), settings.USERNAME.left(80));
}

QString UnencryptedLinkText(const TDbSettings &settings, const QSqlDatabase &db)
{
    if (settings.IsEmbedded() || IsThisMachine(ServerHost(settings)) || SessionEncrypted(db))
        return QString();
    return QStringLiteral("Hinweis: Die Verbindung zum Datenbankserver \"%1\" auf einem anderen "
                          "Rechner ist nicht verschlüsselt; die Daten der Gäste gehen lesbar über "
                          "das Netz. Mit sslmode=verify-full und dem Stammzertifikat des Servers "
                          "(sslrootcert) im Abschnitt [DATABASE] von gastrion.ini verlangt und "
                          "prüft das Programm die Verschlüsselung.")
        .arg(Server(settings));
}

QString NoCreateDbText(const TDbSettings &settings, bool restore)
{
    const QString lacks = QStringLiteral("Die Anmeldung \"%1\" darf auf dem Server \"%2\" keine "
                                         "Datenbanken anlegen (ihr fehlt das Recht CREATEDB)")
                              .arg(settings.USERNAME.left(80), Server(settings));
    if (restore)
        return lacks
            + QStringLiteral("; ohne dieses Recht kann das Programm keine Datensicherung "
                             "wiederherstellen. Der Administrator des Servers gibt es ihr mit "
                             "\"ALTER ROLE %1 CREATEDB;\". Es wurde nichts geändert.")
                  .arg(LoginSql(settings));
    return lacks
        + QStringLiteral(". Der Administrator des Servers legt die Datenbank an (LC_COLLATE und "
                         "LC_CTYPE C.UTF-8, Erweiterung citext) und übergibt sie ihr mit "
                         "\"ALTER DATABASE %1 OWNER TO %2;\", oder gibt ihr das Recht mit "
                         "\"ALTER ROLE %2 CREATEDB;\".")
              .arg(DatabaseSql(settings), LoginSql(settings));
}

namespace {

// A text as an SQL string literal, for statements printed to be run as they stand.
QString SqlTextLiteral(const QString &text)
{
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

// The body of a DO block between dollar quotes that none of its text closes early.
QString DollarQuoted(const QString &body)
{
    QString tag = QStringLiteral("$$");
    for (int n = 1; body.contains(tag); ++n)
        tag = QStringLiteral("$t%1$").arg(n);
    return tag + body + tag;
}

// The program's tables as the server names them (QuoteIdentFor folds them alike), as the
// array a statement compares pg_class.relname with: an advice hands over these and nothing
// else of the schema.
QString ProgramTablesArray()
{
    QStringList names;
    for (const TTableDef &table : BuiltInSchema().Tables())
        names << SqlTextLiteral(table.Name.toLower());
    names.sort();
    return QStringLiteral("ARRAY[%1]").arg(names.join(QStringLiteral(", ")));
}

// The correction of the zone sets the database's zone, which only its owner may, and switches
// the trigger of a table, which only the table's owner may: the login is given both at once.
// The second statement names nobody: it hands the program's tables in their schema to the
// database's owner, who is the login once the first has run; a table's sequences go with it.
// The schema is named, as the runner's own current one may be another (a login's "$user").
QString ZoneOwnerText(const TDbSettings &settings, const QString &owner, const QString &schema)
{
    const QString login = settings.USERNAME;
    const QString database = settings.DATABASE.trimmed();
    const QString handOver
        = QStringLiteral("DECLARE t regclass; BEGIN FOR t IN SELECT c.oid FROM pg_class c JOIN "
                         "pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = %1 AND "
                         "c.relkind IN ('r', 'p') AND c.relname = ANY (%2) LOOP EXECUTE "
                         "format('ALTER TABLE %s OWNER TO %s', t, (SELECT datdba::regrole FROM "
                         "pg_database WHERE datname = current_database())); END LOOP; END")
              .arg(SqlTextLiteral(schema.isEmpty() ? QStringLiteral("public") : schema),
                   ProgramTablesArray());
    QString text
        = QStringLiteral("Die Anmeldung %1 ist nicht Eigentümerin der Datenbank %2; um die "
                         "Zeitzone des Hotels festzulegen, müssen ihr die Datenbank und ihre "
                         "Tabellen gehören. Der Administrator des Servers überträgt ihr beides, "
                         "mit der Datenbank %2 verbunden (etwa in psql), mit \"ALTER DATABASE %2 "
                         "OWNER TO %1;\" und \"DO %3;\".")
              .arg(QuoteServerName(login), QuoteServerName(database), DollarQuoted(handOver));
    if (!owner.isEmpty())
        text += QStringLiteral(" Oder ")
            + UnderOwnerText(QStringLiteral("zeitzone NAME"), owner,
                             QStringLiteral("die Datenbank und ihre Tabellen gehören"))
            + u'.';
    return text + QStringLiteral(" Es wurde nichts geändert.");
}

} // namespace

QString NotOwnerText(const TDbSettings &settings, TOwnerNeed need, const QString &owner,
                     const QString &schema)
{
    if (need == TOwnerNeed::Zeitzone)
        return ZoneOwnerText(settings, owner, schema);
    QString purpose;
    switch (need) {
    case TOwnerNeed::CreateTables:
        purpose = QStringLiteral("um die Tabellen darin anzulegen,");
        break;
    case TOwnerNeed::Restore:
        purpose = QStringLiteral("um eine Datensicherung wiederherzustellen,");
        break;
    case TOwnerNeed::Unlock:
        purpose = QStringLiteral("um sie wieder für alle Arbeitsplätze zu öffnen,");
        break;
    case TOwnerNeed::Zeitzone:
        purpose = QStringLiteral("um die Zeitzone des Hotels festzulegen,");
        break;
    }
    QString otherLogin;
    if ((need == TOwnerNeed::Unlock || need == TOwnerNeed::Zeitzone) && !owner.isEmpty())
        otherLogin = QStringLiteral(" Oder ")
            + UnderOwnerText(need == TOwnerNeed::Unlock ? QStringLiteral("unlock")
                                                        : QStringLiteral("zeitzone NAME"),
                             owner, QStringLiteral("die Datenbank gehört"))
            + u'.';
    return QStringLiteral("Die Anmeldung \"%1\" ist nicht Eigentümerin der Datenbank \"%2\"; "
                          "%3 muss sie es sein. Der Administrator des Servers überträgt sie ihr "
                          "mit \"ALTER DATABASE %6 OWNER TO %7;\".%4%5")
        .arg(settings.USERNAME.left(80), Database(settings), purpose, otherLogin,
             need == TOwnerNeed::CreateTables ? QString()
                                              : QStringLiteral(" Es wurde nichts geändert."),
             DatabaseSql(settings), LoginSql(settings));
}

QString NoMaintenanceDbText(const TDbSettings &settings)
{
    return QStringLiteral("Die Anmeldung \"%1\" darf sich auf dem Server \"%2\" nicht mit der "
                          "Datenbank \"postgres\" verbinden, über die die Datenbank \"%3\" "
                          "wieder für alle Arbeitsplätze geöffnet wird. Der Administrator des "
                          "Servers erlaubt es ihr mit \"GRANT CONNECT ON DATABASE postgres TO "
                          "%4;\" (und, wo der Server es verlangt, einer Zeile in pg_hba.conf). Es "
                          "wurde nichts geändert.")
        .arg(settings.USERNAME.left(80), Server(settings), Database(settings), LoginSql(settings));
}

QString NoTableRightText(const TDbSettings &settings, TTableNeed need, const QString &command,
                         const QString &table, const QString &owner, const QString &schema)
{
    const QString login = settings.USERNAME.left(80);
    const bool upgrade = command == u"upgrade";
    QString text = QStringLiteral("Die Anmeldung \"%1\" darf die Tabellen der Datenbank \"%2\" "
                                  "nicht %3")
                       .arg(login, Database(settings),
                            need == TTableNeed::Read ? QStringLiteral("lesen")
                                                     : QStringLiteral("ändern"));
    if (!table.isEmpty())
        text += QStringLiteral(" (etwa die Tabelle \"%1\")").arg(table.left(80));
    const QString underOwner
        = UnderOwnerText(command, owner, QStringLiteral("die Tabellen gehören"));
    if (upgrade || need == TTableNeed::Change) {
        // Adding to a table is its owner's alone; no grant gives it. Nor switching its trigger,
        // which the correction of the zone does for the payments of printed invoices.
        text += upgrade ? QStringLiteral("; ergänzen kann die Datenbank nur die Anmeldung, der "
                                         "ihre Tabellen gehören.")
                        : QStringLiteral("; \"gastrion-admin %1\" braucht die Anmeldung, der "
                                         "ihre Tabellen gehören.")
                              .arg(command);
        if (!owner.isEmpty())
            text += u' ' + underOwner + u'.';
        return text + QStringLiteral(" Es wurde nichts geändert.");
    }
    text += QStringLiteral("; ohne das kann \"gastrion-admin %1\" die Datenbank nicht prüfen. ")
                .arg(command);
    // The grant acts on the database the runner is connected to, which it names.
    const QString grant
        = QStringLiteral("gibt ihr das Recht, mit der Datenbank %3 verbunden (etwa in psql), mit "
                         "\"GRANT SELECT ON ALL TABLES IN SCHEMA %1 TO %2;\".")
              .arg(QuoteServerName(schema.isEmpty() ? QStringLiteral("public") : schema),
                   LoginSql(settings), DatabaseSql(settings));
    if (owner.isEmpty())
        return text + QStringLiteral("Der Administrator des Servers ") + grant;
    return text + underOwner + QStringLiteral(", oder der Administrator des Servers ") + grant;
}

void RequireTableReadRight(const QSqlDatabase &db, const TDbSettings &settings,
                           const QString &command)
{
    if (DbKindOf(db) != TDbKind::Postgres)
        return;
    QSqlQuery unreadable = SqlRun(db, kUnreadableTables);
    while (unreadable.next()) {
        const QString table = unreadable.value(0).toString();
        if (!BuiltInSchema().Table(table))
            continue; // not one of the program's
        const QString owner = unreadable.value(1).toString();
        const QString schema = unreadable.value(2).toString();
        unreadable.finish();
        // The server's own words for it.
        try {
            SqlRun(db, QStringLiteral("SELECT 1 FROM %1.%2 LIMIT 0")
                           .arg(QuoteIdent(db, schema), QuoteIdent(db, table)));
        } catch (const EDatabaseError &e) {
            if (!e.MissingRight())
                throw;
            throw EDatabaseError::Explained(
                NoTableRightText(settings, TTableNeed::Read, command, table, owner, schema),
                e.Message());
        }
        return; // given the right meanwhile
    }
}

EDatabaseError TableChangeRefused(const QSqlDatabase &db, const TDbSettings &settings,
                                  const QString &command, const EDatabaseError &refusal)
{
    QString owner, schema;
    try {
        QSqlQuery q = SqlRun(db, kVersionOwner);
        if (q.next()) {
            owner = q.value(0).toString();
            schema = q.value(1).toString();
        }
    } catch (const std::exception &) {
        // the sentence then names no login
    }
    return EDatabaseError::Explained(
        NoTableRightText(settings, TTableNeed::Change, command, QString(), owner, schema),
        refusal.Message());
}
