// Writes the C++ names of one table file: the table's name and one constant per column, so that
// code names tables and columns by constants and a misspelt column fails to compile; and, when
// asked, the table's row mapper: a typed row, its select list, insert, update, bind and read.
//
//   gastrion-tablenames db/tables/MWST.tbl <out>/db/tables/MWST.h [<out>/db/rows/MWST.h]
//
// The file is read by the same reader the program uses for its schema. The header is only
// rewritten when its text changes, so that the users of unchanged tables are not recompiled.

#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"
#include "foundation/db/schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

namespace {

// Words that cannot name a C++ constant. TABLE holds the table's own name; SQL reserves it, so
// no column can carry it.
const QSet<QString> &ReservedWords()
{
    // Built once on the first call and shared by the later ones. The lookup is case-sensitive, as
    // C++ names are: a column "int" is refused while "INT" is not, and "Key" is refused while
    // "KEY" is not.
    static const QSet<QString> words = {
        QStringLiteral("TABLE"),    QStringLiteral("alignas"),  QStringLiteral("alignof"),
        QStringLiteral("and"),      QStringLiteral("asm"),      QStringLiteral("auto"),
        QStringLiteral("bool"),     QStringLiteral("break"),    QStringLiteral("case"),
        QStringLiteral("catch"),    QStringLiteral("char"),     QStringLiteral("class"),
        QStringLiteral("const"),    QStringLiteral("continue"), QStringLiteral("default"),
        QStringLiteral("delete"),   QStringLiteral("do"),       QStringLiteral("double"),
        QStringLiteral("else"),     QStringLiteral("enum"),     QStringLiteral("explicit"),
        QStringLiteral("extern"),   QStringLiteral("false"),    QStringLiteral("float"),
        QStringLiteral("for"),      QStringLiteral("friend"),   QStringLiteral("goto"),
        QStringLiteral("if"),       QStringLiteral("inline"),   QStringLiteral("int"),
        QStringLiteral("long"),     QStringLiteral("mutable"),  QStringLiteral("namespace"),
        QStringLiteral("new"),      QStringLiteral("not"),      QStringLiteral("operator"),
        QStringLiteral("or"),       QStringLiteral("private"),  QStringLiteral("protected"),
        QStringLiteral("public"),   QStringLiteral("register"), QStringLiteral("return"),
        QStringLiteral("short"),    QStringLiteral("signed"),   QStringLiteral("sizeof"),
        QStringLiteral("static"),   QStringLiteral("struct"),   QStringLiteral("switch"),
        QStringLiteral("template"), QStringLiteral("this"),     QStringLiteral("throw"),
        QStringLiteral("true"),     QStringLiteral("try"),      QStringLiteral("typedef"),
        QStringLiteral("typename"), QStringLiteral("union"),    QStringLiteral("unsigned"),
        QStringLiteral("using"),    QStringLiteral("virtual"),  QStringLiteral("void"),
        QStringLiteral("volatile"), QStringLiteral("while"),    QStringLiteral("xor"),
        // the row mapper's own names, in the same namespace
        QStringLiteral("TRow"),     QStringLiteral("Columns"),  QStringLiteral("Key"),
        QStringLiteral("SelectList"), QStringLiteral("InsertSql"), QStringLiteral("UpdateSql"),
        QStringLiteral("Bind"),     QStringLiteral("Read"),     QStringLiteral("MaxInsertRows"),
    };
    return words;
}

// Returns the one header line that declares a column's constant, or throws with source in front of
// the message, so a bad column name stops the run before any header is written.
QString Constant(const QString &name, const QString &source)
{
    // This test has to come first, because below the name goes unescaped into the text, both as a
    // C++ identifier and inside a string literal.
    if (!IsSqlIdentifier(name) || ReservedWords().contains(name))
        throw EGastrionError(
            QStringLiteral("%1: \"%2\" taugt nicht als Name im Programm").arg(source, name));
    // The first arg fills both places of %1 and the second the length: a column PREIS gives
    // PREIS("PREIS", 5). The length counts the QString's characters, which matches the bytes of
    // the literal as long as the name is ASCII.
    return QStringLiteral("inline constexpr QLatin1StringView %1(\"%1\", %2);\n")
        .arg(name)
        .arg(name.size());
}

// Builds the names header in memory: one namespace tbl::NAME per table, holding TABLE and the
// column constants, then one per view. It writes nothing itself, so a throw halfway leaves the
// files on disk as they were.
QString HeaderText(const TSchema &schema, const QString &fileName)
{
    QString text = QStringLiteral("// Made from db/tables/%1 at build time: change the table file, "
                                  "not this one.\n#pragma once\n\n#include <QLatin1StringView>\n")
                       .arg(fileName);
    for (const TTableDef &t : schema.Tables()) {
        text += QStringLiteral("\nnamespace tbl::%1 {\n").arg(t.Name);
        text += QStringLiteral("inline constexpr QLatin1StringView TABLE(\"%1\", %2);\n")
                    .arg(t.Name)
                    .arg(t.Name.size());
        // The name is already in the text here, but the throw discards the whole text, so no
        // header with a refused name gets out.
        if (!IsSqlIdentifier(t.Name))
            throw EGastrionError(QStringLiteral("%1: \"%2\" taugt nicht als Name im Programm")
                                     .arg(t.Source, t.Name));
        // Column names are checked one by one in Constant, which also keeps a column from clashing
        // with TABLE, declared just above in the same namespace.
        for (const TColumnDef &c : t.Columns)
            text += Constant(c.Name, t.Source);
        text += QStringLiteral("} // namespace tbl::%1\n").arg(t.Name);
    }
    // A view gets its name only. It has no column constants here, and RowHeaderText makes no row
    // for it.
    for (const TViewDef &v : schema.Views()) {
        if (!IsSqlIdentifier(v.Name))
            throw EGastrionError(QStringLiteral("%1: \"%2\" taugt nicht als Name im Programm")
                                     .arg(v.Source, v.Name));
        text += QStringLiteral("\nnamespace tbl::%1 {\n").arg(v.Name);
        text += QStringLiteral("inline constexpr QLatin1StringView TABLE(\"%1\", %2);\n")
                    .arg(v.Name)
                    .arg(v.Name.size());
        text += QStringLiteral("} // namespace tbl::%1\n").arg(v.Name);
    }
    return text;
}

// Turns a default text into a C++ expression for the generated header.
QString CppText(const QString &text)
{
    QString escaped = text;
    // Backslashes go first. In the other order the backslash put before a quote would itself be
    // doubled, and the quote would then end the literal early.
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return QStringLiteral("QStringLiteral(\"%1\")").arg(escaped);
}

// The member of a column in the row: its type and its value in a new row (the column's
// default). A number column that may hold NULL keeps it; texts keep NULL as a null QString;
// moments and flags are never NULL.
QString Member(const TTableDef &t, const TColumnDef &c)
{
    // A key column counts as NOT NULL even when its definition does not say so. Key names are
    // compared without regard to case.
    const bool nullable = !c.NotNull && !t.Key.contains(c.Name, Qt::CaseInsensitive);
    QString type;
    QString init;
    bool ok = true;
    // Without a default, def stays invalid and ok stays true. With one, the literal is converted
    // by the column's type, and a failed conversion stops the run.
    const QVariant def
        = c.Default.isValid() ? TSchema::ConvertLiteral(c, c.Default.toString(), &ok) : QVariant();
    if (!ok)
        throw EGastrionError(QStringLiteral("%1: Vorgabe von \"%2\" ungültig").arg(t.Source, c.Name));
    switch (c.Type) {
    // A flag ignores nullable: without a default it starts at 0.
    case TColType::Boolean:
        type = QStringLiteral("int");
        init = def.isValid() ? QString::number(def.toInt()) : QStringLiteral("0");
        break;
    case TColType::Smallint:
    case TColType::Integer:
        type = nullable ? QStringLiteral("TNullable<int>") : QStringLiteral("int");
        // A default wins, then a nullable column gets no initializer, and any other gets 0, since
        // a plain int member would otherwise start undefined. A NOT NULL column N without a
        // default becomes "int N = 0;".
        init = def.isValid() ? QString::number(def.toInt()) : nullable ? QString() : QStringLiteral("0");
        break;
    case TColType::Largeint:
        type = nullable ? QStringLiteral("TNullable<qint64>") : QStringLiteral("qint64");
        init = def.isValid() ? QString::number(def.toLongLong()) : nullable ? QString() : QStringLiteral("0");
        break;
    case TColType::Float:
    case TColType::Currency:
        type = nullable ? QStringLiteral("TNullable<double>") : QStringLiteral("double");
        // 17 significant digits are enough for a double to read back as exactly the same value, so
        // 0.1 is written as 0.10000000000000001.
        init = def.isValid() ? QString::number(def.toDouble(), 'g', 17)
                             : nullable ? QString() : QStringLiteral("0");
        break;
    case TColType::String:
    case TColType::FixedChar:
    case TColType::Memo:
    case TColType::Guid:
        type = QStringLiteral("QString");
        // Without a default there is no initializer, and the member starts as a null QString, even
        // in a NOT NULL column.
        if (def.isValid())
            init = CppText(def.toString());
        break;
    // Unlike the other texts, a reference without a default does not start null but with
    // kNullGuid.
    case TColType::GuidRef:
        type = QStringLiteral("QString");
        init = CppText(def.isValid() ? def.toString() : QString(kNullGuid));
        break;
    case TColType::Date:
    case TColType::Time:
    case TColType::DateTime:
        type = QStringLiteral("TDateTime");
        // Moments have no initializer form here, so a default is refused rather than silently
        // dropped from new rows.
        if (def.isValid())
            throw EGastrionError(
                QStringLiteral("%1: Vorgabe von \"%2\" wird nicht unterstützt").arg(t.Source, c.Name));
        break;
    }
    // The three texts are filled in by a single arg call, so a "%1" inside a default text is left
    // as it is. With chained calls it would be taken for a placeholder.
    return QStringLiteral("    %1 %2%3;\n").arg(type, c.Name, init.isEmpty() ? QString() : QStringLiteral(" = ") + init);
}

// How many rows one insert may carry: a statement holds at most 999 parameters in older
// embedded databases.
int MaxInsertRows(const TTableDef &t)
{
    // The quotient is held between 1 and 16: 10 columns give 99, cut to 16; 100 columns give 9;
    // more than 999 columns would give 0, raised to 1. The inner max avoids a division by zero for
    // a table without columns.
    return int(std::clamp<qsizetype>(999 / std::max<qsizetype>(t.Columns.size(), 1), 1, 16));
}

// Builds the row header in memory, one TRow with its functions per table. Columns, Member, Bind
// and Read all walk t.Columns in the same order, and the generated code relies on that, since it
// binds and reads by position.
QString RowHeaderText(const TSchema &schema, const QString &fileName)
{
    // The include is derived from the table file's name, not from the output path given on the
    // command line: MWST.tbl includes "db/tables/MWST.h". The names header therefore has to be
    // reachable under that path.
    QString text = QStringLiteral("// Made from db/tables/%1 at build time: change the table file, "
                                  "not this one.\n#pragma once\n\n#include \"db/tables/%2.h\"\n"
                                  "#include \"foundation/db/rowmapping.h\"\n")
                       .arg(fileName, QFileInfo(fileName).completeBaseName());
    for (const TTableDef &t : schema.Tables()) {
        // These are joined as identifiers, not as quoted strings: Columns refers to the constants
        // of the names header, which live in the same namespace.
        QStringList names;
        for (const TColumnDef &c : t.Columns)
            names << c.Name;
        text += QStringLiteral("\nnamespace tbl::%1 {\n"
                               "// One row, a member per column; a new row holds the columns' defaults.\n"
                               "struct TRow\n{\n").arg(t.Name);
        for (const TColumnDef &c : t.Columns)
            text += Member(t, c);
        // In the generated code, InsertSql counts rows from 1 and takes entry rows - 1 of a list
        // built once. Bind, by contrast, counts its row from 0.
        text += QStringLiteral("};\n\n// The columns in the order of every statement below.\n"
                               "inline constexpr QLatin1StringView Columns[] = {%1};\n"
                               "// \"A, B, ...\" or, with an alias, \"X.A, X.B, ...\": Read takes "
                               "the columns in this order.\n"
                               "inline QString SelectList(QStringView alias = {})\n{\n"
                               "    return RowSelectList(Columns, alias);\n}\n"
                               "// Every column of rows rows (at most MaxInsertRows), each bound by "
                               "its own name, with the suffix \"_1\", \"_2\", ... from the second "
                               "row on.\n"
                               "inline constexpr int MaxInsertRows = %2;\n"
                               "inline const QString &InsertSql(int rows = 1)\n{\n"
                               "    static const QStringList sql = RowInsertSqls(TABLE, Columns, "
                               "MaxInsertRows);\n"
                               "    return sql.at(rows - 1);\n}\n")
                    .arg(names.join(QStringLiteral(", ")))
                    .arg(MaxInsertRows(t));
        // A table without a key gets neither Key nor UpdateSql, so code that tries to update it by
        // key does not compile.
        if (!t.Key.isEmpty()) {
            // The spelling is taken from the column's definition, not from the key list, because
            // each entry has to match a declared constant exactly. The order of the key list is
            // kept.
            QStringList key;
            for (const QString &k : t.Key)
                if (const TColumnDef *c = t.Column(k))
                    key << c->Name;
            text += QStringLiteral("inline constexpr QLatin1StringView Key[] = {%1};\n"
                                   "// Every column but the key's, for the row of the key.\n"
                                   "inline const QString &UpdateSql()\n{\n"
                                   "    static const QString sql = RowUpdateSql(TABLE, Columns, Key);\n"
                                   "    return sql;\n}\n")
                        .arg(key.join(QStringLiteral(", ")));
        }
        // The parameters of one row follow those of the row before. With 3 columns, row 2 starts
        // at 6, so its second column is parameter 7.
        text += QStringLiteral("// Sets every column's parameter of the statement for its row-th row, by its place.\n"
                               "inline void Bind(TQuery &q, const TRow &r, int row = 0)\n{\n"
                               "    static const QList<QStringList> params = RowParamLists(Columns, "
                               "MaxInsertRows);\n"
                               "    const QStringList &p = params.at(row);\n"
                               "    const qsizetype at = qsizetype(row) * %1;\n")
                    .arg(t.Columns.size());
        for (int i = 0; i < t.Columns.size(); ++i) {
            const TColumnDef &c = t.Columns[i];
            // The column's index serves both as the offset of the parameter and as the place of
            // its name in p. A Guid column goes through RowGuidValue; a GuidRef, like the rest,
            // through RowValue.
            text += QStringLiteral("    q.SetParamAt(at + %1, p[%1], %2(r.%3));\n")
                        .arg(i)
                        .arg(c.Type == TColType::Guid ? QStringLiteral("RowGuidValue")
                                                      : QStringLiteral("RowValue"),
                             c.Name);
        }
        text += QStringLiteral("}\n// Reads the row from the result of a select list, its first "
                               "column at first.\n"
                               "inline void Read(const TQuery &q, TRow &r, int first = 0)\n{\n");
        // Fields are read by position, so the select has to list the columns in the order of
        // SelectList. With a join, first skips what comes before: after a table of 3 columns, the
        // next one is read with first = 3.
        for (int i = 0; i < t.Columns.size(); ++i)
            text += QStringLiteral("    RowRead(q.Field(first + %1), r.%2);\n").arg(i).arg(t.Columns[i].Name);
        text += QStringLiteral("}\n} // namespace tbl::%1\n").arg(t.Name);
    }
    return text;
}

// Leaves the file and its timestamp alone when the bytes are equal. A missing or unreadable file
// counts as changed.
void WriteIfChanged(const QString &path, const QByteArray &content)
{
    QFile old(path);
    // Both files are opened without text mode, so line ends are not translated and the comparison
    // holds on every platform.
    if (old.open(QIODevice::ReadOnly) && old.readAll() == content)
        return;
    // After a difference the file is still open for reading; it is closed before the same path is
    // opened again and truncated.
    old.close();
    // The result is not checked: if the directory cannot be made, opening the file below fails and
    // reports it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || out.write(content) != content.size())
        throw EGastrionError(QStringLiteral("%1 kann nicht geschrieben werden").arg(path));
}

} // namespace

// The schema reader can also load the tables built into the program; this tool reads files only
// and carries no built-in tables.
int qInitResources_db_tables()
{
    // Qt's Q_INIT_RESOURCE(db_tables) calls a function of this name. It has to stay outside the
    // unnamed namespace for the linker to find it.
    return 0;
}

// Exit codes: 0 when the headers are up to date, 1 for an error in reading, parsing or writing, 2
// for a wrong number of arguments.
int main(int argc, char **argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "Aufruf: %s TABELLE.tbl NAMEN.h [ZEILEN.h]\n", argv[0]);
        return 2;
    }
    const QString in = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);
    try {
        QFile f(in);
        if (!f.open(QIODevice::ReadOnly))
            throw EGastrionError(QStringLiteral("%1 kann nicht gelesen werden").arg(in));
        // Only the name without its directory goes into the generated text, so the same table
        // gives the same header wherever the sources lie.
        const QString fileName = QFileInfo(in).fileName();
        TSchema schema;
        schema.Parse(QString::fromUtf8(f.readAll()), fileName);
        // A file with views alone is accepted; one that defines neither tables nor views is an
        // error rather than an empty header.
        if (schema.Tables().isEmpty() && schema.Views().isEmpty())
            throw EGastrionError(QStringLiteral("%1 definiert keine Tabelle").arg(in));
        // Both texts are finished before either file is written, so a default refused in the row
        // mapper also leaves the names header untouched.
        const QByteArray names = HeaderText(schema, fileName).toUtf8();
        const QByteArray rows = argc == 4 ? RowHeaderText(schema, fileName).toUtf8() : QByteArray();
        WriteIfChanged(out, names);
        if (argc == 4)
            WriteIfChanged(QString::fromLocal8Bit(argv[3]), rows);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
