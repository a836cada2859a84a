#include "booking/accounts/leistkontowriter.h"

#include "booking/accounts/kontomitschnitt.h"
#include "booking/accounts/leistkonto.h"
#include "foundation/core/silentabort.h"
#include "foundation/db/rowgather.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/messages/msgdlg.h"

#include <algorithm>

namespace {
namespace L = tbl::LEISTKONTO;

// The guard: the row still holds what this workstation read.
QString Guard()
{
    return QStringLiteral(
               " and (%1 = :OLDABGERECHNET) and (%2 = :OLDABGERECHNETAUF) "
               "and (%3 = :OLDSTORNO) and (%4 = :OLDSTORNIERT) and (%5 = :OLDDATASTORNO)")
        .arg(L::LK_ABGERECHNET, L::LK_ABGERECHNETAUF, L::LK_STORNO, L::LK_STORNIERT,
             L::LK_DATASTORNO);
}

// An invoiced, cancelled or counter-position row keeps everything but these.
const QLatin1StringView kClosedColumns[]
    = {L::LK_POS,       L::LK_ABGERECHNET, L::LK_ABGERECHNETAM, L::LK_ABGERECHNETAUF,
       L::LK_STORNIERT, L::LK_STORNIERTAM};

const QString &DeleteSql()
{
    static const QString sql
        = QStringLiteral("delete from %1 where %2 = :%2").arg(L::TABLE, L::LK_POS) + Guard();
    return sql;
}

int Flag(bool b)
{
    return b ? 1 : 0;
}

[[noreturn]] void RefuseWrite(const QString &text)
{
    ShowMsgDlg(text, mtError, mbOK, 0);
    throw ESilentAbort();
}

const QString &UpdateSql()
{
    static const QString sql = L::UpdateSql() + Guard();
    return sql;
}

const QString &ClosedUpdateSql()
{
    static const QString sql = RowUpdateSql(L::TABLE, kClosedColumns, L::Key) + Guard();
    return sql;
}

// The stored row of a position a recorded save is about to change (TKontoMitschnitt): read
// under the booking's lock, by its key, only while a window records.
std::optional<L::TRow> RecordedBefore(int Pos)
{
    if (TKontoMitschnitt::Aufnahme() == 0)
        return std::nullopt;
    static const QString sql = QStringLiteral("select %1 from %2 where %3 = :LK_POS")
                                   .arg(L::SelectList(), L::TABLE, L::LK_POS);
    TQuery &q = DDBasic->KeptQuery(sql);
    q.SetParam(QStringLiteral(":LK_POS"), Pos);
    q.Open();
    std::optional<L::TRow> row;
    if (!q.Eof()) {
        row.emplace();
        L::Read(q, *row);
    }
    q.Close();
    return row;
}
} // namespace

TLeistKontoWriter::TLeistKontoWriter() = default;

L::TRow TLeistKontoWriter::Row(const TLeistKonto &konto, const TLeistKontoPos &p)
{
    L::TRow r;
    r.LK_POS = p.Pos;
    r.LK_BUCHNR = konto.BuchNr;
    r.LK_RESNR = konto.ResNr;
    r.LK_KNDNR = konto.KNDNr;
    r.LK_UKTONR = konto.UKtoNr;
    r.LK_OBERPOS = p.OberPos;
    r.LK_HATUNTERPOS = Flag(p.HatUnterPos);
    r.LK_LSTART = int(p.LSTArt);
    r.LK_LSTNR = p.LSTNr;
    r.LK_OBJTYP = p.ObjTyp;
    r.LK_OBJNR = p.ZObjNr;
    r.LK_VON = p.von;
    r.LK_BIS = p.bis;
    r.LK_MENGE = p.Menge;
    r.LK_SUMME = p.Summe;
    r.LK_STKZ = p.STKZ;
    r.LK_NETTO = Flag(p.Netto);
    r.LK_TEXT = p.Text;
    r.LK_ABGERECHNET = Flag(p.Abgerechnet);
    // The origin booking is always the account's own.
    r.LK_VONBUCHNR = konto.BuchNr;
    r.LK_VONRESNR = p.vonResNr;
    r.LK_VONKNDNR = p.vonKNDNr;
    r.LK_ABGERECHNETAM = p.Abgerechnetam;
    r.LK_ABGERECHNETAUF = p.Abgerechnetauf;
    r.LK_STORNO = Flag(p.Storno);
    r.LK_STORNIERT = Flag(p.Storniert);
    r.LK_STORNIERTAM = p.StorniertAm;
    r.LK_DATASTORNO = Flag(p.DataStorno);
    r.LK_ERSTELLDAT = p.ErstellDat;
    r.LK_ERSTELLVON = p.ErstellVon;
    r.LK_REF = p.Ref;
    return r;
}

void TLeistKontoWriter::Insert(const TLeistKonto &konto, const TLeistKontoPos &pos)
{
    m_new.push_back(Row(konto, pos));
    TKontoMitschnitt::Position(nullptr, &m_new.back());
}

void TLeistKontoWriter::Flush()
{
    if (TRowGather *gather = TRowGather::Current()) {
        gather->Add(L::TABLE, L::Columns, m_new, L::Bind);
        m_new.clear();
        return;
    }
    RowInsertMany(m_new, RowsPerInsert(DDBasic->Connection(), L::MaxInsertRows), L::InsertSql,
                  L::Bind, [](const QString &sql) -> TQuery & { return DDBasic->KeptQuery(sql); });
    m_new.clear();
}

void TLeistKontoWriter::Update(const TLeistKonto &konto, const TLeistKontoPos &pos)
{
    Flush();
    const std::optional<L::TRow> before = RecordedBefore(pos.Pos);
    // Only invoiced, the row keeps the rest as well, unless its account took another booking's
    // number (a walk-in's first save), which the row's origin still names.
    if (pos.Stored.Closed() || (pos.OnlyInvoiced && pos.vonBuchNr == konto.BuchNr)) {
        TQuery &closed = DDBasic->KeptQuery(ClosedUpdateSql());
        closed.SetParam(QStringLiteral(":LK_POS"), pos.Pos);
        closed.SetParam(QStringLiteral(":LK_ABGERECHNET"), Flag(pos.Abgerechnet));
        closed.SetParam(QStringLiteral(":LK_ABGERECHNETAM"), pos.Abgerechnetam.toSqlText());
        closed.SetParam(QStringLiteral(":LK_ABGERECHNETAUF"), pos.Abgerechnetauf);
        closed.SetParam(QStringLiteral(":LK_STORNIERT"), Flag(pos.Storniert));
        closed.SetParam(QStringLiteral(":LK_STORNIERTAM"), pos.StorniertAm.toSqlText());
        BindGuard(closed, pos);
        Run(closed, pos, true);
        if (before) {
            L::TRow after = *before;
            after.LK_ABGERECHNET = Flag(pos.Abgerechnet);
            after.LK_ABGERECHNETAM = pos.Abgerechnetam;
            after.LK_ABGERECHNETAUF = pos.Abgerechnetauf;
            after.LK_STORNIERT = Flag(pos.Storniert);
            after.LK_STORNIERTAM = pos.StorniertAm;
            TKontoMitschnitt::Position(&*before, &after);
        }
        return;
    }
    const L::TRow after = Row(konto, pos);
    TQuery &update = DDBasic->KeptQuery(UpdateSql());
    L::Bind(update, after);
    BindGuard(update, pos);
    Run(update, pos, true);
    if (before)
        TKontoMitschnitt::Position(&*before, &after);
}

void TLeistKontoWriter::Delete(const TLeistKontoPos &pos)
{
    if (pos.Stored.Abgerechnet == 1 || pos.Stored.Storniert != 0)
        RefuseWrite(
            QStringLiteral("Die Position \"%1\" ist bereits abgerechnet oder storniert und "
                           "kann nicht gelöscht werden. Die Leistungspositionen wurden nicht "
                           "gespeichert.")
                .arg(pos.Text));
    Flush();
    const std::optional<L::TRow> before = RecordedBefore(pos.Pos);
    TQuery &del = DDBasic->KeptQuery(DeleteSql());
    del.SetParam(QStringLiteral(":LK_POS"), pos.Pos);
    BindGuard(del, pos);
    Run(del, pos, true);
    if (before)
        TKontoMitschnitt::Position(&*before, nullptr);
}

void TLeistKontoWriter::BindGuard(TQuery &q, const TLeistKontoPos &pos)
{
    q.SetParam(QStringLiteral(":OLDABGERECHNET"), pos.Stored.Abgerechnet);
    q.SetParam(QStringLiteral(":OLDABGERECHNETAUF"), pos.Stored.AbgerechnetAuf);
    q.SetParam(QStringLiteral(":OLDSTORNO"), pos.Stored.Storno);
    q.SetParam(QStringLiteral(":OLDSTORNIERT"), pos.Stored.Storniert);
    q.SetParam(QStringLiteral(":OLDDATASTORNO"), pos.Stored.DataStorno);
}

void TLeistKontoWriter::Run(TQuery &q, const TLeistKontoPos &pos, bool guarded)
{
    const int rows = q.ExecSQL();
    if (!guarded || rows == 1)
        return;
    RefuseWrite(
        QStringLiteral("Die Position \"%1\" wurde inzwischen an einem anderen Arbeitsplatz "
                       "abgerechnet, storniert oder gelöscht. Die Leistungspositionen wurden "
                       "nicht gespeichert. Bitte laden Sie die Buchung neu.")
            .arg(pos.Text));
}
