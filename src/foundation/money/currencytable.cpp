/*
 * Decides whether a currency row may be stored or deleted and tells the user why not; nothing here
 * writes to the table. CheckRow stops at the first rule that fails, in the order code, rate,
 * renaming, duplicate, so the database is asked only after the checks in memory have passed.
 * CheckRow and CheckDelete take the codes that must stay as a parameter, and ProtectedCodes builds
 * such a list from the caller's two codes and the company row.
 */
#include "foundation/money/currencytable.h"

#include "foundation/dictionary/ddbasic.h"
#include "foundation/messages/msgdlg.h"

#include "db/tables/MANDANT.h"
#include "db/tables/WAEHRUNG.h"

namespace {
namespace W = tbl::WAEHRUNG;
namespace MA = tbl::MANDANT;

bool Contains(const QStringList &codes, const QString &code)
{
    // Only the sought code is trimmed, so the list must hold trimmed entries, as ProtectedCodes
    // makes them. " chf " is found in a list with "CHF".
    return codes.contains(code.trimmed(), Qt::CaseInsensitive);
}
} // namespace

bool TCurrencyTable::HasCode(const QString &code)
{
    const std::unique_ptr<TQuery> q
        = DDBasic->NewQuery(QStringLiteral("select count(*) as ANZAHL from %1 where %2 = :KUERZEL")
                                .arg(W::TABLE, W::WR_KUERZEL));
    q->SetParam(QStringLiteral("KUERZEL"), code);
    q->Open();
    // count(*) yields one row even when nothing matches, so the value is read without asking for
    // Eof first.
    return q->AsInteger(QStringLiteral("ANZAHL")) > 0;
}

bool TCurrencyTable::CheckKurs(double kurs)
{
    if (kurs == 0) {
        ShowMsgDlg(QStringLiteral("Der Kurs darf nicht 0 sein!"), mtError, mbOK, 0);
        return false;
    }
    // A negative rate would turn every converted amount round, as senseless as 0.
    if (kurs < 0) {
        ShowMsgDlg(QStringLiteral("Der Kurs darf nicht negativ sein!"), mtWarning, mbOK, 0);
        return false;
    }
    return true;
}

QString TCurrencyTable::CheckRow(const TCurrItem &row, const TCurrItem *original,
                                 const QStringList &protectedCodes)
{
    const QString code = row.Kuerzel.trimmed();
    if (code.isEmpty()) {
        ShowMsgDlg(MissingValueText(QStringLiteral("Kürzel")), mtInformation, mbOK, 0);
        return W::WR_KUERZEL;
    }
    if (!CheckKurs(row.Kurs))
        return W::WR_KURS;
    // The database compares codes without regard to case: "chf" would collide with "CHF".
    const bool sameCode = original && original->Kuerzel.compare(code, Qt::CaseInsensitive) == 0;
    // Renaming the lead or second currency (its letter case included: the currency object
    // compares codes exactly) would leave the company row naming a code that is gone, and the
    // program could no longer start.
    if (original && original->Kuerzel != code && Contains(protectedCodes, original->Kuerzel)) {
        ShowMsgDlg(QStringLiteral("Das Kürzel der Leitwährung oder Zweitwährung kann nicht "
                                  "geändert werden."),
                   mtWarning, mbOK, 0);
        return W::WR_KUERZEL;
    }
    // A row that keeps its code, or changes only its letter case, would count itself as a
    // duplicate. The query therefore runs only for a new row or a different code.
    if (!sameCode && HasCode(code)) {
        ShowMsgDlg(QStringLiteral("Die Währung \"%1\" ist bereits vorhanden.").arg(code), mtWarning,
                   mbOK, 0);
        return W::WR_KUERZEL;
    }
    return QString();
}

bool TCurrencyTable::CheckDelete(const QString &code, const QStringList &protectedCodes)
{
    if (!code.trimmed().isEmpty() && Contains(protectedCodes, code)) {
        ShowMsgDlg(QStringLiteral("Die Leitwährung oder Zweitwährung kann nicht gelöscht werden."),
                   mtError, mbOK, 0);
        return false;
    }
    return true;
}

QStringList TCurrencyTable::ProtectedCodes(const QString &firstCurr, const QString &secondCurr)
{
    QStringList codes;
    const auto add = [&codes](const QString &code) {
        // The first spelling wins: after "EUR" a later "eur" adds nothing.
        if (!code.trimmed().isEmpty() && !Contains(codes, code))
            codes << code.trimmed();
    };
    add(firstCurr);
    add(secondCurr);
    const std::unique_ptr<TQuery> q
        = DDBasic->NewQuery(QStringLiteral("select %1, %2 from %3 where %4 = 1")
                                .arg(MA::M_LEITWAEHRUNG, MA::M_ZWEITWAEHRUNG, MA::TABLE, MA::M_NR));
    q->Open();
    // The company row adds to the codes passed in and replaces none: with EUR and USD passed and
    // EUR and CHF in the row, the result is EUR, USD, CHF. Without a row only the passed codes
    // remain.
    if (!q->Eof()) {
        add(q->AsString(MA::M_LEITWAEHRUNG));
        add(q->AsString(MA::M_ZWEITWAEHRUNG));
    }
    return codes;
}
