/*
 * Loads, checks and stores the single row of number ranges. The result of Load belongs in the
 * stored argument of Save, which chooses between update and insert by it. Save writes nothing
 * unless CheckRange accepts both ranges.
 */
#include "masterdata/meldewesen.h"

#include "db/tables/MELDEWESEN.h"
#include "foundation/dictionary/ddaccess.h"
#include "foundation/messages/msgdlg.h"

namespace MW = tbl::MELDEWESEN;

namespace Meldewesen {

// False is no failure: the record then holds initial values and the fixed key, ready for a first
// save.
bool Load(TDDAccess &record)
{
    if (record.Load({MandNr}))
        return true;
    record.InitData();
    record.FieldValues.SetValue(MW::MandNr, MandNr);
    return false;
}

// Both ends belong to the range. With 100 to 200, the current numbers 100 and 200 pass, 99 and 201
// are refused, and 0 passes although it lies below 100. The order of the ends is tested first,
// because no number could lie inside a reversed range.
QString CheckRange(const QString &kind, int von, int bis, int aktuell)
{
    if (von > bis)
        return QStringLiteral("Im Nummernkreis für %1 liegt \"Von\" über \"Bis\". Bitte "
                              "überprüfen Sie Ihre Eingaben.")
            .arg(kind);
    if (aktuell != 0 && (aktuell < von || aktuell > bis))
        return QStringLiteral("Die aktuelle Nr. für %1 liegt außerhalb des Nummernkreises von %2 "
                              "bis %3.")
            .arg(kind)
            .arg(von)
            .arg(bis);
    return QString();
}

bool Save(TDDAccess &record, bool stored)
{
    TDDFieldValues &v = record.FieldValues;
    // A field without a value counts as 0 through toInt, so a range left blank passes as 0 to 0
    // with current number 0.
    const auto problem = [&v](const QString &kind, const QString &von, const QString &bis,
                              const QString &aktuell) {
        return CheckRange(kind, v.GetValue(von).toInt(), v.GetValue(bis).toInt(),
                          v.GetValue(aktuell).toInt());
    };
    for (const QString &text :
         {problem(QStringLiteral("Meldescheine"), MW::MeldVon, MW::MeldBis, MW::MeldAktuell),
          problem(QStringLiteral("Kurkarten"), MW::KurVon, MW::KurBis, MW::KurAktuell)}) {
        if (!text.isEmpty()) {
            ShowMsgDlg(text, mtWarning, mbOK, 0);
            return false;
        }
    }
    v.SetValue(MW::MandNr, MandNr);
    // Another workstation may have made the row since this window loaded none: its first save
    // writes over that row, as any later save would, instead of failing on the key for good.
    if (!stored && TDDAccess(MW::TABLE, QStringList {MW::MandNr}).Load({MandNr})) {
        // The record loaded no row itself, so it is given the key of the row that the update is to
        // change.
        record.KeyFieldValues = {MandNr};
        stored = true;
    }
    return stored ? record.Update() : record.Insert();
}

} // namespace Meldewesen
