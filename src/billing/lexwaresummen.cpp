/*
 * Adds up the cash payments of a period per day and currency and writes up to two records for each
 * total, while a protocol takes every payment as it is read. Schreibe does both from one query:
 * the protocol line goes out inside the loop, the totals stay in memory and are written after the
 * last row. Amounts are summed as whole cents, so no rounding error of doubles builds up over many
 * payments. Schreibe does not check its parameters itself; PruefeEingaben has to be asked before.
 */
#include "billing/lexwaresummen.h"

#include "billing/exportdatei.h"
#include "db/tables/ZAHLUNG.h"
#include "foundation/db/query.h"
#include "foundation/db/rowmapping.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/settings/configstatus.h"
#include "frontdesk/zahlungen.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QStringList>

namespace {

const QString kLexwareSummenPfad = QStringLiteral("Settings/Lexware-Exportpath");

// The totals of one day in one currency, in cents.
struct TLexwareTagesSumme
{
    TDateTime Datum;
    QString Waehrung;
    qint64 Positiv = 0;
    qint64 Negativ = 0;
};

} // namespace

QString TLexwareSummenParam::ProtokollDatei(const QDate &heute) const
{
    // The name carries only the day, so a second export into the same folder on 5 March 2024 gives
    // the same Lexware_20240305_Protokoll.txt again.
    return QFileInfo(Datei).dir().filePath(
        QStringLiteral("Lexware_%1_Protokoll.txt").arg(heute.toString(QStringLiteral("yyyyMMdd"))));
}

TExportFehler TLexwareSummen::PruefeEingaben(const TLexwareSummenParam &p)
{
    // Only the days are compared: a period of a single day passes, even when Von has a later time
    // of day than Bis.
    if (p.Von.dateOnly() > p.Bis.dateOnly())
        return {QStringLiteral("Bitte einen gültigen Datumsbereich angeben! (Start <= Ende)"),
                TExportFeld::Zeitraum};
    if (p.Datei.trimmed().isEmpty())
        return {QStringLiteral("Bitte einen gültigen Dateinamen angeben!"), TExportFeld::Datei};
    return {};
}

QString TLexwareSummen::Spalten()
{
    return QStringLiteral("Belegdatum\tBelegnummer\tBuchungstext\tBuchungsbetrag\tWährung\t"
                          "Sollkonto\tHabenkonto");
}

void TLexwareSummen::Schreibe(const TLexwareSummenParam &p, TExportDatei &datei,
                              TExportDatei &protokoll)
{
    // Counting starts anew with each call, so Saetze() tells of the last run only.
    m_saetze = 0;
    if (p.Headers)
        datei.AddLine(Spalten());
    protokoll.AddLine(Spalten());

    // Cash (payment type 1) received for invoices (0) and as deposits (4).
    namespace Z = tbl::ZAHLUNG;
    auto q = DDBasic->NewQuery(QStringLiteral("select %1, %2, %3, %4 from %5 where %1 >= :VON "
                                              "and %1 < :BIS and %6 = 1 and %7 in %8 order by %1")
                                   .arg(Z::Z_ZEITPUNKT, Z::Z_RNR, Z::Z_BETRAG, Z::Z_WRG, Z::TABLE,
                                        Z::Z_ZAHLART, Z::Z_TYP, kExportZahlungsTypen));
    q->SetParam(QStringLiteral("VON"), RowValue(p.Von.dateOnly()));
    // The end is the start of the day after Bis and is itself excluded: with Bis on 31 January a
    // payment at 23:59 that day still counts, one at 0:00 on 1 February does not.
    q->SetParam(QStringLiteral("BIS"), RowValue(p.Bis.dateOnly().addDays(1)));
    QList<TLexwareTagesSumme> summen; // in order of first occurrence
    // Holds positions in summen, not pointers, because a growing list may move its elements.
    QHash<QString, qsizetype> index;
    for (q->Open(); !q->Eof(); q->Next()) {
        const TDateTime tag = q->AsDateTime(Z::Z_ZEITPUNKT).dateOnly();
        // The fields are read by position, in the order of the select list above; a change there
        // has to be followed here.
        const QString rnr = QString::number(q->Field(1).toInt());
        const qint64 cents = ExportCents(q->Field(2).toDouble());
        QString wrg = q->Field(3).toString().trimmed();
        // Replaced before the key is built, so payments without a currency fall into the same
        // total as those stored with the lead currency.
        if (wrg.isEmpty())
            wrg = p.Leitwaehrung;
        const QString datum = ExportDatum(tag);
        const bool einnahme = cents > 0;
        // The amount is written without its sign; the direction shows in the order of the
        // accounts. A payment of -25.00 becomes a GU line of 25.00 from 8400 to 1000.
        protokoll.AddFields({datum, rnr,
                             (einnahme ? QStringLiteral("RA") : QStringLiteral("GU"))
                                 + QStringLiteral("/Bel.") + rnr + u'/' + datum,
                             ExportBetragCents(cents < 0 ? -cents : cents), wrg,
                             einnahme ? QStringLiteral("1000") : QStringLiteral("8400"),
                             einnahme ? QStringLiteral("8400") : QStringLiteral("1000")},
                            u'\t');
        const QString key = datum + u'\t' + wrg;
        auto it = index.constFind(key);
        if (it == index.cend()) {
            it = index.insert(key, summen.size());
            summen.append({tag, wrg});
        }
        // Taken only after a possible append, which could make an earlier reference invalid.
        TLexwareTagesSumme &s = summen[*it];
        // Receipts and refunds are not set off against each other: 50.00, 30.00 and -20.00 on one
        // day give Positiv 8000 and Negativ 2000, hence two records and not one of 60.00.
        if (cents >= 0)
            s.Positiv += cents;
        else
            s.Negativ -= cents;
    }
    for (const TLexwareTagesSumme &s : summen) {
        const QString datum = ExportDatum(s.Datum);
        // The number comes from the day alone, 05032024 for 5 March 2024, so all records of a day
        // share it, whatever their currency or direction.
        const QString nr = s.Datum.date().toString(QStringLiteral("ddMMyyyy"));
        const QString text = QStringLiteral("Bar ") + datum;
        if (s.Positiv > 0) {
            datei.AddFields({datum, nr, text, ExportBetragCents(s.Positiv), s.Waehrung,
                             QStringLiteral("1000"), QStringLiteral("8400")},
                            u'\t');
            ++m_saetze;
        }
        if (s.Negativ > 0) {
            datei.AddFields({datum, nr, text, ExportBetragCents(s.Negativ), s.Waehrung,
                             QStringLiteral("8400"), QStringLiteral("1000")},
                            u'\t');
            ++m_saetze;
        }
    }
}

QString TLexwareSummen::ExportPfad()
{
    auto s = OpenUserSettings();
    const QString pfad = s->value(kLexwareSummenPfad).toString();
    return IncludeTrailingPathDelimiter(pfad.isEmpty() ? TConfigStatus::DocumentsRoot() : pfad);
}

void TLexwareSummen::SaveExportPfad(const QString &folder)
{
    OpenUserSettings()->setValue(kLexwareSummenPfad, IncludeTrailingPathDelimiter(folder));
}
