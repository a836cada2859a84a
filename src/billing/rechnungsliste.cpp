/*
 * Prints the list of invoices in a date range, each followed by its payments. TRechListeWerte
 * holds the user's choices, checks them and turns them into the print manager's parameters;
 * TRechnungsListe reads invoices and payments with two statements under the same conditions and
 * joins them in memory into one list of records. The handlers on LL then deliver that list one
 * record per call, moving a cursor that returns to the start after the last one. Open must run
 * before the fields are asked for, which Drucken sees to.
 */
#include "billing/rechnungsliste.h"

#include "db/tables/RECHNUNG.h"
#include "db/tables/ZAHLART.h"
#include "db/tables/ZAHLUNG.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "printing/dmdruck.h"
#include "printing/llhelpers.h"

#include <QHash>

namespace RL = tbl::RECHNUNG;
namespace RLZ = tbl::ZAHLUNG;
namespace RLA = tbl::ZAHLART;

namespace {

// 5 March 2024 becomes "2024,03,05".
QString RlDateParam(const TDateTime &d)
{
    return d.date().toString(QStringLiteral("yyyy,MM,dd"));
}

} // namespace

// Answers the first problem found, in the order of the checks. Neither Open nor Drucken calls it,
// so whoever fills the values has to ask before making a list.
QString TRechListeWerte::Fehler() const
{
    if (NrVon < 0 || NrBis < 0)
        return QStringLiteral("Rechnungsnummern können nicht negativ sein.");
    // NrBis 0 means no number range, so NrVon 100 with NrBis 0 passes; Open then ignores NrVon as
    // well.
    if (NrBis != 0 && NrVon > NrBis)
        return QStringLiteral("Die Rechnungsnummer \"von\" liegt über der Nummer \"bis\".");
    if (DatumVon.isZero() || DatumBis.isZero())
        return QStringLiteral("Bitte geben Sie beide Daten des Zeitraums an.");
    // Only the days are compared: 18:00 to 09:00 of the same day is a valid range.
    if (DatumVon.dateOnly() > DatumBis.dateOnly())
        return QStringLiteral("Das Datum \"von\" liegt nach dem Datum \"bis\".");
    return QString();
}

QStringList TRechListeWerte::Params() const
{
    return {QStringLiteral("Von=") + RlDateParam(DatumVon),
            QStringLiteral("Bis=") + RlDateParam(DatumBis),
            QStringLiteral("NrVon=%1").arg(NrVon),
            QStringLiteral("NrBis=%1").arg(NrBis),
            QStringLiteral("OpenOnly=%1").arg(OpenOnly ? 1 : 0),
            QStringLiteral("Payments=%1").arg(ShowPayments ? 1 : 0)};
}

TRechnungsListe::TRechnungsListe(const TRechListeWerte &Werte) : m_werte(Werte)
{
    LL.OnDefineVariables
        = [this](TL20_ *ll, int, bool, int &, bool &, int &) { DefineVariables(ll); };
    LL.OnDefineFields = [this](TL20_ *ll, int, bool designMode, int &percentage, bool &last,
                               int &) { DefineFields(ll, designMode, percentage, last); };
}

void TRechnungsListe::Open()
{
    // The whole last day counts: an invoice of 18:00 on "bis" is in the range.
    const TDateTime von = m_werte.DatumVon.dateOnly();
    // For a last day of 31 January the bound is 1 February 00:00, used with a strict "<".
    const TDateTime bis = m_werte.DatumBis.dateOnly().addDays(1);
    const bool nrBereich = m_werte.NrBis != 0;
    // The conditions on the invoice, its columns named through alias (empty: none).
    const auto where = [&](const QString &alias) {
        // Both statements take their conditions from here, so the payments read belong to the
        // invoices listed. The payment statement needs the prefix "r." because it joins several
        // tables.
        QString w = QStringLiteral("%1%2 >= :VON and %1%2 < :BIS").arg(alias, RL::R_DATUM);
        if (nrBereich)
            w += QStringLiteral(" and %1%2 >= :NRVON and %1%2 <= :NRBIS").arg(alias, RL::R_NR);
        return w;
    };
    const auto bind = [&](TQuery &q) {
        q.SetParam(QStringLiteral("VON"), QVariant::fromValue(von));
        q.SetParam(QStringLiteral("BIS"), QVariant::fromValue(bis));
        // The number parameters occur in the statement only under the same flag, so they are bound
        // only then.
        if (nrBereich) {
            q.SetParam(QStringLiteral("NRVON"), m_werte.NrVon);
            q.SetParam(QStringLiteral("NRBIS"), m_werte.NrBis);
        }
    };

    auto rech = DDBasic->NewQuery(
        QStringLiteral("select * from %1 where %2 order by %3")
            .arg(RL::TABLE, where(QString()),
                 m_werte.NachDatum ? QStringLiteral("%1, %2").arg(RL::R_DATUM, RL::R_NR)
                                   : QString(RL::R_NR)));
    bind(*rech);
    m_rech = ReadDruckRows(*rech);

    // All payments of the listed invoices in one statement, each invoice's in time order.
    auto zahl = DDBasic->NewQuery(
        QStringLiteral("select z.*, za.%1, za.%2, r.%3, r.%4, r.%5 from %6 z "
                       "left join %7 za on za.%8 = z.%9 "
                       "join %10 r on r.%3 = z.%11 where %12 order by z.%11, z.%13")
            .arg(RLA::ZA_TYP, RLA::ZA_BEZ, RL::R_NR, RL::R_DATUM, RL::R_SALDO, RLZ::TABLE,
                 RLA::TABLE, RLA::ZA_NR, RLZ::Z_ZAHLART)
            .arg(RL::TABLE, RLZ::Z_RNR, where(QStringLiteral("r.")), RLZ::Z_ZEITPUNKT));
    // The left join keeps a payment whose kind has no row in ZAHLART. The joined number, date and
    // balance let a payment record name its invoice although its RECH fields are empty.
    bind(*zahl);
    m_zahl = ReadDruckRows(*zahl);

    // Payments come ordered by invoice number but invoices perhaps by date, so the two results
    // cannot be walked side by side. The hash collects each invoice's payment indices and keeps
    // their time order.
    QHash<int, QList<int>> proRechnung;
    const int zRnr = m_zahl.Columns.indexOf(QString(RLZ::Z_RNR));
    for (int z = 0; z < m_zahl.Rows.size(); ++z)
        proRechnung[m_zahl.Rows[z].value(zRnr).toInt()] << z;
    const int rNr = m_rech.Columns.indexOf(QString(RL::R_NR));
    m_saetze.clear();
    for (int r = 0; r < m_rech.Rows.size(); ++r) {
        // Two invoices, the first with two payments, give {0,-1}, {0,0}, {0,1}, {1,-1}.
        m_saetze << TSatz {r, -1};
        for (int z : proRechnung.value(m_rech.Rows[r].value(rNr).toInt()))
            m_saetze << TSatz {r, z};
    }
    m_next = 0;
    m_done = 0;
}

bool TRechnungsListe::Drucken()
{
    if (!DMDruck)
        return false;
    // A range without invoices is no failure: the print manager is still called, and the report
    // gets one empty record.
    Open();
    return DMDruck->CallPrintManager(QStringLiteral("Rechnungsliste"), m_werte.Params(), &LL);
}

void TRechnungsListe::DefineVariables(TL20_ *ll)
{
    if (DMDruck)
        DMDruck->SetLLVariables(ll);
    LLDefineVarDate(ll, QStringLiteral("Parameter.DatumVon"), m_werte.DatumVon.dateOnly());
    // The layout gets the last day as the user chose it, not the day after that Open uses as its
    // bound.
    LLDefineVarDate(ll, QStringLiteral("Parameter.DatumBis"), m_werte.DatumBis.dateOnly());
    LLDefineVarInt(ll, QStringLiteral("Parameter.NrVon"), m_werte.NrVon);
    LLDefineVarInt(ll, QStringLiteral("Parameter.NrBis"), m_werte.NrBis);
    LLDefineVarBool(ll, QStringLiteral("Parameter.OpenOnly"), m_werte.OpenOnly);
    LLDefineVarBool(ll, QStringLiteral("Parameter.Payments"), m_werte.ShowPayments);
    // Counts invoices, not the records of the table, which include payments.
    LLDefineVarInt(ll, QStringLiteral("Parameter.RecordCount"), m_rech.Rows.size());
}

void TRechnungsListe::DefineFields(TL20_ *ll, bool designMode, int &percentage, bool &isLastRecord)
{
    // With an empty list value() answers a default record with both indices at -1, and the step
    // below ends the table after it.
    const TSatz s = m_saetze.value(m_next);
    // The invoice's fields are filled only in its own record, so a sum over them counts each
    // invoice once however many payments follow.
    const QSqlRecord *rech = s.Zahlung < 0 ? m_rech.At(s.Rech) : nullptr;
    const QSqlRecord *zahl = m_zahl.At(s.Zahlung);
    DefineLLFieldsFromDataSet(ll, QStringLiteral("RECH"), rech ? *rech : m_rech.Columns, !rech,
                              RL::TABLE);
    DefineLLFieldsFromDataSet(ll, QStringLiteral("ZAHLUNG"), zahl ? *zahl : m_zahl.Columns, !zahl,
                              RLZ::TABLE);
    // No invoice at all: one empty record that is neither kind.
    LLDefineFieldText(ll, QStringLiteral("Satzart"),
                      zahl ? QStringLiteral("Z") : (rech ? QStringLiteral("R") : QString()));
    const int done = m_done + (rech ? 1 : 0);
    // Only invoices advance the progress; a payment repeats the value of its invoice.
    percentage = ProzentValue(double(m_rech.Rows.size()), done);
    if (designMode)
        return;
    m_done = done;
    // Going back to the start lets the same object deliver the list again without another Open.
    if (++m_next >= m_saetze.size()) {
        isLastRecord = true;
        m_next = 0;
        m_done = 0;
    }
}
