/*
 * Holds the shared machinery of the list reports: it describes columns, builds the select
 * statement from them, and passes rows on to the report's fields. TListColumns keeps select text,
 * field name, class and needed mark in parallel lists, so one index means the same column in each.
 * TListStatement adds the from text and bindings, and can read all rows into memory, walk over
 * chosen columns, or hand its parts to a report source. The free functions supply SQL pieces for
 * single days and date parts, and texts grouped by key.
 */
#include "listrecords.h"

#include "db/tables/BUCH.h"
#include "db/tables/KND.h"
#include "db/tables/OBJEKT.h"
#include "db/tables/RES.h"
#include "db/tables/RESDET.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"

#include <QSqlField>

TListColumns &TListColumns::Table(const QString &prefix, QLatin1StringView table,
                                  std::span<const QLatin1StringView> columns, const QString &alias)
{
    // Each column's description looked up by its name, without regard to case; of a column
    // described twice (after a reload) the later. A copy of the table's descriptions cost a
    // short list more than its statement.
    const QString tableName(table);
    for (const QLatin1StringView &c : columns) {
        m_select << (alias.isEmpty() ? QStringLiteral("null") : alias + QLatin1Char('.') + c);
        m_names << prefix + QLatin1Char('.') + MakeLLName(c);
        // Without a dictionary or a description the class stays Other, and Define settles it later
        // from a row.
        const TDDFieldDesc *desc = DDBasic ? DDBasic->GetFieldDesc(tableName, QString(c)) : nullptr;
        m_classes << (desc ? FieldClassOf(desc->FieldType) : TFieldClass::Other);
        m_needed << false;
    }
    // The classes worked out by Define cover the old set of columns, so they are dropped.
    m_columns.reset();
    return *this;
}

// The names and positions are the same as with Table, only the values are null. GaesteSource
// relies on this: it uses indexes taken from one set of columns on rows read with the other.
TListColumns &TListColumns::Absent(const QString &prefix, QLatin1StringView table,
                                   std::span<const QLatin1StringView> columns)
{
    return Table(prefix, table, columns, QString());
}

// The expression must have no open %1 or %2 left, as the second arg call would put the column
// number there.
TListColumns &TListColumns::Value(const QString &name, const QString &expression,
                                  TFieldClass fieldClass)
{
    // Computed columns are named by position: a field name need not be an SQL identifier.
    m_select << QStringLiteral("%1 as LISTVALUE%2").arg(expression).arg(m_names.size());
    m_names << name;
    m_classes << fieldClass;
    m_needed << false;
    m_columns.reset();
    return *this;
}

QString TListColumns::SelectList() const
{
    return m_select.join(QStringLiteral(", "));
}

// The match is exact, and -1 means not found. Table stores column names as MakeLLName returns
// them, so they must be asked for in that form.
int TListColumns::IndexOf(const QString &fieldName) const
{
    return int(m_names.indexOf(fieldName));
}

// An unknown name marks nothing and returns -1. The mark reaches a report only through
// ReportColumns, so it must be set before Source is called.
int TListColumns::Need(const QString &fieldName)
{
    const int i = IndexOf(fieldName);
    if (i >= 0)
        m_needed[i] = true;
    return i;
}

QList<TReportColumn> TListColumns::ReportColumns() const
{
    QList<TReportColumn> out;
    out.reserve(m_names.size());
    for (qsizetype i = 0; i < m_names.size(); ++i)
        out.append({m_select[i], m_names[i], m_classes[i], m_needed[i]});
    return out;
}

QSqlRecord TListColumns::BlankRow() const
{
    QSqlRecord blank;
    for (int i = 0; i < m_names.size(); ++i)
        blank.append(
            QSqlField(QStringLiteral("LISTVALUE%1").arg(i), QMetaType::fromType<QString>()));
    return blank;
}

void TListColumns::Define(TL20_ *ll, const QSqlRecord &row, bool empty) const
{
    // Rows held in memory have no columns when there are none: every field gets its empty
    // value all the same.
    if (row.count() < m_names.size()) {
        // A blank row has no values to tell a class by, so Other becomes Text. This stays in a
        // local copy: the first full row can still settle the real classes.
        const QSqlRecord blank = BlankRow();
        TLLColumns c;
        c.Names = m_names;
        c.Classes = m_classes;
        for (TFieldClass &fc : c.Classes)
            if (fc == TFieldClass::Other)
                fc = TFieldClass::Text;
        DefineLLFieldsFromRow(ll, c, blank, true);
        return;
    }
    // Worked out at the first full row and reused for the later ones, until Table or Value adds a
    // column.
    if (!m_columns) {
        auto c = std::make_shared<TLLColumns>();
        c->Names = m_names;
        c->Classes = m_classes;
        // A column the dictionary does not describe takes the class its value has.
        for (int i = 0; i < c->Classes.size() && i < row.count(); ++i)
            if (c->Classes[i] == TFieldClass::Other)
                c->Classes[i] = LLColumnClass(row.field(i), QString());
        m_columns = c;
    }
    DefineLLFieldsFromRow(ll, *m_columns, row, empty);
}

QString TListStatement::Sql() const
{
    return QStringLiteral("select %1 %2").arg(Columns.SelectList(), From);
}

QList<QSqlRecord> TListStatement::ReadRows(const std::function<void(const TQuery &)> &each) const
{
    TQuery q(DDBasic->Connection(), Sql());
    q.SetParams(Bindings);
    q.Open();
    QList<QSqlRecord> rows;
    // The record serves as a template: each row is a copy of it, with the field names in place and
    // the values set by position.
    const QSqlRecord columns = q.Record();
    const int n = int(columns.count());
    // On SQLite the values come straight from the statement, without the driver's copy of
    // every row (a list of seven tables' columns spends more on it than on the statement).
    if (!each && q.TakeSqliteRows([&](sqlite3_stmt *s) {
            QSqlRecord row = columns;
            for (int i = 0; i < n; ++i)
                row.setValue(i, TQuery::SqliteValue(s, i));
            rows << row;
        }))
        return rows;
    // This way is also taken when a callback is given, since it needs the query standing on the
    // row. It must therefore run before Next.
    while (!q.Eof()) {
        QSqlRecord row = columns;
        for (int i = 0; i < n; ++i)
            row.setValue(i, q.Field(i));
        rows << row;
        if (each)
            each(q);
        q.Next();
    }
    return rows;
}

// The argument is an index into the statement's columns, not into the shortened select. Only
// columns passed to Walk may be asked for; the others have place -1.
QVariant TListRowValues::operator()(int column) const
{
    return Query.Field(Place[column]);
}

// Selects just the given columns and notes where each one went: for {7, 2}, place[7] is 0 and
// place[2] is 1. The callback must take its values before it returns, as the same row object
// serves every step.
void TListStatement::Walk(const QList<int> &columns,
                          const std::function<void(const TListRowValues &)> &each) const
{
    QStringList select;
    QList<int> place(Columns.Count(), -1);
    for (int c : columns) {
        place[c] = int(select.size());
        select << Columns.Select(c);
    }
    TQuery q(DDBasic->Connection(),
             QStringLiteral("select %1 %2").arg(select.join(QStringLiteral(", ")), From));
    q.SetParams(Bindings);
    const TListRowValues row {q, place};
    for (q.Open(); !q.Eof(); q.Next())
        each(row);
}

// Reads nothing; the source only carries the parts of the statement.
TReportSource TListStatement::Source(const QString &repTyp) const
{
    TReportSource s;
    s.RepTyp = repTyp;
    s.Columns = Columns.ReportColumns();
    s.From = From;
    s.Bindings = Bindings;
    return s;
}

// The statement these joins go into must call the room table o and bind both values set by
// RoomDayBindings.
QString RoomDayJoins()
{
    namespace O = tbl::OBJEKT;
    namespace R = tbl::RES;
    namespace D = tbl::RESDET;
    namespace B = tbl::BUCH;
    namespace K = tbl::KND;
    // Of a room's reservations ending on the day or later, the one ending first is joined, so a
    // room is not repeated. Its arrival is not tested: a free room gets its next reservation. The
    // detail is the latest one starting before the day is over.
    return QStringLiteral(
               "left join %1 r on r.%2 = (select r2.%2 from %1 r2 where r2.%3 = o.%4 and "
               "r2.%5 <> 1 and r2.%6 >= :TAG order by r2.%6, r2.%7, r2.%2 limit 1) ")
               .arg(R::TABLE, R::RES_NR, R::RES_OBJ, O::OBJ_NR, R::RES_DATASTORNO, R::RES_BIS,
                    R::RES_VON)
        + QStringLiteral("left join %1 d on d.%2 = r.%3 and d.%4 = (select max(d2.%4) from %1 d2 "
                         "where d2.%2 = r.%3 and d2.%4 < :TAGNACH) ")
              .arg(D::TABLE, D::RDET_RESNR, R::RES_NR, D::RDET_VON)
        + QStringLiteral("left join %1 b on b.%2 = r.%3 left join %4 k on k.%5 = b.%6 ")
              .arg(B::TABLE, B::BUCH_NR, R::RES_BUCHNR, K::TABLE, K::KND_NR, B::BUCH_KNDNR);
}

void RoomDayBindings(QHash<QString, QVariant> &bindings, const TDateTime &day)
{
    const TListPeriod p = TListPeriod::Day(day);
    bindings.insert(QStringLiteral("TAG"), QVariant::fromValue(p.Start()));
    bindings.insert(QStringLiteral("TAGNACH"), QVariant::fromValue(p.End()));
}

// The first column must be the integer key. Rows of one key need not be adjacent, and their texts
// keep the statement's order.
QHash<int, QStringList> ListTexts(const QString &sql, const QHash<QString, QVariant> &bindings,
                                  const std::function<QString(const TQuery &)> &text)
{
    TQuery q(DDBasic->Connection(), sql);
    q.SetParams(bindings);
    q.Open();
    QHash<int, QStringList> out;
    while (!q.Eof()) {
        out[VariantToInt(q.Field(0))] << text(q);
        q.Next();
    }
    return out;
}

QString SqlDatePart(const QSqlDatabase &db, TDatePart part, const QString &column)
{
    // The cast is needed because extract does not return an integer here.
    if (DbKindOf(db) == TDbKind::Postgres) {
        const char *unit = part == TDatePart::Year ? "year"
            : part == TDatePart::Month             ? "month"
                                                   : "day";
        return QStringLiteral("cast(extract(%1 from %2) as integer)")
            .arg(QLatin1String(unit), column);
    }
    // SQLite holds moments as "yyyy-MM-dd HH:mm:ss.zzz".
    const int start = part == TDatePart::Year ? 1 : part == TDatePart::Month ? 6 : 9;
    const int length = part == TDatePart::Year ? 4 : 2;
    // From "2024-05-17 ..." the month is the 2 characters from position 6, "05", which the cast
    // turns into 5.
    return QStringLiteral("cast(substr(%1, %2, %3) as integer)").arg(column).arg(start).arg(length);
}

// For ascending keys: SQLite puts nulls first by itself, PostgreSQL puts them last. The leading
// space lets the text follow a sort column directly.
QString SqlNullsFirst(const QSqlDatabase &db)
{
    return DbKindOf(db) == TDbKind::Postgres ? QStringLiteral(" nulls first") : QString();
}
