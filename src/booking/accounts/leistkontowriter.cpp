#include "booking/accounts/leistkontowriter.h"

#include "booking/accounts/leistkonto.h"
#include "foundation/core/silentabort.h"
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

void BindRow(TQuery &q, const TLeistKonto &konto, const TLeistKontoPos &p)
{
    q.SetParam(QStringLiteral("BUCHNR"), konto.BuchNr);
    q.SetParam(QStringLiteral("RESNR"), konto.ResNr);
    q.SetParam(QStringLiteral("KNDNR"), konto.KNDNr);
    q.SetParam(QStringLiteral("UKTONR"), konto.UKtoNr);
    q.SetParam(QStringLiteral("POS"), p.Pos);
    q.SetParam(QStringLiteral("OBERPOS"), p.OberPos);
    q.SetParam(QStringLiteral("HATUNTERPOS"), Flag(p.HatUnterPos));
    q.SetParam(QStringLiteral("LSTART"), int(p.LSTArt));
    q.SetParam(QStringLiteral("LSTNR"), p.LSTNr);
    q.SetParam(QStringLiteral("OBJTYP"), p.ObjTyp);
    q.SetParam(QStringLiteral("OBJNR"), p.ZObjNr);
    q.SetParam(QStringLiteral("VON"), Date(p.von));
    q.SetParam(QStringLiteral("BIS"), Date(p.bis));
    q.SetParam(QStringLiteral("MENGE"), p.Menge);
    q.SetParam(QStringLiteral("SUMME"), p.Summe);
    q.SetParam(QStringLiteral("STKZ"), p.STKZ);
    q.SetParam(QStringLiteral("NETTO"), Flag(p.Netto));
    q.SetParam(QStringLiteral("TEXT"), p.Text);
    q.SetParam(QStringLiteral("ABGERECHNET"), Flag(p.Abgerechnet));
    // The origin booking is always the account's own.
    q.SetParam(QStringLiteral("VONBUCHNR"), konto.BuchNr);
    q.SetParam(QStringLiteral("VONRESNR"), p.vonResNr);
    q.SetParam(QStringLiteral("VONKNDNR"), p.vonKNDNr);
    q.SetParam(QStringLiteral("ABGERECHNETAM"), Date(p.Abgerechnetam));
    q.SetParam(QStringLiteral("ABGERECHNETAUF"), p.Abgerechnetauf);
    q.SetParam(QStringLiteral("STORNO"), Flag(p.Storno));
    q.SetParam(QStringLiteral("STORNIERT"), Flag(p.Storniert));
    q.SetParam(QStringLiteral("STORNIERTAM"), Date(p.StorniertAm));
    q.SetParam(QStringLiteral("DATASTORNO"), Flag(p.DataStorno));
    q.SetParam(QStringLiteral("ERSTELLDAT"), Date(p.ErstellDat));
    q.SetParam(QStringLiteral("ERSTELLVON"), p.ErstellVon);
    q.SetParam(QStringLiteral("REF"), p.Ref);
}

[[noreturn]] void Refuse(const QString &text)
{
    ShowMsgDlg(text, mtError, mbOK, 0);
    throw ESilentAbort();
}
} // namespace

TLeistKontoWriter::TLeistKontoWriter(const QSqlDatabase &db)
    : m_insert(db, kInsert)
    , m_update(db, kUpdate)
    , m_closedUpdate(db, kClosedUpdate)
    , m_delete(db, kDelete)
{
}

void TLeistKontoWriter::Insert(const TLeistKonto &konto, const TLeistKontoPos &pos)
{
    BindRow(m_insert, konto, pos);
    m_insert.ExecSQL();
}

void TLeistKontoWriter::Update(const TLeistKonto &konto, const TLeistKontoPos &pos)
{
    if (pos.Stored.Closed()) {
        TQuery &q = m_closedUpdate;
        q.SetParam(QStringLiteral("ABGERECHNET"), Flag(pos.Abgerechnet));
        q.SetParam(QStringLiteral("ABGERECHNETAM"), Date(pos.Abgerechnetam));
        q.SetParam(QStringLiteral("ABGERECHNETAUF"), pos.Abgerechnetauf);
        q.SetParam(QStringLiteral("STORNIERT"), Flag(pos.Storniert));
        q.SetParam(QStringLiteral("STORNIERTAM"), Date(pos.StorniertAm));
        BindGuard(q, pos);
        RequireOneRow(q.ExecSQL(), pos);
        return;
    }
    BindRow(m_update, konto, pos);
    BindGuard(m_update, pos);
    RequireOneRow(m_update.ExecSQL(), pos);
}

void TLeistKontoWriter::Delete(const TLeistKontoPos &pos)
{
    if (pos.Stored.Abgerechnet == 1 || pos.Stored.Storniert != 0)
        Refuse(QStringLiteral("Die Position \"%1\" ist bereits abgerechnet oder storniert und "
                              "kann nicht gelöscht werden. Die Leistungspositionen wurden nicht "
                              "gespeichert.")
                   .arg(pos.Text));
    BindGuard(m_delete, pos);
    RequireOneRow(m_delete.ExecSQL(), pos);
}

void TLeistKontoWriter::BindGuard(TQuery &q, const TLeistKontoPos &pos)
{
    q.SetParam(QStringLiteral("LKPOS"), pos.Pos);
    q.SetParam(QStringLiteral("OLDABGERECHNET"), pos.Stored.Abgerechnet);
    q.SetParam(QStringLiteral("OLDABGERECHNETAUF"), pos.Stored.AbgerechnetAuf);
    q.SetParam(QStringLiteral("OLDSTORNO"), pos.Stored.Storno);
    q.SetParam(QStringLiteral("OLDSTORNIERT"), pos.Stored.Storniert);
    q.SetParam(QStringLiteral("OLDDATASTORNO"), pos.Stored.DataStorno);
}

void TLeistKontoWriter::RequireOneRow(int rows, const TLeistKontoPos &pos)
{
    if (rows == 1)
        return;
    Refuse(QStringLiteral("Die Position \"%1\" wurde inzwischen an einem anderen Arbeitsplatz "
                          "abgerechnet, storniert oder gelöscht. Die Leistungspositionen wurden "
                          "nicht gespeichert. Bitte laden Sie die Buchung neu.")
               .arg(pos.Text));
}
