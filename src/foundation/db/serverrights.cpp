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

// The owner of the program's table VERSION.
const QString kVersionOwner = QStringLiteral(
    "SELECT pg_get_userbyid(c.relowner) FROM pg_class c "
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

QString SqlTextLiteral(const QString &text)
{
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

namespace {

// The body of a DO block between dollar quotes that none of its text closes early.
QString DollarQuoted(const QString &body)
{
    QString tag = QStringLiteral("$$");
    for (int n = 1; body.contains(tag); ++n)
        tag = QStringLiteral("$t%1$").arg(n);
    return tag + body + tag;
}

// The program's tables (and views) as the server names them (QuoteIdentFor folds them
// alike), as the array a statement compares pg_class.relname with: an advice hands over these
// and nothing else of the schema.
QString ProgramTablesArray(bool views = false)
{
    QStringList names;
    for (const TTableDef &table : BuiltInSchema().Tables())
        names << SqlTextLiteral(table.Name.toLower());
    if (views)
        for (const TViewDef &view : BuiltInSchema().Views())
            names << SqlTextLiteral(view.Name.toLower());
    names.sort();
    return QStringLiteral("ARRAY[%1]").arg(names.join(QStringLiteral(", ")));
}

// The functions of the program's triggers as the server names them, as an array like the above:
// they run under whoever changes the tables, and go with them.
QString ProgramTriggerFunctionsArray()
{
    QStringList names;
    for (const QString &name : ProgramTriggerFunctions())
        names << SqlTextLiteral(name);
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
        = QStringLiteral("DECLARE t regclass; f regprocedure; BEGIN FOR t IN SELECT c.oid FROM "
                         "pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE "
                         "n.nspname = %1 AND c.relkind IN ('r', 'p') AND c.relname = ANY (%2) "
                         "LOOP EXECUTE format('ALTER TABLE %s OWNER TO %s', t, (SELECT "
                         "datdba::regrole FROM pg_database WHERE datname = current_database())); "
                         "END LOOP; FOR f IN SELECT p.oid FROM pg_proc p JOIN pg_namespace n ON "
                         "n.oid = p.pronamespace WHERE n.nspname = %1 AND p.pronargs = 0 AND "
                         "p.proname = ANY (%3) LOOP EXECUTE format('ALTER FUNCTION %s OWNER TO "
                         "%s', f, (SELECT datdba::regrole FROM pg_database WHERE datname = "
                         "current_database())); END LOOP; END")
              .arg(SqlTextLiteral(schema.isEmpty() ? QStringLiteral("public") : schema),
                   ProgramTablesArray(), ProgramTriggerFunctionsArray());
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

QStringList SearchPathEntries(const QString &setting, const QString &login)
{
    QStringList entries;
    qsizetype i = 0;
    const qsizetype n = setting.size();
    while (i < n) {
        while (i < n && (setting[i].isSpace() || setting[i] == u','))
            ++i;
        if (i >= n)
            break;
        QString name;
        if (setting[i] == u'"') {
            for (++i; i < n; ++i) {
                if (setting[i] == u'"') {
                    if (i + 1 < n && setting[i + 1] == u'"') {
                        name += u'"';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                name += setting[i];
            }
        } else {
            for (; i < n && setting[i] != u',' && !setting[i].isSpace(); ++i) {
                const QChar c = setting[i];
                name += c >= u'A' && c <= u'Z' ? QChar(c.unicode() + 32) : c;
            }
        }
        entries << (name == u"$user" ? login : name);
        while (i < n && setting[i] != u',')
            ++i;
    }
    return entries;
}

QStringList ProgramTriggerFunctions()
{
    QStringList names;
    for (const TTableDef &table : BuiltInSchema().Tables())
        for (const TTriggerDef &trigger : table.Triggers)
            names << trigger.Name.toLower();
    names.sort();
    return names;
}

namespace {

// Whether the named schema holds one of the program's tables, and whether the login may use it.
const QString kSchemaOfTables = QStringLiteral(
    "SELECT has_schema_privilege(n.oid, 'USAGE'), EXISTS (SELECT 1 FROM pg_class c WHERE "
    "c.relnamespace = n.oid AND c.relkind IN ('r', 'p') AND c.relname = ANY (%1)) FROM "
    "pg_namespace n WHERE n.nspname = :SCHEMA");

// The program's tables and views of the schema, with their owner, whether a table, and whether
// the login may read them.
const QString kProgramRelations = QStringLiteral(
    "SELECT c.relname, pg_get_userbyid(c.relowner), c.relkind IN ('r', 'p'), "
    "has_table_privilege(c.oid, 'SELECT') FROM pg_class c JOIN pg_namespace n ON n.oid = "
    "c.relnamespace WHERE n.nspname = :SCHEMA AND c.relkind IN ('r', 'p', 'v', 'm') AND "
    "c.relname = ANY (%1) ORDER BY c.relname");

// A schema and one of its relations in a statement, quoted as the server writes them.
QString QualifiedName(const QString &schema, const QString &relation)
{
    return QuoteServerName(schema) + u'.' + QuoteServerName(relation);
}

} // namespace

TTableSchema ProgramTableSchema(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    SqlPrepare(q, kSchemaOfTables.arg(ProgramTablesArray()));
    const auto holdsTables = [&q](const QString &schema, bool &usable) {
        BindValue(q, QStringLiteral(":SCHEMA"), schema);
        SqlExec(q);
        if (!q.next())
            return false;
        usable = q.value(0).toBool();
        return q.value(1).toBool();
    };
    QSqlQuery session = SqlRun(
        db,
        QStringLiteral("SELECT current_schema(), current_setting('search_path'), current_user"));
    if (!session.next())
        return {};
    const QString current = session.value(0).toString();
    const QString path = session.value(1).toString();
    const QString login = session.value(2).toString();
    session.finish();
    bool usable = true;
    if (!current.isEmpty() && holdsTables(current, usable))
        return {current, true};
    // The server skips a schema the login may not use; the program's tables may lie there.
    for (const QString &entry : SearchPathEntries(path, login))
        if (holdsTables(entry, usable) && !usable)
            return {entry, false};
    return {};
}

QString NoSchemaUsageText(const QString &login, const QString &database, const QString &schema)
{
    // Joined, not put in by arg(): a name may hold "%1" itself.
    return QStringLiteral("Die Anmeldung \"") + login.left(80)
        + QStringLiteral("\" darf das Schema \"") + schema + QStringLiteral("\" der Datenbank \"")
        + database.left(80)
        + QStringLiteral("\", in dem die Tabellen des Programms liegen, nicht benutzen (ihr "
                         "fehlt das Recht USAGE daran). Der Administrator des Servers gibt es "
                         "ihr, mit der Datenbank ")
        + QuoteServerName(database)
        + QStringLiteral(" verbunden (etwa in psql), mit \"GRANT USAGE ON SCHEMA ")
        + QuoteServerName(schema) + QStringLiteral(" TO ") + QuoteServerName(login)
        + QStringLiteral(";\".");
}

QString NoTableRightText(const TDbSettings &settings, TTableNeed need, const QString &command,
                         const QString &table, const QString &owner, const TReadGrant &grant)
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
    if (grant.Usage)
        text += QStringLiteral(", und ihr fehlt das Recht USAGE am Schema \"") + grant.Schema
            + QStringLiteral("\", in dem sie liegen");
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
    // The grant acts on the database the runner is connected to, which it names, and on the
    // program's tables and views alone: another application's beside them stay unread. Joined,
    // not put in by arg(): a schema's name may hold "%1" itself.
    QStringList statements;
    if (grant.Usage)
        statements << QStringLiteral("\"GRANT USAGE ON SCHEMA ") + QuoteServerName(grant.Schema)
                + QStringLiteral(" TO ") + LoginSql(settings) + QStringLiteral(";\"");
    if (!grant.Relations.isEmpty()) {
        QStringList relations;
        for (const QString &relation : grant.Relations)
            relations << QualifiedName(grant.Schema, relation);
        statements << QStringLiteral("\"GRANT SELECT ON ") + relations.join(QStringLiteral(", "))
                + QStringLiteral(" TO ") + LoginSql(settings) + QStringLiteral(";\"");
    }
    const QString grantText = (statements.size() > 1 ? QStringLiteral("gibt ihr die Rechte")
                                                     : QStringLiteral("gibt ihr das Recht"))
        + QStringLiteral(", mit der Datenbank ") + DatabaseSql(settings)
        + QStringLiteral(" verbunden (etwa in psql), mit ")
        + statements.join(QStringLiteral(" und ")) + u'.';
    if (owner.isEmpty())
        return text + QStringLiteral("Der Administrator des Servers ") + grantText;
    return text + underOwner + QStringLiteral(", oder der Administrator des Servers ") + grantText;
}

void RequireTableReadRight(const QSqlDatabase &db, const TDbSettings &settings,
                           const QString &command)
{
    if (DbKindOf(db) != TDbKind::Postgres)
        return;
    const TTableSchema schema = ProgramTableSchema(db);
    if (schema.Name.isEmpty())
        return;
    TReadGrant grant {schema.Name, !schema.Usable, {}};
    QString table, owner; // a table of the program it may not read, and whose it is
    {
        QSqlQuery q(db);
        SqlPrepare(q, kProgramRelations.arg(ProgramTablesArray(true)));
        BindValue(q, QStringLiteral(":SCHEMA"), schema.Name);
        SqlExec(q);
        while (q.next()) {
            const bool readable = q.value(3).toBool();
            if (!readable)
                grant.Relations << q.value(0).toString();
            if (table.isEmpty() && q.value(2).toBool() && (!readable || grant.Usage)) {
                table = q.value(0).toString();
                owner = q.value(1).toString();
            }
        }
    }
    if (table.isEmpty())
        return;
    // The server's own words for it.
    try {
        SqlRun(db,
               QStringLiteral("SELECT 1 FROM ") + QualifiedName(schema.Name, table)
                   + QStringLiteral(" LIMIT 0"));
    } catch (const EDatabaseError &e) {
        if (!e.MissingRight())
            throw;
        throw EDatabaseError::Explained(
            NoTableRightText(settings, TTableNeed::Read, command, table, owner, grant),
            e.Message());
    }
    // given the right meanwhile
}

EDatabaseError TableChangeRefused(const QSqlDatabase &db, const TDbSettings &settings,
                                  const QString &command, const EDatabaseError &refusal)
{
    QString owner;
    try {
        QSqlQuery q = SqlRun(db, kVersionOwner);
        if (q.next())
            owner = q.value(0).toString();
    } catch (const std::exception &) {
        // the sentence then names no login
    }
    return EDatabaseError::Explained(
        NoTableRightText(settings, TTableNeed::Change, command, QString(), owner),
        refusal.Message());
}
