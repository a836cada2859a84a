#include "masterdata/dbbackupowners.h"

#include "foundation/db/dbconnection.h"
#include "foundation/db/schema.h"
#include "masterdata/dbbackuptools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>

#include <limits>

namespace DbBackup {

namespace {

// One entry of a custom-format archive's table of contents, its fields as pg_dump wrote them.
struct TArchiveEntry
{
    int DumpId = 0;
    QString Desc; // the kind: "TABLE", "TABLE DATA", "ACL", "BLOB" and so on
    QString Namespace; // the schema; empty where the kind has none
    QString Tag; // the name; for ACL and COMMENT the object's kind and name
    QString Owner;
    QString Defn; // the statement that makes it
};

// Reads the fields of a custom-format archive's head and table of contents as pg_restore does
// (pg_backup_archiver.c: ReadHead, ReadToc; pg_backup_custom.c: the data offset behind each
// entry). Every text is written with its length before it, so no name of the backup, whatever
// characters it holds, is taken for another field. The archive versions 1.12 to 1.15 are read
// (pg_dump 11 to 16); another or a damaged file gives false.
class TArchiveReader
{
public:
    explicit TArchiveReader(const QString &file) : m_file(file) { }

    bool Read(QList<TArchiveEntry> &entries)
    {
        if (!m_file.open(QIODevice::ReadOnly) || m_file.read(5) != "PGDMP")
            return false;
        const int vmaj = Byte(), vmin = Byte(), vrev = Byte();
        Q_UNUSED(vrev);
        m_version = vmaj * 100 + vmin;
        m_intSize = Byte();
        m_offSize = Byte();
        const int format = Byte();
        // Custom format only, as the program's backups are written.
        if (!m_ok || vmaj != 1 || vmin < 12 || vmin > 15 || m_intSize < 1 || m_intSize > 8
            || m_offSize < 1 || m_offSize > 8 || format != 1)
            return false;
        if (m_version >= 115)
            Byte(); // the compression's algorithm
        else
            Int(); // the compression's level
        for (int i = 0; i < 7; ++i)
            Int(); // the time it was made
        Str(); // the database's name
        Str(); // the server's version
        Str(); // pg_dump's version
        const qint64 count = Int();
        if (!m_ok || count < 0 || count > 10000000)
            return false;
        for (qint64 i = 0; i < count && m_ok; ++i) {
            TArchiveEntry e;
            e.DumpId = int(Int());
            Int(); // whether it has data
            Str(); // the catalogue's oid
            Str(); // the object's oid
            e.Tag = Str();
            e.Desc = Str();
            Int(); // the section
            e.Defn = Str();
            Str(); // the statement that drops it
            Str(); // the COPY statement
            e.Namespace = Str();
            Str(); // the tablespace
            if (m_version >= 114)
                Str(); // the table access method
            e.Owner = Str();
            Str(); // "with OIDs", always false
            // The entries it depends on, ended by a missing text.
            for (bool present = true; present && m_ok;)
                Str(&present);
            // The position of its data in the file.
            Byte();
            Skip(m_offSize);
            entries << e;
        }
        return m_ok;
    }

private:
    int Byte()
    {
        char c = 0;
        if (!m_file.getChar(&c))
            m_ok = false;
        return static_cast<unsigned char>(c);
    }
    void Skip(int n)
    {
        if (m_file.read(n).size() != n)
            m_ok = false;
    }
    qint64 Int()
    {
        const bool negative = Byte() != 0;
        quint64 value = 0;
        for (int b = 0; b < m_intSize; ++b)
            value |= quint64(Byte()) << (8 * b);
        if (value > quint64(std::numeric_limits<qint64>::max()))
            m_ok = false;
        return negative ? -qint64(value) : qint64(value);
    }
    // A text; null where the archive writes none (present then false).
    QString Str(bool *present = nullptr)
    {
        const qint64 length = Int();
        if (present)
            *present = length >= 0;
        if (!m_ok || length < 0)
            return QString();
        if (length > m_file.size() - m_file.pos()) {
            m_ok = false;
            return QString();
        }
        const QByteArray bytes = m_file.read(length);
        if (bytes.size() != length)
            m_ok = false;
        return QString::fromUtf8(bytes);
    }

    QFile m_file;
    bool m_ok = true;
    int m_version = 0;
    int m_intSize = 4;
    int m_offSize = 8;
};

// A name as the list of contents would need it to be read back: bare where it is a plain
// lower-case identifier, else in double quotes.
QString ListedIdent(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[a-z_][a-z0-9_$]*$"));
    return plain.match(name).hasMatch() ? name : QuoteServerName(name);
}

// An entry as the refusal names it: its kind, schema and name, and its owner.
QString ListedEntry(const TArchiveEntry &e)
{
    // ACL and COMMENT carry the object's kind and name in their tag, written as SQL writes them.
    static const QSet<QString> described {QStringLiteral("ACL"), QStringLiteral("COMMENT"),
                                          QStringLiteral("SECURITY LABEL")};
    QString name;
    if (e.Tag == e.Desc)
        name = QString();
    else if (e.Desc == u"BLOB")
        name = e.Tag; // its oid
    else if (described.contains(e.Desc))
        name = e.Namespace.isEmpty()
            ? e.Tag
            : e.Tag + QStringLiteral(" im Schema ") + ListedIdent(e.Namespace);
    else
        name = (e.Namespace.isEmpty() ? QString() : ListedIdent(e.Namespace) + u'.')
            + ListedIdent(e.Tag);
    QString listed = name.isEmpty() ? e.Desc : e.Desc + u' ' + name;
    if (!e.Owner.isEmpty())
        listed += QStringLiteral(" (Eigentümer \"%1\")").arg(e.Owner);
    return listed;
}

// What the program's schema makes in the database, by the names the server gives it: its
// tables with their columns, its views and its trigger functions.
struct TProgramsNames
{
    QHash<QString, QSet<QString>> Columns; // by table
    QSet<QString> Views;
    QSet<QString> Functions; // "name()"

    TProgramsNames()
    {
        const TSchema &own = BuiltInSchema();
        for (const TTableDef &t : own.Tables()) {
            QSet<QString> &columns = Columns[t.Name.toLower()];
            for (const TColumnDef &c : t.Columns)
                columns.insert(c.Name.toLower());
            for (const TTriggerDef &tr : t.Triggers)
                Functions.insert(tr.Name.toLower() + QStringLiteral("()"));
        }
        for (const TViewDef &v : own.Views())
            Views.insert(v.Name.toLower());
    }
    // Whether a tag "<table> <rest>" names one of the tables first (defaults, constraints,
    // triggers).
    bool OnTable(const QString &tag) const
    {
        for (qsizetype i = tag.indexOf(u' '); i > 0; i = tag.indexOf(u' ', i + 1))
            if (Columns.contains(tag.left(i)))
                return true;
        return false;
    }
};

// Whether a described tag ("TABLE buch", "SCHEMA \"Groß Ü\"") names one of the given names
// of that kind, written bare or quoted.
bool DescribesOne(const QString &tag, const QString &kind, const QSet<QString> &names)
{
    if (!tag.startsWith(kind + u' '))
        return false;
    const QString name = tag.mid(kind.size() + 1);
    for (const QString &n : names)
        if (name == n || name == QuoteServerName(n))
            return true;
    return false;
}

// Whether pg_dump's grants on a schema give the right to create in it (or all rights).
bool GrantsCreate(const QString &defn)
{
    for (const QString &line : defn.split(u'\n')) {
        const QString statement = line.trimmed();
        if (statement.startsWith(QStringLiteral("GRANT "))
            && (statement.contains(QStringLiteral("CREATE"))
                || statement.startsWith(QStringLiteral("GRANT ALL"))))
            return true;
    }
    return false;
}

// Whether an entry of the backup is the program's own, in its schema: the schema, citext, the
// tables, views, sequences of their columns, defaults, constraints, indexes, triggers and
// trigger functions, the tables' data, comments on them and their grants; a grant of CREATE on
// the schema is not.
bool ProgramsEntry(const TArchiveEntry &e, const QString &schema, const TProgramsNames &own)
{
    const QString &kind = e.Desc;
    if (kind == u"EXTENSION")
        return e.Namespace.isEmpty() && e.Tag == u"citext";
    if (kind == u"SCHEMA")
        return e.Namespace.isEmpty() && e.Tag == schema;
    if (kind == u"ACL" && e.Namespace.isEmpty())
        return DescribesOne(e.Tag, QStringLiteral("SCHEMA"), {schema}) && !GrantsCreate(e.Defn);
    if (kind == u"COMMENT" && e.Namespace.isEmpty())
        return e.Tag == u"EXTENSION citext"
            || DescribesOne(e.Tag, QStringLiteral("SCHEMA"), {schema});
    if (e.Namespace != schema)
        return false;
    if (kind == u"TABLE" || kind == u"TABLE DATA")
        return own.Columns.contains(e.Tag);
    if (kind == u"VIEW")
        return own.Views.contains(e.Tag);
    if (kind == u"SEQUENCE" || kind == u"SEQUENCE SET" || kind == u"SEQUENCE OWNED BY") {
        // A column's own sequence: "<table>_<column>_seq".
        if (!e.Tag.endsWith(QStringLiteral("_seq")))
            return false;
        for (auto t = own.Columns.cbegin(); t != own.Columns.cend(); ++t)
            if (e.Tag.startsWith(t.key() + u'_')) {
                const QString column = e.Tag.mid(t.key().size() + 1).chopped(4);
                if (t.value().contains(column))
                    return true;
            }
        return false;
    }
    if (kind == u"DEFAULT" || kind == u"CONSTRAINT" || kind == u"FK CONSTRAINT"
        || kind == u"CHECK CONSTRAINT" || kind == u"TRIGGER")
        return own.OnTable(e.Tag);
    if (kind == u"INDEX")
        return true;
    if (kind == u"FUNCTION")
        return own.Functions.contains(e.Tag);
    if (kind == u"COMMENT" || kind == u"ACL") {
        // A table's grants: a table knows no right to create. pg_dump names a view's grants
        // as a table's.
        QSet<QString> relations = own.Views;
        for (auto t = own.Columns.cbegin(); t != own.Columns.cend(); ++t)
            relations.insert(t.key());
        return DescribesOne(e.Tag, QStringLiteral("TABLE"), relations)
            || DescribesOne(e.Tag, QStringLiteral("VIEW"), own.Views)
            || (kind == u"ACL" && e.Tag.startsWith(QStringLiteral("SEQUENCE "))
                && ProgramsEntry({e.DumpId, QStringLiteral("SEQUENCE"), e.Namespace, e.Tag.mid(9),
                                  QString(), QString()},
                                 schema, own));
    }
    return false;
}

// The entries pg_restore restores from the archive (its list of contents), with their fields
// read from the archive itself; false where the two do not agree.
bool RestoredEntries(const TDbSettings &settings, const QString &file,
                     QList<TArchiveEntry> &entries, QString &said)
{
    const TToolRun run
        = Tool(QStringLiteral("pg_restore"),
               {QStringLiteral("--list"), QFileInfo(file).absoluteFilePath()}, settings, true);
    said = run.Said;
    if (!run.Started || !run.Ok)
        return false;
    QList<TArchiveEntry> all;
    if (!TArchiveReader(QFileInfo(file).absoluteFilePath()).Read(all))
        return false;
    QHash<int, qsizetype> byId;
    for (qsizetype i = 0; i < all.size(); ++i)
        byId.insert(all[i].DumpId, i);
    // Each line of the list: "<dump id>; <catalogue oid> <oid> <kind> …", one a line (the names
    // are written there with their line breaks as blanks).
    static const QRegularExpression line(QStringLiteral("^(\\d+); \\d+ \\d+ (.*)$"));
    for (const QByteArray &bytes : run.Output.split('\n')) {
        if (bytes.isEmpty() || bytes.startsWith(';'))
            continue;
        const QRegularExpressionMatch m = line.match(QString::fromUtf8(bytes));
        if (!m.hasMatch())
            return false;
        const auto found = byId.constFind(m.captured(1).toInt());
        if (found == byId.cend() || !m.captured(2).startsWith(all[*found].Desc + u' '))
            return false;
        entries << all[*found];
    }
    return true;
}

} // namespace

bool RestoreOwners(const TPgServer &server, const TDbSettings &settings, const QString &file,
                   const QString &current, bool &keepOwners, QString &error, QString &said)
{
    QSqlQuery q = SqlRun(server.Db(),
                         QStringLiteral("SELECT current_user, rolsuper FROM pg_roles "
                                        "WHERE rolname = current_user"));
    const QString login = q.next() ? q.value(0).toString() : settings.USERNAME;
    const bool superuser = q.value(1).toBool();
    q.finish();
    // Read by every login: a file that is no archive of pg_dump is refused before anything
    // changes.
    QList<TArchiveEntry> entries;
    if (!RestoredEntries(settings, file, entries, said)) {
        error = NotOurs(file);
        return false;
    }
    keepOwners = superuser;
    if (superuser)
        return true;
    // The program's schema: the one holding most of its tables; tables of its names in
    // another are another's.
    const TProgramsNames own;
    QHash<QString, int> tablesIn;
    for (const TArchiveEntry &e : entries)
        if (e.Desc == u"TABLE" && own.Columns.contains(e.Tag))
            ++tablesIn[e.Namespace];
    QString schema;
    for (auto s = tablesIn.cbegin(); s != tablesIn.cend(); ++s)
        if (s.value() > tablesIn.value(schema)
            || (s.value() == tablesIn.value(schema) && s.key() < schema))
            schema = s.key();
    if (schema.isEmpty()) {
        error = NotOurs(file);
        return false;
    }
    QStringList foreign;
    QSet<QPair<QString, QString>> foreignTables;
    for (const TArchiveEntry &e : entries) {
        if (ProgramsEntry(e, schema, own))
            continue;
        // The data of a table named already is not named again.
        if (e.Desc == u"TABLE DATA" && foreignTables.contains({e.Namespace, e.Tag}))
            continue;
        if (e.Desc == u"TABLE")
            foreignTables.insert({e.Namespace, e.Tag});
        foreign << ListedEntry(e);
    }
    if (foreign.isEmpty())
        return true;
    error = QStringLiteral("Die Datensicherung \"%1\" enthält Objekte, die nicht zu diesem "
                           "Programm gehören: %2. Die Anmeldung \"%3\" ist kein Superuser; sie "
                           "stellt nur die Objekte dieses Programms wieder her, als ihre "
                           "eigenen, und übernimmt keine fremden. Bitte lassen Sie die "
                           "Datensicherung vom Administrator des Datenbankservers "
                           "wiederherstellen, angemeldet als Superuser (USERNAME in "
                           "gastrion.ini); dann behalten alle Objekte ihre Eigentümer. Die "
                           "Datenbank \"%4\" ist unverändert, es wurde nichts geändert.")
                .arg(QDir::toNativeSeparators(file), foreign.join(QStringLiteral(", ")), login,
                     current);
    return false;
}

} // namespace DbBackup
