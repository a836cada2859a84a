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
        BindValue(q, QStringLiteral(":ABGERECHNET"), Flag(pos.Abgerechnet));
        BindValue(q, QStringLiteral(":ABGERECHNETAM"), Date(pos.Abgerechnetam));
        BindValue(q, QStringLiteral(":ABGERECHNETAUF"), pos.Abgerechnetauf);
        BindValue(q, QStringLiteral(":STORNIERT"), Flag(pos.Storniert));
        BindValue(q, QStringLiteral(":STORNIERTAM"), Date(pos.StorniertAm));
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
