#include "booking/prices/preiskalender.h"

#include "foundation/dictionary/ddbasic.h"

QString TPreisKalender::Find(const QList<TKalenderZeitraum> &periods, const TDateTime &Datum)
{
    for (const TKalenderZeitraum &p : periods)
        if (p.von <= Datum && p.bis > Datum)
            return p.Name;
    return QString();
}

void TPreisKalender::Load()
{
    Saisons.clear();
    Veranstaltungen.clear();
    auto read = [](const QString &table, const QString &vonField, const QString &bisField,
                   const QString &nameField, QList<TKalenderZeitraum> &into) {
        auto q = DDBasic->GetLookupSetA(table);
        for (; !q->Eof(); q->Next())
            into.append({q->AsDateTime(vonField), q->AsDateTime(bisField), q->AsString(nameField)});
    };
    read(QStringLiteral("SAISON"), QStringLiteral("SS_VON"), QStringLiteral("SS_BIS"),
         QStringLiteral("SS_KUERZEL"), Saisons);
    read(QStringLiteral("VERANSTALTUNG"), QStringLiteral("VA_VON"), QStringLiteral("VA_BIS"),
         QStringLiteral("VA_BEZ"), Veranstaltungen);
}
