/*
 * Holds the ordered table of data corrections and runs it as a dry run. The check walks that table
 * inside one read transaction, calls each entry's Lauf in the Probelauf mode and collects one
 * finding per entry. A database error becomes part of that entry's finding, so the remaining
 * corrections are still checked.
 */
#include "interfaces/datenkorrekturen.h"

#include "billing/saldenbereinigung.h"
#include "booking/angebotsmarke.h"
#include "foundation/db/dberror.h"
#include "foundation/db/dbconnection.h"
#include "interfaces/hotelspider/hsstaging.h"
#include "interfaces/onvara.h"

// Built on the first call and kept until the program ends, which lets each finding hold a plain
// pointer into it.
const QList<TDatenKorrektur> &DatenKorrekturen()
{
    static const QList<TDatenKorrektur> list = {
        {QStringLiteral("Fehlende Onvara-Kennungen"), QStringLiteral("Onvara-Kennungen ergänzt"),
         FillOnvaraIds},
        {QStringLiteral("Feste Reservierungen mit Angebotskennzeichen"),
         QStringLiteral("Angebotskennzeichen fester Reservierungen entfernt"),
         FesteAngeboteBereinigen, FesteAngeboteEinzelheiten},
        {QStringLiteral("Rechnungssalden, die nicht in ganzen Cent aus Bruttosumme und Zahlungen "
                        "stehen"),
         QStringLiteral("Rechnungssalden in ganzen Cent neu gesetzt"), RechnungsSaldenBereinigen},
        {QStringLiteral("Channel-Stornierungen, die nicht als ausgeführt markiert sind"),
         QStringLiteral("Channel-Stornierungen als ausgeführt markiert"),
         MarkHSCancellationsApplied},
        {QStringLiteral("Channel-Reservierungen mit einem Zeitstempel weit in der Zukunft"),
         QStringLiteral("Unplausible Zeitstempel von Channel-Reservierungen markiert"),
         MarkHSImplausibleStamps},
        {QStringLiteral("Channel-Reservierungen, die noch die Markierung einer älteren "
                        "Stornierung tragen"),
         QStringLiteral("Markierungen älterer Stornierungen an Channel-Reservierungen entfernt"),
         ClearHSStaleMarks},
    };
    return list;
}

QList<TKorrekturBefund> DatenKorrekturenPruefen(const QSqlDatabase &cn)
{
    QList<TKorrekturBefund> befunde;
    TReadTransaction snapshot(cn);
    for (const TDatenKorrektur &k : DatenKorrekturen()) {
        TKorrekturBefund b;
        b.Korrektur = &k;
        // A failed read (a table still missing) must not end the snapshot for the others.
        SqlRun(cn, QStringLiteral("SAVEPOINT KORREKTUR"));
        try {
            b.Anzahl = k.Lauf(cn, TKorrekturModus::Probelauf);
            // Details are read only when rows were counted. If this read throws, the count is lost
            // too: 3 becomes -1 in the handler.
            if (b.Anzahl > 0 && k.Einzelheiten)
                b.Einzelheiten = k.Einzelheiten(cn);
            SqlRun(cn, QStringLiteral("RELEASE SAVEPOINT KORREKTUR"));
        } catch (const EDatabaseError &e) {
            b.Anzahl = -1;
            b.Fehler = e.Message();
            // Rolling back to a savepoint leaves it defined; without the release, the next round
            // would stack another of the same name on it.
            SqlRun(cn, QStringLiteral("ROLLBACK TO SAVEPOINT KORREKTUR"));
            SqlRun(cn, QStringLiteral("RELEASE SAVEPOINT KORREKTUR"));
        }
        // Findings with a count of 0 are kept as well.
        befunde.append(b);
    }
    return befunde;
}
