/*
 * Prepares tax rate rows in memory and checks an edited row before it is stored; nothing here
 * writes to the table. NewRow and GermanRates supply filled rows, the latter with texts from
 * DefaultText. CheckRow tests the fields first and asks the database last, through HasRow, and it
 * ends at the first failure with a message and the name of the column.
 */
#include "foundation/money/mwsttable.h"

#include "foundation/dictionary/ddbasic.h"
#include "foundation/messages/msgdlg.h"

#include "db/tables/MWST.h"

#include <QLocale>

namespace {
namespace M = tbl::MWST;

const QLocale &MwstGerman()
{
    // Built at the first call and shared by later ones; C++ guards this initialisation against
    // concurrent first calls.
    static const QLocale german(QLocale::German, QLocale::Germany);
    return german;
}

void Refuse(const QString &text)
{
    ShowMsgDlg(text, mtWarning, mbOK, 0);
}
} // namespace

TMwstRow TMwstTable::NewRow(int stkz, const QDate &today)
{
    TMwstRow r;
    r.Stkz = stkz;
    r.ImHundert = 1;
    r.GueltigAb = TDateTime::fromDate(QDate(today.year() + 1, 1, 1));
    return r;
}

QString TMwstTable::DefaultText(double satz)
{
    // The locale writes a decimal comma and no trailing zeros: 19 gives "19% MwSt." and 7.5 gives
    // "7,5% MwSt.".
    return MwstGerman().toString(satz) + QStringLiteral("% MwSt.");
}

QList<TMwstRow> TMwstTable::GermanRates(int &logis, int &service)
{
    const auto valid = [](int code) { return code >= 0 && code <= 9; };
    // One unusable code replaces both: 3 and 12 become 1 and 2, so the 3 is lost too.
    if (logis == service || !valid(logis) || !valid(service)) {
        logis = 1;
        service = 2;
    }
    // Two codes can block at most two numbers, so the search ends at 2 or earlier: codes 0 and 1
    // give 2, codes 1 and 2 give 0.
    int exempt = 0;
    while (exempt == logis || exempt == service)
        ++exempt;
    const TDateTime from = TDateTime::fromDate(QDate(2007, 1, 1));
    const auto rate = [&from](int code, double satz) {
        TMwstRow r;
        r.Stkz = code;
        r.GueltigAb = from;
        r.Satz = satz;
        r.ImHundert = 1;
        r.Text = DefaultText(satz);
        return r;
    };
    return {rate(exempt, 0), rate(logis, 7), rate(service, 19)};
}

bool TMwstTable::HasRow(int stkz, const TDateTime &gueltigAb)
{
    const std::unique_ptr<TQuery> q = DDBasic->NewQuery(
        QStringLiteral("select count(*) as ANZAHL from %1 where %2 = :STKZ and %3 = :GUELTIGAB")
            .arg(M::TABLE, M::MWST_STKZ, M::MWST_GUELTIGAB));
    q->SetParam(QStringLiteral("STKZ"), stkz);
    q->SetParam(QStringLiteral("GUELTIGAB"), QVariant::fromValue(gueltigAb));
    q->Open();
    return q->AsInteger(QStringLiteral("ANZAHL")) > 0;
}

QString TMwstTable::CheckRow(const TMwstRow &row, const TMwstRow *original)
{
    if (row.Stkz < 0 || row.Stkz > 9) {
        Refuse(QStringLiteral("Das Steuersatz-Kennzeichen muss zwischen 0 und 9 liegen."));
        return M::MWST_STKZ;
    }
    if (row.GueltigAb.isZero()) {
        ShowMsgDlg(MissingValueText(QStringLiteral("Gültig ab")), mtInformation, mbOK, 0);
        return M::MWST_GUELTIGAB;
    }
    // The range is tested in the positive and then negated so that NaN is refused as well; "Satz <
    // 0 || Satz > 100" would let it through.
    if (!(row.Satz >= 0 && row.Satz <= 100)) {
        Refuse(QStringLiteral("Der Steuersatz muss zwischen 0 und 100 % liegen."));
        return M::MWST_STSATZ;
    }
    // The net amount would be divided by 100 - 100.
    if (row.ImHundert == 0 && row.Satz == 100) {
        Refuse(QStringLiteral(
            "Ein Steuersatz von 100 % ist mit der Berechnungsart \"von Hundert\" nicht möglich."));
        return M::MWST_STSATZ;
    }
    // An edit that leaves code and start as they were would find its own stored row, so HasRow is
    // asked only for a new or changed key.
    const bool sameKey
        = original && original->Stkz == row.Stkz && original->GueltigAb == row.GueltigAb;
    if (!sameKey && HasRow(row.Stkz, row.GueltigAb)) {
        Refuse(
            QStringLiteral(
                "Für das Steuersatz-Kennzeichen %1 gibt es bereits einen Steuersatz, der ab dem %2 "
                "gilt.\rBitte wählen Sie ein anderes Datum.")
                .arg(row.Stkz)
                .arg(row.GueltigAb.date().toString(QStringLiteral("dd.MM.yyyy"))));
        return M::MWST_GUELTIGAB;
    }
    return QString();
}
