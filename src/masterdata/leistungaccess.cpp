/*
 * Guards services against deletion while something still names them. The constructor declares the
 * uses that one column comparison can find; InUseText asks the remaining ones with its own queries
 * and then falls back on the declared ones in the base class. Refusal texts are built with a "%1"
 * left open, which takes the service number only when a text is given out.
 */
#include "masterdata/leistungaccess.h"

#include "db/tables/ARRANGDET.h"
#include "db/tables/AUTOLEISTUNG.h"
#include "db/tables/LEISTKONTO.h"
#include "db/tables/LEISTUNG.h"
#include "db/tables/MANDANT.h"
#include "db/tables/TELCONF.h"
#include "db/tables/TELZUORD.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "masterdata/ordershift.h"

namespace L = tbl::LEISTUNG;

namespace {

// The template starts at %2, so that the literal "%1" put in its place survives this call.
// InUse("ist auf Leistungskonten gebucht") gives "Die Leistung %1 ist auf Leistungskonten gebucht
// und kann nicht gelöscht werden.", and a later arg("7") names the service.
QString InUse(const char *where)
{
    return QStringLiteral("Die Leistung %2 %3 und kann nicht gelöscht werden.")
        .arg(QStringLiteral("%1"), QString::fromUtf8(where));
}

// The statement must contain the parameter :KEY. Only whether a row comes back counts, not what it
// holds, hence the "select 1 ... limit 1" of the callers.
bool Exists(const QString &sql, const QVariant &key)
{
    auto q = DDBasic->NewQuery(sql);
    q->SetParam(QStringLiteral("KEY"), key);
    q->Open();
    return !q->Eof();
}

} // namespace

TLeistungAccess::TLeistungAccess(const QString &ATablename, const QStringList &AKeyFieldNames)
    : TStammAccess(ATablename, AKeyFieldNames, pkLeistung, QStringLiteral("LST_"),
                   {QStringLiteral("Fehler beim Speichern der Leistung: "),
                    QStringLiteral("Fehler beim Einfügen der Leistung: "),
                    QStringLiteral("Fehler beim Entfernen der Leistung: ")})
{
    namespace AD = tbl::ARRANGDET;
    namespace AL = tbl::AUTOLEISTUNG;
    namespace T = tbl::TELZUORD;
    SetOrderColumn(L::LST_ANZNR);
    DeclareUse(AD::TABLE, AD::ADET_LSTNR, InUse("ist in Arrangements enthalten"));
    DeclareUse(AL::TABLE, AL::ALST_LSTNR, InUse("ist als automatisierte Leistung eingetragen"));
    DeclareUse(T::TABLE, T::TZ_LSTNR, InUse("ist Nebenstellen der Telefonanlage zugeordnet"));
    DeclareUse(tbl::TELCONF::TABLE, tbl::TELCONF::TC_LSTNR,
               InUse("ist als Leistung der Telefon-Gebührenabrechnung eingestellt"));
    FinishConstruction();
}

bool TLeistungAccess::Load(const QVariantList &AKeyFieldValues)
{
    return LoadWithPrice(AKeyFieldValues);
}

int TLeistungAccess::NextListPosition() const
{
    return Order()->NextPosition();
}

// The first reason found is the one returned, so the order decides the message: service 12 is
// refused as the deposit service, without a query, even when it is booked on accounts too.
QString TLeistungAccess::InUseText(const QVariant &key) const
{
    const QString nr = key.toString().trimmed();
    if (key.toInt() == AnzahlungLstNr)
        return QStringLiteral("Die Leistung %1 wird für Anzahlungen benötigt und kann nicht "
                              "gelöscht werden.")
            .arg(nr);
    namespace K = tbl::LEISTKONTO;
    namespace M = tbl::MANDANT;
    // Positions of services, bed tax and spa tax name a service; the others a room or package.
    if (Exists(QStringLiteral("select 1 from %1 where %2 = :KEY and %3 in (0, 9, 10) limit 1")
                   .arg(K::TABLE, K::LK_LSTNR, K::LK_LSTART),
               key))
        return InUse("ist auf Leistungskonten gebucht").arg(nr);
    // The setting in MANDANT holds the service's GUID, while key is its number; the join over
    // LST_GUID leads from one to the other.
    if (Exists(QStringLiteral("select 1 from %1 m join %2 l on l.%3 = m.%4 where l.%5 = :KEY "
                              "limit 1")
                   .arg(M::TABLE, L::TABLE, L::LST_GUID, M::M_BETTENSTEUERLST, L::LST_NR),
               key))
        return InUse("ist als Leistung der Übernachtungssteuer eingestellt").arg(nr);
    return TStammAccess::InUseText(key);
}
