/*
 * Parses line-based table definitions, checks them as a whole and turns them into SQL for
 * PostgreSQL or SQLite and into rows that describe the columns. LoadFrom feeds a directory's .tbl
 * files in name order through Parse into one TSchema and calls Validate once at the end, because a
 * lookup may name a table of a later file. The SQL builders lean on that check and do not test
 * again whether a default fits its type. The methods for ISO rows add to or change the base rows
 * of a loaded schema and dereference the columns named in it, so they need a validated one too.
 */
#include "foundation/db/schema.h"

#include "foundation/db/dberror.h"
#include "foundation/db/sqliteunicode.h"
#include "foundation/dictionary/fieldtype.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace {

// Ties a type word of a COL line to the column type and the field type it is described with.
// needsLength works both ways: Parse refuses a missing length where it is true and a given length
// where it is false.
struct TypeInfo
{
    const char *name;
    TColType type;
    TFieldType ddType;
    bool needsLength;
};

using enum TFieldType;
// Every TColType needs an entry here: TypeOf falls back to the first one, so a type left out would
// be described as a string. Both GUID types are described as strings on purpose of this table,
// having no field type of their own in it.
const TypeInfo kTypes[] = {
    {"string", TColType::String, ftString, true},
    {"fixedchar", TColType::FixedChar, ftFixedChar, true},
    {"memo", TColType::Memo, ftMemo, false},
    {"smallint", TColType::Smallint, ftSmallint, false},
    {"integer", TColType::Integer, ftInteger, false},
    {"largeint", TColType::Largeint, ftLargeint, false},
    {"boolean", TColType::Boolean, ftBoolean, false},
    {"float", TColType::Float, ftFloat, false},
    {"currency", TColType::Currency, ftCurrency, false},
    {"date", TColType::Date, ftDate, false},
    {"time", TColType::Time, ftTime, false},
    {"datetime", TColType::DateTime, ftDateTime, false},
    {"guid", TColType::Guid, ftString, false},
    {"guidref", TColType::GuidRef, ftString, false},
};

const TypeInfo *TypeByName(const QString &n)
{
    for (const TypeInfo &t : kTypes)
        if (n.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

const TypeInfo &TypeOf(TColType type)
{
    for (const TypeInfo &t : kTypes)
        if (t.type == type)
            return t;
    return kTypes[0];
}

// Dates and times do not count as text, although SQLite stores them so: ConvertLiteral has to go
// on and parse them instead of taking them as written.
bool IsText(TColType t)
{
    return t == TColType::String || t == TColType::FixedChar || t == TColType::Memo
           || t == TColType::Guid || t == TColType::GuidRef;
}

// A boolean counts as a whole number, so its literals are written 1 and 0; the word "true" does
// not convert.
bool IsInteger(TColType t)
{
    return t == TColType::Smallint || t == TColType::Integer || t == TColType::Largeint
           || t == TColType::Boolean;
}

bool IsFloat(TColType t)
{
    return t == TColType::Float || t == TColType::Currency;
}


// Splits a definition line at blanks; double quotes group, and "" inside them is one quote.
QStringList Tokenize(const QString &line, bool *ok, QList<bool> *quoted = nullptr)
{
    QStringList tokens;
    QString cur;
    // any marks a token that has begun even if it is still empty, so that "" between blanks gives
    // an empty token instead of vanishing. wasQuoted remembers that a quote occurred anywhere in
    // the token.
    bool inQuote = false, any = false, wasQuoted = false;
    auto push = [&] {
        tokens << cur;
        // A token with an equals sign is a name and its value even when quotes stand in it:
        // caption="Last name" arrives as the one token caption=Last name and must not pass for a
        // free-standing text.
        if (quoted)
            quoted->append(wasQuoted && !cur.contains(u'='));
        wasQuoted = false;
    };
    *ok = true;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (inQuote) {
            if (c == u'"') {
                if (i + 1 < line.size() && line.at(i + 1) == u'"') {
                    cur += u'"';
                    ++i;
                } else {
                    inQuote = false;
                }
            } else {
                cur += c;
            }
        } else if (c == u'"') {
            inQuote = true;
            any = true;
            wasQuoted = true;
        } else if (c == u'#') {
            // A # outside quotes ends the line, even in the middle of a token: A#b gives the token
            // A. Inside quotes it is an ordinary character.
            break;
        } else if (c.isSpace()) {
            if (any || !cur.isEmpty())
                push();
            cur.clear();
            any = false;
        } else {
            cur += c;
            any = true;
        }
    }
    // The tokens are returned even when a quote stays open; the caller has to look at *ok before
    // using them.
    if (inQuote)
        *ok = false;
    // The last token has no blank behind it that would have pushed it.
    if (any || !cur.isEmpty())
        push();
    return tokens;
}

// Throws, so the code behind a failed check may rely on what was checked, such as a pointer not
// being null. source is the file and line of the definition, or "iso-codes" for rows added from
// outside the files.
[[noreturn]] void Fail(const QString &source, const QString &what)
{
    throw EGastrionError(QStringLiteral("%1: %2").arg(source, what));
}

// Text is quoted with its quotes doubled: O'Neil becomes 'O''Neil'. Seventeen significant digits
// are enough to give back the same double; whole numbers are written as they are.
QString SqlLiteral(const QVariant &v)
{
    if (v.metaType().id() == QMetaType::QString) {
        QString s = v.toString();
        s.replace(u'\'', QStringLiteral("''"));
        return u'\'' + s + u'\'';
    }
    if (v.metaType().id() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 17);
    return v.toString();
}

// An index column given as a function of one column: "trim(COL)" (function, column).
const QRegularExpression &IndexFunctionTerm()
{
    // Anchored at both ends, so the term must be one call with one plain column: "trim(NAME)"
    // captures trim and NAME, while "NAME" alone or a call with two arguments does not match.
    static const QRegularExpression term(
        QStringLiteral("^([A-Za-z_][A-Za-z0-9_]*)\\(\\s*([A-Za-z_][A-Za-z0-9_]*)\\s*\\)$"));
    return term;
}

} // namespace

int TColumnDef::FieldTypeCode() const
{
    // The leading :: is needed because the method's own name hides the free function inside the
    // class.
    return ::FieldTypeCode(TypeOf(Type).ddType);
}

// The result points into Columns and is valid only while that list stays unchanged. Null when the
// table has no such column, whatever the case it is written in.
const TColumnDef *TTableDef::Column(const QString &name) const
{
    for (const TColumnDef &c : Columns)
        if (c.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

// PostgreSQL folds unquoted names to lower case, so the quoted form must be lower case for the
// hand-written SQL of views and conditions to find it: Guest becomes "guest" there and "GUEST" on
// SQLite. A name that is no identifier throws before it can get into a statement.
QString QuoteIdentFor(TDbKind kind, const QString &name)
{
    if (!IsSqlIdentifier(name))
        throw EGastrionError(QStringLiteral("Ungültiger Tabellen- oder Feldname: \"%1\"").arg(name));
    return u'"' + (kind == TDbKind::Postgres ? name.toLower() : name.toUpper()) + u'"';
}

// Gives the value in the form the column stores, with *ok telling whether text fits the type. Text
// columns take anything; numbers become numbers; moments come back as text in the one form
// toSqlText writes, so different spellings of a moment compare equal afterwards.
QVariant TSchema::ConvertLiteral(const TColumnDef &col, const QString &text, bool *ok)
{
    *ok = true;
    if (IsText(col.Type))
        return text;
    if (IsInteger(col.Type)) {
        const qlonglong v = text.toLongLong(ok);
        return col.Type == TColType::Largeint ? QVariant(v) : QVariant(int(v));
    }
    if (IsFloat(col.Type))
        return text.toDouble(ok);
    if (auto moment = TDateTime::fromSqlText(text))
        return moment->toSqlText();
    // A time of day alone is tried again on day zero: 14:30 is read as that day's ISO date, a
    // blank and 14:30.
    if (col.Type == TColType::Time) {
        if (auto t = TDateTime::fromSqlText(TDateTime::DayZeroDate().toString(Qt::ISODate) + u' ' + text))
            return t->toSqlText();
    }
    *ok = false;
    return {};
}

// Adds the definitions of one text to those already held, so it can be called once per file. Each
// line is either an SQL line, which continues the current view or trigger, or starts with a word
// that says what it defines. References to columns and tables are not checked here but in
// Validate, since they may be defined further down.
void TSchema::Parse(const QString &text, const QString &fileName)
{
    // The current table, view and trigger point into lists that grow. Each list is appended to
    // only where its pointer is set anew or has been cleared before, so none is used after its
    // list may have moved. Table and view exclude each other, and being local they do not carry
    // over from one file to the next.
    TTableDef *table = nullptr;
    TViewDef *view = nullptr;
    TTriggerDef *trigger = nullptr; // takes the SQL lines that follow its line
    const QStringList lines = text.split(u'\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString source = QStringLiteral("%1:%2").arg(fileName).arg(n + 1);
        // A view's statement is taken as written, line by line.
        const QString trimmed = lines[n].trimmed();
        // Tested before the line is split, because quotes and # belong to the SQL and the
        // tokenizer would take them away. The fourth character must be a blank, so a word that
        // merely begins with SQL is not taken for one.
        if (trimmed.size() >= 3 && trimmed.left(3).compare(u"SQL", Qt::CaseInsensitive) == 0
            && (trimmed.size() == 3 || trimmed.at(3).isSpace())) {
            if (trigger) {
                trigger->Condition += (trigger->Condition.isEmpty() ? QString() : QStringLiteral("\n"))
                    + trimmed.mid(3).trimmed();
                continue;
            }
            if (!view)
                Fail(source, QStringLiteral("SQL außerhalb einer VIEW oder eines TRIGGER"));
            view->Sql += (view->Sql.isEmpty() ? QString() : QStringLiteral("\n"))
                + trimmed.mid(3).trimmed();
            continue;
        }
        // Any other line ends the trigger, even a blank one or a comment, so a trigger's SQL lines
        // must follow it directly. A view stays open across such lines until the next TABLE or
        // VIEW.
        trigger = nullptr;
        bool ok = true;
        QList<bool> quoted;
        const QStringList tok = Tokenize(lines[n], &ok, &quoted);
        if (!ok)
            Fail(source, QStringLiteral("Anführungszeichen nicht geschlossen"));
        if (tok.isEmpty())
            continue;
        const QString word = tok[0].toUpper();
        if (word == u"TABLE") {
            if (tok.size() < 2)
                Fail(source, QStringLiteral("TABLE ohne Namen"));
            TTableDef def;
            def.Name = tok[1];
            def.Source = source;
            for (int i = 2; i < tok.size(); ++i) {
                if (tok[i].compare(u"NODD", Qt::CaseInsensitive) == 0)
                    def.Described = false;
                else
                    Fail(source, QStringLiteral("unbekannte Angabe \"%1\"").arg(tok[i]));
            }
            m_tables.append(def);
            table = &m_tables.last();
            view = nullptr;
            continue;
        }
        if (word == u"VIEW") {
            if (tok.size() != 2)
                Fail(source, QStringLiteral("VIEW braucht genau einen Namen"));
            m_views.append(TViewDef{tok[1], QString(), source});
            view = &m_views.last();
            table = nullptr;
            continue;
        }
        // After a view, table is null and only SQL lines, TABLE or another VIEW may follow; a COL
        // line there would otherwise have no table to go to.
        if (view)
            Fail(source, QStringLiteral("in einer VIEW stehen nur SQL-Zeilen"));
        if (!table)
            Fail(source, QStringLiteral("\"%1\" vor der ersten TABLE-Zeile").arg(tok[0]));
        if (word == u"KEY") {
            // A second KEY line replaces the first instead of adding to it.
            table->Key = tok.mid(1);
        } else if (word == u"ISOCOUNTRIES") {
            if (tok.size() != 3)
                Fail(source, QStringLiteral("ISOCOUNTRIES braucht Kürzel- und Namensspalte"));
            table->IsoCodeColumn = tok[1];
            table->IsoNameColumn = tok[2];
        } else if (word == u"ISOSUBDIVISIONS") {
            if (tok.size() < 5)
                Fail(source, QStringLiteral("ISOSUBDIVISIONS braucht Länder-, Kürzel- und "
                                            "Namensspalte und mindestens ein Land"));
            table->IsoSubCountryColumn = tok[1];
            table->IsoSubCodeColumn = tok[2];
            table->IsoSubNameColumn = tok[3];
            // Upper case here is what lets IsoSubdivisionCountries, which compares exactly, list a
            // country once however the files spell it.
            for (const QString &country : tok.mid(4))
                table->IsoSubCountries << country.toUpper();
        } else if (word == u"ISOCURRENCYNAMES") {
            if (tok.size() != 3)
                Fail(source, QStringLiteral("ISOCURRENCYNAMES braucht Kürzel- und Namensspalte"));
            table->IsoCurrencyCodeColumn = tok[1];
            table->IsoCurrencyNameColumn = tok[2];
        } else if (word == u"INDEX" || word == u"UNIQUE") {
            // Takes all words first and cuts them at WHERE afterwards: for INDEX A B WHERE C > 0
            // the list holds A, B, WHERE, C, > and 0, where becomes 2, and mid(0, 2) leaves A and
            // B.
            TIndexDef index {tok.mid(1), word == u"UNIQUE", {}};
            qsizetype where = -1;
            for (qsizetype i = 0; where < 0 && i < index.Columns.size(); ++i)
                if (index.Columns[i].compare(u"WHERE", Qt::CaseInsensitive) == 0)
                    where = i;
            if (where >= 0) {
                // The condition is taken as written: its text is what a statement must repeat.
                static const QRegularExpression rest(QStringLiteral("\\sWHERE\\s+(.*)$"),
                                                     QRegularExpression::CaseInsensitiveOption);
                // Read from the raw line, as the tokens have lost their quotes and spacing.
                // Everything from the first # on is dropped as a comment, so a condition cannot
                // contain that character.
                index.Where = rest.match(lines[n]).captured(1).section(u'#', 0, 0).trimmed();
                index.Columns = index.Columns.mid(0, where);
                if (index.Where.isEmpty())
                    Fail(source, QStringLiteral("Index: WHERE ohne Bedingung"));
            }
            if (index.Columns.isEmpty())
                Fail(source, QStringLiteral("Index ohne Spalten"));
            table->Indexes.append(index);
        } else if (word == u"TRIGGER") {
            // TRIGGER name event [EXCEPT column ...] "message"
            if (tok.size() < 4 || !quoted.last())
                Fail(source, QStringLiteral("TRIGGER braucht Namen, Anweisung und Meldung"));
            TTriggerDef def;
            def.Name = tok[1];
            def.Event = tok[2].toUpper();
            def.Message = tok.last();
            def.Source = source;
            // What lies between the event and the message: TRIGGER T UPDATE EXCEPT A B "text" has
            // seven tokens, so three are taken from the fourth on: EXCEPT, A and B. It is empty
            // when no EXCEPT is given.
            const QStringList rest = tok.mid(3, tok.size() - 4);
            if (!rest.isEmpty()) {
                if (rest.first().compare(u"EXCEPT", Qt::CaseInsensitive) != 0 || rest.size() < 2)
                    Fail(source, QStringLiteral("TRIGGER: EXCEPT mit Spalten erwartet"));
                def.Except = rest.mid(1);
            }
            table->Triggers.append(def);
            // Now the SQL lines that follow go to this trigger's condition. Without any, the
            // trigger refuses every statement of its event, apart from what EXCEPT lets through.
            trigger = &table->Triggers.last();
        } else if (word == u"ROW") {
            TBaseRow row;
            row.Table = table->Name;
            row.Source = source;
            for (int i = 1; i < tok.size(); ++i) {
                // Split at the first equals sign, so a value may contain more of them; "=x" is
                // refused for its missing name, while "NAME=" gives an empty value. Whether the
                // column exists and takes the value is left to Validate, as its COL line may still
                // follow.
                const qsizetype eq = tok[i].indexOf(u'=');
                if (eq <= 0)
                    Fail(source, QStringLiteral("Wert \"%1\" ohne Spaltennamen").arg(tok[i]));
                row.Values.append({tok[i].left(eq), tok[i].mid(eq + 1)});
            }
            m_rows.append(row);
        } else if (word == u"COL") {
            if (tok.size() < 3)
                Fail(source, QStringLiteral("COL braucht Name und Typ"));
            TColumnDef col;
            col.Name = tok[1];
            QString typeText = tok[2];
            const qsizetype paren = typeText.indexOf(u'(');
            if (paren > 0) {
                if (!typeText.endsWith(u')'))
                    Fail(source, QStringLiteral("Typ \"%1\" unvollständig").arg(typeText));
                bool lenOk = false;
                // For string(40) the parenthesis is at 6 and the text has 10 characters, so two
                // characters are taken from position 7: 40. A blank inside the parentheses would
                // have split the token before.
                col.Length = typeText.mid(paren + 1, typeText.size() - paren - 2).toInt(&lenOk);
                if (!lenOk || col.Length <= 0)
                    Fail(source, QStringLiteral("Länge in \"%1\" ungültig").arg(typeText));
                typeText = typeText.left(paren);
            }
            const TypeInfo *ti = TypeByName(typeText);
            if (!ti)
                Fail(source, QStringLiteral("unbekannter Typ \"%1\"").arg(typeText));
            col.Type = ti->type;
            if (ti->needsLength && col.Length == 0)
                Fail(source, QStringLiteral("Typ \"%1\" braucht eine Länge").arg(typeText));
            if (!ti->needsLength && col.Length != 0)
                Fail(source, QStringLiteral("Typ \"%1\" hat keine Länge").arg(typeText));
            // A GUID's 36 characters and two braces. Set only after the length checks above, which
            // would refuse a length on these types.
            if (col.Type == TColType::Guid || col.Type == TColType::GuidRef)
                col.Length = 38;
            // The row's own GUID comes from the database, so generic writes must not touch it.
            if (col.Type == TColType::Guid)
                col.Described = false;
            // The remaining tokens are flags, one free-standing quoted caption, or settings with
            // an equals sign, in any order.
            for (int i = 3; i < tok.size(); ++i) {
                const QString &t = tok[i];
                const qsizetype eq = t.indexOf(u'=');
                if (eq < 0) {
                    // The flag words are compared before the quoted text is considered, so a
                    // caption that equals one of them, such as "Search", must be written as
                    // caption=Search. A second quoted text fails because the caption is filled
                    // already.
                    const QString f = t.toLower();
                    if (f == u"visible")
                        col.Visible = true;
                    else if (f == u"search")
                        col.Search = true;
                    else if (f == u"mandatory")
                        col.Mandatory = true;
                    else if (f == u"readonly")
                        col.Readonly = true;
                    else if (f == u"autoinc")
                        col.AutoInc = true;
                    else if (f == u"nodd")
                        col.Described = false;
                    else if (f == u"notnull")
                        col.NotNull = true;
                    else if (f == u"secret")
                        col.Secret = true;
                    else if (quoted[i] && col.Caption.isEmpty())
                        col.Caption = t;
                    else
                        Fail(source, QStringLiteral("unbekannte Angabe \"%1\"").arg(t));
                    continue;
                }
                // The name of a setting is taken in any case; its value stays as written.
                const QString key = t.left(eq).toLower();
                const QString value = t.mid(eq + 1);
                if (key == u"caption") {
                    col.Caption = value;
                } else if (key == u"ini") {
                    col.IniValue = value;
                } else if (key == u"min" || key == u"max") {
                    bool numOk = false;
                    const double v = value.toDouble(&numOk);
                    if (!numOk)
                        Fail(source, QStringLiteral("%1 ist keine Zahl: \"%2\"").arg(key, value));
                    (key == u"min" ? col.MinValue : col.MaxValue) = v;
                } else if (key == u"default") {
                    // "default=" with nothing behind it is a valid empty default and differs from
                    // none at all: a text column then gets DEFAULT '' while one without the
                    // setting gets no DEFAULT.
                    col.Default = value;
                } else if (key == u"lookup") {
                    const QStringList parts = value.split(u'.');
                    if (parts.size() < 2 || parts.size() > 3)
                        Fail(source, QStringLiteral("lookup braucht TABELLE.ANZEIGE[.SCHLUESSEL]"));
                    // CITY.NAME.ID shows NAME and finds the row by ID; CITY.NAME uses NAME for
                    // both.
                    col.LuTable = parts[0];
                    col.LuTableField = parts[1];
                    col.LuTableIndexField = parts.size() == 3 ? parts[2] : parts[1];
                } else {
                    Fail(source, QStringLiteral("unbekannte Angabe \"%1\"").arg(key));
                }
            }
            // Done after all settings, since an empty caption is how the loop knows that none was
            // given yet.
            if (col.Caption.isEmpty())
                col.Caption = col.Name;
            table->Columns.append(col);
        } else {
            Fail(source, QStringLiteral("unbekanntes Wort \"%1\"").arg(tok[0]));
        }
    }
}

// Checks what a single line cannot show, on the complete set of definitions, and throws at the
// first error with the place it was defined. Names are compared in upper case because the
// databases do not tell tables or columns apart by case.
void TSchema::Validate() const
{
    QSet<QString> tableNames;
    // Collected over all tables, not per table: on PostgreSQL each trigger brings a function of
    // the same name, and two tables sharing a trigger name would overwrite each other's function.
    QSet<QString> triggerNames;
    for (const TTableDef &t : m_tables) {
        if (!IsSqlIdentifier(t.Name))
            Fail(t.Source, QStringLiteral("Tabellenname \"%1\" ist kein Bezeichner").arg(t.Name));
        if (tableNames.contains(t.Name.toUpper()))
            Fail(t.Source, QStringLiteral("Tabelle %1 doppelt definiert").arg(t.Name));
        tableNames.insert(t.Name.toUpper());
        if (t.Columns.isEmpty())
            Fail(t.Source, QStringLiteral("Tabelle %1 hat keine Spalten").arg(t.Name));
        QSet<QString> cols;
        for (const TColumnDef &c : t.Columns) {
            if (!IsSqlIdentifier(c.Name))
                Fail(t.Source, QStringLiteral("Spaltenname \"%1\" ist kein Bezeichner").arg(c.Name));
            if (cols.contains(c.Name.toUpper()))
                Fail(t.Source, QStringLiteral("Spalte %1.%2 doppelt").arg(t.Name, c.Name));
            cols.insert(c.Name.toUpper());
            if (c.AutoInc && !IsInteger(c.Type))
                Fail(t.Source, QStringLiteral("%1.%2: autoinc nur für ganze Zahlen").arg(t.Name, c.Name));
            if (c.Default.isValid()) {
                bool ok = false;
                // Only the verdict counts here. ColumnDefault converts the same text again and
                // ignores its ok, relying on this check.
                ConvertLiteral(c, c.Default.toString(), &ok);
                if (!ok)
                    Fail(t.Source, QStringLiteral("%1.%2: Vorgabe passt nicht zum Typ").arg(t.Name, c.Name));
            }
        }
        // The names are empty for a table without an ISOCOUNTRIES line. Those given must exist,
        // because AddIsoCountryRows uses the columns without testing for null; the two loops below
        // do the same for the other ISO lines.
        for (const QString &k : {t.IsoCodeColumn, t.IsoNameColumn})
            if (!k.isEmpty() && !t.Column(k))
                Fail(t.Source, QStringLiteral("ISOCOUNTRIES: %1 ist keine Spalte von %2").arg(k, t.Name));
        for (const QString &k : {t.IsoSubCountryColumn, t.IsoSubCodeColumn, t.IsoSubNameColumn})
            if (!k.isEmpty() && !t.Column(k))
                Fail(t.Source,
                     QStringLiteral("ISOSUBDIVISIONS: %1 ist keine Spalte von %2").arg(k, t.Name));
        for (const QString &k : {t.IsoCurrencyCodeColumn, t.IsoCurrencyNameColumn})
            if (!k.isEmpty() && !t.Column(k))
                Fail(t.Source,
                     QStringLiteral("ISOCURRENCYNAMES: %1 ist keine Spalte von %2").arg(k, t.Name));
        for (const QString &k : t.Key)
            if (!t.Column(k))
                Fail(t.Source, QStringLiteral("Schlüssel %1 ist keine Spalte von %2").arg(k, t.Name));
        // A term may be a call such as trimmed(NAME), so the column inside it is looked up. The
        // function's name and the WHERE text are left for the database to judge.
        for (const TIndexDef &ix : t.Indexes)
            for (const QString &k : ix.Columns)
                if (!t.Column(TSchema::IndexTermColumn(k)))
                    Fail(t.Source, QStringLiteral("Index auf unbekannte Spalte %1").arg(k));
        for (const TTriggerDef &tr : t.Triggers) {
            if (!IsSqlIdentifier(tr.Name))
                Fail(tr.Source, QStringLiteral("Triggername \"%1\" ist kein Bezeichner").arg(tr.Name));
            if (triggerNames.contains(tr.Name.toUpper()))
                Fail(tr.Source, QStringLiteral("Trigger %1 doppelt definiert").arg(tr.Name));
            triggerNames.insert(tr.Name.toUpper());
            if (tr.Event != u"INSERT" && tr.Event != u"UPDATE" && tr.Event != u"DELETE")
                Fail(tr.Source, QStringLiteral("Trigger %1: INSERT, UPDATE oder DELETE erwartet")
                                    .arg(tr.Name));
            // EXCEPT compares the new row with the old one, and only an UPDATE has both.
            if (!tr.Except.isEmpty() && tr.Event != u"UPDATE")
                Fail(tr.Source, QStringLiteral("Trigger %1: EXCEPT nur bei UPDATE").arg(tr.Name));
            for (const QString &c : tr.Except)
                if (!t.Column(c))
                    Fail(tr.Source, QStringLiteral("Trigger %1: unbekannte Spalte %2").arg(tr.Name, c));
            if (tr.Message.trimmed().isEmpty())
                Fail(tr.Source, QStringLiteral("Trigger %1 ohne Meldung").arg(tr.Name));
        }
    }
    for (const TViewDef &v : m_views) {
        if (!IsSqlIdentifier(v.Name))
            Fail(v.Source, QStringLiteral("Sichtname \"%1\" ist kein Bezeichner").arg(v.Name));
        // Views share one set of names with the tables, since the database refuses a view named
        // like a table.
        if (tableNames.contains(v.Name.toUpper()))
            Fail(v.Source, QStringLiteral("Name %1 doppelt definiert").arg(v.Name));
        tableNames.insert(v.Name.toUpper());
        if (v.Sql.isEmpty())
            Fail(v.Source, QStringLiteral("Sicht %1 hat keine SQL-Zeilen").arg(v.Name));
    }
    // A second pass over the tables, made when every name is known to be sound. Lookups may point
    // to a table defined later or to the table itself, but not to a view, because Table searches
    // tables only.
    for (const TTableDef &t : m_tables) {
        for (const TColumnDef &c : t.Columns) {
            if (c.LuTable.isEmpty())
                continue;
            const TTableDef *lu = Table(c.LuTable);
            if (!lu)
                Fail(t.Source, QStringLiteral("%1.%2: Nachschlagetabelle %3 fehlt").arg(t.Name, c.Name, c.LuTable));
            if (!lu->Column(c.LuTableField) || !lu->Column(c.LuTableIndexField))
                Fail(t.Source, QStringLiteral("%1.%2: Spalte der Nachschlagetabelle %3 fehlt").arg(t.Name, c.Name, c.LuTable));
        }
    }
    // Base rows are checked against the finished tables, so a bad value is reported with its file
    // and line and not by a failing insert.
    for (const TBaseRow &r : m_rows) {
        const TTableDef *t = Table(r.Table);
        for (const auto &[name, value] : r.Values) {
            const TColumnDef *c = t ? t->Column(name) : nullptr;
            if (!c)
                Fail(r.Source, QStringLiteral("Spalte %1 gibt es in %2 nicht").arg(name, r.Table));
            bool ok = false;
            ConvertLiteral(*c, value, &ok);
            if (!ok)
                Fail(r.Source, QStringLiteral("Wert \"%1\" passt nicht zu %2").arg(value, name));
            // A longer value would break the CHECK that ColumnDdl writes for columns with a
            // length.
            if (c->Length > 0 && IsText(c->Type) && value.size() > c->Length)
                Fail(r.Source, QStringLiteral("Wert \"%1\" länger als %2 Zeichen").arg(value).arg(c->Length));
        }
    }
}

const TViewDef *TSchema::View(const QString &name) const
{
    for (const TViewDef &v : m_views)
        if (v.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &v;
    return nullptr;
}

// The statement is the same text for both databases, so a view's SQL must be written in what both
// understand.
QString TSchema::ViewDdl(TDbKind kind, const TViewDef &view)
{
    return QStringLiteral("CREATE VIEW %1 AS\n%2").arg(QuoteIdentFor(kind, view.Name), view.Sql);
}

// Names the view's columns in upper case without asking a database; the list is empty when the
// text has no SELECT. SELECT G.ID, coalesce(A, B) AS TITLE FROM GUEST G gives ID and TITLE: the
// comma inside coalesce lies at depth 1 and splits nothing.
QStringList TSchema::ViewColumns(const TViewDef &view)
{
    // The select list runs from the first SELECT to the first FROM outside parentheses; its
    // items are split at commas outside parentheses. An item is named by its alias, or by the
    // column it takes.
    static const QRegularExpression select(QStringLiteral("\\bSELECT\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression from(QStringLiteral("FROM\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression alias(QStringLiteral("\\bAS\\s+\"?(\\w+)\"?$"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QString &sql = view.Sql;
    const QRegularExpressionMatch first = select.match(sql);
    if (!first.hasMatch())
        return {};
    QStringList names;
    int depth = 0;
    qsizetype itemStart = first.capturedEnd();
    for (qsizetype i = itemStart; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (c == u'(') {
            ++depth;
            continue;
        }
        if (c == u')') {
            --depth;
            continue;
        }
        // i starts behind the word SELECT, so a character before it exists. The test keeps the end
        // of a name like VALID_FROM from passing for the keyword.
        const bool wordStart = !sql[i - 1].isLetterOrNumber() && sql[i - 1] != u'_';
        // Anchored at i, so the match tells whether FROM stands right here; without the anchor it
        // would find one further on and end the list too early.
        const bool atFrom = depth == 0 && wordStart
            && from.match(sql, i, QRegularExpression::NormalMatch,
                          QRegularExpression::AnchorAtOffsetMatchOption)
                   .hasMatch();
        if (depth != 0 || (c != u',' && !atFrom))
            continue;
        // simplified turns line breaks into single blanks and cuts the ends, so that the alias
        // pattern's end anchor meets the alias itself.
        const QString item = sql.mid(itemStart, i - itemStart).simplified();
        const QRegularExpressionMatch m = alias.match(item);
        // Without an alias the part behind the last dot counts: G.ID gives ID, and a bare ID is
        // taken whole.
        QString name = m.hasMatch() ? m.captured(1) : item.section(u'.', -1);
        name.remove(u'"');
        names << name.toUpper();
        if (atFrom)
            break;
        itemStart = i + 1;
    }
    return names;
}

// Points into m_tables, so the result must not be kept across another Parse. Views are not found
// here; View looks them up.
const TTableDef *TSchema::Table(const QString &name) const
{
    for (const TTableDef &t : m_tables)
        if (t.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

// An unknown table or column also gives false, so a caller cannot tell "not secret" from "not
// known". Blanks around the names do not matter.
bool TSchema::IsSecretColumn(const QString &table, const QString &column) const
{
    const TTableDef *t = Table(table.trimmed());
    const TColumnDef *c = t ? t->Column(column.trimmed()) : nullptr;
    return c && c->Secret;
}

// The text behind DEFAULT, or empty for none. A default from the definition wins; otherwise GUIDs,
// booleans and moments get one of their own, which lets an insert leave these columns out although
// ColumnDdl makes all but GUID references NOT NULL.
QString TSchema::ColumnDefault(TDbKind kind, const TColumnDef &c)
{
    const bool pg = kind == TDbKind::Postgres;
    if (c.Default.isValid()) {
        bool ok = false;
        return SqlLiteral(TSchema::ConvertLiteral(c, c.Default.toString(), &ok));
    }
    switch (c.Type) {
    case TColType::Guid:
        // Both forms give a random version 4 GUID in braces and upper case. SQLite has to assemble
        // it: 8 hex digits, 4, a 4 with 3 more, one of 8, 9, A or B with 3 more, then 12.
        // abs(random()) % 4 is 0 to 3, so substr starts at 1 to 4 and hits one of the four
        // letters.
        return pg
            ? QStringLiteral("('{' || upper(gen_random_uuid()::text) || '}')")
            : QStringLiteral("('{' || hex(randomblob(4)) || '-' || hex(randomblob(2)) || '-4' "
                             "|| substr(hex(randomblob(2)), 2) || '-' || substr('89AB', 1 + "
                             "(abs(random()) % 4), 1) || substr(hex(randomblob(2)), 2) || '-' "
                             "|| hex(randomblob(6)) || '}')");
    case TColType::GuidRef:
        return u'\'' + QString(kNullGuid) + u'\'';
    case TColType::Boolean:
        return QStringLiteral("0");
    case TColType::Date:
    case TColType::Time:
    case TColType::DateTime:
        return u'\'' + TDateTime().toSqlText() + u'\'';
    default:
        return QString();
    }
}

// One column of a CREATE TABLE, in the order name, type, NOT NULL, DEFAULT, CHECK. A change to a
// type here needs the same change in CatalogueType, which names it as the catalogue does.
QString TSchema::ColumnDdl(TDbKind kind, const TTableDef &t, const TColumnDef &c)
{
    const bool pg = kind == TDbKind::Postgres;
    const QString q = QuoteIdentFor(kind, c.Name);
    QString type;
    bool notNull = c.NotNull || t.Key.contains(c.Name, Qt::CaseInsensitive);
    switch (c.Type) {
    case TColType::String:
    case TColType::FixedChar:
    case TColType::Memo:
    case TColType::GuidRef:
        // Both types compare without regard to case. UNOCASE is not one of SQLite's built-in
        // collations, so a connection must have it registered before it can compare or index these
        // columns.
        type = pg ? QStringLiteral("CITEXT") : QStringLiteral("TEXT COLLATE UNOCASE");
        break;
    case TColType::Guid:
        type = pg ? QStringLiteral("CITEXT") : QStringLiteral("TEXT COLLATE UNOCASE");
        notNull = true;
        break;
    case TColType::Smallint:
        // SQLite gets only INTEGER, REAL and TEXT throughout, because TableDdl makes its tables
        // STRICT and a strict table refuses names such as SMALLINT or DOUBLE PRECISION.
        type = pg ? QStringLiteral("SMALLINT") : QStringLiteral("INTEGER");
        break;
    case TColType::Integer:
        type = QStringLiteral("INTEGER");
        break;
    case TColType::Largeint:
        type = pg ? QStringLiteral("BIGINT") : QStringLiteral("INTEGER");
        break;
    case TColType::Boolean:
        type = pg ? QStringLiteral("SMALLINT") : QStringLiteral("INTEGER");
        notNull = true;
        break;
    case TColType::Float:
    case TColType::Currency:
        type = pg ? QStringLiteral("DOUBLE PRECISION") : QStringLiteral("REAL");
        break;
    case TColType::Date:
    case TColType::Time:
    case TColType::DateTime:
        // Three decimal places keep milliseconds. No moment column may be NULL: an unset one holds
        // the empty moment that ColumnDefault supplies.
        type = pg ? QStringLiteral("TIMESTAMPTZ(3)") : QStringLiteral("TEXT");
        notNull = true;
        break;
    }
    const QString def = ColumnDefault(kind, c);
    QString out = q + u' ' + type;
    if (notNull)
        out += QStringLiteral(" NOT NULL");
    if (!def.isEmpty())
        out += QStringLiteral(" DEFAULT ") + def;
    // The 38 of a GUID column serves its description only and gets no CHECK; types without a
    // length have 0 here. SQLite does not enforce a length by type, so the CHECK is what limits
    // the text on both databases.
    if (c.Length > 0 && c.Type != TColType::Guid && c.Type != TColType::GuidRef)
        out += pg ? QStringLiteral(" CHECK (char_length(%1::text) <= %2)").arg(q).arg(c.Length)
                  : QStringLiteral(" CHECK (length(%1) <= %2)").arg(q).arg(c.Length);
    return out;
}

// The target limits how many common values and histogram bounds ANALYZE keeps for a column; 1 is
// the least that still collects any. -1 stands for leaving the database's default alone.
int TSchema::ColumnStatisticsTarget(TDbKind kind, const TColumnDef &c)
{
    return kind == TDbKind::Postgres && c.Type == TColType::GuidRef ? 1 : -1;
}

// Empty when the column keeps the default target, which holds for every column on SQLite; callers
// must skip the empty text instead of running it.
QString TSchema::ColumnStatisticsDdl(TDbKind kind, const TTableDef &t, const TColumnDef &c)
{
    const int target = ColumnStatisticsTarget(kind, c);
    if (target < 0)
        return {};
    return QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 SET STATISTICS %3")
        .arg(QuoteIdentFor(kind, t.Name), QuoteIdentFor(kind, c.Name))
        .arg(target);
}

// The number is the index's position among the table's index lines, counted from 1: IX_GUEST_2 is
// the second. A line inserted before others therefore shifts the names of those behind it.
QString TSchema::IndexName(const TTableDef &table, int n)
{
    return QStringLiteral("IX_%1_%2").arg(table.Name).arg(n);
}

// trim(NAME) gives NAME; a term that is not a call comes back unchanged.
QString TSchema::IndexTermColumn(const QString &term)
{
    const QRegularExpressionMatch m = IndexFunctionTerm().match(term);
    return m.hasMatch() ? m.captured(2) : term;
}

// Trims a given set of characters, since the plain SQL trim takes away blanks only. Trimming
// yields plain text, so the case-insensitive type or collation is put back on the result. An index
// on this expression serves only statements that use the same one, so both have to take it from
// here.
QString TSchema::TrimmedSql(TDbKind kind, const QString &operand)
{
    // No character of the set needs escaping in a string literal of either database.
    const QString space = UnicodeWhiteSpace();
    return kind == TDbKind::Postgres
        ? QStringLiteral("btrim((%1)::text, '%2')::citext").arg(operand, space)
        : QStringLiteral("trim(%1, '%2') COLLATE UNOCASE").arg(operand, space);
}

// Makes a comparison go by bytes, overriding the case-insensitive type or collation of the column:
// a and A differ.
QString TSchema::BytesSql(TDbKind kind, const QString &operand)
{
    return kind == TDbKind::Postgres ? QStringLiteral("cast(%1 as text) collate \"C\"").arg(operand)
                                     : QStringLiteral("%1 collate binary").arg(operand);
}

namespace {

// TrimmedSql's expression of one column as PostgreSQL reports it (with casts and parentheses
// of its own) or as SQLite keeps it in the index's CREATE text: the column, or empty when term
// is another expression; *sameSet tells whether it trims UnicodeWhiteSpace or another set.
QString TrimmedTermColumn(const QString &term, bool *sameSet)
{
    // Fits a report such as btrim((name)::text, '...'::text)::citext and captures name and the
    // set; the extra parentheses, the casts and a schema before citext are optional because they
    // are not always written.
    static const QRegularExpression pg(
        QStringLiteral("^[\\s(]*btrim\\(\\s*\\(?\\s*\"?(\\w+)\"?\\s*\\)?\\s*::\\s*text\\s*,\\s*"
                       "'((?:[^']|'')*)'(?:\\s*::\\s*text)?\\s*\\)[\\s)]*::\\s*(?:\\w+\\.)?"
                       "\"?citext\"?[\\s)]*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    // SQLite keeps the text as it was created, so this follows TrimmedSql's own form, with leeway
    // only for blanks, quotes and case.
    static const QRegularExpression sqlite(
        QStringLiteral("^\\s*trim\\(\\s*\"?(\\w+)\"?\\s*,\\s*'((?:[^']|'')*)'\\s*\\)\\s*"
                       "COLLATE\\s+\"?UNOCASE\"?\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    // A set in the literal has its quotes doubled and is undoubled before the comparison. *sameSet
    // is written only on a match, so it means nothing when the result is empty.
    for (const QRegularExpression *form : {&pg, &sqlite}) {
        const QRegularExpressionMatch m = form->match(term);
        if (!m.hasMatch())
            continue;
        *sameSet = m.captured(2).replace(QStringLiteral("''"), QStringLiteral("'"))
            == UnicodeWhiteSpace();
        return m.captured(1);
    }
    return {};
}

} // namespace

// Brings an index term to one spelling, so that a term of the definition and the one a database
// reports can be compared as strings. Both trimmed(NAME) from a definition and the full expression
// with the same set end as TRIMMED(NAME).
QString TSchema::IndexTermKey(const QString &term)
{
    bool sameSet = false;
    if (const QString column = TrimmedTermColumn(term, &sameSet); !column.isEmpty())
        return sameSet ? QStringLiteral("TRIMMED(%1)").arg(column.toUpper())
                       : OtherSetTrimmedKey(column);
    QString key = term.toUpper();
    // PostgreSQL writes trim(x) as "TRIM(BOTH FROM x)", older servers as btrim(x).
    static const QRegularExpression both(QStringLiteral("\\(\\s*BOTH\\s+FROM\\s+"));
    // Must come before the blanks are removed, as the pattern needs them. TRIM(BOTH FROM
    // (name)::text) goes to TRIM((NAME)::TEXT) here, to TRIM((NAME)) without the cast, and to
    // TRIM(NAME) in the last step.
    key.replace(both, QStringLiteral("("));
    key.remove(u'"');
    key.remove(u' ');
    key.remove(QStringLiteral("::TEXT"));
    // Written as one word because the blank in CHARACTER VARYING is already gone at this point.
    key.remove(QStringLiteral("::CHARACTERVARYING"));
    if (key.startsWith(QStringLiteral("BTRIM(")))
        key.remove(0, 1);
    // An argument cast to text stands in parentheses of its own.
    static const QRegularExpression doubled(QStringLiteral("^(\\w+)\\(\\((\\w+)\\)\\)$"));
    if (const QRegularExpressionMatch m = doubled.match(key); m.hasMatch())
        key = m.captured(1) + u'(' + m.captured(2) + u')';
    return key;
}

// Differs from TRIMMED(NAME) by design, so an index that trims another set does not compare equal
// to one that trims the current set.
QString TSchema::OtherSetTrimmedKey(const QString &column)
{
    // Without blanks, so that it is its own key; "…" stands for the other set.
    return QStringLiteral("TRIMMED(%1,\u2026)").arg(column.toUpper());
}

QString TSchema::IndexDdl(TDbKind kind, const TTableDef &table, const TIndexDef &index,
                          const QString &name)
{
    QStringList cols;
    for (const QString &c : index.Columns) {
        // A plain column is quoted as it is. The word trimmed is no database function but stands
        // for TrimmedSql's expression; any other function name is passed on in lower case, so
        // trim(NAME) becomes trim("name") on PostgreSQL.
        const QRegularExpressionMatch m = IndexFunctionTerm().match(c);
        if (!m.hasMatch())
            cols << QuoteIdentFor(kind, c);
        else if (m.captured(1).compare(u"trimmed", Qt::CaseInsensitive) == 0)
            // PostgreSQL takes an expression other than a call only in parentheses.
            cols << (kind == TDbKind::Postgres ? QStringLiteral("(%1)") : QStringLiteral("%1"))
                        .arg(TrimmedSql(kind, QuoteIdentFor(kind, m.captured(2))));
        else
            cols << m.captured(1).toLower() + u'(' + QuoteIdentFor(kind, m.captured(2)) + u')';
    }
    QString sql = QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                      .arg(index.Unique ? QStringLiteral("UNIQUE ") : QString(),
                           QuoteIdentFor(kind, name), QuoteIdentFor(kind, table.Name),
                           cols.join(u", "));
    // Added unchanged and unquoted, so the condition must be valid on both databases.
    if (!index.Where.isEmpty())
        sql += QStringLiteral(" WHERE ") + index.Where;
    return sql;
}

// The statements in the order they have to run: the table first, then the statistics targets and
// indexes that need it. Triggers are not included; Ddl adds them when all tables exist.
QStringList TSchema::TableDdl(TDbKind kind, const TTableDef &t)
{
    QStringList out;
    QStringList parts;
    for (const TColumnDef &c : t.Columns)
        parts << ColumnDdl(kind, t, c);
    // A table without a KEY line gets no primary key. The key is written as a constraint of the
    // table, since it may span several columns.
    if (!t.Key.isEmpty()) {
        QStringList keys;
        for (const QString &k : t.Key)
            keys << QuoteIdentFor(kind, k);
        parts << QStringLiteral("PRIMARY KEY (%1)").arg(keys.join(u", "));
    }
    QString sql = QStringLiteral("CREATE TABLE %1 (\n  %2\n)")
                      .arg(QuoteIdentFor(kind, t.Name), parts.join(QStringLiteral(",\n  ")));
    // Without it SQLite would store a text in a number column without complaint; PostgreSQL checks
    // types anyway.
    if (kind == TDbKind::Sqlite)
        sql += QStringLiteral(" STRICT");
    out << sql;
    for (const TColumnDef &c : t.Columns)
        if (const QString statistics = ColumnStatisticsDdl(kind, t, c); !statistics.isEmpty())
            out << statistics;
    for (int n = 0; n < t.Indexes.size(); ++n)
        out << IndexDdl(kind, t, t.Indexes[n], IndexName(t, n + 1));
    return out;
}

// Tables come before the views that read them. Views keep the order of their definitions, so one
// that reads another must be defined after it, in the same file or in one later by name.
QStringList TSchema::Ddl(TDbKind kind) const
{
    QStringList out;
    for (const TTableDef &t : m_tables)
        out << TableDdl(kind, t);
    for (const TViewDef &v : m_views)
        out << ViewDdl(kind, v);
    // Last: a trigger's condition may read any table.
    for (const TTableDef &t : m_tables)
        for (const TTriggerDef &tr : t.Triggers)
            out << TriggerDdl(kind, t, tr);
    return out;
}

namespace {

// The trigger's whole condition: its own, and for EXCEPT that another column changes.
QString TriggerCondition(TDbKind kind, const TTableDef &t, const TTriggerDef &tr)
{
    // The trigger's own condition is put in parentheses, otherwise an OR inside it would bind more
    // loosely than the AND that joins the parts.
    QStringList parts;
    if (!tr.Condition.trimmed().isEmpty())
        parts << u'(' + tr.Condition + u')';
    // Turned round into a list of what must not change: with columns A, B and C and EXCEPT C, the
    // trigger acts when A or B differs. A column added to the table later is therefore protected
    // unless it is named in EXCEPT.
    if (!tr.Except.isEmpty()) {
        QStringList changed;
        for (const TColumnDef &c : t.Columns) {
            if (tr.Except.contains(c.Name, Qt::CaseInsensitive))
                continue;
            const QString q = QuoteIdentFor(kind, c.Name);
            // Both operators treat NULL as an ordinary value. With <> a change from or to NULL
            // would give NULL, and the trigger would not act.
            changed << (kind == TDbKind::Postgres
                            ? QStringLiteral("NEW.%1 IS DISTINCT FROM OLD.%1").arg(q)
                            : QStringLiteral("NEW.%1 IS NOT OLD.%1").arg(q));
        }
        if (!changed.isEmpty())
            parts << u'(' + changed.join(QStringLiteral(" OR ")) + u')';
    }
    return parts.join(QStringLiteral(" AND "));
}

QString SqlText(const QString &text)
{
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

} // namespace

// On PostgreSQL only the function's body, on SQLite the whole CREATE statement. In both, a
// condition that holds stops the statement with the trigger's message, and an empty condition
// stops every one.
QString TSchema::TriggerText(TDbKind kind, const TTableDef &t, const TTriggerDef &tr)
{
    const QString condition = TriggerCondition(kind, t, tr);
    // A row trigger that runs before the statement must return a row, or the row is silently
    // skipped. For a DELETE there is no NEW row, so OLD is returned to let the deletion go on.
    if (kind == TDbKind::Postgres)
        return QStringLiteral("\nBEGIN\n  IF %1 THEN\n    RAISE EXCEPTION USING MESSAGE = %2;\n"
                              "  END IF;\n  RETURN %3;\nEND\n")
            .arg(condition.isEmpty() ? QStringLiteral("TRUE") : condition, SqlText(tr.Message),
                 tr.Event == u"DELETE" ? QStringLiteral("OLD") : QStringLiteral("NEW"));
    // All arguments go in through one call of arg: with separate calls, a %1 inside a condition or
    // message would be replaced by the next argument.
    return QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 FOR EACH ROW%4 BEGIN SELECT "
                          "RAISE(ABORT, %5); END")
        .arg(QuoteIdentFor(kind, tr.Name), tr.Event, QuoteIdentFor(kind, t.Name),
             condition.isEmpty() ? QString() : QStringLiteral(" WHEN ") + condition,
             SqlText(tr.Message));
}

// PostgreSQL needs two statements, the function first because the trigger refers to it. The
// function is replaced if it exists but the trigger is not, so an existing trigger has to be
// removed with DropTriggerDdl beforehand.
QStringList TSchema::TriggerDdl(TDbKind kind, const TTableDef &t, const TTriggerDef &tr)
{
    if (kind != TDbKind::Postgres)
        return {TriggerText(kind, t, tr)};
    const QString name = QuoteIdentFor(kind, tr.Name);
    // Dollar quoting takes the body as it is, with no doubling of its quotes; the body must not
    // contain $trigger$ itself.
    return {QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS "
                           "$trigger$%2$trigger$")
                .arg(name, TriggerText(kind, t, tr)),
            QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 FOR EACH ROW EXECUTE FUNCTION %1()")
                .arg(name, tr.Event, QuoteIdentFor(kind, t.Name))};
}

// The trigger goes before its function, since PostgreSQL refuses to drop a function that a trigger
// still uses. IF EXISTS makes the statements harmless when nothing is there.
QStringList TSchema::DropTriggerDdl(TDbKind kind, const TTableDef &t, const TTriggerDef &tr)
{
    const QString name = QuoteIdentFor(kind, tr.Name);
    if (kind != TDbKind::Postgres)
        return {QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(name)};
    return {QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2").arg(name, QuoteIdentFor(kind, t.Name)),
            QStringLiteral("DROP FUNCTION IF EXISTS %1()").arg(name)};
}

// The type ColumnDdl creates, spelled as the database's catalogue names it: TIMESTAMPTZ(3) is
// reported as timestamp(3) with time zone. The two switches must be kept in step.
QString TSchema::CatalogueType(TDbKind kind, const TColumnDef &c)
{
    const bool pg = kind == TDbKind::Postgres;
    switch (c.Type) {
    case TColType::String:
    case TColType::FixedChar:
    case TColType::Memo:
    case TColType::Guid:
    case TColType::GuidRef:
        return pg ? QStringLiteral("citext") : QStringLiteral("text");
    case TColType::Smallint:
    case TColType::Boolean:
        return pg ? QStringLiteral("smallint") : QStringLiteral("integer");
    case TColType::Integer:
        return QStringLiteral("integer");
    case TColType::Largeint:
        return pg ? QStringLiteral("bigint") : QStringLiteral("integer");
    case TColType::Float:
    case TColType::Currency:
        return pg ? QStringLiteral("double precision") : QStringLiteral("real");
    case TColType::Date:
    case TColType::Time:
    case TColType::DateTime:
        return pg ? QStringLiteral("timestamp(3) with time zone") : QStringLiteral("text");
    }
    return {};
}

// Adds one base row per country to each table with an ISOCOUNTRIES line. Both columns need a
// declared length, because left(0) would leave an empty text. Every call appends, so a second one
// would double the rows.
void TSchema::AddIsoCountryRows(const QList<QPair<QString, QString>> &codeAndName)
{
    for (const TTableDef &t : m_tables) {
        if (t.IsoCodeColumn.isEmpty())
            continue;
        const TColumnDef *code = t.Column(t.IsoCodeColumn);
        const TColumnDef *name = t.Column(t.IsoNameColumn);
        for (const auto &[c, n] : codeAndName) {
            TBaseRow row;
            row.Table = t.Name;
            row.Source = QStringLiteral("iso-codes");
            row.Values.append({code->Name, c.left(code->Length)});
            // Cut first and trimmed afterwards, as the cut may fall right behind a blank.
            row.Values.append({name->Name, n.left(name->Length).trimmed()});
            m_rows.append(row);
        }
    }
}

// Each country that some table asks for, once, in the order of first mention.
QStringList TSchema::IsoSubdivisionCountries() const
{
    QStringList out;
    for (const TTableDef &t : m_tables)
        for (const QString &country : t.IsoSubCountries)
            if (!out.contains(country))
                out << country;
    return out;
}

// Adds the subdivisions of one country to the tables that list it and does nothing when none does.
// As with the countries, the three columns need a declared length and repeated calls add the rows
// again.
void TSchema::AddIsoSubdivisionRows(const QString &country,
                                    const QList<QPair<QString, QString>> &codeAndName)
{
    for (const TTableDef &t : m_tables) {
        if (!t.IsoSubCountries.contains(country, Qt::CaseInsensitive))
            continue;
        const TColumnDef *land = t.Column(t.IsoSubCountryColumn);
        const TColumnDef *code = t.Column(t.IsoSubCodeColumn);
        const TColumnDef *name = t.Column(t.IsoSubNameColumn);
        for (const auto &[c, n] : codeAndName) {
            TBaseRow row;
            row.Table = t.Name;
            row.Source = QStringLiteral("iso-codes");
            row.Values.append({land->Name, country.toUpper().left(land->Length)});
            row.Values.append({code->Name, c.toUpper().left(code->Length)});
            row.Values.append({name->Name, n.left(name->Length).trimmed()});
            m_rows.append(row);
        }
    }
}

// Puts names into base rows that exist already and adds no row. It reads m_rows as it stands, so
// rows loaded after the call keep their names.
void TSchema::NameIsoCurrencyRows(const QHash<QString, QString> &nameByCode)
{
    for (TBaseRow &row : m_rows) {
        const TTableDef *t = Table(row.Table);
        if (!t || t->IsoCurrencyCodeColumn.isEmpty())
            continue;
        const TColumnDef *name = t->Column(t->IsoCurrencyNameColumn);
        // Upper case, so the keys of nameByCode must be upper case as well. A row without a code
        // leaves this empty.
        QString code;
        for (const auto &[col, value] : row.Values)
            if (col.compare(t->IsoCurrencyCodeColumn, Qt::CaseInsensitive) == 0)
                code = value.toUpper();
        // A code missing from the hash gives an empty text, and the row then keeps the name it
        // had.
        const QString german = nameByCode.value(code).left(name->Length).trimmed();
        if (german.isEmpty())
            continue;
        // A name already given in the row is overwritten; the column is appended only if the row
        // did not mention it.
        bool named = false;
        for (auto &[col, value] : row.Values)
            if (col.compare(name->Name, Qt::CaseInsensitive) == 0) {
                value = german;
                named = true;
            }
        if (!named)
            row.Values.append({name->Name, german});
    }
}

// The row's identity as a list of texts, for comparing rows however their values are spelled. A
// table without a key is identified by all values of the row, in the order the row gives them.
QStringList TSchema::BaseRowKey(const TBaseRow &row) const
{
    const TTableDef *t = Table(row.Table);
    QStringList names = t ? t->Key : QStringList();
    if (names.isEmpty())
        for (const auto &value : row.Values)
            names << value.first;
    QStringList key;
    for (const QString &name : names) {
        QString text;
        for (const auto &[col, value] : row.Values)
            if (col.compare(name, Qt::CaseInsensitive) == 0)
                text = value;
        bool ok = false;
        const TColumnDef *c = t ? t->Column(name) : nullptr;
        // Converted to the column's type and back, so 007 in an integer key becomes 7, and upper
        // case makes de and DE equal. A key column the row leaves out counts as empty text, which
        // an integer column turns into 0.
        key << (c ? ConvertLiteral(*c, text, &ok).toString() : text).toUpper();
    }
    return key;
}

QList<TDDRowDef> TSchema::DDRows() const
{
    QList<TDDRowDef> rows;
    for (const TTableDef &t : m_tables)
        rows << DDRows(t);
    return rows;
}

// One row per described column. NODD on the TABLE line leaves out the whole table, nodd on a COL
// line only that column, and the row's own GUID is left out by Parse.
QList<TDDRowDef> TSchema::DDRows(const TTableDef &t) const
{
    QList<TDDRowDef> rows;
    if (!t.Described)
        return rows;
    int pos = 0;
    for (const TColumnDef &c : t.Columns) {
        // Counted before the skip, so FieldNum remains the position in the table: with A, B and C
        // and B not described, the rows carry 1 and 3.
        ++pos;
        if (!c.Described)
            continue;
        TDDRowDef r;
        r.TblName = t.Name.toUpper();
        r.FieldNum = pos;
        r.FieldName = c.Name;
        r.FieldType = c.FieldTypeCode();
        r.Caption = c.Caption;
        r.MaxLength = c.Length;
        r.IniValue = c.IniValue;
        r.MinValue = c.MinValue;
        r.MaxValue = c.MaxValue;
        r.Visible = c.Visible;
        r.Search = c.Search;
        r.Mandatory = c.Mandatory;
        r.Readonly = c.Readonly;
        r.AutoInc = c.AutoInc;
        r.LuTable = c.LuTable;
        r.LuTableField = c.LuTableField;
        r.LuTableIndexField = c.LuTableIndexField;
        rows << r;
    }
    return rows;
}

// Serves a directory on disk and the built-in resources alike, as Qt reads both through the same
// classes. Throws when there is no .tbl file, when one cannot be opened or when a definition is
// wrong, so a returned schema is complete and validated.
static TSchema LoadFrom(const QString &dir)
{
    TSchema schema;
    // Sorted by name so that the order of tables and views, and with it the order of Ddl's
    // statements, does not depend on the file system.
    QStringList files = QDir(dir).entryList({QStringLiteral("*.tbl")}, QDir::Files, QDir::Name);
    if (files.isEmpty())
        throw EGastrionError(QStringLiteral("Keine Tabellendefinitionen in %1").arg(dir));
    for (const QString &f : files) {
        QFile file(QDir(dir).filePath(f));
        if (!file.open(QIODevice::ReadOnly))
            throw EGastrionError(QStringLiteral("%1 kann nicht gelesen werden").arg(file.fileName()));
        schema.Parse(QString::fromUtf8(file.readAll()), f);
    }
    schema.Validate();
    return schema;
}

TSchema TSchema::LoadFromDir(const QString &dir)
{
    return LoadFrom(dir);
}

// Resources linked in from a static library are not registered unless asked for. The macro must
// not be used inside a namespace, hence a function of its own at file level.
static void InitTableResources()
{
    Q_INIT_RESOURCE(db_tables);
}

TSchema TSchema::LoadBuiltIn()
{
    // Must come first: until the resources are registered, the path below may hold no files and
    // LoadFrom would throw.
    InitTableResources();
    return LoadFrom(QStringLiteral(":/db/tables"));
}
