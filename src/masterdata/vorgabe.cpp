/*
 * Holds the rules for the house defaults in the MANDANT record: which columns belong to them, how
 * some choices are packed into column values, and what must hold before saving. The small
 * functions convert between what a form shows and what is stored. Check reads the values and
 * returns the first problem with its column; Save writes without calling Check, so the caller has
 * to check first.
 */
#include "masterdata/vorgabe.h"

#include "billing/exportzeilen.h"
#include "db/tables/MANDANT.h"
#include "foundation/core/dateinput.h"
#include "foundation/dictionary/ddaccess.h"
#include "foundation/lookups/dmcommon.h"
#include "foundation/lookups/mandant.h"

namespace M = tbl::MANDANT;

namespace Vorgabe {

// Save hands this list to the update, so a default added to a form but not here would not be among
// the columns written. The number M_NR is left out, being set only on insert.
const QStringList &Columns()
{
    static const QStringList columns {
        M::M_LEITWAEHRUNG,
        M::M_ZWEITWAEHRUNG,
        M::M_PREISANGLEICHUNG,
        M::M_VGNETTO,
        M::M_LOGISRABATT,
        M::M_VGCHECKINZEIT,
        M::M_VGCHECKOUTZEIT,
        M::M_UEBERBUCHEN,
        M::M_VGOPTIONSTAGE,
        M::M_VGOPTIONTYP,
        M::M_VGOPTIONSFINAL,
        M::M_VGANZAHLUNGTAGE,
        M::M_VGANZAHLUNGTYP,
        M::M_VGSTKZLOGIS,
        M::M_VGSTKZSERVICE,
        M::M_VGANREDE,
        M::M_VGLAND,
        M::M_VGSPRACHE,
        M::M_VGBUCHHERKUNFT,
        M::M_VGBUCHKATEGORIE,
        M::M_VGKNDHERKUNFT,
        M::M_VGKNDKATEGORIE,
        M::M_VGSKONTOTAGE,
        M::M_VGSKONTOSATZ,
        M::M_VGNETTOTAGE,
        M::M_KURKARTE,
        M::M_VGRECHPOSSORT,
        M::M_VGRECHGAESTE,
        M::M_VGRECHOBJTEXT,
        M::M_VGBUCHGAESTE,
        M::M_VGBUCHOBJTEXT,
        M::M_KURTAXE,
        M::M_BETTENSTEUER,
        M::M_BETTENSTEUERINKL,
        M::M_BETTENSTEUERABSORREL,
        M::M_BETTENSTEUERBASIS,
        M::M_BETTENSTEUERAUSWEIS,
        M::M_BETTENSTEUERLST,
        M::M_BETTENSTEUERSATZ,
        M::M_BETTENSTEUERERW,
        M::M_BETTENSTEUERAK1,
        M::M_BETTENSTEUERAK2,
        M::M_BETTENSTEUERERWBETRAG,
        M::M_BETTENSTEUERAK1BETRAG,
        M::M_BETTENSTEUERAK2BETRAG,
        M::M_KURTAXEKONTO,
    };
    return columns;
}

// Packs a choice and a number into one column: -1 means options are not discarded, 0 or more is
// the number of days. With discard set, 3 gives 3 and -2 gives 0, as a negative number would read
// as "not discarded"; without it the result is -1 whatever the days.
int OptionsFinal(bool discard, int days)
{
    return discard ? qMax(0, days) : -1;
}

bool OptionsDiscarded(int stored)
{
    return stored >= 0;
}

// Folds two columns into one choice: 0 no tax, 1 included in the price, 2 shown separately. So (1,
// 1) gives 1 and (1, 0) gives 2; without the tax the second value does not matter.
int BettenSteuerMode(int bettenSteuer, int inkl)
{
    if (bettenSteuer == 0)
        return 0;
    return inkl == 1 ? 1 : 2;
}

void SetBettenSteuerMode(TDDFieldValues &values, int mode)
{
    values.SetValue(M::M_BETTENSTEUER, mode == 0 ? 0 : 1);
    // Mode 0 leaves the included flag as it was, which BettenSteuerMode ignores then. For modes 1
    // and 2 both columns are written, so reading them back gives the same mode.
    if (mode != 0)
        values.SetValue(M::M_BETTENSTEUERINKL, mode == 1 ? 1 : 0);
}

bool TimeOfDay(const QString &text, TDateTime &stored)
{
    const std::optional<QTime> time = ParseGermanTime(text);
    if (!time)
        return false;
    // The time is put on one fixed day, since only the time of day counts. If the text cannot be
    // read, stored keeps its earlier value.
    stored = TDateTime::fromDate(TDateTime::DayZeroDate(), *time);
    return true;
}

bool NeedsBettenSteuerService(int ausweis, const QString &serviceGuid)
{
    // Both sides go through GuidOrNullGuid, so an empty text and the null GUID both count as no
    // service chosen.
    return ausweis == 0 && GuidOrNullGuid(serviceGuid) == GuidOrNullGuid(QString());
}

const QString &BettenSteuerServiceMissingText()
{
    static const QString text
        = QStringLiteral("Die Bettensteuer soll als Einzelposition ausgewiesen werden. Eine "
                         "Leistungsvorlage ist erforderlich.");
    return text;
}

// The checks run in a fixed order and stop at the first failure, so the user gets one message at a
// time. An empty result means there is no problem.
TProblem Check(TDDFieldValues &values)
{
    // If both currencies are missing, the first one is named as the field to go to.
    if (values.GetValue(M::M_LEITWAEHRUNG).toString().isEmpty()
        || values.GetValue(M::M_ZWEITWAEHRUNG).toString().isEmpty())
        return {QStringLiteral("Bitte geben Sie die Leitwährung und Zweitwährung an."),
                values.GetValue(M::M_LEITWAEHRUNG).toString().isEmpty() ? QString(M::M_LEITWAEHRUNG)
                                                                         : QString(M::M_ZWEITWAEHRUNG)};
    const TDateTime in = values.GetValue(M::M_VGCHECKINZEIT).value<TDateTime>();
    const TDateTime out = values.GetValue(M::M_VGCHECKOUTZEIT).value<TDateTime>();
    // Compares only the times, whatever day the values carry. Equal times are refused too: in at
    // 14:00 and out at 11:00 passes, 12:00 and 12:00 does not.
    if (in.time() <= out.time())
        return {QStringLiteral("Die Check-In-Zeit muss nach der Check-Out-Zeit liegen, da es sonst "
                               "zu zeitlichen Überschneidungen bei den Zimmerbelegungen kommen "
                               "kann."),
                M::M_VGCHECKINZEIT, true};
    const QString kurtaxeKonto = values.GetValue(M::M_KURTAXEKONTO).toString().trimmed();
    // The account is optional: blank text, spaces included, passes without the range check.
    if (!kurtaxeKonto.isEmpty() && !ExportKonto(kurtaxeKonto, 1, 99999))
        return {QStringLiteral("Das Fibu-Konto der Orts-/Kurtaxe muss eine ganze Zahl von 1 bis "
                               "99999 sein."),
                M::M_KURTAXEKONTO, true};
    // Shown separately, the tax is a position of its own on the invoice (the details show
    // "Einzelposition"): without its service it would silently be left out.
    if (BettenSteuerMode(values.GetValue(M::M_BETTENSTEUER).toInt(),
                         values.GetValue(M::M_BETTENSTEUERINKL).toInt())
            == 2
        && NeedsBettenSteuerService(0, values.GetValue(M::M_BETTENSTEUERLST).toString()))
        return {BettenSteuerServiceMissingText(), M::M_BETTENSTEUER};
    return {};
}

// A new record is inserted whole under the fixed number 1, while an existing one is updated
// through the listed columns alone.
bool Save(TDDAccess &mand, bool isNew)
{
    if (isNew) {
        mand.FieldValues.SetValue(M::M_NR, 1);
        return InsertMandant(mand);
    }
    return mand.UpdateColumns(Columns());
}

} // namespace Vorgabe
