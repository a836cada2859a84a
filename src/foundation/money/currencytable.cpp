#include "foundation/money/currencytable.h"

#include "foundation/dictionary/ddbasic.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/db/query.h"

namespace {
const QString kSelect = QStringLiteral("select * from WAEHRUNG order by WR_KUERZEL");
const QString kCount
    = QStringLiteral("select count(*) as ANZAHL from WAEHRUNG where WR_KUERZEL = :KUERZEL");
const QString kInsert
    = QStringLiteral("insert into WAEHRUNG (WR_KUERZEL, WR_ANZEIGE, WR_BEZ, WR_KURS) "
                     "values (:KUERZEL, :ANZEIGE, :BEZ, :KURS)");
const QString kUpdate
    = QStringLiteral("update WAEHRUNG set WR_KUERZEL = :KUERZEL, WR_ANZEIGE = :ANZEIGE, "
                     "WR_BEZ = :BEZ, WR_KURS = :KURS where WR_KUERZEL = :OLDKUERZEL");
const QString kDelete = QStringLiteral("delete from WAEHRUNG where WR_KUERZEL = :KUERZEL");
} // namespace

QList<TCurrItem> TCurrencyTable::LoadRows() const
{
    TQuery q(m_db, kSelect);
    q.Open();
    QList<TCurrItem> rows;
    for (; !q.Eof(); q.Next()) {
        TCurrItem r;
        r.Kuerzel = q.AsString(QStringLiteral("WR_KUERZEL"));
        r.Anzeige = q.AsString(QStringLiteral("WR_ANZEIGE"));
        r.Bez = q.AsString(QStringLiteral("WR_BEZ"));
        r.Kurs = q.AsFloat(QStringLiteral("WR_KURS"));
        rows.append(r);
    }
    return rows;
}

bool TCurrencyTable::HasCode(const QString &code) const
{
    TQuery q(m_db, kCount);
    q.SetParam(QStringLiteral("KUERZEL"), code);
    q.Open();
    return q.AsInteger(QStringLiteral("ANZAHL")) > 0;
}

bool TCurrencyTable::CheckRow(const TCurrItem &row, const TCurrItem *original) const
{
    const QString code = row.Kuerzel.trimmed();
    if (code.isEmpty()) {
        ShowMsgDlg(
            QStringLiteral(
                "Das Feld \"Kürzel\" muß einen Wert besitzen. Bitte ergänzen Sie die Angaben."),
            mtInformation, mbOK, 0);
        return false;
    }
    if (row.Kurs == 0) {
        ShowMsgDlg(QStringLiteral("Der Kurs darf nicht 0 sein!"), mtError, mbOK, 0);
        return false;
    }
    // The database compares codes without regard to case: "chf" would collide with "CHF".
    const bool sameCode = original && original->Kuerzel.compare(code, Qt::CaseInsensitive) == 0;
    if (!sameCode && HasCode(code)) {
        ShowMsgDlg(QStringLiteral("Die Währung \"%1\" ist bereits vorhanden.").arg(code), mtError,
                   mbOK, 0);
        return false;
    }
    return true;
}

bool TCurrencyTable::SaveRow(const TCurrItem &row, const TCurrItem *original) const
{
    // The check runs inside the transaction, so that it sees what the write will see.
    return RunSave(
        QStringLiteral("Fehler beim Speichern der Währung: "),
        [&] {
            if (!CheckRow(row, original))
                return false;
            TQuery q(m_db, original ? kUpdate : kInsert);
            q.SetParam(QStringLiteral("KUERZEL"), row.Kuerzel.trimmed());
            q.SetParam(QStringLiteral("ANZEIGE"), row.Anzeige);
            q.SetParam(QStringLiteral("BEZ"), row.Bez);
            q.SetParam(QStringLiteral("KURS"), row.Kurs);
            if (original)
                q.SetParam(QStringLiteral("OLDKUERZEL"), original->Kuerzel);
            q.ExecSQL();
            return true;
        },
        mbOK);
}

bool TCurrencyTable::CheckDelete(const QString &code, const QString &firstCurr,
                                 const QString &secondCurr)
{
    if (!code.isEmpty() && (code == firstCurr || code == secondCurr)) {
        ShowMsgDlg(QStringLiteral("Die Leitwährung oder Zweitwährung kann nicht gelöscht werden."),
                   mtError, mbOK, 0);
        return false;
    }
    return true;
}

bool TCurrencyTable::DeleteRow(const QString &code) const
{
    return RunSave(
        QStringLiteral("Fehler beim Löschen der Währung: "),
        [&] {
            TQuery q(m_db, kDelete);
            q.SetParam(QStringLiteral("KUERZEL"), code);
            q.ExecSQL();
            return true;
        },
        mbOK);
}
