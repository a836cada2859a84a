// SQL text in the program names tables and columns through the generated constants only: a
// string literal that reads like SQL names no table or column of db/tables by its literal name.
// The database layer's own folders (db/) build and compare the schema from the table files and
// stay outside the rule.

#include "common/buildpaths.h"
#include "foundation/db/schema.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

// One literal, or a run of neighbouring ones joined into a single text; Line is then that of the
// first. Escape sequences stay in Text as written, backslash included.
struct TSqlNamesLiteral
{
    int Line = 0;
    QString Text;
};

// The string literals of a C++ source with the line each starts on; literals standing next to
// each other are joined, as the compiler joins them.
QList<TSqlNamesLiteral> SqlNamesLiterals(const QString &src)
{
    QList<TSqlNamesLiteral> out;
    // Position just past the last literal, -1 before the first one.
    qsizetype lastEnd = -1;
    int line = 1;
    const qsizetype n = src.size();
    auto isIdent = [](QChar c) { return c.isLetterOrNumber() || c == u'_'; };
    auto add = [&](qsizetype start, qsizetype end, int startLine, const QString &text) {
        // Only white space may lie between two literals that are joined; a comma, a bracket or a
        // comment starts a new entry. Without joining, a keyword in one piece and a table name in
        // the next would not be seen together.
        bool adjacent = lastEnd >= 0 && !out.isEmpty();
        for (qsizetype k = lastEnd; adjacent && k < start; ++k)
            adjacent = src[k].isSpace();
        if (adjacent)
            out.last().Text += text;
        else
            out.append({startLine, text});
        lastEnd = end;
    };
    for (qsizetype i = 0; i < n;) {
        const QChar c = src[i];
        if (c == u'\n') {
            ++line;
            ++i;
        } else if (src.mid(i, 2) == u"//") {
            while (i < n && src[i] != u'\n')
                ++i;
        } else if (src.mid(i, 2) == u"/*") {
            // A comment without an end runs to the end of the source. Its line breaks are counted
            // before it is skipped, or later literals would be reported too high up.
            const qsizetype e = src.indexOf(QStringLiteral("*/"), i + 2);
            const qsizetype stop = e < 0 ? n : e + 2;
            line += int(src.mid(i, stop - i).count(u'\n'));
            i = stop;
        } else if (c == u'R' && i + 1 < n && src[i + 1] == u'"'
                   && (i == 0 || !isIdent(src[i - 1]) || src.mid(i - 1, 1) == u"u"
                       || src.mid(i - 1, 1) == u"L" || src.mid(i - 2, 2) == u"u8")) {
            // The closing mark is built from the delimiter between quote and bracket: R"x( ends
            // only at )x", so a plain )" inside the text does not end it. A quote or backslash in
            // the text has no special meaning here.
            const qsizetype open = src.indexOf(u'(', i + 2);
            const QString close = u')' + src.mid(i + 2, open - i - 2) + u'"';
            const qsizetype e = src.indexOf(close, open);
            const qsizetype stop = e < 0 ? n : e + close.size();
            // Kept before the line breaks inside the literal are added, because a fault names the
            // line where the literal starts.
            const int startLine = line;
            line += int(src.mid(i, stop - i).count(u'\n'));
            add(i, stop, startLine, src.mid(open + 1, (e < 0 ? n : e) - open - 1));
            i = stop;
        } else if (c == u'"') {
            qsizetype j = i + 1;
            QString text;
            while (j < n && src[j] != u'"' && src[j] != u'\n') {
                // The backslash and the character after it are copied as a pair, so an escaped
                // quote does not end the literal.
                if (src[j] == u'\\' && j + 1 < n)
                    text += src[j++];
                text += src[j++];
            }
            add(i, j + 1, line, text);
            i = j + 1;
        } else if (c == u'\'') {
            // A digit separator (1'000) or a character literal.
            if (i > 0 && isIdent(src[i - 1])) {
                // Only the separator itself is passed over. Taken for an opening quote, it would
                // swallow the code up to the next apostrophe or the end of the line, strings
                // included.
                ++i;
                continue;
            }
            qsizetype j = i + 1;
            // An escaped character counts as two, which gets past the inner quote of '\''.
            // Skipping the whole character literal also keeps '"' from opening a string.
            while (j < n && src[j] != u'\'' && src[j] != u'\n')
                j += src[j] == u'\\' ? 2 : 1;
            i = j + 1;
        } else {
            ++i;
        }
    }
    return out;
}

// A coarse sieve: one keyword as a whole word, in either case, is enough, so fragments such as
// "from %1" count too. Ordinary prose with "from" in it also passes, but becomes a fault only if
// it spells a schema name as well.
bool SqlNamesLooksLikeSql(const QString &text)
{
    static const QRegularExpression sql(
        QStringLiteral(R"(\b(select|insert\s+into|update|delete\s+from|from|join|where)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    return sql.match(text).hasMatch();
}

// The names of the table files a literal spells: whole words, case as the table files have
// them. A bound parameter (":RES_NR") and an alias ("as SUMME") are the statement's own.
QStringList SqlNamesSpelled(const QString &text, const QSet<QString> &names)
{
    static const QRegularExpression word(QStringLiteral("[A-Za-z_][A-Za-z0-9_]*"));
    // Applied to the text before a word, hence the anchor at the end: for "max(%1) as RES_NR" that
    // text ends in "as ", so RES_NR is an alias.
    static const QRegularExpression alias(QStringLiteral(R"(\bas\s+$)"),
                                          QRegularExpression::CaseInsensitiveOption);
    QStringList found;
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        // The whole word is looked up, case and all: RESX does not count as RES, nor does res.
        if (!names.contains(m.captured()))
            continue;
        const QString before = text.left(m.capturedStart());
        if (before.endsWith(u':') || alias.match(before).hasMatch())
            continue;
        found << m.captured();
    }
    return found;
}

// Every table and view of db/tables and every column of its tables.
QSet<QString> SqlNamesOfSchema()
{
    const TSchema schema = TSchema::LoadBuiltIn();
    QSet<QString> names;
    for (const TTableDef &t : schema.Tables()) {
        // Tables, views and columns share one set, so a hit does not tell which kind of name was
        // found.
        names.insert(t.Name);
        for (const TColumnDef &c : t.Columns)
            names.insert(c.Name);
    }
    for (const TViewDef &v : schema.Views())
        names.insert(v.Name);
    return names;
}

// What the rule finds in one source: "line: NAME in "text"".
QStringList SqlNamesFaults(const QString &src, const QSet<QString> &names)
{
    QStringList faults;
    for (const TSqlNamesLiteral &l : SqlNamesLiterals(src)) {
        // Names are looked for only in texts that passed the keyword sieve; a lone "RES_NR" or a
        // message mentioning RES is no fault.
        if (!SqlNamesLooksLikeSql(l.Text))
            continue;
        const QStringList spelled = SqlNamesSpelled(l.Text, names);
        // The quoted SQL often holds markers such as %1. It goes in with the last arg() call,
        // together with the names, so no later call can fill them.
        if (!spelled.isEmpty())
            faults << QStringLiteral("%1: %2 in \"%3\"")
                          .arg(l.Line)
                          .arg(spelled.join(QStringLiteral(", ")), l.Text.left(120));
    }
    return faults;
}

} // namespace

// The first test tries the scanner on small made-up sources, the second turns it on the program's
// own source tree.
class TestSqlNames : public QObject
{
    Q_OBJECT

private slots:
    void findsNamesInSqlText_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("faults");
        // clang-format off
        QTest::newRow("table") << R"(q("select * from RES where %1 = 1");)" << "1: RES";
        QTest::newRow("column") << R"(q("select RES_NR from %1");)" << "1: RES_NR";
        // KND stands on the second line, but the joined text belongs to the line of its first
        // piece, hence 1.
        QTest::newRow("joined literals") << "q(\"select %1 \"\n  \"from KND\");" << "1: KND";
        QTest::newRow("raw literal") << "q(R\"(update\nBUCH set)\");" << "1: BUCH";
        // The literal "x" and the blank line yield no fault, but their line breaks have to be
        // counted to arrive at 3.
        QTest::newRow("second statement's line") << "a(\"x\");\n\nb(\"delete from KND\");"
                                                 << "3: KND";
        QTest::newRow("constants") << R"(q("select %1 from %2").arg(R::RES_NR, R::TABLE);)" << "";
        QTest::newRow("parameter") << R"(q("select %1 from %2 where %1 = :RES_NR");)" << "";
        QTest::newRow("alias") << R"(q("select max(%1) as RES_NR from %2");)" << "";
        QTest::newRow("part of a longer name") << R"(q("select RESX from %1");)" << "";
        QTest::newRow("other case") << R"(q("select * from res");)" << "";
        QTest::newRow("not SQL") << R"(t("Die Tabelle RES ist leer."); c("RES_NR");)" << "";
        // Both comments hold SQL that must be ignored, and neither the digit separator nor the
        // quote character may open a string.
        QTest::newRow("comment") << "// select * from RES\n/* from KND */ x(1'000, '\"');" << "";
        // clang-format on
    }

    void findsNamesInSqlText()
    {
        QFETCH(QString, source);
        QFETCH(QString, faults);
        QStringList got; // line and names, without the text
        // A fault reads like "1: RES in ..."; cutting at the first " in " leaves "1: RES".
        for (const QString &f : SqlNamesFaults(source, SqlNamesOfSchema()))
            got << f.section(QStringLiteral(" in "), 0, 0);
        QCOMPARE(got.join(u'|'), faults);
    }

    void programNamesTablesAndColumnsByConstants()
    {
        const QSet<QString> names = SqlNamesOfSchema();
        // With an empty set of names every source would pass, so two known names are asked for
        // first.
        QVERIFY(names.contains(QStringLiteral("RES")) && names.contains(QStringLiteral("V_PLAN")));
        const QString root = SourceDir();
        QVERIFY2(QFileInfo(root + QStringLiteral("/foundation")).isDir(), qPrintable(root));
        // Matches db/ as a whole folder name at any depth, as in foundation/db/. It is tried on
        // the path relative to the root, so a db folder above the source tree exempts nothing.
        static const QRegularExpression dbFolder(QStringLiteral("(^|/)db/"));
        QStringList faults;
        int sources = 0;
        for (QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                             QDirIterator::Subdirectories);
             it.hasNext();) {
            const QString path = it.next();
            const QString rel = QDir(root).relativeFilePath(path);
            if (dbFolder.match(rel).hasMatch())
                continue;
            QFile f(path);
            QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(path));
            ++sources;
            for (const QString &fault : SqlNamesFaults(QString::fromUtf8(f.readAll()), names))
                faults << QStringLiteral("src/%1:%2").arg(rel, fault);
        }
        // Guards against a search that finds next to nothing and so reports no faults.
        QVERIFY(sources > 100);
        // The faults of all files are gathered first, so one run lists every place to change.
        QVERIFY2(faults.isEmpty(),
                 qPrintable(QStringLiteral("SQL text names a table or column by its literal name "
                                           "instead of tbl:: (docs/architecture.md):\n")
                            + faults.join(u'\n')));
    }
};

QTEST_GUILESS_MAIN(TestSqlNames)
#include "tst_sqlnames.moc"
