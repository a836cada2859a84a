#include "frontdesk/postleitzahlen.h"

#include "db/tables/POSTLEITZAHLEN.h"
#include "foundation/db/query.h"
#include "foundation/db/sqliteunicode.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/dictionary/ddsearch.h"

namespace PLZ = tbl::POSTLEITZAHLEN;

namespace {

// The row's values as the condition that finds it.
const QString kWhere
    = QStringLiteral("where %1 = :OLAND and %2 = :OPLZ and %3 = :OORT "
                     "and coalesce(%4, '') = coalesce(:OZUSATZ, '') "
                     "and coalesce(%5, '') = coalesce(:OBUNDESLAND, '') and %6 = :OPOSTFACH")
          .arg(PLZ::Land, PLZ::PLZ, PLZ::ORT, PLZ::ZUSATZ, PLZ::BUNDESLAND, PLZ::POSTFACH);

void BindOld(TQuery &q, const TPlzZeile &r)
{
    q.SetParam(QStringLiteral("OLAND"), r.Land);
    q.SetParam(QStringLiteral("OPLZ"), r.Plz);
    q.SetParam(QStringLiteral("OORT"), r.Ort);
    q.SetParam(QStringLiteral("OZUSATZ"), r.Zusatz);
    q.SetParam(QStringLiteral("OBUNDESLAND"), r.Bundesland);
    q.SetParam(QStringLiteral("OPOSTFACH"), r.Postfach ? 1 : 0);
}

void BindNew(TQuery &q, const TPlzZeile &r)
{
    q.SetParam(QStringLiteral("LAND"), UnicodeUpper(r.Land));
    q.SetParam(QStringLiteral("PLZ"), r.Plz.trimmed());
    q.SetParam(QStringLiteral("ORT"), r.Ort.trimmed());
    q.SetParam(QStringLiteral("ZUSATZ"), r.Zusatz.trimmed());
    q.SetParam(QStringLiteral("BUNDESLAND"), r.Bundesland);
    q.SetParam(QStringLiteral("POSTFACH"), r.Postfach ? 1 : 0);
}

} // namespace

QList<TPlzZeile> FilterPostleitzahlen(const QString &Land, const QString &PlzBeginn,
                                      const QString &OrtBeginn)
{
    const bool byTown = !OrtBeginn.trimmed().isEmpty();
    auto q = DDBasic->NewQuery(
        QStringLiteral("select * from %1 where (%2 = :Land) and (%3 like :Plz) "
                       "and (%4 like :Ort) order by %5, %6, %7")
            .arg(PLZ::TABLE, PLZ::Land, PLZ::PLZ, PLZ::ORT, byTown ? PLZ::ORT : PLZ::PLZ,
                 byTown ? PLZ::PLZ : PLZ::ORT, PLZ::ZUSATZ));
    q->SetParam(QStringLiteral("Land"), UnicodeUpper(Land.trimmed()));
    q->SetParam(QStringLiteral("Plz"), UnicodeUpper(PlzBeginn.trimmed()) + u'%');
    q->SetParam(QStringLiteral("Ort"), UnicodeUpper(OrtBeginn.trimmed()) + u'%');
    QList<TPlzZeile> rows;
    for (q->Open(); !q->Eof(); q->Next())
        rows.append({q->AsString(PLZ::Land), q->AsString(PLZ::PLZ), q->AsString(PLZ::ORT),
                     q->AsString(PLZ::ZUSATZ), q->AsString(PLZ::BUNDESLAND),
                     q->AsInteger(PLZ::POSTFACH) != 0});
    return rows;
}

QString CheckPlzZeile(const TPlzZeile &row)
{
    if (row.Plz.trimmed().isEmpty())
        return QStringLiteral("Bitte geben Sie eine Postleitzahl an.");
    if (row.Plz.trimmed().size() > 10)
        return QStringLiteral("Die Postleitzahl darf höchstens 10 Zeichen lang sein.");
    if (row.Ort.trimmed().isEmpty())
        return QStringLiteral("Bitte geben Sie einen Ort an.");
    if (row.Ort.trimmed().size() > 50)
        return QStringLiteral("Der Ort darf höchstens 50 Zeichen lang sein.");
    if (row.Zusatz.trimmed().size() > 50)
        return QStringLiteral("Der Ortszusatz darf höchstens 50 Zeichen lang sein.");
    return QString();
}

void SavePlzZeile(const TPlzZeile *old, const TPlzZeile &row)
{
    if (old) {
        auto q
            = DDBasic->NewCommand(QStringLiteral("update %1 set %2 = :LAND, %3 = :PLZ, %4 = :ORT, "
                                                 "%5 = :ZUSATZ, %6 = :BUNDESLAND, %7 = :POSTFACH, "
                                                 "%8 = 0 ")
                                      .arg(PLZ::TABLE, PLZ::Land, PLZ::PLZ, PLZ::ORT, PLZ::ZUSATZ,
                                           PLZ::BUNDESLAND, PLZ::POSTFACH, PLZ::Vorgabe)
                                  + kWhere);
        BindNew(*q, row);
        BindOld(*q, *old);
        q->ExecSQL();
        return;
    }
    auto q = DDBasic->NewCommand(
        QStringLiteral("insert into %1 (%2, %3, %4, %5, %6, %7, %8) "
                       "values (:LAND, :PLZ, :ORT, :ZUSATZ, :BUNDESLAND, :POSTFACH, 0)")
            .arg(PLZ::TABLE, PLZ::Land, PLZ::PLZ, PLZ::ORT, PLZ::ZUSATZ, PLZ::BUNDESLAND,
                 PLZ::POSTFACH, PLZ::Vorgabe));
    BindNew(*q, row);
    q->ExecSQL();
}

void DeletePlzZeile(const TPlzZeile &row)
{
    auto q = DDBasic->NewCommand(QStringLiteral("delete from %1 ").arg(PLZ::TABLE) + kWhere);
    BindOld(*q, row);
    q->ExecSQL();
}
