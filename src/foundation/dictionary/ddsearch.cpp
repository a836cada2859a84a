/*
 * Turns the criterion rows of a search into one SQL statement with its parameter values.
 * BuildSearchQuery drives the work: BuildSearchStatements filters and numbers the rows,
 * BuildWhereClause groups the resulting conditions by column, and the values travel beside the
 * text in Params under the names used in it. Only column names, comparisons and parameter names
 * reach the condition text, while the caller's filter and order clause are put in as they stand.
 * AddLastSearchInput works the other way round and presets a row for a later search.
 */
#include "foundation/dictionary/ddsearch.h"

#include "foundation/db/dbconnection.h"
#include "foundation/db/sqliteunicode.h"
#include "foundation/dictionary/ddaccess.h"
#include "foundation/dictionary/secretfield.h"

// The list holds the pointers that desc hands out, not copies. A column's position in it is what
// AddLastSearchInput stores in i_SuchFeld, so both must go by this one function.
QList<const TDDFieldDesc *> SearchableFields(const TDDTblDescList &desc)
{
    QList<const TDDFieldDesc *> fields;
    for (int i = 0; i < desc.Count(); ++i)
        if (desc.FieldDescByIndex(i)->Search && !IsSecretField(*desc.FieldDescByIndex(i)))
            fields << desc.FieldDescByIndex(i);
    return fields;
}

// Rows with an unknown column, a comparison outside SearchComparisons or no value are skipped
// without a message. The number n counts only the accepted rows, so two rows on NAME give the
// distinct parameters :NAMEP0 and :NAMEP1.
QList<TSqlStatement> BuildSearchStatements(const TDDTblDescList &desc,
                                           const QList<TSearchCriterion> &rows)
{
    QList<TSqlStatement> conditions;
    int n = 0;
    for (const TSearchCriterion &row : rows) {
        const TDDFieldDesc *d = desc.FieldDescByName(row.FieldName);
        // A condition on a secret column would confirm a guess.
        if (!d || IsSecretField(*d) || row.Constr < 0 || row.Constr >= SearchComparisons.size())
            continue;
        if (TDDBasic::IsNull(d->FieldType, row.Value))
            continue;
        // On a number or date column the same position stays a plain ">=".
        const bool like
            = row.Constr == SearchBeginsWith && FieldClassOf(d->FieldType) == TFieldClass::Text;
        TSqlStatement s;
        s.FieldName = d->FieldName;
        if (like) {
            const QString text = row.Value.toString();
            s.constr = QStringLiteral(" like ");
            // Only a text shorter than MaxLength leaves room for the "%". With a MaxLength of 5,
            // "mei" becomes "MEI%", while "meier" is bound as typed.
            s.Value = text.size() < d->MaxLength ? UnicodeUpper(text) + u'%' : text;
        } else {
            s.constr = SearchComparisons[row.Constr];
            s.Value = row.Value;
        }
        s.Index = n;
        s.ParamName = QStringLiteral(":%1P%2").arg(d->FieldName).arg(n);
        conditions << s;
        ++n;
    }
    return conditions;
}

QString WildcardText(const QString &value)
{
    if (!value.contains(u'%') && !value.contains(u'_'))
        return QString();
    return QStringLiteral("Die Zeichen \"%\" und \"_\" können nicht gesucht werden. Bitte "
                          "geben Sie den Suchbegriff ohne sie ein.");
}

// The outer loop runs over the described columns, so the parts follow the dictionary's order and
// not that of the rows; a condition on a column that desc lacks is dropped. The conditions NAME
// like, NAME like, NR > and NR < give two parts, the first joined with OR and the second with AND.
QString BuildWhereClause(const QSqlDatabase &db, const TDDTblDescList &desc,
                         const QList<TSqlStatement> &conditions, const QString &alias)
{
    if (conditions.isEmpty())
        return QString();
    QStringList parts;
    for (int i = 0; i < desc.Count(); ++i) {
        const QString column = desc.FieldDescByIndex(i)->FieldName;
        QString alternatives, limits;
        for (const TSqlStatement &c : conditions) {
            if (c.FieldName.compare(column, Qt::CaseInsensitive) != 0)
                continue;
            // Only the column is quoted; the alias goes in as given and must match the one in
            // SelectFrom.
            const QString qualified
                = alias.isEmpty() ? QuoteIdent(db, column) : alias + u'.' + QuoteIdent(db, column);
            // One arg call fills all three places, so a percent sign in a column name is not taken
            // for a place marker. The like operator brings its own blanks, which is why it is
            // trimmed before the comparison below.
            const QString term
                = QStringLiteral("(%1%2%3)").arg(qualified, c.constr, c.ParamName);
            const bool alternative
                = c.constr.trimmed().compare(QStringLiteral("="), Qt::CaseInsensitive) == 0
                || c.constr.trimmed().compare(QStringLiteral("like"), Qt::CaseInsensitive) == 0;
            QString &group = alternative ? alternatives : limits;
            if (group.isEmpty())
                group = term;
            else
                group += (alternative ? QStringLiteral(" OR ") : QStringLiteral(" AND ")) + term;
        }
        if (alternatives.isEmpty() && limits.isEmpty())
            continue;
        if (!alternatives.isEmpty())
            alternatives = u'(' + alternatives + u')';
        if (!limits.isEmpty())
            limits = u'(' + limits + u')';
        // With "= 5", "> 10" and "< 20" on one column, 5 matches and so does everything between 10
        // and 20.
        if (!alternatives.isEmpty() && !limits.isEmpty())
            parts << u'(' + alternatives + QStringLiteral(" OR ") + limits + u')';
        else
            parts << (alternatives.isEmpty() ? limits : alternatives);
    }
    if (parts.isEmpty())
        return QString();
    QString joined = parts.first();
    for (qsizetype i = 1; i < parts.size(); ++i)
        joined += QStringLiteral(" AND (") + parts[i] + u')';
    // The outer parentheses keep the condition whole when the caller appends a filter with "and".
    return u'(' + joined + u')';
}

// The sortString must be a complete clause with its leading " order by ", whereas customSort is
// only the list behind it and is not quoted here.
QString SearchOrderClause(const QSqlDatabase &db, const QString &sortString,
                          const QString &customSort, const QStringList &keyFields)
{
    if (!sortString.isEmpty())
        return sortString;
    if (!customSort.isEmpty())
        return QStringLiteral(" order by ") + customSort;
    QStringList keys;
    for (const QString &k : keyFields)
        keys << QuoteIdent(db, k.trimmed());
    return keys.isEmpty() ? QString() : QStringLiteral(" order by ") + keys.join(u',');
}

TSearchQuery BuildSearchQuery(const QSqlDatabase &db, const QString &table,
                              const TDDTblDescList &desc, const QList<TSearchCriterion> &rows,
                              const QString &orderClause, const QString &filter)
{
    return BuildSearchQuery(db, TSearchSource {QStringLiteral("select * from ") + QuoteIdent(db, table), {}},
                            desc, rows, orderClause, filter);
}

TSearchQuery BuildSearchQuery(const QSqlDatabase &db, const TSearchSource &source,
                              const TDDTblDescList &desc, const QList<TSearchCriterion> &rows,
                              const QString &orderClause, const QString &filter)
{
    const QList<TSqlStatement> conditions = BuildSearchStatements(desc, rows);
    const QString where = BuildWhereClause(db, desc, conditions, source.Alias);
    const QString &from = source.SelectFrom;
    TSearchQuery q;
    // A lone filter is followed directly by the order clause, so a clause that is not empty must
    // begin with a blank.
    if (where.isEmpty())
        q.Sql = filter.isEmpty() ? from + u' ' + orderClause
                                 : from + QStringLiteral(" where ") + filter + orderClause;
    else if (filter.isEmpty())
        q.Sql = from + QStringLiteral(" where ") + where + orderClause;
    else
        q.Sql = from + QStringLiteral(" where ") + where + QStringLiteral(" and (") + filter
            + QStringLiteral(") ") + orderClause;
    // The keys of Params lack the colon: ":NAMEP0" in the text is "NAMEP0" here.
    for (const TSqlStatement &c : conditions)
        q.Params.insert(c.ParamName.mid(1), c.Value);
    return q;
}

void AddLastSearchInput(const TDDAccess &DA, TLastSearchInputs &LSI, const QString &FieldName,
                        const QVariant &Value)
{
    TLastSearchInput input;
    input.FieldName = FieldName;
    input.Eingabe = Value;
    const QList<const TDDFieldDesc *> searchable = SearchableFields(DA.TableDesc);
    for (int i = 0; i < searchable.size(); ++i)
        if (searchable[i]->FieldName.compare(FieldName, Qt::CaseInsensitive) == 0)
            input.i_SuchFeld = i;
    // A column that is not described is still appended, with ftUnknown and "=".
    if (const TDDFieldDesc *d = DA.TableDesc.FieldDescByName(FieldName)) {
        input.Fieldtype = d->FieldType;
        input.i_Constr = FieldClassOf(d->FieldType) == TFieldClass::Text ? SearchBeginsWith : 0;
    }
    LSI << input;
}
