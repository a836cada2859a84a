#include "masterdata/taxrates.h"

#include "db/tables/KURTAXE.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"

#include <QLocale>

namespace TaxRates {

QString KurtaxeDayTaken(const TDateTime &gueltigAb, const QVariant &ownNr)
{
    namespace KT = tbl::KURTAXE;
    const std::unique_ptr<TQuery> q = DDBasic->NewQuery(
        QStringLiteral("select %1 from %2 where %3 = :AB and %4 = 0 and %5 = 0 and %1 <> :NR")
            .arg(KT::KT_NR, KT::TABLE, KT::KT_GUELTIGAB, KT::KT_INAKTIV, KT::KT_DATASTORNO));
    q->SetParam(QStringLiteral("AB"), QVariant::fromValue(gueltigAb.dateOnly()));
    q->SetParam(QStringLiteral("NR"), ownNr.isNull() ? -1 : ownNr.toInt());
    q->Open();
    if (q->Eof())
        return QString();
    return QStringLiteral("Ab dem %1 gilt bereits ein anderer Satz der Orts- und Kurtaxe. Bitte "
                          "wählen Sie ein anderes Datum für \"Gültig ab\".")
        .arg(QLocale(QLocale::German).toString(gueltigAb.date(), QStringLiteral("dd.MM.yyyy")));
}

QString NegativeText(const QString &caption, double value)
{
    if (value >= 0)
        return QString();
    return QStringLiteral("Das Feld \"%1\" darf nicht negativ sein.").arg(caption);
}

} // namespace TaxRates
