#include "booking/accounts/leistkontostkz.h"

#include "booking/accounts/kontomitschnitt.h"
#include "booking/accounts/leistkontopos.h"
#include "booking/buchungcontext.h"
#include "booking/buchungspeicher.h"
#include "booking/prices/preis.h"
#include "foundation/db/dberror.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/messages/msgdlg.h"

#include "db/tables/LEISTKONTO.h"
#include "db/tables/RES.h"

#include <QList>
#include <QSet>

#include <algorithm>
#include <set>

namespace L = tbl::LEISTKONTO;
namespace R = tbl::RES;

namespace {
// Open rows only: not invoiced, not cancelled, no counter-position, not soft-deleted.
QString Open()
{
    return QStringLiteral("(%1 = 0) and (%2 = 0) and (%3 = 0) and (%4 <> 1)")
        .arg(L::LK_ABGERECHNET, L::LK_STORNIERT, L::LK_STORNO, L::LK_DATASTORNO);
}

// The open lodging rows of a kind, tax code and reservation key (a category or a room) from a
// date on, each reservation's parents first.
QString SelectSql(QLatin1StringView keyColumn)
{
    return QStringLiteral(
               "select %1, %2, %3, %4 from %5 join %6 on (%7 = %8) where (%9 = "
               ":LKLSTART) and (%10 = :KEY) and (%11 = :LKSTKZ) and (%12 >= :LKVON) and ")
               .arg(L::LK_POS, L::LK_OBERPOS, L::LK_HATUNTERPOS, L::LK_BUCHNR, L::TABLE, R::TABLE,
                    L::LK_RESNR, R::RES_NR, L::LK_LSTART)
               .arg(keyColumn, L::LK_STKZ, L::LK_VON)
        + Open()
        + QStringLiteral(" order by %1, %2 desc, %3")
              .arg(L::LK_RESNR, L::LK_HATUNTERPOS, L::LK_POS);
}

QString ReadParentSql()
{
    return QStringLiteral("select %1, %2 from %3 where (%4 = :LKPOS) and ")
               .arg(L::LK_LSTART, L::LK_STKZ, L::TABLE, L::LK_POS)
        + Open();
}

QString ReadChildrenSql()
{
    return QStringLiteral(
               "select %1, %2, %3, %4, %5, %6 from %7 where (%8 = :LKOBERPOS) and (%9 <> 1)")
        .arg(L::LK_POS, L::LK_LSTART, L::LK_STKZ, L::LK_ABGERECHNET, L::LK_STORNIERT, L::LK_STORNO,
             L::TABLE, L::LK_OBERPOS, L::LK_DATASTORNO);
}

QString SetCodeSql()
{
    return QStringLiteral("update %1 set %2 = :LKSTKZ where (%3 = :LKPOS) and ")
               .arg(L::TABLE, L::LK_STKZ, L::LK_POS)
        + Open();
}

QString DeleteParentSql()
{
    return QStringLiteral("delete from %1 where (%2 = :LKPOS) and ").arg(L::TABLE, L::LK_POS)
        + Open();
}

QString FreeChildrenSql()
{
    return QStringLiteral("update %1 set %2 = 0 where (%2 = :LKOBERPOS) and (%3 <> 1)")
        .arg(L::TABLE, L::LK_OBERPOS, L::LK_DATASTORNO);
}

struct TFoundRow
{
    int Pos = 0;
    int OberPos = 0;
    bool HatUnterPos = false;
    int BuchNr = 0;
};

// The open lodging positions the change of the code concerns.
QList<TFoundRow> FindRows(TPreisKenner Kenner, const QVariant &KeyValue, int OldStKz,
                          const TDateTime &Datum)
{
    QList<TFoundRow> rows;
    auto q = DDBasic->NewQuery(SelectSql(Kenner == pkObjektTyp ? R::RES_OBJTYP : R::RES_OBJ));
    q->SetParam(QStringLiteral("LKLSTART"),
                int(Kenner == pkObjektTyp ? LKA_LOGISOBJTYP : LKA_LOGISOBJNR));
    q->SetParam(QStringLiteral("KEY"),
                Kenner == pkObjektTyp ? QVariant(KeyValue.toString()) : QVariant(KeyValue.toInt()));
    q->SetParam(QStringLiteral("LKSTKZ"), OldStKz);
    q->SetParam(QStringLiteral("LKVON"), QVariant::fromValue(Datum));
    q->Open();
    for (; !q->Eof(); q->Next())
        rows.append({q->AsInteger(L::LK_POS), q->AsInteger(L::LK_OBERPOS),
                     q->AsInteger(L::LK_HATUNTERPOS) != 0, q->AsInteger(L::LK_BUCHNR)});
    q->Close();
    return rows;
}

struct TChildRow
{
    int Pos = 0;
    TLeistKtoPosArt LstArt = LKA_UNKNOWN;
    int StKz = 0;
    bool Open = true;
};

void SetCode(TQuery &q, int pos, int code)
{
    q.SetParam(QStringLiteral("LKPOS"), pos);
    q.SetParam(QStringLiteral("LKSTKZ"), code);
    q.ExecSQL();
}

// Brings one parent and its children to the new code; a group holding anything not open is
// left as it is, since its rows no longer change.
void FollowGroup(int parentPos, const QSet<int> &selected, int OldStKz, int NewStKz)
{
    auto parent = DDBasic->NewQuery(ReadParentSql());
    parent->SetParam(QStringLiteral("LKPOS"), parentPos);
    parent->Open();
    if (parent->Eof())
        return;
    const auto parentArt = TLeistKtoPosArt(parent->AsInteger(L::LK_LSTART));
    const int parentCode = parent->AsInteger(L::LK_STKZ);
    parent->Close();

    QList<TChildRow> children;
    auto q = DDBasic->NewQuery(ReadChildrenSql());
    q->SetParam(QStringLiteral("LKOBERPOS"), parentPos);
    q->Open();
    for (; !q->Eof(); q->Next()) {
        TChildRow c;
        c.Pos = q->AsInteger(L::LK_POS);
        c.LstArt = TLeistKtoPosArt(q->AsInteger(L::LK_LSTART));
        c.StKz = q->AsInteger(L::LK_STKZ);
        c.Open = q->AsInteger(L::LK_ABGERECHNET) == 0 && q->AsInteger(L::LK_STORNIERT) == 0
            && q->AsInteger(L::LK_STORNO) == 0;
        children.append(c);
    }
    q->Close();
    if (std::any_of(children.begin(), children.end(), [](const TChildRow &c) { return !c.Open; }))
        return;

    auto set = DDBasic->NewQuery(SetCodeSql());
    for (TChildRow &c : children)
        if (selected.contains(c.Pos)) {
            SetCode(*set, c.Pos, NewStKz);
            c.StKz = NewStKz;
        }

    if (IsArrPosArt(parentArt)) {
        // A package parent holds the code of its lodging and may hold others beside it.
        const bool lodgingFollowed
            = std::all_of(children.begin(), children.end(), [&](const TChildRow &c) {
                  return !IsLogisPosArt(c.LstArt) || c.StKz == NewStKz;
              });
        if (parentCode == OldStKz && lodgingFollowed)
            SetCode(*set, parentPos, NewStKz);
        return;
    }
    std::set<int> codes;
    for (const TChildRow &c : children)
        codes.insert(c.StKz);
    if (codes.size() <= 1) {
        SetCode(*set, parentPos, codes.empty() ? NewStKz : *codes.begin());
        return;
    }
    // A parent cannot hold two tax codes: its children become top-level positions.
    auto del = DDBasic->NewQuery(DeleteParentSql());
    del->SetParam(QStringLiteral("LKPOS"), parentPos);
    del->ExecSQL();
    auto free = DDBasic->NewQuery(FreeChildrenSql());
    free->SetParam(QStringLiteral("LKOBERPOS"), parentPos);
    free->ExecSQL();
}
} // namespace

bool UpdateLeistKontoSteuerKz(TPreisKenner Kenner, const QVariant &KeyValue, int OldStKz,
                              const TDateTime &Datum, int NewStKz)
{
    if (Kenner != pkObjektTyp && Kenner != pkObjekt)
        return true;
    QList<TFoundRow> rows;
    try {
        rows = FindRows(Kenner, KeyValue, OldStKz, Datum);
    } catch (const std::exception &e) {
        ShowMsgDlg(QStringLiteral("Fehler beim Aktualisieren des Steuerkennzeichens: ")
                       + ExceptionText(e),
                   mtError, mbOK, 0);
        return false;
    }
    if (rows.isEmpty())
        return true;
    if (BuchungContext().Ask({TBuchungFrage::SteuerkennzeichenNachziehen,
                              QStringLiteral("Es wurden ") + QString::number(rows.size())
                                  + QStringLiteral(" Positionen gefunden, ")
                                  + QStringLiteral("die von der Änderung des "
                                                   "Steuerkennzeichens betroffen sind. ")
                                  + QStringLiteral("Möchten Sie diese Positionen aktualisieren ?"),
                              mbYes | mbNo})
        != mrYes)
        return true;

    // Work for others: a window of this workstation that records its change does not take it in.
    const TKontoMitschnitt::TFremd fremd;
    return RunSave(
        QStringLiteral("Fehler beim Aktualisieren des Steuerkennzeichens: "),
        [&] {
            // Every booking whose positions change, ascending, before any of its rows, as every
            // writer of a booking's positions does; then the positions found before that still
            // stand as found.
            QList<int> bookings;
            for (const TFoundRow &r : std::as_const(rows))
                bookings << r.BuchNr;
            TBuchungSpeicher::LockBuchungen(bookings);
            QSet<int> asked;
            for (const TFoundRow &r : std::as_const(rows))
                asked.insert(r.Pos);
            QSet<int> selected;
            std::set<int> groups;
            QList<int> singles;
            for (const TFoundRow &r : FindRows(Kenner, KeyValue, OldStKz, Datum)) {
                if (!asked.contains(r.Pos))
                    continue;
                selected.insert(r.Pos);
                if (r.HatUnterPos)
                    groups.insert(r.Pos);
                else if (r.OberPos > 0)
                    groups.insert(r.OberPos);
                else
                    singles.append(r.Pos);
            }
            auto set = DDBasic->NewQuery(SetCodeSql());
            for (int pos : singles)
                SetCode(*set, pos, NewStKz);
            for (int parentPos : groups)
                FollowGroup(parentPos, selected, OldStKz, NewStKz);
            return true;
        },
        mbOK);
}

bool UpdatePreisSteuerKz(const TPreis &Preis, int OldStKz, const TDateTime &Datum)
{
    if (Preis.Kenner != pkObjektTyp && Preis.Kenner != pkObjekt)
        return true;
    return UpdateLeistKontoSteuerKz(Preis.Kenner, Preis.KeyValue, OldStKz, Datum, Preis.SteuerKZ);
}
