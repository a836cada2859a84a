#include "masterdata/lookuptables.h"

#include "foundation/dictionary/ddbasic.h"

namespace {
const QString kNextKasseNr = QStringLiteral("select max(KS_NR)+1 as NextID from KASSE");
const QString kCountPayments
    = QStringLiteral("select count(*) as Anzahl from ZAHLUNG where Z_ZAHLART = :Zahlart");
const QString kZahlTypen = QStringLiteral("select ZT_BEZ, ZT_OLDNR from ZAHLTYP order by ZT_OLDNR");
} // namespace

int GetNextKasseNr()
{
    const std::unique_ptr<TQuery> q = DDBasic->NewQuery(kNextKasseNr);
    q->Open();
    const int next = q->AsInteger(QStringLiteral("NextID"));
    return next > 0 ? next : 1;
}

int CountPaymentsOfZahlart(int zaNr)
{
    const std::unique_ptr<TQuery> q = DDBasic->NewQuery(kCountPayments);
    q->SetParam(QStringLiteral("Zahlart"), zaNr);
    q->Open();
    return q->AsInteger(QStringLiteral("Anzahl"));
}

QList<QPair<QString, int>> ZahlTypen()
{
    QList<QPair<QString, int>> types;
    try {
        const std::unique_ptr<TQuery> q = DDBasic->NewQuery(kZahlTypen);
        q->Open();
        for (; !q->Eof(); q->Next())
            types.append({q->AsString(QStringLiteral("ZT_BEZ")).trimmed(),
                          q->AsInteger(QStringLiteral("ZT_OLDNR"))});
    } catch (const std::exception &) {
        // The editor then lists no category, and a type cannot be saved without one.
    }
    return types;
}
