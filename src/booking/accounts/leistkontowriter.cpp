#include "booking/accounts/leistkontowriter.h"

#include "booking/accounts/kontomitschnitt.h"
#include "booking/accounts/leistkonto.h"
#include "booking/accounts/positionsabweisung.h"
#include "foundation/core/silentabort.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/rowgather.h"
#include "foundation/db/valuelist.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/messages/msgdlg.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>

namespace {
namespace L = tbl::LEISTKONTO;

// An invoiced, cancelled or counter-position row keeps everything but these.
const QLatin1StringView kClosedColumns[]
    = {L::LK_POS,       L::LK_ABGERECHNET, L::LK_ABGERECHNETAM, L::LK_ABGERECHNETAUF,
       L::LK_STORNIERT, L::LK_STORNIERTAM};

bool IsTextColumn(QLatin1StringView c)
{
    return c == L::LK_OBJTYP || c == L::LK_TEXT || c == L::LK_ERSTELLVON;
}

// The guard: the row still holds every column as this workstation read or last wrote it, bound
// as the mapper's second row (":LK_TEXT_1", ...). NULL equals NULL; texts compare with their
// case (the columns themselves ignore it), and no text equals an empty one.
QString Guard(TDbKind kind)
{
    const bool pg = kind == TDbKind::Postgres;
    const QStringList params = RowParams(L::Columns, 1);
    QString sql;
    for (size_t i = 0; i < std::size(L::Columns); ++i) {
        const QString column = QString(L::Columns[i]);
        if (IsTextColumn(L::Columns[i]))
            sql += (pg ? QStringLiteral(" and coalesce(cast(%1 as text), '') = "
                                        "coalesce(cast(%2 as text), '')")
                       : QStringLiteral(" and coalesce(%1, '') = coalesce(%2, '') collate binary"))
                       .arg(column, params[qsizetype(i)]);
        else
            sql += (pg ? QStringLiteral(" and %1 is not distinct from %2")
                       : QStringLiteral(" and %1 is %2"))
                       .arg(column, params[qsizetype(i)]);
    }
    return sql;
}

// The statements of the connection's kind, made once per kind.
const QString &GuardedSql(TDbKind kind, int which)
{
    static const auto make = [](TDbKind k) {
        const QString guard = Guard(k);
        return std::array<QString, 3> {
            L::UpdateSql() + guard, RowUpdateSql(L::TABLE, kClosedColumns, L::Key) + guard,
            QStringLiteral("delete from %1 where %2 = :%2").arg(L::TABLE, L::LK_POS) + guard};
    };
    static const std::array<QString, 3> sqlite = make(TDbKind::Sqlite);
    static const std::array<QString, 3> pg = make(TDbKind::Postgres);
    return (kind == TDbKind::Postgres ? pg : sqlite)[size_t(which)];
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

// The row changed, or its children (Kinder, as read), since this workstation read it: nothing
// of the save stays. The refusal is said after the rollback, with what became of the row.
[[noreturn]] void RefuseChanged(const L::TRow &read,
                                const std::optional<std::vector<int>> &kinder = std::nullopt)
{
    TPositionsAbweisung::Abweisen(read, kinder);
}

// The stored rows of the positions numbered in KEYS and the live children of those in PARENTS,
// in one statement whatever their number.
const QString &StoredRowsSql(TDbKind kind)
{
    static const auto make = [](TDbKind k) {
        return QStringLiteral("select %1 from %2 where %3 or (%4 and %5 <> 1)")
            .arg(L::SelectList(), L::TABLE, NumbersInSql(k, L::LK_POS, QStringLiteral(":KEYS")),
                 NumbersInSql(k, L::LK_OBERPOS, QStringLiteral(":PARENTS")), L::LK_DATASTORNO);
    };
    static const QString pg = make(TDbKind::Postgres);
    static const QString sqlite = make(TDbKind::Sqlite);
    return kind == TDbKind::Postgres ? pg : sqlite;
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

L::TRow TLeistKontoWriter::Insert(const TLeistKonto &konto, const TLeistKontoPos &pos)
{
    m_new.push_back(Row(konto, pos));
    TKontoMitschnitt::Position(nullptr, &m_new.back());
    return m_new.back();
}

void TLeistKontoWriter::Flush()
{
    WriteQueued();
    InsertNew();
}

void TLeistKontoWriter::InsertNew()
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

void TLeistKontoWriter::Update(const TLeistKonto &konto, TLeistKontoPos &pos)
{
    const std::vector<int> *kinder
        = pos.OberPos == 0 && pos.Stored.Kinder ? &*pos.Stored.Kinder : nullptr;
    // Only invoiced, the row keeps the rest as well, unless its account took another booking's
    // number (a walk-in's first save), which the row's origin still names.
    if (pos.Stored.Closed() || (pos.OnlyInvoiced && pos.vonBuchNr == konto.BuchNr)) {
        L::TRow &after = pos.Geschrieben.emplace(pos.Stored.Row);
        after.LK_ABGERECHNET = Flag(pos.Abgerechnet);
        after.LK_ABGERECHNETAM = pos.Abgerechnetam;
        after.LK_ABGERECHNETAUF = pos.Abgerechnetauf;
        after.LK_STORNIERT = Flag(pos.Storniert);
        after.LK_STORNIERTAM = pos.StorniertAm;
        Queue({TArt::Closed, pos.Stored.Row, &after, kinder});
        return;
    }
    Queue({TArt::Update, pos.Stored.Row, &pos.Geschrieben.emplace(Row(konto, pos)), kinder});
}

void TLeistKontoWriter::Delete(const TLeistKontoPos &pos)
{
    if (pos.Stored.Row.LK_ABGERECHNET == 1 || pos.Stored.Row.LK_STORNIERT != 0)
        RefuseWrite(
            QStringLiteral("Die Position \"%1\" ist bereits abgerechnet oder storniert und "
                           "kann nicht gelöscht werden. Die Leistungspositionen wurden nicht "
                           "gespeichert.")
                .arg(pos.Text));
    Queue({TArt::Delete, pos.Stored.Row, nullptr,
           pos.OberPos == 0 && pos.Stored.Kinder ? &*pos.Stored.Kinder : nullptr});
}

void TLeistKontoWriter::Queue(TWrite write)
{
    m_writes.push_back(std::move(write));
}

void TLeistKontoWriter::WriteQueued()
{
    if (m_writes.empty())
        return;
    std::vector<TWrite> writes;
    writes.swap(m_writes);
    const TDbKind kind = DbKindOf(DDBasic->Connection());
    // What the writes need of the stored rows, read in one statement before the first of
    // them, under the bookings' locks: the children of the top-level positions as they stand,
    // and, while a window records, each row before its write (TKontoMitschnitt).
    const bool recorded = TKontoMitschnitt::Aufnahme() != 0;
    std::vector<int> keys, parents;
    for (const TWrite &w : writes) {
        if (recorded)
            keys.push_back(w.Read.LK_POS);
        if (w.Kinder)
            parents.push_back(w.Read.LK_POS);
    }
    std::map<int, L::TRow> before;
    std::map<int, std::vector<int>> children;
    if (!keys.empty() || !parents.empty()) {
        const std::set<int> keySet(keys.begin(), keys.end());
        const std::set<int> parentSet(parents.begin(), parents.end());
        TQuery &q = DDBasic->KeptQuery(StoredRowsSql(kind));
        q.SetParam(QStringLiteral(":KEYS"), NumbersValue(kind, keys));
        q.SetParam(QStringLiteral(":PARENTS"), NumbersValue(kind, parents));
        q.Open();
        for (; !q.Eof(); q.Next()) {
            L::TRow row;
            L::Read(q, row);
            if (parentSet.count(row.LK_OBERPOS) && row.LK_DATASTORNO != 1)
                children[row.LK_OBERPOS].push_back(row.LK_POS);
            if (keySet.count(row.LK_POS))
                before.emplace(row.LK_POS, std::move(row));
        }
        q.Close();
        for (const TWrite &w : writes) {
            if (!w.Kinder)
                continue;
            std::vector<int> now = children[w.Read.LK_POS];
            std::sort(now.begin(), now.end());
            if (now != *w.Kinder)
                RefuseChanged(w.Read, *w.Kinder);
        }
    }
    // Each statement looked up once per flush: its long text is not hashed for every row.
    std::array<TQuery *, 3> statements {};
    for (const TWrite &w : writes) {
        TQuery *&kept = statements[size_t(w.Art)];
        if (!kept)
            kept = &DDBasic->KeptQuery(GuardedSql(kind, int(w.Art)));
        TQuery &q = *kept;
        switch (w.Art) {
        case TArt::Update:
            L::Bind(q, *w.After);
            break;
        case TArt::Closed:
            q.SetParam(QStringLiteral(":LK_POS"), w.After->LK_POS);
            q.SetParam(QStringLiteral(":LK_ABGERECHNET"), w.After->LK_ABGERECHNET);
            q.SetParam(QStringLiteral(":LK_ABGERECHNETAM"), w.After->LK_ABGERECHNETAM.toSqlText());
            q.SetParam(QStringLiteral(":LK_ABGERECHNETAUF"), w.After->LK_ABGERECHNETAUF);
            q.SetParam(QStringLiteral(":LK_STORNIERT"), w.After->LK_STORNIERT);
            q.SetParam(QStringLiteral(":LK_STORNIERTAM"), w.After->LK_STORNIERTAM.toSqlText());
            break;
        case TArt::Delete:
            q.SetParam(QStringLiteral(":LK_POS"), w.Read.LK_POS);
            break;
        }
        L::Bind(q, w.Read, 1);
        if (q.ExecSQL() != 1)
            RefuseChanged(w.Read);
        const auto found = before.find(w.Read.LK_POS);
        if (found == before.end())
            continue;
        if (w.Art == TArt::Delete) {
            TKontoMitschnitt::Position(&found->second, nullptr);
            continue;
        }
        if (w.Art != TArt::Closed) {
            TKontoMitschnitt::Position(&found->second, w.After);
            continue;
        }
        L::TRow after = found->second;
        after.LK_ABGERECHNET = w.After->LK_ABGERECHNET;
        after.LK_ABGERECHNETAM = w.After->LK_ABGERECHNETAM;
        after.LK_ABGERECHNETAUF = w.After->LK_ABGERECHNETAUF;
        after.LK_STORNIERT = w.After->LK_STORNIERT;
        after.LK_STORNIERTAM = w.After->LK_STORNIERTAM;
        TKontoMitschnitt::Position(&found->second, &after);
    }
}
