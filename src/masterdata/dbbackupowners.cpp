#include "masterdata/dbbackupowners.h"

#include "db/tables/VERSION.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/schema.h"
#include "masterdata/dbbackuptools.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSqlQuery>

#include <algorithm>

namespace DbBackup {

namespace {

// An object of a backup that pg_restore hands to its owner, as its script names it.
struct TBackupObject
{
    QString Kind;   // "TABLE" (views and sequences too), "FUNCTION", "SCHEMA" and so on
    QString Target; // the name as the script writes it, quoted where needed
    QString Schema; // unquoted; empty for a schema or an extension
    QString Name;   // unquoted, a function's without its arguments
    QString Owner;  // empty for an extension, which the login that restores it owns
};

// The identifiers of a name as the script writes it ("public.buch", "\"Groß Ü\".\"f\"(integer)"),
// unquoted, without a function's arguments.
QStringList ScriptNameParts(const QString &target)
{
    QStringList parts;
    QString part;
    bool quoted = false;
    for (qsizetype i = 0; i < target.size(); ++i) {
        const QChar c = target.at(i);
        if (quoted) {
            if (c == u'"' && i + 1 < target.size() && target.at(i + 1) == u'"') {
                part += c;
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                part += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u'.') {
            parts << part;
            part.clear();
        } else if (c == u'(') {
            break;
        } else {
            part += c;
        }
    }
    parts << part;
    return parts;
}

// The objects of the backup whose owner pg_restore sets (its ALTER … OWNER TO statements; its
// list of contents writes an owner unquoted behind a name that may hold blanks), and the
// extensions it makes. sequenceTables: each sequence owned by a table's column, with that
// table. False with the reason in error and the tool's words in said.
bool BackupOwners(const TDbSettings &settings, const QString &file, QList<TBackupObject> &objects,
                  QHash<QString, QString> &sequenceTables, QString &error, QString &said)
{
    const TToolRun run = Tool(QStringLiteral("pg_restore"),
                              {QStringLiteral("--schema-only"), QStringLiteral("--file=-"),
                               QFileInfo(file).absoluteFilePath()},
                              settings, true);
    if (!run.Started || !run.Ok) {
        error = run.Started ? NotOurs(file) : NotStartedText(QStringLiteral("pg_restore"));
        said = run.Said;
        return false;
    }
    static const QRegularExpression ownerTo(
        QStringLiteral("^ALTER ((?:[A-Z]+ )+)(.+) OWNER TO (.+);$"));
    static const QRegularExpression ownedBy(QStringLiteral("^ALTER SEQUENCE (.+) OWNED BY (.+);$"));
    static const QRegularExpression extension(
        QStringLiteral("^CREATE EXTENSION (?:IF NOT EXISTS )?(\"(?:[^\"]|\"\")*\"|\\S+)"));
    for (const QByteArray &bytes : run.Output.split('\n')) {
        if (!bytes.startsWith("ALTER ") && !bytes.startsWith("CREATE EXTENSION "))
            continue;
        const QString line = QString::fromUtf8(bytes);
        if (const QRegularExpressionMatch m = ownerTo.match(line); m.hasMatch()) {
            TBackupObject o;
            o.Kind = m.captured(1).trimmed();
            o.Target = m.captured(2);
            const QStringList parts = ScriptNameParts(o.Target);
            o.Name = parts.last();
            if (parts.size() > 1)
                o.Schema = parts.first();
            // Written as an identifier: quoted where it is not a plain lower-case name.
            o.Owner = ScriptNameParts(m.captured(3)).first();
            objects << o;
        } else if (const QRegularExpressionMatch m = ownedBy.match(line); m.hasMatch()) {
            const QStringList column = ScriptNameParts(m.captured(2));
            if (column.size() >= 2)
                sequenceTables.insert(ScriptNameParts(m.captured(1)).join(u'.'),
                                      column.mid(0, column.size() - 1).join(u'.'));
        } else if (const QRegularExpressionMatch m = extension.match(line); m.hasMatch()) {
            TBackupObject o;
            o.Kind = QStringLiteral("EXTENSION");
            o.Target = m.captured(1);
            o.Name = ScriptNameParts(o.Target).first();
            objects << o;
        }
    }
    return true;
}

// Whether an object of the backup is the program's own: its tables and views with their
// sequences, its trigger functions, the citext extension and the schema holding them (the
// one of its table VERSION).
bool ProgramsObject(const TBackupObject &o, const QString &schema,
                    const QHash<QString, QString> &sequenceTables)
{
    const TSchema &own = BuiltInSchema();
    const auto isTableOrView
        = [&own](const QString &name) { return own.Table(name) || own.View(name); };
    if (o.Kind == u"EXTENSION")
        return o.Name == u"citext";
    if (schema.isEmpty())
        return false;
    if (o.Kind == u"SCHEMA")
        return o.Schema.isEmpty() && o.Name == schema;
    if (o.Schema != schema)
        return false;
    if (o.Kind == u"TABLE" || o.Kind == u"VIEW" || o.Kind == u"SEQUENCE") {
        if (o.Name == o.Name.toLower() && isTableOrView(o.Name))
            return true;
        const QString table = sequenceTables.value(schema + u'.' + o.Name);
        const QString tableName = table.section(u'.', -1);
        return table == schema + u'.' + tableName && tableName == tableName.toLower()
            && own.Table(tableName);
    }
    if (o.Kind == u"FUNCTION" && o.Target.endsWith(QStringLiteral("()"))) {
        for (const TTableDef &t : own.Tables())
            for (const TTriggerDef &tr : t.Triggers)
                if (tr.Name.compare(o.Name, Qt::CaseInsensitive) == 0)
                    return true;
    }
    return false;
}

} // namespace

bool RestoreOwners(const TPgServer &server, const TDbSettings &settings, const QString &file,
                   const QString &current, bool &keepOwners, QString &error, QString &said)
{
    QList<TBackupObject> objects;
    QHash<QString, QString> sequenceTables;
    if (!BackupOwners(settings, file, objects, sequenceTables, error, said))
        return false;
    QSqlQuery q = SqlRun(server.Db(),
                         QStringLiteral("SELECT current_user, rolsuper FROM pg_roles "
                                        "WHERE rolname = current_user"));
    const QString login = q.next() ? q.value(0).toString() : settings.USERNAME;
    const bool superuser = q.value(1).toBool();
    q.finish();
    const QString owner = server.Owner(current).isEmpty() ? login : server.Owner(current);
    keepOwners = superuser
        || std::all_of(objects.cbegin(), objects.cend(), [&owner](const TBackupObject &o) {
                     return o.Owner.isEmpty() || o.Owner == owner;
                 });
    if (keepOwners)
        return true;
    QString schema;
    for (const TBackupObject &o : objects)
        if (o.Kind == u"TABLE" && o.Name == QString(tbl::VERSION::TABLE).toLower())
            schema = o.Schema;
    QStringList foreign;
    for (const TBackupObject &o : objects) {
        if (o.Owner == login || ProgramsObject(o, schema, sequenceTables))
            continue;
        foreign
            << (o.Owner.isEmpty()
                    ? QStringLiteral("%1 %2").arg(o.Kind, o.Target)
                    : QStringLiteral("%1 %2 (Eigentümer \"%3\")").arg(o.Kind, o.Target, o.Owner));
    }
    if (foreign.isEmpty())
        return true;
    error = QStringLiteral("Die Datensicherung \"%1\" enthält Objekte, die nicht zu diesem "
                           "Programm gehören: %2. Die Anmeldung \"%3\" kann sie ihren "
                           "Eigentümern nicht lassen (das kann nur ein Superuser, oder der "
                           "Eigentümer der Datenbank, wenn alle Objekte ihm gehören), und sie "
                           "nimmt sie ihnen nicht. Bitte lassen Sie die Datensicherung vom "
                           "Administrator des Datenbankservers wiederherstellen, angemeldet als "
                           "Superuser (USERNAME in gastrion.ini); dann behalten alle Objekte "
                           "ihre Eigentümer. Die Datenbank \"%4\" ist unverändert, es wurde "
                           "nichts geändert.")
                .arg(QDir::toNativeSeparators(file), foreign.join(QStringLiteral(", ")), login,
                     current);
    return false;
}

} // namespace DbBackup
