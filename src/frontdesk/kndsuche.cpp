#include "frontdesk/kndsuche.h"

#include "db/tables/KND.h"
#include "foundation/db/dbconnection.h"

namespace K = tbl::KND;

namespace {

// The channel and portal imports of older builds kept a search term's "ß" as "SS" (upper case
// by the full mapping), which the case rule of the search does not equate. A term typed with
// "ß" is therefore also looked for in that spelling; the rows found are those of both.
QList<TSearchCriterion> SuchbegriffInBeidenSchreibweisen(const QList<TSearchCriterion> &rows)
{
    QList<TSearchCriterion> all = rows;
    for (const TSearchCriterion &row : rows) {
        if (row.FieldName.compare(K::KND_MATCHCODE, Qt::CaseInsensitive) != 0
            || (row.Constr != 0 && row.Constr != SearchBeginsWith)
            || row.Value.typeId() != QMetaType::QString)
            continue;
        QString text = row.Value.toString();
        if (!text.contains(u'ß') && !text.contains(QChar(0x1E9E)))
            continue;
        text.replace(u'ß', QStringLiteral("SS")).replace(QChar(0x1E9E), QStringLiteral("SS"));
        // Equal and begins-with rows of one column are alternatives of each other.
        all.append({row.FieldName, row.Constr, text});
    }
    return all;
}

} // namespace

QString KndSucheOrder(const QSqlDatabase &db, const QString &column, bool ascending)
{
    return QStringLiteral(" order by %1.%2 %3")
        .arg(KndSucheAlias, QuoteIdent(db, column),
             ascending ? QStringLiteral("ASC") : QStringLiteral("DESC"));
}

TSearchQuery KndSucheQuery(const QSqlDatabase &db, const TDDTblDescList &desc,
                           const QList<TSearchCriterion> &rows, int KndTyp,
                           const QString &sortString)
{
    const QString table = QuoteIdent(db, K::TABLE);
    const QString nr = QuoteIdent(db, K::KND_NR);
    // The firm is looked up per hit by its key: an outer join lets PostgreSQL hash the whole
    // table for a few hits.
    const TSearchSource source {
        QStringLiteral("select %1.*, (select f.%2 from %4 f where f.%5 = %1.%6) as %3 from %4 %1")
            .arg(KndSucheAlias, QuoteIdent(db, K::KND_NAME1), KndSucheFirma, table, nr,
                 QuoteIdent(db, K::KND_FIRMA)),
        KndSucheAlias};
    const QString filter = KndTyp == KndTypAlle
        ? QString()
        : QStringLiteral("%1.%2 = :PKNDTYP").arg(KndSucheAlias, QuoteIdent(db, K::KND_TYP));
    const QString order = sortString.isEmpty() ? KndSucheOrder(db, K::KND_NAME1, true) : sortString;
    TSearchQuery q
        = BuildSearchQuery(db, source, desc, SuchbegriffInBeidenSchreibweisen(rows), order, filter);
    if (KndTyp != KndTypAlle)
        q.Params.insert(QStringLiteral("PKNDTYP"), KndTyp);
    return q;
}

QString KndTypText(int KndTyp)
{
    static const QStringList names
        = {QStringLiteral("Person"), QStringLiteral("Firma"), QStringLiteral("RV")};
    return KndTyp >= 0 && KndTyp < names.size() ? names[KndTyp] : QString::number(KndTyp);
}

QStringList KndNameCaptions(const TDDTblDescList &desc, int KndTyp)
{
    if (KndTyp == 0)
        return {QStringLiteral("Name"), QStringLiteral("Vorname"), QStringLiteral("Zusatz I"),
                QStringLiteral("Zusatz II")};
    if (KndTyp > 0)
        return {QStringLiteral("Name1"), QStringLiteral("Name2"), QStringLiteral("Name3"),
                QStringLiteral("Ansprechp.")};
    QStringList captions;
    for (QLatin1StringView c : {K::KND_NAME1, K::KND_NAME2, K::KND_NAME3, K::KND_NAME4}) {
        const TDDFieldDesc *d = desc.FieldDescByName(c);
        captions << (d ? d->Caption : QString(c));
    }
    return captions;
}

QString KndSucheEingabeFehler(const QList<TSearchCriterion> &rows)
{
    for (const TSearchCriterion &row : rows)
        if (row.Value.typeId() == QMetaType::QString)
            if (const QString why = WildcardText(row.Value.toString()); !why.isEmpty())
                return why;
    return QString();
}

QList<const TDDFieldDesc *> KndSucheSpalten(const TDDTblDescList &desc, bool AdresseZuerst)
{
    QList<const TDDFieldDesc *> columns;
    for (int i = 0; i < desc.Count(); ++i)
        if (desc.FieldDescByIndex(i)->Visible)
            columns << desc.FieldDescByIndex(i);
    if (!AdresseZuerst)
        return columns;
    int place = 0;
    for (QLatin1StringView first :
         {K::KND_NAME1, K::KND_STRASSE, K::KND_PLZ, K::KND_ORT, K::KND_LAND, K::KND_TEL1}) {
        for (int i = place; i < columns.size(); ++i)
            if (columns[i]->FieldName.compare(first, Qt::CaseInsensitive) == 0) {
                columns.move(i, place++);
                break;
            }
    }
    return columns;
}
