#include "foundation/money/mwsttable.h"

#include "foundation/dictionary/ddbasic.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/db/query.h"

#include <QLocale>

namespace {
const QString kSelect
    = QStringLiteral("select * from MWST where MWST_STKZ = :STKZ order by MWST_GUELTIGAB");
const QString kCount = QStringLiteral(
    "select count(*) as ANZAHL from MWST where MWST_STKZ = :STKZ and MWST_GUELTIGAB = :GUELTIGAB");
const QString kInsert
    = QStringLiteral("insert into MWST (MWST_STKZ, MWST_GUELTIGAB, MWST_STSATZ, MWST_IMHUNDERT, "
                     "MWST_TEXT, MWST_EXTKZ) "
                     "values (:STKZ, :GUELTIGAB, :STSATZ, :IMHUNDERT, :TEXT, :EXTKZ)");
const QString kUpdate = QStringLiteral(
    "update MWST set MWST_STKZ = :STKZ, MWST_GUELTIGAB = :GUELTIGAB, MWST_STSATZ = :STSATZ, "
    "MWST_IMHUNDERT = :IMHUNDERT, MWST_TEXT = :TEXT, MWST_EXTKZ = :EXTKZ "
    "where MWST_STKZ = :OLDSTKZ and MWST_GUELTIGAB = :OLDGUELTIGAB");
const QString kDelete
    = QStringLiteral("delete from MWST where MWST_STKZ = :STKZ and MWST_GUELTIGAB = :GUELTIGAB");

const QLocale &German()
{
    static const QLocale german(QLocale::German, QLocale::Germany);
    return german;
}

void Refuse(const QString &text)
{
    ShowMsgDlg(text, mtError, mbOK, 0);
}
} // namespace

QList<TMwstRow> TMwstTable::LoadRows(int stkz) const
{
    TQuery q(m_db, kSelect);
    q.SetParam(QStringLiteral("STKZ"), stkz);
    q.Open();
    QList<TMwstRow> rows;
    for (; !q.Eof(); q.Next()) {
        TMwstRow r;
        r.Stkz = q.AsInteger(QStringLiteral("MWST_STKZ"));
        r.GueltigAb = q.AsDateTime(QStringLiteral("MWST_GUELTIGAB"));
        r.Satz = q.AsFloat(QStringLiteral("MWST_STSATZ"));
        r.ImHundert = q.AsInteger(QStringLiteral("MWST_IMHUNDERT"));
        r.Text = q.AsString(QStringLiteral("MWST_TEXT"));
        r.ExtKz = q.AsString(QStringLiteral("MWST_EXTKZ"));
        rows.append(r);
    }
    return rows;
}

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
    return German().toString(satz) + QStringLiteral("% MwSt.");
}

bool TMwstTable::HasRow(int stkz, const TDateTime &gueltigAb) const
{
    TQuery q(m_db, kCount);
    q.SetParam(QStringLiteral("STKZ"), stkz);
    q.SetParam(QStringLiteral("GUELTIGAB"), QVariant::fromValue(gueltigAb));
    q.Open();
    return q.AsInteger(QStringLiteral("ANZAHL")) > 0;
}

bool TMwstTable::CheckRow(const TMwstRow &row, const TMwstRow *original) const
{
    if (row.Stkz < 0 || row.Stkz > 9) {
        Refuse(QStringLiteral("Das Steuersatz-Kennzeichen muss zwischen 0 und 9 liegen."));
        return false;
    }
    if (row.GueltigAb.isZero()) {
        ShowMsgDlg(
            QStringLiteral(
                "Das Feld \"Gültig ab\" muß einen Wert besitzen. Bitte ergänzen Sie die Angaben."),
            mtInformation, mbOK, 0);
        return false;
    }
    if (!(row.Satz >= 0 && row.Satz <= 100)) {
        Refuse(QStringLiteral("Der Steuersatz muss zwischen 0 und 100 % liegen."));
        return false;
    }
    // The net amount would be divided by 100 - 100.
    if (row.ImHundert == 0 && row.Satz == 100) {
        Refuse(QStringLiteral(
            "Ein Steuersatz von 100 % ist mit der Berechnungsart \"von Hundert\" nicht möglich."));
        return false;
    }
    const bool sameKey
        = original && original->Stkz == row.Stkz && original->GueltigAb == row.GueltigAb;
    if (!sameKey && HasRow(row.Stkz, row.GueltigAb)) {
        Refuse(
            QStringLiteral(
                "Für das Steuersatz-Kennzeichen %1 gibt es bereits einen Steuersatz, der ab dem %2 "
                "gilt.\rBitte wählen Sie ein anderes Datum.")
                .arg(row.Stkz)
                .arg(row.GueltigAb.date().toString(QStringLiteral("dd.MM.yyyy"))));
        return false;
    }
    return true;
}

bool TMwstTable::SaveRow(const TMwstRow &row, const TMwstRow *original) const
{
    // The check runs inside the transaction, so that it sees what the write will see.
    return RunSave(
        QStringLiteral("Fehler beim Speichern des Steuersatzes: "),
        [&] {
            if (!CheckRow(row, original))
                return false;
            TQuery q(m_db, original ? kUpdate : kInsert);
            q.SetParam(QStringLiteral("STKZ"), row.Stkz);
            q.SetParam(QStringLiteral("GUELTIGAB"), QVariant::fromValue(row.GueltigAb));
            q.SetParam(QStringLiteral("STSATZ"), row.Satz);
            q.SetParam(QStringLiteral("IMHUNDERT"), row.ImHundert);
            q.SetParam(QStringLiteral("TEXT"), row.Text);
            q.SetParam(QStringLiteral("EXTKZ"), row.ExtKz);
            if (original) {
                q.SetParam(QStringLiteral("OLDSTKZ"), original->Stkz);
                q.SetParam(QStringLiteral("OLDGUELTIGAB"),
                           QVariant::fromValue(original->GueltigAb));
            }
            q.ExecSQL();
            return true;
        },
        mbOK);
}

bool TMwstTable::DeleteRow(const TMwstRow &row) const
{
    return RunSave(
        QStringLiteral("Fehler beim Löschen des Steuersatzes: "),
        [&] {
            TQuery q(m_db, kDelete);
            q.SetParam(QStringLiteral("STKZ"), row.Stkz);
            q.SetParam(QStringLiteral("GUELTIGAB"), QVariant::fromValue(row.GueltigAb));
            q.ExecSQL();
            return true;
        },
        mbOK);
}
