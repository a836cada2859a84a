#include "booking/accounts/leistkontowriter.h"

#include "booking/accounts/leistkonto.h"
#include "foundation/core/silentabort.h"
#include "foundation/db/dbconnection.h"
#include "foundation/messages/msgdlg.h"

#include "db/tables/LEISTKONTO.h"

#include <QStringList>

namespace {
namespace L = tbl::LEISTKONTO;

struct TColumnParam
{
    QLatin1StringView Column;
    const char *Param;
};

// Every column a save writes, with its parameter, in the order of the insert.
const TColumnParam kRowColumns[] = {
    {L::LK_BUCHNR, ":BUCHNR"},
    {L::LK_RESNR, ":RESNR"},
    {L::LK_KNDNR, ":KNDNR"},
    {L::LK_UKTONR, ":UKTONR"},
    {L::LK_POS, ":POS"},
    {L::LK_OBERPOS, ":OBERPOS"},
    {L::LK_HATUNTERPOS, ":HATUNTERPOS"},
    {L::LK_LSTART, ":LSTART"},
    {L::LK_LSTNR, ":LSTNR"},
    {L::LK_OBJTYP, ":OBJTYP"},
    {L::LK_OBJNR, ":OBJNR"},
    {L::LK_VON, ":VON"},
    {L::LK_BIS, ":BIS"},
    {L::LK_MENGE, ":MENGE"},
    {L::LK_SUMME, ":SUMME"},
    {L::LK_STKZ, ":STKZ"},
    {L::LK_NETTO, ":NETTO"},
    {L::LK_TEXT, ":TEXT"},
    {L::LK_ABGERECHNET, ":ABGERECHNET"},
    {L::LK_VONBUCHNR, ":VONBUCHNR"},
    {L::LK_VONRESNR, ":VONRESNR"},
    {L::LK_VONKNDNR, ":VONKNDNR"},
    {L::LK_ABGERECHNETAM, ":ABGERECHNETAM"},
    {L::LK_ABGERECHNETAUF, ":ABGERECHNETAUF"},
    {L::LK_STORNO, ":STORNO"},
    {L::LK_STORNIERT, ":STORNIERT"},
    {L::LK_STORNIERTAM, ":STORNIERTAM"},
    {L::LK_DATASTORNO, ":DATASTORNO"},
    {L::LK_ERSTELLDAT, ":ERSTELLDAT"},
    {L::LK_ERSTELLVON, ":ERSTELLVON"},
    {L::LK_REF, ":REF"},
};

// An invoiced, cancelled or counter-position row keeps everything but these.
const TColumnParam kClosedColumns[] = {
    {L::LK_ABGERECHNET, ":ABGERECHNET"},       {L::LK_ABGERECHNETAM, ":ABGERECHNETAM"},
    {L::LK_ABGERECHNETAUF, ":ABGERECHNETAUF"}, {L::LK_STORNIERT, ":STORNIERT"},
    {L::LK_STORNIERTAM, ":STORNIERTAM"},
};

// The guard: the row still holds what this workstation read.
QString Guard()
{
    return QStringLiteral(" where (%1 = :LKPOS) and (%2 = :OLDABGERECHNET) "
                          "and (%3 = :OLDABGERECHNETAUF) and (%4 = :OLDSTORNO) "
                          "and (%5 = :OLDSTORNIERT) and (%6 = :OLDDATASTORNO)")
        .arg(L::LK_POS, L::LK_ABGERECHNET, L::LK_ABGERECHNETAUF, L::LK_STORNO, L::LK_STORNIERT,
             L::LK_DATASTORNO);
}

QString InsertSql()
{
    QStringList columns, params;
    for (const TColumnParam &c : kRowColumns) {
        columns << c.Column;
        params << QLatin1StringView(c.Param);
    }
    return QStringLiteral("insert into %1 (%2) values (%3)")
        .arg(L::TABLE, columns.join(QStringLiteral(", ")), params.join(QStringLiteral(", ")));
}

template<std::size_t N> QString UpdateSql(const TColumnParam (&columns)[N])
{
    QStringList sets;
    for (const TColumnParam &c : columns)
        sets << c.Column + QStringLiteral(" = ") + QLatin1StringView(c.Param);
    return QStringLiteral("update %1 set %2").arg(L::TABLE, sets.join(QStringLiteral(", ")))
        + Guard();
}

QString RowUpdateSql()
{
    return UpdateSql(kRowColumns);
}

QString ClosedUpdateSql()
{
    return UpdateSql(kClosedColumns);
}

QString DeleteSql()
{
    return QStringLiteral("delete from %1").arg(L::TABLE) + Guard();
}

int Flag(bool b)
{
    return b ? 1 : 0;
}

// Moments as the databases take them (see ToBindable); every value of a row is bound as it
// is, without the general conversion.
QString Date(const TDateTime &d)
{
    return d.toSqlText();
}

void BindRow(QSqlQuery &q, const TLeistKonto &konto, const TLeistKontoPos &p)
{
    q.bindValue(QStringLiteral(":BUCHNR"), konto.BuchNr);
    q.bindValue(QStringLiteral(":RESNR"), konto.ResNr);
    q.bindValue(QStringLiteral(":KNDNR"), konto.KNDNr);
    q.bindValue(QStringLiteral(":UKTONR"), konto.UKtoNr);
    q.bindValue(QStringLiteral(":POS"), p.Pos);
    q.bindValue(QStringLiteral(":OBERPOS"), p.OberPos);
    q.bindValue(QStringLiteral(":HATUNTERPOS"), Flag(p.HatUnterPos));
    q.bindValue(QStringLiteral(":LSTART"), int(p.LSTArt));
    q.bindValue(QStringLiteral(":LSTNR"), p.LSTNr);
    q.bindValue(QStringLiteral(":OBJTYP"), p.ObjTyp);
    q.bindValue(QStringLiteral(":OBJNR"), p.ZObjNr);
    q.bindValue(QStringLiteral(":VON"), Date(p.von));
    q.bindValue(QStringLiteral(":BIS"), Date(p.bis));
    q.bindValue(QStringLiteral(":MENGE"), p.Menge);
    q.bindValue(QStringLiteral(":SUMME"), p.Summe);
    q.bindValue(QStringLiteral(":STKZ"), p.STKZ);
    q.bindValue(QStringLiteral(":NETTO"), Flag(p.Netto));
    q.bindValue(QStringLiteral(":TEXT"), p.Text);
    q.bindValue(QStringLiteral(":ABGERECHNET"), Flag(p.Abgerechnet));
    // The origin booking is always the account's own.
    q.bindValue(QStringLiteral(":VONBUCHNR"), konto.BuchNr);
    q.bindValue(QStringLiteral(":VONRESNR"), p.vonResNr);
    q.bindValue(QStringLiteral(":VONKNDNR"), p.vonKNDNr);
    q.bindValue(QStringLiteral(":ABGERECHNETAM"), Date(p.Abgerechnetam));
    q.bindValue(QStringLiteral(":ABGERECHNETAUF"), p.Abgerechnetauf);
    q.bindValue(QStringLiteral(":STORNO"), Flag(p.Storno));
    q.bindValue(QStringLiteral(":STORNIERT"), Flag(p.Storniert));
    q.bindValue(QStringLiteral(":STORNIERTAM"), Date(p.StorniertAm));
    q.bindValue(QStringLiteral(":DATASTORNO"), Flag(p.DataStorno));
    q.bindValue(QStringLiteral(":ERSTELLDAT"), Date(p.ErstellDat));
    q.bindValue(QStringLiteral(":ERSTELLVON"), p.ErstellVon);
    q.bindValue(QStringLiteral(":REF"), p.Ref);
}

[[noreturn]] void Refuse(const QString &text)
{
    ShowMsgDlg(text, mtError, mbOK, 0);
    throw ESilentAbort();
}
} // namespace

TLeistKontoWriter::TLeistKontoWriter(const QSqlDatabase &db)
    : m_insert {QSqlQuery(db)}
    , m_update {QSqlQuery(db)}
    , m_closedUpdate {QSqlQuery(db)}
    , m_delete {QSqlQuery(db)}
{
}

QSqlQuery &TLeistKontoWriter::Ready(TStatement &s, QString (*sql)())
{
    if (!s.Prepared) {
        SqlPrepare(s.Query, sql());
        s.Prepared = true;
    }
    return s.Query;
}

void TLeistKontoWriter::Insert(const TLeistKonto &konto, const TLeistKontoPos &pos)
{
    QSqlQuery &q = Ready(m_insert, InsertSql);
    BindRow(q, konto, pos);
    Run(q, pos, false);
}

void TLeistKontoWriter::Update(const TLeistKonto &konto, const TLeistKontoPos &pos)
{
    if (pos.Stored.Closed()) {
        QSqlQuery &q = Ready(m_closedUpdate, ClosedUpdateSql);
        q.bindValue(QStringLiteral(":ABGERECHNET"), Flag(pos.Abgerechnet));
        q.bindValue(QStringLiteral(":ABGERECHNETAM"), Date(pos.Abgerechnetam));
        q.bindValue(QStringLiteral(":ABGERECHNETAUF"), pos.Abgerechnetauf);
        q.bindValue(QStringLiteral(":STORNIERT"), Flag(pos.Storniert));
        q.bindValue(QStringLiteral(":STORNIERTAM"), Date(pos.StorniertAm));
        BindGuard(q, pos);
        Run(q, pos, true);
        return;
    }
    QSqlQuery &q = Ready(m_update, RowUpdateSql);
    BindRow(q, konto, pos);
    BindGuard(q, pos);
    Run(q, pos, true);
}

void TLeistKontoWriter::Delete(const TLeistKontoPos &pos)
{
    if (pos.Stored.Abgerechnet == 1 || pos.Stored.Storniert != 0)
        Refuse(QStringLiteral("Die Position \"%1\" ist bereits abgerechnet oder storniert und "
                              "kann nicht gelöscht werden. Die Leistungspositionen wurden nicht "
                              "gespeichert.")
                   .arg(pos.Text));
    QSqlQuery &q = Ready(m_delete, DeleteSql);
    BindGuard(q, pos);
    Run(q, pos, true);
}

void TLeistKontoWriter::BindGuard(QSqlQuery &q, const TLeistKontoPos &pos)
{
    q.bindValue(QStringLiteral(":LKPOS"), pos.Pos);
    q.bindValue(QStringLiteral(":OLDABGERECHNET"), pos.Stored.Abgerechnet);
    q.bindValue(QStringLiteral(":OLDABGERECHNETAUF"), pos.Stored.AbgerechnetAuf);
    q.bindValue(QStringLiteral(":OLDSTORNO"), pos.Stored.Storno);
    q.bindValue(QStringLiteral(":OLDSTORNIERT"), pos.Stored.Storniert);
    q.bindValue(QStringLiteral(":OLDDATASTORNO"), pos.Stored.DataStorno);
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
