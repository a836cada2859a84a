#include "booking/accounts/leistkontowriter.h"

#include "booking/accounts/leistkonto.h"
#include "foundation/core/silentabort.h"
#include "foundation/db/dbconnection.h"
#include "foundation/messages/msgdlg.h"

namespace {
const QString kInsert = QStringLiteral(
    "insert into LEISTKONTO (LK_BUCHNR, LK_RESNR, LK_KNDNR, LK_UKTONR, LK_POS, LK_OBERPOS, "
    "LK_HATUNTERPOS, LK_LSTART, LK_LSTNR, LK_OBJTYP, LK_OBJNR, LK_VON, LK_BIS, LK_MENGE, "
    "LK_SUMME, LK_STKZ, LK_NETTO, LK_TEXT, LK_ABGERECHNET, LK_VONBUCHNR, LK_VONRESNR, "
    "LK_VONKNDNR, LK_ABGERECHNETAM, LK_ABGERECHNETAUF, LK_STORNO, LK_STORNIERT, LK_STORNIERTAM, "
    "LK_DATASTORNO, LK_ERSTELLDAT, LK_ERSTELLVON, LK_REF) "
    "values (:BUCHNR, :RESNR, :KNDNR, :UKTONR, :POS, :OBERPOS, :HATUNTERPOS, :LSTART, :LSTNR, "
    ":OBJTYP, :OBJNR, :VON, :BIS, :MENGE, :SUMME, :STKZ, :NETTO, :TEXT, :ABGERECHNET, "
    ":VONBUCHNR, :VONRESNR, :VONKNDNR, :ABGERECHNETAM, :ABGERECHNETAUF, :STORNO, :STORNIERT, "
    ":STORNIERTAM, :DATASTORNO, :ERSTELLDAT, :ERSTELLVON, :REF)");

// The guard: the row still holds what this workstation read.
const QString kGuard
    = QStringLiteral(" where (LK_POS = :LKPOS) and (LK_ABGERECHNET = :OLDABGERECHNET) "
                     "and (LK_ABGERECHNETAUF = :OLDABGERECHNETAUF) and (LK_STORNO = :OLDSTORNO) "
                     "and (LK_STORNIERT = :OLDSTORNIERT) and (LK_DATASTORNO = :OLDDATASTORNO)");

const QString kUpdate
    = QStringLiteral(
          "update LEISTKONTO set LK_BUCHNR = :BUCHNR, LK_RESNR = :RESNR, LK_KNDNR = :KNDNR, "
          "LK_UKTONR = :UKTONR, LK_POS = :POS, LK_OBERPOS = :OBERPOS, LK_HATUNTERPOS = "
          ":HATUNTERPOS, "
          "LK_LSTART = :LSTART, LK_LSTNR = :LSTNR, LK_OBJTYP = :OBJTYP, LK_OBJNR = :OBJNR, "
          "LK_VON = :VON, LK_BIS = :BIS, LK_MENGE = :MENGE, LK_SUMME = :SUMME, LK_STKZ = :STKZ, "
          "LK_NETTO = :NETTO, LK_TEXT = :TEXT, LK_ABGERECHNET = :ABGERECHNET, "
          "LK_VONBUCHNR = :VONBUCHNR, LK_VONRESNR = :VONRESNR, LK_VONKNDNR = :VONKNDNR, "
          "LK_ABGERECHNETAM = :ABGERECHNETAM, LK_ABGERECHNETAUF = :ABGERECHNETAUF, "
          "LK_STORNO = :STORNO, LK_STORNIERT = :STORNIERT, LK_STORNIERTAM = :STORNIERTAM, "
          "LK_DATASTORNO = :DATASTORNO, LK_ERSTELLDAT = :ERSTELLDAT, LK_ERSTELLVON = :ERSTELLVON, "
          "LK_REF = :REF")
    + kGuard;

// An invoiced, cancelled or counter-position row keeps everything but these.
const QString kClosedUpdate
    = QStringLiteral(
          "update LEISTKONTO set LK_ABGERECHNET = :ABGERECHNET, LK_ABGERECHNETAM = :ABGERECHNETAM, "
          "LK_ABGERECHNETAUF = :ABGERECHNETAUF, LK_STORNIERT = :STORNIERT, "
          "LK_STORNIERTAM = :STORNIERTAM")
    + kGuard;

const QString kDelete = QStringLiteral("delete from LEISTKONTO") + kGuard;

int Flag(bool b)
{
    return b ? 1 : 0;
}

QVariant Date(const TDateTime &d)
{
    return QVariant::fromValue(d);
}

void BindRow(QSqlQuery &q, const TLeistKonto &konto, const TLeistKontoPos &p)
{
    BindValue(q, QStringLiteral(":BUCHNR"), konto.BuchNr);
    BindValue(q, QStringLiteral(":RESNR"), konto.ResNr);
    BindValue(q, QStringLiteral(":KNDNR"), konto.KNDNr);
    BindValue(q, QStringLiteral(":UKTONR"), konto.UKtoNr);
    BindValue(q, QStringLiteral(":POS"), p.Pos);
    BindValue(q, QStringLiteral(":OBERPOS"), p.OberPos);
    BindValue(q, QStringLiteral(":HATUNTERPOS"), Flag(p.HatUnterPos));
    BindValue(q, QStringLiteral(":LSTART"), int(p.LSTArt));
    BindValue(q, QStringLiteral(":LSTNR"), p.LSTNr);
    BindValue(q, QStringLiteral(":OBJTYP"), p.ObjTyp);
    BindValue(q, QStringLiteral(":OBJNR"), p.ZObjNr);
    BindValue(q, QStringLiteral(":VON"), Date(p.von));
    BindValue(q, QStringLiteral(":BIS"), Date(p.bis));
    BindValue(q, QStringLiteral(":MENGE"), p.Menge);
    BindValue(q, QStringLiteral(":SUMME"), p.Summe);
    BindValue(q, QStringLiteral(":STKZ"), p.STKZ);
    BindValue(q, QStringLiteral(":NETTO"), Flag(p.Netto));
    BindValue(q, QStringLiteral(":TEXT"), p.Text);
    BindValue(q, QStringLiteral(":ABGERECHNET"), Flag(p.Abgerechnet));
    // The origin booking is always the account's own.
    BindValue(q, QStringLiteral(":VONBUCHNR"), konto.BuchNr);
    BindValue(q, QStringLiteral(":VONRESNR"), p.vonResNr);
    BindValue(q, QStringLiteral(":VONKNDNR"), p.vonKNDNr);
    BindValue(q, QStringLiteral(":ABGERECHNETAM"), Date(p.Abgerechnetam));
    BindValue(q, QStringLiteral(":ABGERECHNETAUF"), p.Abgerechnetauf);
    BindValue(q, QStringLiteral(":STORNO"), Flag(p.Storno));
    BindValue(q, QStringLiteral(":STORNIERT"), Flag(p.Storniert));
    BindValue(q, QStringLiteral(":STORNIERTAM"), Date(p.StorniertAm));
    BindValue(q, QStringLiteral(":DATASTORNO"), Flag(p.DataStorno));
    BindValue(q, QStringLiteral(":ERSTELLDAT"), Date(p.ErstellDat));
    BindValue(q, QStringLiteral(":ERSTELLVON"), p.ErstellVon);
    BindValue(q, QStringLiteral(":REF"), p.Ref);
}

[[noreturn]] void Refuse(const QString &text)
{
    ShowMsgDlg(text, mtError, mbOK, 0);
    throw ESilentAbort();
}
} // namespace

TLeistKontoWriter::TLeistKontoWriter(const QSqlDatabase &db)
    : m_insert(db), m_update(db), m_closedUpdate(db), m_delete(db)
{
    SqlPrepare(m_insert, kInsert);
    SqlPrepare(m_update, kUpdate);
    SqlPrepare(m_closedUpdate, kClosedUpdate);
    SqlPrepare(m_delete, kDelete);
}

void TLeistKontoWriter::Insert(const TLeistKonto &konto, const TLeistKontoPos &pos)
{
    BindRow(m_insert, konto, pos);
    Run(m_insert, pos, false);
}

void TLeistKontoWriter::Update(const TLeistKonto &konto, const TLeistKontoPos &pos)
{
    if (pos.Stored.Closed()) {
        QSqlQuery &q = m_closedUpdate;
        BindValue(q, QStringLiteral(":ABGERECHNET"), Flag(pos.Abgerechnet));
        BindValue(q, QStringLiteral(":ABGERECHNETAM"), Date(pos.Abgerechnetam));
        BindValue(q, QStringLiteral(":ABGERECHNETAUF"), pos.Abgerechnetauf);
        BindValue(q, QStringLiteral(":STORNIERT"), Flag(pos.Storniert));
        BindValue(q, QStringLiteral(":STORNIERTAM"), Date(pos.StorniertAm));
        BindGuard(q, pos);
        Run(q, pos, true);
        return;
    }
    BindRow(m_update, konto, pos);
    BindGuard(m_update, pos);
    Run(m_update, pos, true);
}

void TLeistKontoWriter::Delete(const TLeistKontoPos &pos)
{
    if (pos.Stored.Abgerechnet == 1 || pos.Stored.Storniert != 0)
        Refuse(QStringLiteral("Die Position \"%1\" ist bereits abgerechnet oder storniert und "
                              "kann nicht gelöscht werden. Die Leistungspositionen wurden nicht "
                              "gespeichert.")
                   .arg(pos.Text));
    BindGuard(m_delete, pos);
    Run(m_delete, pos, true);
}

void TLeistKontoWriter::BindGuard(QSqlQuery &q, const TLeistKontoPos &pos)
{
    BindValue(q, QStringLiteral(":LKPOS"), pos.Pos);
    BindValue(q, QStringLiteral(":OLDABGERECHNET"), pos.Stored.Abgerechnet);
    BindValue(q, QStringLiteral(":OLDABGERECHNETAUF"), pos.Stored.AbgerechnetAuf);
    BindValue(q, QStringLiteral(":OLDSTORNO"), pos.Stored.Storno);
    BindValue(q, QStringLiteral(":OLDSTORNIERT"), pos.Stored.Storniert);
    BindValue(q, QStringLiteral(":OLDDATASTORNO"), pos.Stored.DataStorno);
}

void TLeistKontoWriter::Run(QSqlQuery &q, const TLeistKontoPos &pos, bool guarded)
{
    SqlExec(q);
    const int rows = q.numRowsAffected();
    q.finish();
    if (!guarded || rows == 1)
        return;
    Refuse(QStringLiteral("Die Position \"%1\" wurde inzwischen an einem anderen Arbeitsplatz "
                          "abgerechnet, storniert oder gelöscht. Die Leistungspositionen wurden "
                          "nicht gespeichert. Bitte laden Sie die Buchung neu.")
               .arg(pos.Text));
}
