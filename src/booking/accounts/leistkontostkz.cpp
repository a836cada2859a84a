#include "booking/accounts/leistkontostkz.h"

#include "booking/accounts/leistkontopos.h"
#include "foundation/db/dberror.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/messages/msgdlg.h"

#include <QList>
#include <QSet>

#include <algorithm>
#include <set>

namespace {
// Open rows only: not invoiced, not cancelled, no counter-position, not soft-deleted.
const QString kOpen = QStringLiteral(
    "(LK_ABGERECHNET = 0) and (LK_STORNIERT = 0) and (LK_STORNO = 0) and (LK_DATASTORNO <> 1)");

const QString kSelectByCategory
    = QStringLiteral("select LK_POS, LK_OBERPOS, LK_HATUNTERPOS from LEISTKONTO join RES on "
                     "(LK_RESNR = RES_NR) where (LK_LSTART = :LKLSTART) and (RES_OBJTYP = :KEY) "
                     "and (LK_STKZ = :LKSTKZ) and (LK_VON >= :LKVON) and ")
    + kOpen + QStringLiteral(" order by LK_RESNR, LK_HATUNTERPOS desc, LK_POS");
const QString kSelectByRoom
    = QStringLiteral("select LK_POS, LK_OBERPOS, LK_HATUNTERPOS from LEISTKONTO join RES on "
                     "(LK_RESNR = RES_NR) where (LK_LSTART = :LKLSTART) and (RES_OBJ = :KEY) "
                     "and (LK_STKZ = :LKSTKZ) and (LK_VON >= :LKVON) and ")
    + kOpen + QStringLiteral(" order by LK_RESNR, LK_HATUNTERPOS desc, LK_POS");

const QString kReadParent
    = QStringLiteral("select LK_LSTART, LK_STKZ from LEISTKONTO where (LK_POS = :LKPOS) and ")
    + kOpen;
const QString kReadChildren = QStringLiteral(
    "select LK_POS, LK_LSTART, LK_STKZ, LK_ABGERECHNET, LK_STORNIERT, LK_STORNO from LEISTKONTO "
    "where (LK_OBERPOS = :LKOBERPOS) and (LK_DATASTORNO <> 1)");
const QString kSetCode
    = QStringLiteral("update LEISTKONTO set LK_STKZ = :LKSTKZ where (LK_POS = :LKPOS) and ")
    + kOpen;
const QString kDeleteParent
    = QStringLiteral("delete from LEISTKONTO where (LK_POS = :LKPOS) and ") + kOpen;
const QString kFreeChildren = QStringLiteral("update LEISTKONTO set LK_OBERPOS = 0 where "
                                             "(LK_OBERPOS = :LKOBERPOS) and (LK_DATASTORNO <> 1)");

struct TFoundRow
{
    int Pos = 0;
    int OberPos = 0;
    bool HatUnterPos = false;
};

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
    auto parent = DDBasic->NewQuery(kReadParent);
    parent->SetParam(QStringLiteral("LKPOS"), parentPos);
    parent->Open();
    if (parent->Eof())
        return;
    const auto parentArt = TLeistKtoPosArt(parent->AsInteger(QStringLiteral("LK_LSTART")));
    const int parentCode = parent->AsInteger(QStringLiteral("LK_STKZ"));
    parent->Close();

    QList<TChildRow> children;
    auto q = DDBasic->NewQuery(kReadChildren);
    q->SetParam(QStringLiteral("LKOBERPOS"), parentPos);
    q->Open();
    for (; !q->Eof(); q->Next()) {
        TChildRow c;
        c.Pos = q->AsInteger(QStringLiteral("LK_POS"));
        c.LstArt = TLeistKtoPosArt(q->AsInteger(QStringLiteral("LK_LSTART")));
        c.StKz = q->AsInteger(QStringLiteral("LK_STKZ"));
        c.Open = q->AsInteger(QStringLiteral("LK_ABGERECHNET")) == 0
            && q->AsInteger(QStringLiteral("LK_STORNIERT")) == 0
            && q->AsInteger(QStringLiteral("LK_STORNO")) == 0;
        children.append(c);
    }
    q->Close();
    if (std::any_of(children.begin(), children.end(), [](const TChildRow &c) { return !c.Open; }))
        return;

    auto set = DDBasic->NewQuery(kSetCode);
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
    auto del = DDBasic->NewQuery(kDeleteParent);
    del->SetParam(QStringLiteral("LKPOS"), parentPos);
    del->ExecSQL();
    auto free = DDBasic->NewQuery(kFreeChildren);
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
        auto q = DDBasic->NewQuery(Kenner == pkObjektTyp ? kSelectByCategory : kSelectByRoom);
        q->SetParam(QStringLiteral("LKLSTART"),
                    int(Kenner == pkObjektTyp ? LKA_LOGISOBJTYP : LKA_LOGISOBJNR));
        q->SetParam(QStringLiteral("KEY"),
                    Kenner == pkObjektTyp ? QVariant(KeyValue.toString())
                                          : QVariant(KeyValue.toInt()));
        q->SetParam(QStringLiteral("LKSTKZ"), OldStKz);
        q->SetParam(QStringLiteral("LKVON"), QVariant::fromValue(Datum));
        q->Open();
        for (; !q->Eof(); q->Next())
            rows.append({q->AsInteger(QStringLiteral("LK_POS")),
                         q->AsInteger(QStringLiteral("LK_OBERPOS")),
                         q->AsInteger(QStringLiteral("LK_HATUNTERPOS")) != 0});
    } catch (const std::exception &e) {
        ShowMsgDlg(QStringLiteral("Fehler beim Aktualisieren des Steuerkennzeichens: ")
                       + ExceptionText(e),
                   mtError, mbOK, 0);
        return false;
    }
    if (rows.isEmpty())
        return true;
    if (ShowMsgDlg(QStringLiteral("Es wurden ") + QString::number(rows.size())
                       + QStringLiteral(" Positionen gefunden, ")
                       + QStringLiteral("die von der Änderung des Steuerkennzeichens betroffen "
                                        "sind. ")
                       + QStringLiteral("Möchten Sie diese Positionen aktualisieren ?"),
                   mtConfirmation, mbYes | mbNo, 0)
        != mrYes)
        return true;

    return RunSave(
        QStringLiteral("Fehler beim Aktualisieren des Steuerkennzeichens: "),
        [&] {
            QSet<int> selected;
            std::set<int> groups;
            QList<int> singles;
            for (const TFoundRow &r : rows) {
                selected.insert(r.Pos);
                if (r.HatUnterPos)
                    groups.insert(r.Pos);
                else if (r.OberPos > 0)
                    groups.insert(r.OberPos);
                else
                    singles.append(r.Pos);
            }
            auto set = DDBasic->NewQuery(kSetCode);
            for (int pos : singles)
                SetCode(*set, pos, NewStKz);
            for (int parentPos : groups)
                FollowGroup(parentPos, selected, OldStKz, NewStKz);
            return true;
        },
        mbOK);
}
