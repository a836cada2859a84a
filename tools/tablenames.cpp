// Writes the C++ names of one table file: the table's name and one constant per column, so that
// code names tables and columns by constants and a misspelt column fails to compile.
//
//   gastrion-tablenames db/tables/MWST.tbl <out>/db/tables/MWST.h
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

#include <cstdio>

namespace {

// Words that cannot name a C++ constant. TABLE holds the table's own name; SQL reserves it, so
// no column can carry it.
const QSet<QString> &ReservedWords()
{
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
    };
    return words;
}

QString Constant(const QString &name, const QString &source)
{
    if (!IsSqlIdentifier(name) || ReservedWords().contains(name))
        throw EGastrionError(
            QStringLiteral("%1: \"%2\" taugt nicht als Name im Programm").arg(source, name));
    return QStringLiteral("inline constexpr QLatin1StringView %1(\"%1\", %2);\n")
        .arg(name)
        .arg(name.size());
}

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
        if (!IsSqlIdentifier(t.Name))
            throw EGastrionError(QStringLiteral("%1: \"%2\" taugt nicht als Name im Programm")
                                     .arg(t.Source, t.Name));
        for (const TColumnDef &c : t.Columns)
            text += Constant(c.Name, t.Source);
        text += QStringLiteral("} // namespace tbl::%1\n").arg(t.Name);
    }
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

void WriteIfChanged(const QString &path, const QByteArray &content)
{
    QFile old(path);
    if (old.open(QIODevice::ReadOnly) && old.readAll() == content)
        return;
    old.close();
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
    return 0;
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "Aufruf: %s TABELLE.tbl AUSGABE.h\n", argv[0]);
        return 2;
    }
    const QString in = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);
    try {
        QFile f(in);
        if (!f.open(QIODevice::ReadOnly))
            throw EGastrionError(QStringLiteral("%1 kann nicht gelesen werden").arg(in));
        const QString fileName = QFileInfo(in).fileName();
        TSchema schema;
        schema.Parse(QString::fromUtf8(f.readAll()), fileName);
        if (schema.Tables().isEmpty() && schema.Views().isEmpty())
            throw EGastrionError(QStringLiteral("%1 definiert keine Tabelle").arg(in));
        WriteIfChanged(out, HeaderText(schema, fileName).toUtf8());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
