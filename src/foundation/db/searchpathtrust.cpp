#include "foundation/db/searchpathtrust.h"

#include "foundation/db/dberror.h"
#include "foundation/db/schema.h"
#include "foundation/db/serverrights.h"

#include <QHash>
#include <QSqlQuery>

#include <optional>

namespace {

// For its lifetime the session finds names in pg_catalog alone (and its own temporary
// relations), so that none of the reads below runs an object of the schemas it judges; the
// path the session had comes back afterwards.
class TCatalogPath
{
public:
    explicit TCatalogPath(const QSqlDatabase &db) : m_db(db)
    {
        QSqlQuery q = SqlRun(db, QStringLiteral("SHOW search_path"));
        m_path = q.next() ? q.value(0).toString() : QString();
        q.finish();
        SqlRun(db, QStringLiteral("SET search_path TO pg_catalog"));
    }
    ~TCatalogPath()
    {
        try {
            QSqlQuery q(m_db);
            SqlPrepare(q, QStringLiteral("SELECT set_config('search_path', :PATH, false)"));
            BindValue(q, QStringLiteral(":PATH"), m_path);
            SqlExec(q);
        } catch (const std::exception &) {
            // a session that lost its connection has no path left to give back
        }
    }
    TCatalogPath(const TCatalogPath &) = delete;
    TCatalogPath &operator=(const TCatalogPath &) = delete;

    const QString &Path() const { return m_path; }

private:
    QSqlDatabase m_db;
    QString m_path;
};

// The roles the session trusts besides the superusers and the database's owner, for the
// statements below: its own login (self) and the owner of the program's tables (owner, 0 where
// unknown), with the schema looked at (nsp).
const QString kTrusted = QStringLiteral(
    "k AS (SELECT CAST(:OWNER AS oid) AS owner, CAST(:NSP AS oid) AS nsp, r.oid AS self FROM "
    "pg_roles r WHERE r.rolname = current_user)");

// Whether the role (oid column) is none the session trusts; PUBLIC (0) never is.
QString Untrusted(const QString &role)
{
    return QStringLiteral("CASE WHEN %1 = 0 THEN true ELSE NOT (%1 = k.self OR %1 = k.owner OR "
                          "pg_has_role(%1, 'pg_database_owner', 'MEMBER')) END")
        .arg(role);
}

// A schema of the path: its owner, whether that one is trusted without the tables' owner,
// whether it is the database's owner (or pg_database_owner), and the owner of the table VERSION
// in it (0 where none).
const QString kPathEntry = QStringLiteral(
    "SELECT n.oid, pg_get_userbyid(n.nspowner), n.nspowner = r.oid OR pg_has_role(n.nspowner, "
    "'pg_database_owner', 'MEMBER'), n.nspowner IN (d.datdba, (SELECT o.oid FROM pg_roles o "
    "WHERE o.rolname = 'pg_database_owner')), COALESCE((SELECT c.relowner FROM pg_class c WHERE "
    "c.relnamespace = n.oid AND c.relname = 'version' AND c.relkind IN ('r', 'p')), 0) FROM "
    "pg_namespace n, pg_roles r, pg_database d WHERE n.nspname = :SCHEMA AND r.rolname = "
    "current_user AND d.datname = current_database()");

// What a schema holds of roles the session does not trust: its owner, grants of CREATE,
// functions, operators, types, collations, conversions and relations named like the program's
// tables (names). Objects that belong to another (a table's row type, an array type) go with
// that one. Each row: the order of its kind (one that may rest on a later kind comes first, so
// that the statements drop it first), the kind as statements name it, the name, the arguments
// (of an operator its two types), the role.
const QString kTrustFindings = QStringLiteral(
    "WITH %1, f AS ("
    "SELECT 0 AS o, 'SCHEMA' AS kind, '' AS name, '' AS args, n.nspowner AS who FROM "
    "pg_namespace n, k WHERE n.oid = k.nsp "
    "UNION ALL SELECT 1, 'CREATE', '', '', a.grantee FROM pg_namespace n, k, "
    "aclexplode(n.nspacl) a WHERE n.oid = k.nsp AND a.privilege_type = 'CREATE' "
    "UNION ALL SELECT 2, 'OPERATOR', o.oprname, CASE WHEN o.oprleft = 0 THEN 'NONE' ELSE "
    "format_type(o.oprleft, NULL) END || ', ' || CASE WHEN o.oprright = 0 THEN 'NONE' ELSE "
    "format_type(o.oprright, NULL) END, o.oprowner FROM pg_operator o, k WHERE o.oprnamespace "
    "= k.nsp "
    "UNION ALL SELECT 3, CASE c.relkind WHEN 'v' THEN 'VIEW' WHEN 'm' THEN 'MATERIALIZED VIEW' "
    "WHEN 'f' THEN 'FOREIGN TABLE' WHEN 'S' THEN 'SEQUENCE' ELSE 'TABLE' END, c.relname, '', "
    "c.relowner FROM pg_class c, k WHERE c.relnamespace = k.nsp AND c.relkind IN ('r', 'p', "
    "'v', 'm', 'f', 'S') AND c.relname = ANY (string_to_array(:NAMES, ',')) "
    "UNION ALL SELECT 4, CASE p.prokind WHEN 'p' THEN 'PROCEDURE' WHEN 'a' THEN 'AGGREGATE' "
    "ELSE 'FUNCTION' END, p.proname, pg_get_function_identity_arguments(p.oid), p.proowner "
    "FROM pg_proc p, k WHERE p.pronamespace = k.nsp AND NOT EXISTS (SELECT 1 FROM pg_depend d "
    "WHERE d.classid = 'pg_proc'::regclass AND d.objid = p.oid AND d.deptype = 'i') "
    "UNION ALL SELECT 5, CASE t.typtype WHEN 'd' THEN 'DOMAIN' ELSE 'TYPE' END, t.typname, '', "
    "t.typowner FROM pg_type t, k WHERE t.typnamespace = k.nsp AND NOT EXISTS (SELECT 1 FROM "
    "pg_depend d WHERE d.classid = 'pg_type'::regclass AND d.objid = t.oid AND d.deptype = 'i') "
    "UNION ALL SELECT 6, 'COLLATION', c.collname, '', c.collowner FROM pg_collation c, k WHERE "
    "c.collnamespace = k.nsp "
    "UNION ALL SELECT 7, 'CONVERSION', c.conname, '', c.conowner FROM pg_conversion c, k WHERE "
    "c.connamespace = k.nsp) "
    "SELECT f.o, f.kind, f.name, f.args, CASE WHEN f.who = 0 THEN '' ELSE pg_get_userbyid(f.who) "
    "END FROM f, k WHERE %2 ORDER BY f.o, f.name, f.args");

// The roles the session does not trust that may create schemas in the database.
const QString kDatabaseCreate = QStringLiteral(
    "WITH %1 SELECT CASE WHEN a.grantee = 0 THEN '' ELSE pg_get_userbyid(a.grantee) END FROM "
    "pg_database d, k, aclexplode(d.datacl) a WHERE d.datname = current_database() AND "
    "a.privilege_type = 'CREATE' AND %2 ORDER BY 1");

// A schema of the path as the first reads find it.
struct TPathEntry
{
    QString Name;
    std::optional<quint32> Oid; // empty: no such schema
    QString Owner;
    bool SureOwner = false; // trusted without the tables' owner
    bool DatabaseOwns = false; // the database's owner or pg_database_owner
    quint32 TablesOwner = 0;
};

// The program's tables as the server names them, for string_to_array.
QString ProgramTableNames()
{
    QStringList names;
    for (const TTableDef &table : BuiltInSchema().Tables())
        names << table.Name.toLower();
    return names.join(u',');
}

// A role in a sentence: PUBLIC (empty) or the login by its name.
QString RoleText(const QString &role)
{
    return role.isEmpty() ? QStringLiteral("jede Anmeldung (PUBLIC)")
                          : QStringLiteral("die Anmeldung \"") + role + u'"';
}

// A role in a statement.
QString RoleSql(const QString &role)
{
    return role.isEmpty() ? QStringLiteral("PUBLIC") : QuoteServerName(role);
}

// The kind of object as a sentence names it, with its article.
QString KindText(const QString &kind)
{
    static const QHash<QString, QString> texts {
        {QStringLiteral("FUNCTION"), QStringLiteral("die Funktion")},
        {QStringLiteral("PROCEDURE"), QStringLiteral("die Prozedur")},
        {QStringLiteral("AGGREGATE"), QStringLiteral("die Aggregatfunktion")},
        {QStringLiteral("OPERATOR"), QStringLiteral("der Operator")},
        {QStringLiteral("TYPE"), QStringLiteral("der Typ")},
        {QStringLiteral("DOMAIN"), QStringLiteral("die Domäne")},
        {QStringLiteral("COLLATION"), QStringLiteral("die Sortierfolge")},
        {QStringLiteral("CONVERSION"), QStringLiteral("die Zeichensatzkonvertierung")},
        {QStringLiteral("TABLE"), QStringLiteral("die Tabelle")},
        {QStringLiteral("VIEW"), QStringLiteral("die Sicht")},
        {QStringLiteral("MATERIALIZED VIEW"), QStringLiteral("die materialisierte Sicht")},
        {QStringLiteral("FOREIGN TABLE"), QStringLiteral("die Fremdtabelle")},
        {QStringLiteral("SEQUENCE"), QStringLiteral("die Sequenz")},
    };
    return texts.value(kind, kind);
}

// What the refusal lists: the findings and the statements that mend them, in order.
struct TTrustFindings
{
    QStringList Said;
    QStringList Statements;
    bool Objects = false;

    void Add(const QString &said, const QString &statement)
    {
        Said << QStringLiteral("- ") + said;
        if (!Statements.contains(statement))
            Statements << statement;
    }
};

QList<TPathEntry> ReadPathEntries(const QSqlDatabase &db, const QStringList &names)
{
    QList<TPathEntry> entries;
    QSqlQuery q(db);
    SqlPrepare(q, kPathEntry);
    for (const QString &name : names) {
        // The session's own temporary schema and the catalogue are no other login's.
        if (name.startsWith(QStringLiteral("pg_temp")) || name == u"pg_catalog")
            continue;
        TPathEntry e;
        e.Name = name;
        BindValue(q, QStringLiteral(":SCHEMA"), name);
        SqlExec(q);
        if (q.next()) {
            e.Oid = q.value(0).toUInt();
            e.Owner = q.value(1).toString();
            e.SureOwner = q.value(2).toBool();
            e.DatabaseOwns = q.value(3).toBool();
            e.TablesOwner = q.value(4).toUInt();
        }
        q.finish();
        entries << e;
    }
    return entries;
}

// Whether the advice drops the schema.
bool JudgeSchema(const QSqlDatabase &db, const TPathEntry &e, quint32 tablesOwner,
                 const QString &tablesOwnerName, bool tablesHere, TTrustFindings &found)
{
    const QString schema = QuoteServerName(e.Name);
    QSqlQuery q(db);
    SqlPrepare(q, kTrustFindings.arg(kTrusted, Untrusted(QStringLiteral("f.who"))));
    BindValue(q, QStringLiteral(":OWNER"), tablesOwner);
    BindValue(q, QStringLiteral(":NSP"), *e.Oid);
    BindValue(q, QStringLiteral(":NAMES"), ProgramTableNames());
    SqlExec(q);
    bool handedOver = false, dropSchema = false;
    while (q.next()) {
        const int order = q.value(0).toInt();
        const QString kind = q.value(1).toString(), name = q.value(2).toString(),
                      args = q.value(3).toString(), role = q.value(4).toString();
        const QString in = QStringLiteral("Im Schema \"") + e.Name + QStringLiteral("\" ");
        if (order == 0) {
            const QString said = QStringLiteral("Das Schema \"") + e.Name
                + QStringLiteral("\" gehört der Anmeldung \"") + role + QStringLiteral("\".");
            // One of another login in front of the program's tables (its "$user") goes, once
            // emptied of what that login put there; "public" and the tables' own stay.
            if (tablesHere || e.Name == u"public") {
                found.Add(said,
                          QStringLiteral("ALTER SCHEMA ") + schema
                              + QStringLiteral(" OWNER TO pg_database_owner;"));
            } else {
                found.Said << QStringLiteral("- ") + said;
                dropSchema = true;
            }
            handedOver = true;
            continue;
        }
        if (order == 1) {
            // The database's owner keeps creating in "public" once nobody else may.
            if (e.Name == u"public" && !e.DatabaseOwns && !handedOver) {
                found.Statements << QStringLiteral("ALTER SCHEMA ") + schema
                        + QStringLiteral(" OWNER TO pg_database_owner;");
                handedOver = true;
            }
            found.Add(in + QStringLiteral("darf ") + RoleText(role)
                          + QStringLiteral(" Objekte anlegen."),
                      QStringLiteral("REVOKE CREATE ON SCHEMA ") + schema + QStringLiteral(" FROM ")
                          + RoleSql(role) + u';');
            continue;
        }
        const QString object = schema + u'.' + (kind == u"OPERATOR" ? name : QuoteServerName(name))
            + (order == 2 || order == 4 ? u'(' + args + u')' : QString());
        QString said = in + QStringLiteral("liegt ") + KindText(kind) + QStringLiteral(" \"") + name
            + (order == 2 || order == 4 ? u'(' + args + u')' : QString())
            + QStringLiteral("\" der Anmeldung \"") + role + u'"';
        const bool programs = order == 3
            || (order == 4 && args.isEmpty() && ProgramTriggerFunctions().contains(name));
        if (programs) {
            said += order == 3 ? QStringLiteral(", benannt wie eine Tabelle des Programms")
                               : QStringLiteral(", benannt wie eine Funktion des Programms");
            // In the schema of the program's tables it is one of them: handed to their owner.
            if (tablesHere && !tablesOwnerName.isEmpty()) {
                found.Add(said + u'.',
                          QStringLiteral("ALTER ") + kind + u' ' + object
                              + QStringLiteral(" OWNER TO ") + QuoteServerName(tablesOwnerName)
                              + u';');
                continue;
            }
        }
        found.Objects = true;
        found.Add(said + u'.', QStringLiteral("DROP ") + kind + u' ' + object + u';');
    }
    if (dropSchema)
        found.Statements << QStringLiteral("DROP SCHEMA ") + schema + u';';
    return dropSchema;
}

// An entry of the path that names no schema (missing), or one the advice drops (dropped):
// whoever may create schemas in the database may make it, in front of the schemas after it.
void JudgeMissing(const QSqlDatabase &db, const QStringList &missing, const QStringList &dropped,
                  quint32 tablesOwner, const QString &database, TTrustFindings &found)
{
    QSqlQuery q(db);
    SqlPrepare(q, kDatabaseCreate.arg(kTrusted, Untrusted(QStringLiteral("a.grantee"))));
    BindValue(q, QStringLiteral(":OWNER"), tablesOwner);
    BindValue(q, QStringLiteral(":NSP"), 0);
    SqlExec(q);
    QStringList roles;
    while (q.next())
        roles << q.value(0).toString();
    for (const QString &role : std::as_const(roles)) {
        const QString revoke = QStringLiteral("REVOKE CREATE ON DATABASE ")
            + QuoteServerName(database) + QStringLiteral(" FROM ") + RoleSql(role) + u';';
        for (const QString &schema : missing)
            found.Add(QStringLiteral("Das Schema \"") + schema
                          + QStringLiteral("\" des Suchpfads gibt es nicht, und in der Datenbank "
                                           "darf ")
                          + RoleText(role) + QStringLiteral(" Schemas anlegen."),
                      revoke);
        for (const QString &schema : dropped)
            found.Add(QStringLiteral("In der Datenbank darf ") + RoleText(role)
                          + QStringLiteral(" Schemas anlegen, also auch das Schema \"") + schema
                          + QStringLiteral("\" des Suchpfads wieder."),
                      revoke);
    }
}

} // namespace

void RequireTrustedSearchPath(const QSqlDatabase &db, const QString &backup)
{
    if (DbKindOf(db) != TDbKind::Postgres)
        return;
    TTrustFindings found;
    QString login, database;
    {
        const TCatalogPath catalog(db);
        QSqlQuery q = SqlRun(db, QStringLiteral("SELECT current_user, current_database()"));
        if (!q.next())
            return;
        login = q.value(0).toString();
        database = q.value(1).toString();
        q.finish();
        const QList<TPathEntry> entries
            = ReadPathEntries(db, SearchPathEntries(catalog.Path(), login));
        // The program's tables are those of the first schema that holds them and whose owner
        // is trusted without them.
        quint32 tablesOwner = 0;
        QString tablesSchema;
        for (const TPathEntry &e : entries)
            if (e.Oid && e.SureOwner && e.TablesOwner != 0) {
                tablesOwner = e.TablesOwner;
                tablesSchema = e.Name;
                break;
            }
        QString tablesOwnerName;
        if (tablesOwner != 0) {
            QSqlQuery owner(db);
            SqlPrepare(owner, QStringLiteral("SELECT pg_get_userbyid(CAST(:ROLE AS oid))"));
            BindValue(owner, QStringLiteral(":ROLE"), tablesOwner);
            SqlExec(owner);
            if (owner.next())
                tablesOwnerName = owner.value(0).toString();
        }
        QStringList missing, dropped;
        for (const TPathEntry &e : entries) {
            if (!e.Oid) {
                if (!missing.contains(e.Name))
                    missing << e.Name;
            } else if (JudgeSchema(db, e, tablesOwner, tablesOwnerName, e.Name == tablesSchema,
                                   found)) {
                dropped << e.Name;
            }
        }
        if (!missing.isEmpty() || !dropped.isEmpty())
            JudgeMissing(db, missing, dropped, tablesOwner, database, found);
    }
    if (found.Said.isEmpty())
        return;
    const QString why = QStringLiteral(
        " nicht sicher: Ihre Sitzungen suchen Funktionen, Operatoren und Tabellen in den Schemas "
        "ihres Suchpfads (search_path), und dort dürfen andere Anmeldungen Objekte anlegen oder "
        "haben es getan; das Programm riefe sie mit den Rechten der Anmeldung auf.\n");
    QString text;
    if (backup.isEmpty())
        text = QStringLiteral("Die Datenbank \"") + database
            + QStringLiteral("\" ist für die Anmeldung \"") + login + u'"' + why
            + found.Said.join(u'\n')
            + QStringLiteral("\nEs wurde nichts geändert. Ein Administrator des Servers "
                             "(Superuser) führt, mit der Datenbank \"")
            + database + QStringLiteral("\" verbunden (etwa in psql), aus:\n")
            + found.Statements.join(u'\n');
    else
        text = QStringLiteral("Die Datensicherung \"") + backup
            + QStringLiteral("\" wurde nicht wiederhergestellt: Die Datenbank, die sie ergäbe, "
                             "wäre für die Anmeldung \"")
            + login + u'"' + why + found.Said.join(u'\n')
            + QStringLiteral("\nEs wurde nichts geändert. Ein Administrator des Servers "
                             "(Superuser) führt, mit der Datenbank verbunden, aus der die "
                             "Datensicherung stammt (etwa in psql), aus:\n")
            + found.Statements.join(u'\n')
            + QStringLiteral("\nEine danach gemachte Datensicherung wird wiederhergestellt.");
    if (found.Objects)
        text += QStringLiteral("\nGehört eines der genannten Objekte einer anderen Anwendung, "
                               "verschiebt er es statt es zu entfernen in ein Schema, das nicht "
                               "im Suchpfad liegt (ALTER … SET SCHEMA).");
    throw EDatabaseError(text);
}
